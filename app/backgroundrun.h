#pragma once

#include <atomic>
#include <functional>

#include "logger/progress.h"

class QObject;

// The figures of a run on another thread, for the window's thread to show.
class ProgressFigures : public logger::Progress {
  public:
    void setState(logger::ProgressState state) override { state_ = static_cast<int>(state); }
    void setPercent(int percent) override { percent_ = percent; }
    // No state yet: -1.
    int state() const { return state_; }
    int percent() const { return percent_; }

  private:
    std::atomic<int> state_{-1};
    std::atomic<int> percent_{0};
};

// Runs `work` on a thread of its own while the windows keep painting; input waits.
// `show` brings a window up to date with the work's figures a few times a second and
// once at the end, on the window's thread, where calls the work queues to `context` run
// too. What the work throws is thrown here.
void runWhilePainting(QObject* context, const std::function<void(logger::Progress&)>& work,
                      const std::function<void(const ProgressFigures&)>& show);
