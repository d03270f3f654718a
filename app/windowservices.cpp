#include "app/windowservices.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTranslator>
#include <memory>

#include "app/aboutbox.h"
#include "app/systemsavedialog.h"
#include "lang/language.h"
#include "platform/ioerror.h"

QString messageOf(const std::exception& error, int lang) {
    if (const auto* io = dynamic_cast<const platform::IoError*>(&error)) {
        return QString::fromStdString(language::sayError(*io, lang));
    }
    return QString::fromStdString(language::say(error.what(), lang));
}

bool useQtTranslations(int lang) {
    // One translator for the whole program, replaced at each change of language; Qt's
    // widgets say their texts again when it is installed or removed.
    static std::unique_ptr<QTranslator> current;
    if (current) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    constexpr const char* kCodes[] = {"en", "de", "fr", "es"};
    if (lang <= language::English || lang > language::Spanish) {
        return true;
    }
    auto translator = std::make_unique<QTranslator>();
    const QString name = QStringLiteral("qtbase_") + QLatin1String(kCodes[lang]);
    for (const QString& folder :
         {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
          QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (translator->load(name, folder)) {
            QCoreApplication::installTranslator(translator.get());
            current = std::move(translator);
            return true;
        }
    }
    return false;
}

namespace {

// The Save dialog's one filter, for Qt's dialog and for the system's own, in the window's
// language; the patterns are the same in every language.
constexpr const char* kSavePatterns = "*.htm;*.csv;*.xlsx";
constexpr const char* kOpenPatterns = "*.log";

QString filter(const char* key, int lang) {
    const std::string_view t = language::messageText(key, lang);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

// Where the first Open of a run starts: where the user keeps files, not the folder the
// program was started in (the program's own, from a shortcut or an unpacked zip).
QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Several files can be chosen to be joined; one name that does not exist may still be
// typed, and the scan reports what it cannot open, as for any single file.
class OpenDialog : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && !QFileInfo(files.constFirst()).isDir() &&
            !QFileInfo::exists(files.constFirst())) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

}  // namespace

QtWindowServices::~QtWindowServices() = default;

void QtWindowServices::setWindows(QWidget* mainWindow, AboutBox* aboutBox) {
    main_ = mainWindow;
    about_ = aboutBox;
}

// Qt's file dialogs are made only where they are shown: one that exists writes its last
// folder into the user's settings when it goes, even if it was never shown.
QFileDialog* QtWindowServices::openDialog() {
    if (open_ == nullptr) {
        open_ = new OpenDialog(main_);
        open_->setNameFilter(filter("logFilter", lang_));
        open_->setAcceptMode(QFileDialog::AcceptOpen);
        open_->setFileMode(QFileDialog::ExistingFiles);
    }
    return open_;
}

QFileDialog* QtWindowServices::saveDialog() {
    if (save_ == nullptr) {
        save_ = new QFileDialog(main_);
        save_->setNameFilter(filter("outputFilter", lang_));
        save_->setAcceptMode(QFileDialog::AcceptSave);
        save_->setFileMode(QFileDialog::AnyFile);
        // No default suffix: a name is taken as typed. Replacing a file is asked first.
        save_->setOption(QFileDialog::DontConfirmOverwrite, false);
    }
    return save_;
}

namespace {

bool run(QFileDialog* dialog, QString& name, QStringList* names = nullptr) {
    // A whole path is split into the folder to open in and the name to select: the
    // system's dialog on Windows would take the whole path as a name in the folder it
    // was in last.
    const QFileInfo proposed(name);
    if (!name.isEmpty() && !proposed.path().isEmpty() && proposed.path() != QStringLiteral(".")) {
        dialog->setDirectory(proposed.absolutePath());
        dialog->selectFile(proposed.fileName());
    } else {
        dialog->selectFile(name);
    }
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
    if (names != nullptr) {
        *names = dialog->selectedFiles();
    }
    return true;
}

}  // namespace

bool QtWindowServices::execOpenDialogOver(QWidget* owner) {
    QWidget* over = owner != nullptr ? owner : main_;
    const QFileInfo last(openName_);
    const QString folder = openName_.isEmpty() ? documentsFolder() : last.absolutePath();
    QStringList chosen;
    switch (showSystemOpenDialog({over, folder, openName_.isEmpty() ? QString() : last.fileName(),
                                  filter("logFilter", lang_), QString::fromLatin1(kOpenPatterns)},
                                 chosen)) {
        case SystemDialogResult::NotOffered:
            break;
        case SystemDialogResult::Cancelled:
            return false;
        case SystemDialogResult::Confirmed:
            openName_ = chosen.constFirst();
            openNames_ = chosen;
            return true;
    }
    QFileDialog* dialog = openDialog();
    if (openName_.isEmpty()) {
        dialog->setDirectory(folder);
    }
    openNames_ = QStringList{openName_};
    // Shown over its owner, then the main window's again.
    const Qt::WindowFlags flags = dialog->windowFlags();
    if (over != main_) {
        dialog->setParent(over, flags);
    }
    const bool confirmed = run(dialog, openName_, &openNames_);
    if (over != main_) {
        dialog->setParent(main_, flags);
    }
    return confirmed;
}

bool QtWindowServices::execSaveDialog() {
    // Where the system's own dialog has to be shown by the program itself (Windows), Qt's
    // would add an extension to the typed name; elsewhere Qt's dialog is the system's.
    QString chosen;
    switch (showSystemSaveDialog(
        {main_, saveName_, filter("outputFilter", lang_), QString::fromLatin1(kSavePatterns)},
        chosen)) {
        case SystemDialogResult::NotOffered:
            return run(saveDialog(), saveName_);
        case SystemDialogResult::Cancelled:
            return false;
        case SystemDialogResult::Confirmed:
            saveName_ = chosen;
            return true;
    }
    return false;
}

QString QtWindowServices::askSaveName(QWidget* parent, const QString& proposed,
                                      const QString& filter) {
    // "PNG picture (*.png)": the system's dialog takes the patterns apart from the name.
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const QString patterns = open < 0 ? QStringLiteral("*.*")
                                      : filter.mid(open + 1).chopped(1).trimmed().replace(
                                            QLatin1Char(' '), QLatin1Char(';'));
    QString chosen;
    switch (showSystemSaveDialog({parent, proposed, filter, patterns}, chosen)) {
        case SystemDialogResult::NotOffered:
            return QFileDialog::getSaveFileName(parent, QString(), proposed, filter);
        case SystemDialogResult::Cancelled:
            return {};
        case SystemDialogResult::Confirmed:
            return chosen;
    }
    return {};
}

QString QtWindowServices::askArchiveName(QWidget* parent, const QString& current,
                                         const QString& filter) {
    // Choosing an archive that exists opens it, nothing is replaced: no question about
    // overwriting it.
    return QFileDialog::getSaveFileName(parent, QString(), current, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString QtWindowServices::askOpenName(QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

WindowServices::FormatChoice QtWindowServices::askFormat(QWidget* parent,
                                                         const FormatQuestion& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("OrviDide"), question.text,
                    QMessageBox::NoButton, parent != nullptr ? parent : main_);
    box.setTextFormat(Qt::PlainText);
    QPushButton* nameSays = box.addButton(question.nameSays, QMessageBox::AcceptRole);
    QPushButton* selected = box.addButton(question.selected, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(question.cancel, QMessageBox::RejectRole);
    box.setDefaultButton(nameSays);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == nameSays) {
        return FormatChoice::NameSays;
    }
    return box.clickedButton() == selected ? FormatChoice::Selected : FormatChoice::Cancel;
}

void QtWindowServices::showError(QWidget* parent, const QString& text) {
    // The message names files and paths: it is shown as it is, never taken as markup.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("OrviDide"), text, QMessageBox::Ok,
                    parent != nullptr ? parent : main_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QtWindowServices::setLanguage(int lang) {
    lang_ = lang;
    useQtTranslations(lang);
    if (open_ != nullptr) {
        open_->setNameFilter(filter("logFilter", lang_));
    }
    if (save_ != nullptr) {
        save_->setNameFilter(filter("outputFilter", lang_));
    }
}

void QtWindowServices::showAbout() {
    about_->showBox();
}
