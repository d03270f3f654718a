#pragma once

#include <QDir>
#include <QString>
#include <filesystem>

// A path as Qt's dialogs and file functions hand it over: "/" between folders on every
// system.
inline QString q(const std::filesystem::path& p) {
    const std::u8string s = p.generic_u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(s.data()),
                             static_cast<qsizetype>(s.size()));
}

// The same path as the window shows it to the user: with the system's own separators.
inline QString shown(const std::filesystem::path& p) {
    return QDir::toNativeSeparators(q(p));
}
