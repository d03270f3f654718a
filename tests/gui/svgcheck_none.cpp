/*
 * Answers false for any file without opening it, so it needs no SVG module.
 */
#include "svgcheck.h"

bool validSvg(const QString&) {
    return false;
}
