#pragma once

#include <QString>
#include <QStringList>
#include <exception>

class QFileDialog;
class QWidget;
class AboutBox;

// What the windows need beyond their own controls: the main window's two file dialogs,
// a save dialog for the chart's exports, the error box and the About box. Tests put a
// substitute in its place.
class WindowServices {
  public:
    virtual ~WindowServices() = default;

    // The Open dialog; it keeps its file name between showings (the chosen one after a
    // confirmation, the previous one after a cancel).
    virtual bool execOpenDialog() = 0;
    // The same dialog over another window (the archive window's Import), modal to it: it
    // comes up in front of that window, which takes no click until it is closed.
    virtual bool execOpenDialogOver(QWidget* owner) {
        (void)owner;
        return execOpenDialog();
    }
    virtual QString openFileName() const = 0;
    // Every file confirmed in the Open dialog; several are joined.
    virtual QStringList openFileNames() const { return {openFileName()}; }
    // A file opened without the dialog (command line, drop) becomes its kept name.
    virtual void setOpenFileName(const QString& name) = 0;

    virtual void setSaveFileName(const QString& name) = 0;
    virtual bool execSaveDialog() = 0;
    virtual QString saveFileName() const = 0;

    // A save dialog for an export: the name the user confirmed, or an empty text after a
    // cancel.
    virtual QString askSaveName(QWidget* parent, const QString& proposed,
                                const QString& filter) = 0;

    // A file to read that is not a logger file (a quality settings file): the name the
    // user chose, or an empty text after a cancel.
    virtual QString askOpenName(QWidget* parent, const QString& filter) = 0;

    // The archive to use: an existing one or the name of one to make (the first import
    // makes it); an empty text after a cancel.
    virtual QString askArchiveName(QWidget* parent, const QString& current,
                                   const QString& filter) = 0;

    // A typed output name whose extension says another format than the one selected:
    // which to write. The texts come in the window's language; the name's format is the
    // default answer.
    enum class FormatChoice { NameSays, Selected, Cancel };
    struct FormatQuestion {
        QString text;
        QString nameSays;  // the buttons
        QString selected;
        QString cancel;
    };
    virtual FormatChoice askFormat(QWidget* parent, const FormatQuestion& question) = 0;

    // The error box over `parent`, captioned "OrviDide"; its text is shown as it is, never
    // taken as markup.
    virtual void showError(QWidget* parent, const QString& text) = 0;
    virtual void showAbout() = 0;

    // The window's language (language::English, ...): the dialogs' filters, and Qt's own
    // texts of its dialogs and buttons, follow it.
    virtual void setLanguage(int /*lang*/) {}
};

// What an error of the core says, in the window's language `lang`: an I/O error with the
// system's cause as the system gave it, any other in the words of lang/language.cpp where
// it has them, else as the core wrote it.
QString messageOf(const std::exception& error, int lang);

// Loads Qt's translations of its own dialogs and buttons for `lang` (none for English):
// from the folder translations beside the program (the Windows download), else from Qt's.
// False where they are not found; Qt's English texts are then shown.
bool useQtTranslations(int lang);

// The real dialogs and boxes.
class QtWindowServices : public WindowServices {
  public:
    QtWindowServices() = default;
    ~QtWindowServices() override;
    void setWindows(QWidget* mainWindow, AboutBox* aboutBox);

    bool execOpenDialog() override { return execOpenDialogOver(nullptr); }
    bool execOpenDialogOver(QWidget* owner) override;
    QString openFileName() const override { return openName_; }
    void setOpenFileName(const QString& name) override {
        openName_ = name;
        openNames_ = QStringList{name};
    }
    QStringList openFileNames() const override { return openNames_; }
    void setSaveFileName(const QString& name) override { saveName_ = name; }
    bool execSaveDialog() override;
    QString saveFileName() const override { return saveName_; }
    QString askSaveName(QWidget* parent, const QString& proposed, const QString& filter) override;
    QString askArchiveName(QWidget* parent, const QString& current, const QString& filter) override;
    QString askOpenName(QWidget* parent, const QString& filter) override;
    FormatChoice askFormat(QWidget* parent, const FormatQuestion& question) override;
    void showError(QWidget* parent, const QString& text) override;
    void showAbout() override;
    void setLanguage(int lang) override;

    // Qt's dialogs, where the system's own are not shown; for tests that check how they
    // are set up. Made at the first call.
    QFileDialog* openDialog();
    QFileDialog* saveDialog();

  private:
    QWidget* main_ = nullptr;
    AboutBox* about_ = nullptr;
    QFileDialog* open_ = nullptr;
    QFileDialog* save_ = nullptr;
    QString openName_;
    QStringList openNames_;
    QString saveName_ = QStringLiteral("QuilCon.csv");
    int lang_ = 0;
};
