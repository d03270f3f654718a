/*
 * Reports both dialogs as not offered, leaving the caller's chosen names untouched.
 */
#include "app/systemsavedialog.h"

SystemDialogResult showSystemSaveDialog(const SystemSaveDialog&, QString&) {
    return SystemDialogResult::NotOffered;
}

SystemDialogResult showSystemOpenDialog(const SystemOpenDialog&, QStringList&) {
    return SystemDialogResult::NotOffered;
}
