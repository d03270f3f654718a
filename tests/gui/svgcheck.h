#pragma once

#include <QString>

// Whether the file holds an SVG picture that Qt's SVG module can draw; only asked where
// the build has that module.
bool validSvg(const QString& file);
