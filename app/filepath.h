#pragma once

#include <QDir>
#include <QString>
#include <filesystem>

#include "platform/ioerror.h"
#include "platform/platform.h"

// A file name from a dialog, the command line or a drop, as the core takes it.
inline std::filesystem::path toPath(const QString& name) {
    return platform::os::pathFromUtf8(name.toStdString());
}

// A path from the core as the window shows it.
inline QString fromPath(const std::filesystem::path& p) {
    return QString::fromStdString(platform::pathText(p));
}

// A series as a window caption names it: its first file in the system's form, and "+ N"
// for the N more files of a join. "[*]" in a title is Qt's placeholder for the modified
// mark; doubled it stands for itself, so a path that holds it is shown as it is.
inline QString seriesCaption(const QString& first, qsizetype files) {
    QString name = QDir::toNativeSeparators(first);
    if (files > 1) {
        name += QStringLiteral(" + ") + QString::number(files - 1);
    }
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return name;
}
