#pragma once

#include <QLabel>

// A picture or text that reacts to a click, as the flags and the About link do.
class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
