/*
 * Answers for builds without SVG export; renderSvg never calls draw.
 */
#include "app/svgexport.h"

bool svgExportAvailable() {
    return false;
}

QByteArray renderSvg(QSize, const QString&, const std::function<void(QPainter&)>&) {
    return {};
}
