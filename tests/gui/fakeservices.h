#pragma once

#include <QList>
#include <QStringList>
#include <functional>

#include "app/windowservices.h"

// Stands in for the dialogs and boxes: each showing takes the next scripted answer.
class FakeServices : public WindowServices {
  public:
    // The user's next answer in the Open dialog: a name to confirm, or a cancel.
    void pickOpen(const QString& name) { openAnswers_.append(name); }
    void cancelOpen() { openAnswers_.append(QString()); }
    // Several files confirmed at once; the first becomes the kept name.
    void pickOpenSeveral(const QStringList& names) {
        severalAnswers_.append(names);
        openAnswers_.append(names.constFirst());
    }
    void pickSave(const QString& name) { saveAnswers_.append(name); }
    void cancelSave() { saveAnswers_.append(QString()); }

    bool execOpenDialogOver(QWidget* owner) override {
        openOwners.append(owner);
        if (whileOpen) {
            whileOpen();
        }
        return execOpenDialog();
    }
    bool execOpenDialog() override {
        ++openShown;
        const QString a = openAnswers_.isEmpty() ? QString() : openAnswers_.takeFirst();
        if (a.isNull()) {
            return false;
        }
        openName_ = a;
        openNames_ = QStringList{a};
        for (qsizetype i = 0; i < severalAnswers_.size(); ++i) {
            if (severalAnswers_[i].constFirst() == a) {
                openNames_ = severalAnswers_.takeAt(i);
                break;
            }
        }
        return true;
    }
    QString openFileName() const override { return openName_; }
    QStringList openFileNames() const override { return openNames_; }
    void setOpenFileName(const QString& name) override { openName_ = name; }
    void setSaveFileName(const QString& name) override {
        saveName_ = name;
        proposals.append(name);
    }
    bool execSaveDialog() override {
        const QString a = saveAnswers_.isEmpty() ? QString() : saveAnswers_.takeFirst();
        if (a.isNull()) {
            return false;
        }
        saveName_ = a;
        return true;
    }
    QString saveFileName() const override { return saveName_; }
    QString askSaveName(QWidget*, const QString& proposed, const QString& filter) override {
        exportProposals.append(proposed);
        exportFilters.append(filter);
        return exportAnswer;
    }
    QString askArchiveName(QWidget*, const QString& current, const QString&) override {
        archiveProposals.append(current);
        return archiveAnswer;
    }
    QString askOpenName(QWidget*, const QString& filter) override {
        openFilters.append(filter);
        return openAnswer;
    }
    FormatChoice askFormat(QWidget*, const FormatQuestion& question) override {
        formatQuestions.append(question.text);
        return formatAnswer;
    }
    void showError(QWidget*, const QString& text) override { errors.append(text); }
    void showAbout() override { ++aboutShown; }

    QStringList errors;
    QStringList proposals;
    // A typed name of another format: the answer, and the questions asked.
    FormatChoice formatAnswer = FormatChoice::NameSays;
    QStringList formatQuestions;
    // The chart's exports: the name the next save dialog answers (empty: a cancel), and
    // what each dialog proposed.
    QString exportAnswer;
    QStringList exportProposals;
    QStringList exportFilters;
    // The archive chosen in the next archive dialog (empty: a cancel), and what each
    // dialog started from.
    QString archiveAnswer;
    QStringList archiveProposals;
    // A file to read that is not a logger file (quality settings): the next answer (empty:
    // a cancel), and each dialog's filter.
    QString openAnswer;
    QStringList openFilters;
    int aboutShown = 0;
    int openShown = 0;
    // The windows over which the Open dialog was shown, and what happens while it is up.
    QList<QWidget*> openOwners;
    std::function<void()> whileOpen;

  private:
    QStringList openAnswers_;
    QList<QStringList> severalAnswers_;
    QStringList openNames_;
    QStringList saveAnswers_;
    QString openName_;
    QString saveName_;
};
