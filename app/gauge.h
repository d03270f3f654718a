#pragma once

#include <QColor>
#include <QWidget>

// Horizontal progress bar from 0 to 100 with its percentage as text. It repaints at
// once, inside the call, when the shown figure or the fill colour changes, and never
// otherwise: a conversion reports progress while the event loop does not run.
class Gauge : public QWidget {
    Q_OBJECT
  public:
    explicit Gauge(QWidget* parent = nullptr);

    // Every window's gauge fills in these: red while a scan, a conversion or an import
    // runs, green once it is done.
    static constexpr QColor kRunningColor{0xFF, 0x00, 0x00};
    static constexpr QColor kDoneColor{0x00, 0x80, 0x00};

    int progress() const { return progress_; }
    void setProgress(int percent);  // clamped to 0..100
    QColor foreColor() const { return fore_; }
    void setForeColor(const QColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int progress_ = 0;
    QColor fore_ = Qt::black;
};
