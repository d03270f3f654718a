#pragma once

#include <QString>

class QWidget;

// The system's own Save dialog, where the program has to show it itself: Windows's file
// dialog as Qt shows it always adds the first extension of the filter to a typed name
// ("out.csv" became "out.csv.htm", "out" "out.htm"), while a name must be taken as typed.
// Elsewhere the toolkit's dialog is the system's and adds nothing.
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

// Shows the dialog, modal, with no default extension and the question before an existing
// file is replaced; on confirmation `chosen` is the full path as the user confirmed it,
// with forward slashes.
SystemDialogResult showSystemSaveDialog(const SystemSaveDialog& dialog, QString& chosen);
