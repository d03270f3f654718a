#include <windows.h>

#include <commdlg.h>

#include <QDir>
#include <QGuiApplication>
#include <QWidget>
#include <cwchar>
#include <string>
#include <vector>

#include "app/systemsavedialog.h"

SystemDialogResult showSystemSaveDialog(const SystemSaveDialog& dialog, QString& chosen) {
    // Offscreen (the tests) there is no window for the system's dialog to belong to.
    if (QGuiApplication::platformName() != QStringLiteral("windows")) {
        return SystemDialogResult::NotOffered;
    }
    // The common Save dialog (Explorer style, as the system draws it) appends an extension
    // only when it is given a default one, and it is given none. IFileSaveDialog, which Qt
    // uses, appends the filter's first extension under Wine even then.
    std::wstring filter = dialog.filterName.toStdWString();
    filter.push_back(L'\0');
    filter += dialog.patterns.toStdWString();
    filter.push_back(L'\0');
    const QString offered = QDir::toNativeSeparators(dialog.fileName);
    const qsizetype slash = offered.lastIndexOf(QLatin1Char('\\'));
    const std::wstring folder = slash < 0 ? std::wstring() : offered.left(slash).toStdWString();
    std::wstring file = (slash < 0 ? offered : offered.mid(slash + 1)).toStdWString();
    file.resize(32768, L'\0');

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner =
        dialog.owner != nullptr ? reinterpret_cast<HWND>(dialog.owner->winId()) : nullptr;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrDefExt = nullptr;
    ofn.Flags =
        OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    if (GetSaveFileNameW(&ofn) == FALSE) {
        // No error code: the user cancelled. Otherwise the dialog could not be shown, and
        // the toolkit's dialog takes its place.
        return CommDlgExtendedError() == 0 ? SystemDialogResult::Cancelled
                                           : SystemDialogResult::NotOffered;
    }
    chosen = QDir::fromNativeSeparators(QString::fromWCharArray(file.c_str()));
    return SystemDialogResult::Confirmed;
}

SystemDialogResult showSystemOpenDialog(const SystemOpenDialog& dialog, QStringList& chosen) {
    if (QGuiApplication::platformName() != QStringLiteral("windows")) {
        return SystemDialogResult::NotOffered;
    }
    std::wstring filter = dialog.filterName.toStdWString();
    filter.push_back(L'\0');
    filter += dialog.patterns.toStdWString();
    filter.push_back(L'\0');
    const std::wstring folder = QDir::toNativeSeparators(dialog.folder).toStdWString();
    // Room for many names chosen at once: the folder, then each name, each ended by a NUL.
    std::wstring files = dialog.fileName.toStdWString();
    files.resize(1 << 20, L'\0');

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner =
        dialog.owner != nullptr ? reinterpret_cast<HWND>(dialog.owner->winId()) : nullptr;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = files.data();
    ofn.nMaxFile = static_cast<DWORD>(files.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrDefExt = nullptr;
    // No OFN_FILEMUSTEXIST: a typed name that does not exist is taken, and the scan says
    // what it cannot open, as for a file named on the command line.
    ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                OFN_PATHMUSTEXIST;
    if (GetOpenFileNameW(&ofn) == FALSE) {
        return CommDlgExtendedError() == 0 ? SystemDialogResult::Cancelled
                                           : SystemDialogResult::NotOffered;
    }
    // One file: its full path. Several: the folder, then each name.
    std::vector<QString> parts;
    for (const wchar_t* p = files.c_str(); *p != L'\0'; p += std::wcslen(p) + 1) {
        parts.push_back(QString::fromWCharArray(p));
    }
    chosen.clear();
    if (parts.size() == 1) {
        chosen.append(QDir::fromNativeSeparators(parts.front()));
    } else {
        const QDir in(parts.front());
        for (std::size_t i = 1; i < parts.size(); ++i) {
            chosen.append(QDir::fromNativeSeparators(in.filePath(parts[i])));
        }
    }
    return chosen.isEmpty() ? SystemDialogResult::Cancelled : SystemDialogResult::Confirmed;
}
