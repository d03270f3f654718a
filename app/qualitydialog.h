#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "logger/columns.h"
#include "quality/settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The tests of each quantity the series has, edited as fields: a level left empty is not
// tried, a test with no level does not run. Save checks the fields as a settings file is
// checked (a refusal names the key, as the command line's does, and the dialog stays), then
// hands the file's text to `save`, which asks for a name and writes it; the dialog closes
// once that is done.
class QualityDialog : public QDialog {
    Q_OBJECT
  public:
    // `name`: what a refusal calls the settings until they have a file. `save` returns
    // whether the text was written.
    QualityDialog(QWidget* parent, const logger::ColumnPlan& plan,
                  const std::optional<quality::Settings>& current, int lang, std::string name,
                  std::function<bool(const std::string& text)> save,
                  std::function<void(const QString& error)> refuse);
    ~QualityDialog() override;

    // The fields as settings; throws quality::SettingsError naming the key of a field it
    // cannot take or a rule the levels break.
    quality::Settings settings() const;
    // Save's steps: check, then `save`; true when the dialog was accepted.
    bool trySave();

  private:
    struct Fields {
        QLineEdit* rangeSuspectLow = nullptr;
        QLineEdit* rangeSuspectHigh = nullptr;
        QLineEdit* rangeFailLow = nullptr;
        QLineEdit* rangeFailHigh = nullptr;
        QLineEdit* spikeSuspect = nullptr;
        QLineEdit* spikeFail = nullptr;
        QLineEdit* rateSuspect = nullptr;
        QLineEdit* rateFail = nullptr;
        QLineEdit* flatSuspect = nullptr;
        QLineEdit* flatFail = nullptr;
        QLineEdit* flatTolerance = nullptr;
        QCheckBox* backSuspect = nullptr;  // counters only
        QCheckBox* backFail = nullptr;
    };
    QWidget* makeTab(std::size_t q, const std::optional<quality::QuantityTests>& current);
    // The tests a quantity has now, in its fields.
    static void showTests(const Fields& f, const quality::QuantityTests& current);
    QString text(const char* key) const;

    int lang_;
    std::string name_;
    std::function<bool(const std::string&)> save_;
    std::function<void(const QString&)> refuse_;
    std::array<std::optional<Fields>, quality::kQuantities> fields_;
    QTabWidget* tabs_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};
