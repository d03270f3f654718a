#pragma once

#include <QString>
#include <filesystem>

#include "zktools/platform.h"

// A file name from a dialog, the command line or a drop, as the core takes it.
inline std::filesystem::path toPath(const QString& name) {
    return zktools::platform::pathFromUtf8(name.toStdString());
}
