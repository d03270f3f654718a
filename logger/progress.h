#pragma once

namespace logger {

// Where a scan or a conversion stands.
enum class ProgressState {
    Running,
    Finished,
};

// What a scan or a conversion reports while it runs; a view that shows nothing keeps
// the defaults.
class Progress {
  public:
    virtual ~Progress() = default;
    virtual void setState(ProgressState) {}
    virtual void setPercent(int) {}
};

}  // namespace logger
