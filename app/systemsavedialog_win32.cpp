#include <windows.h>

#include <commdlg.h>

#include <QDir>
#include <QGuiApplication>
#include <QWidget>
#include <cwchar>
#include <string>
#include <vector>

#include "app/systemsavedialog.h"

namespace {

// What both dialogs hold while they are shown: the filter as the system wants it (name,
// NUL, patterns, NUL, NUL) and the starting folder, which the structure only points to.
struct DialogText {
    std::wstring filter;
    std::wstring folder;
};

DialogText dialogText(const QString& filterName, const QString& patterns, const QString& folder) {
    DialogText t;
    t.filter = filterName.toStdWString();
    t.filter.push_back(L'\0');
    t.filter += patterns.toStdWString();
    t.filter.push_back(L'\0');
    t.folder = folder.toStdWString();
    return t;
}

// Asks for `file` as the name box's buffer, with no default extension.
OPENFILENAMEW dialogFields(QWidget* owner, const DialogText& text, std::wstring& file) {
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner != nullptr ? reinterpret_cast<HWND>(owner->winId()) : nullptr;
    ofn.lpstrFilter = text.filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = text.folder.empty() ? nullptr : text.folder.c_str();
    ofn.lpstrDefExt = nullptr;
    return ofn;
}

// No error code: the user cancelled. Otherwise the dialog could not be shown, and the
// toolkit's dialog takes its place.
SystemDialogResult notShown() {
    return CommDlgExtendedError() == 0 ? SystemDialogResult::Cancelled
                                       : SystemDialogResult::NotOffered;
}

}  // namespace

SystemDialogResult showSystemSaveDialog(const SystemSaveDialog& dialog, QString& chosen) {
    // Offscreen (the tests) there is no window for the system's dialog to belong to.
    if (QGuiApplication::platformName() != QStringLiteral("windows")) {
        return SystemDialogResult::NotOffered;
    }
    // The common Save dialog (Explorer style, as the system draws it) appends an extension
    // only when it is given a default one, and it is given none. IFileSaveDialog, which Qt
    // uses, appends the filter's first extension under Wine even then.
    const QString offered = QDir::toNativeSeparators(dialog.fileName);
    const qsizetype slash = offered.lastIndexOf(QLatin1Char('\\'));
    const DialogText text =
        dialogText(dialog.filterName, dialog.patterns, slash < 0 ? QString() : offered.left(slash));
    std::wstring file = (slash < 0 ? offered : offered.mid(slash + 1)).toStdWString();
    file.resize(32768, L'\0');

    OPENFILENAMEW ofn = dialogFields(dialog.owner, text, file);
    ofn.Flags =
        OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    if (GetSaveFileNameW(&ofn) == FALSE) {
        return notShown();
    }
    chosen = QDir::fromNativeSeparators(QString::fromWCharArray(file.c_str()));
    return SystemDialogResult::Confirmed;
}

SystemDialogResult showSystemOpenDialog(const SystemOpenDialog& dialog, QStringList& chosen) {
    if (QGuiApplication::platformName() != QStringLiteral("windows")) {
        return SystemDialogResult::NotOffered;
    }
    const DialogText text =
        dialogText(dialog.filterName, dialog.patterns, QDir::toNativeSeparators(dialog.folder));
    // Room for many names chosen at once: the folder, then each name, each ended by a NUL.
    std::wstring files = dialog.fileName.toStdWString();
    files.resize(1 << 20, L'\0');

    OPENFILENAMEW ofn = dialogFields(dialog.owner, text, files);
    // No OFN_FILEMUSTEXIST: a typed name that does not exist is taken, and the scan says
    // what it cannot open, as for a file named on the command line.
    ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                OFN_PATHMUSTEXIST;
    if (GetOpenFileNameW(&ofn) == FALSE) {
        return notShown();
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
