#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <functional>

class QPainter;

// A picture of `size` drawn by `draw`, as SVG. Qt's SVG module is optional: a build without
// it (Qt for Windows made from Debian's sources here has none) offers no SVG export.
bool svgExportAvailable();
QByteArray renderSvg(QSize size, const QString& title, const std::function<void(QPainter&)>& draw);
