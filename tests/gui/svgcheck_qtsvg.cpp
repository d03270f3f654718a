/*
 * Loads the file into a temporary QSvgRenderer; one it cannot load gives false.
 */
#include <QSvgRenderer>

#include "svgcheck.h"

bool validSvg(const QString& file) {
    return QSvgRenderer(file).isValid();
}
