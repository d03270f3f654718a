/*
 * Records the drawing calls as SVG text in a memory buffer.
 */
#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

#include "app/svgexport.h"

bool svgExportAvailable() {
    return true;
}

QByteArray renderSvg(QSize size, const QString& title, const std::function<void(QPainter&)>& draw) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    {
        // The painter must end before the return, since its end completes the document.
        QPainter p(&svg);
        draw(p);
    }
    return bytes;
}
