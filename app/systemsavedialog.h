#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The system's own Save dialog, where the program has to show it itself: Windows's file
// dialog as Qt shows it always adds the first extension of the filter to a typed name
// ("out.csv" became "out.csv.htm", "out" "out.htm"), while a name must be taken as typed;
// and Qt's dialog keeps settings (below). Elsewhere the toolkit's dialog is the system's
// and adds nothing.
enum class SystemDialogResult {
    NotOffered,  // no such dialog here: the toolkit's dialog is the system's own
    Cancelled,
    Confirmed,
};

struct SystemSaveDialog {
    QWidget* owner = nullptr;
    QString fileName;    // the name offered; it may hold a folder part
    QString filterName;  // "Output File (*.htm *.csv *.xlsx)"
    QString patterns;    // "*.htm;*.csv;*.xlsx"
};

// The system's own Open dialog, where the program has to show it itself: Qt's file dialog
// keeps its last folder and history in the user's settings (on Windows the registry,
// HKCU\Software\QtProject) when it is destroyed, whether or not it was ever shown, and
// this program keeps no settings. Several files may be chosen.
struct SystemOpenDialog {
    QWidget* owner = nullptr;
    QString folder;      // where it starts
    QString fileName;    // the name in its name box, without a folder
    QString filterName;  // "Logger File (*.log)"
    QString patterns;    // "*.log"
};

// Shows the dialog, modal, with no default extension; on confirmation `chosen` holds every
// chosen file's full path, with forward slashes.
SystemDialogResult showSystemOpenDialog(const SystemOpenDialog& dialog, QStringList& chosen);

// Shows the dialog, modal, with no default extension and the question before an existing
// file is replaced; on confirmation `chosen` is the full path as the user confirmed it,
// with forward slashes.
SystemDialogResult showSystemSaveDialog(const SystemSaveDialog& dialog, QString& chosen);
