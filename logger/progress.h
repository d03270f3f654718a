#pragma once

namespace logger {

// The two colours of the progress gauge.
enum class GaugeColor {
    Red,    // RGB FF 00 00, while working
    Green,  // RGB 00 80 00, when done
};

// What a scan or a conversion reports while it runs; the window's gauge implements it.
class Progress {
  public:
    virtual ~Progress() = default;
    virtual void setGaugeColor(GaugeColor color) = 0;
    virtual void setGaugeProgress(int percent) = 0;
};

}  // namespace logger
