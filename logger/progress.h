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

// Hands a figure on only when the shown percent changes: a gauge repaints for each one.
class PercentShown {
  public:
    explicit PercentShown(Progress& progress, int shown = -1)
        : progress_(progress), shown_(shown) {}
    void show(int percent) {
        if (percent != shown_) {
            progress_.setPercent(percent);
            shown_ = percent;
        }
    }

  private:
    Progress& progress_;
    int shown_;
};

}  // namespace logger
