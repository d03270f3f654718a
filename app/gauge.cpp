/*
 * Paints a percentage bar by hand: both setters store a changed value and repaint at once, and
 * paintEvent works out the bar's width and its text from the stored figure.
 */
#include "app/gauge.h"

#include <QPainter>
#include <algorithm>

Gauge::Gauge(QWidget* parent) : QWidget(parent) {
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
}

void Gauge::setProgress(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == progress_) {
        return;
    }
    progress_ = percent;
    repaint();
}

void Gauge::setForeColor(const QColor& color) {
    if (color == fore_) {
        return;
    }
    fore_ = color;
    repaint();
}

void Gauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), palette().color(QPalette::Button));
    const QRect inner = frame.adjusted(1, 1, 0, 0);
    // The division rounds down: at an inner width of 150, 33 percent fills 49 pixels.
    p.fillRect(QRect(inner.topLeft(), QSize(inner.width() * progress_ / 100, inner.height())),
               fore_);
    p.setPen(palette().color(QPalette::Shadow));
    p.drawRect(frame);
    const QString text = QString::number(progress_) + QLatin1Char('%');
    // The figure stays readable where the bar runs under it.
    p.setPen(Qt::black);
    p.drawText(rect(), Qt::AlignCenter, text);
    const QRect filled(inner.topLeft(), QSize(inner.width() * progress_ / 100, inner.height()));
    // The white text lies exactly over the black one, so a digit crossed by the bar's edge shows
    // both colours.
    p.setClipRect(filled);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text);
}
