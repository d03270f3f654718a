#pragma once

#include <QString>
#include <filesystem>

#include "platform/platform.h"

// A file name from a dialog, the command line or a drop, as the core takes it.
inline std::filesystem::path toPath(const QString& name) {
    return platform::os::pathFromUtf8(name.toStdString());
}
