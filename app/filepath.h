#pragma once

#include <QFile>
#include <QString>
#include <filesystem>

// A file name from a dialog as the core takes it: UTF-16 on Windows, the local 8-bit
// encoding of file names elsewhere.
inline std::filesystem::path toPath(const QString& name) {
#ifdef _WIN32
    return std::filesystem::path(name.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(name).toStdString());
#endif
}
