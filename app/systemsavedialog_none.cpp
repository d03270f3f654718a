#include "app/systemsavedialog.h"

SystemDialogResult showSystemSaveDialog(const SystemSaveDialog&, QString&) {
    return SystemDialogResult::NotOffered;
}
