#include "app/windowservices.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QMessageBox>

#include "app/aboutbox.h"

QtWindowServices::~QtWindowServices() = default;

void QtWindowServices::setWindows(QWidget* mainWindow, TAboutBox* aboutBox) {
    main_ = mainWindow;
    about_ = aboutBox;

    open_ = new QFileDialog(main_);
    open_->setNameFilter(QStringLiteral("Logger File (*.log)"));
    open_->setAcceptMode(QFileDialog::AcceptOpen);
    // A name that does not exist may be typed: the scan reports what it cannot open.
    open_->setFileMode(QFileDialog::AnyFile);

    save_ = new QFileDialog(main_);
    save_->setNameFilter(QStringLiteral("Output File (*.htm *.csv)"));
    save_->setAcceptMode(QFileDialog::AcceptSave);
    save_->setFileMode(QFileDialog::AnyFile);
    // No default suffix: a name is taken as typed. Replacing a file is asked first.
    save_->setOption(QFileDialog::DontConfirmOverwrite, false);
}

namespace {

bool run(QFileDialog* dialog, QString& name) {
    dialog->selectFile(name);
    const int result = dialog->exec();
    // A name confirmed with Enter while the completion list was open leaves the list
    // up over the main window until the next click; it goes with its dialog.
    for (auto* completer : dialog->findChildren<QCompleter*>()) {
        completer->popup()->hide();
    }
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return false;
    }
    name = dialog->selectedFiles().constFirst();
    return true;
}

}  // namespace

bool QtWindowServices::execOpenDialog() {
    return run(open_, openName_);
}

bool QtWindowServices::execSaveDialog() {
    return run(save_, saveName_);
}

void QtWindowServices::showError(const QString& text) {
    // The message names files and paths: it is shown as it is, never taken as markup.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("OrviDide"), text, QMessageBox::Ok,
                    main_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QtWindowServices::showAbout() {
    about_->showBox();
}
