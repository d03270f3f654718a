/*
 * Lets the user edit a series' quality tests in a tabbed dialog, one tab for each quantity that
 * the column plan holds. The constructor builds the tabs and puts the current levels in them as
 * text; settings() reads that text back through the field helpers, which throw a SettingsError on
 * input they cannot take. trySave() runs settings(), turns the result into settings file text and
 * passes it to the save callback. Numbers with decimals are held as whole thousandths throughout,
 * so 2.5 is 2500.
 */
#include "app/qualitydialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/qualityfile.h"
#include "app/windowservices.h"
#include "lang/language.h"

namespace {

// The size goes along with the pointer because a string_view need not end in a null character.
QString utf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A field's text as thousandths, as a settings file's number is read: a decimal comma is
// taken for the point the file writes, and a digit below the thousandths that is not 0 is
// refused, with the words the settings' own refusals use.
std::optional<std::int64_t> fieldThousandths(const QLineEdit* field, const std::string& name,
                                             const std::string& key) {
    // Worked example: "-2,5" becomes "-2.5", which splits into whole "2" and decimals "5"; the
    // decimals are padded to "500", and 2 * 1000 + 500 with the sign gives -2500.
    QString t = field->text().trimmed();
    // An empty field means a level that is not given, which differs from 0. Returning here also
    // guarantees that s[0] exists below.
    if (t.isEmpty()) {
        return std::nullopt;
    }
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // This throws on each call, so the code after a refusal can rely on the condition that was
    // checked.
    const auto refuse = [&](const char* why) {
        throw quality::SettingsError("\"" + name + "\": " + key + ": " + why);
    };
    const std::string s = t.toStdString();
    std::size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    const bool negative = s[0] == '-';
    std::string whole;
    std::string decimals;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        whole += s[i];
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            decimals += s[i];
        }
    }
    // Whatever the two digit loops left over is refused, such as a unit or the second point in
    // "1,234.5". One side of the point may be missing: "5." and ".5" are taken, a lone "." is not.
    if (i != s.size() || (whole.empty() && decimals.empty())) {
        refuse("a number expected");
    }
    // Zeros beyond the third decimal carry no value, so "1.2340" is cut to "1.234" and accepted,
    // while "1.2345" keeps four decimals and is refused.
    while (decimals.size() > 3 && decimals.back() == '0') {
        decimals.pop_back();
    }
    if (decimals.size() > 3) {
        refuse("a number with more than three decimals");
    }
    // Leading zeros must not count towards the twelve digits allowed. For "000" the search finds
    // nothing, and min() turns that into the whole length, leaving an empty string that is read as
    // 0 below.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    // With at most twelve digits the result stays below 10^15 thousandths, so neither stoll nor
    // the multiplication by 1000 can overflow.
    if (whole.size() > 12) {
        refuse("a number out of range");
    }
    // Pads on the right, since the first decimal counts tenths: "5" must become 500 and not 5. No
    // digit is cut off, as more than three were refused above.
    decimals.resize(3, '0');
    const std::int64_t v = (whole.empty() ? 0 : std::stoll(whole)) * 1000 + std::stoll(decimals);
    return negative ? -v : v;
}

// Reads a number of records, which unlike the other fields is a plain whole number and not
// thousandths. Empty again means not given; "0", "2.5" and a number too large for the type are
// refused with the same message.
std::optional<std::int64_t> fieldCount(const QLineEdit* field, const std::string& name,
                                       const std::string& key) {
    const QString t = field->text().trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (!ok || n < 1 || n > quality::kMaxFlatRecords) {
        throw quality::SettingsError("\"" + name + "\": " + key +
                                     ": a whole number of records from 1 to " +
                                     std::to_string(quality::kMaxFlatRecords) + " expected");
    }
    return n;
}

// Both ends of a range's level, or neither.
std::optional<quality::Bounds> fieldBounds(const QLineEdit* low, const QLineEdit* high,
                                           const std::string& name, const std::string& key) {
    // Both ends are read before they are compared, so a malformed number is reported as such and
    // not as an incomplete pair.
    const auto l = fieldThousandths(low, name, key);
    const auto h = fieldThousandths(high, name, key);
    if (!l && !h) {
        return std::nullopt;
    }
    if (!l || !h) {
        throw quality::SettingsError("\"" + name + "\": " + key + ": a pair [low, high] expected");
    }
    return quality::Bounds{*l, *h};
}

// A level that is not given becomes an empty text, which fieldThousandths() reads back as not
// given.
QString numberText(const std::optional<std::int64_t>& v) {
    return v ? QString::fromStdString(quality::thousandthsText(*v)) : QString();
}

}  // namespace

// Builds one tab per quantity in the plan. `parent` owns the dialog in Qt's way, and the callbacks
// are kept until trySave() needs them. lang_ has to be set before the body runs, because text()
// uses it for the captions.
QualityDialog::QualityDialog(QWidget* parent, const logger::ColumnPlan& plan,
                             const std::optional<quality::Settings>& current, int lang,
                             std::string name, std::function<bool(const std::string&)> save,
                             std::function<void(const QString&)> refuse)
    : QDialog(parent),
      lang_(lang),
      name_(std::move(name)),
      save_(std::move(save)),
      refuse_(std::move(refuse)) {
    setObjectName(QStringLiteral("QualityDialog"));
    setWindowTitle(text("qualityTitle"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(text("qualityHint"), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("Quantities"));
    for (std::size_t q = 0; q < quality::kQuantities; ++q) {
        // A quantity without a tab keeps its entry in fields_ empty, and settings() passes over it
        // for that reason. The check also comes before the plan is indexed with the quantity's
        // column.
        if (!quality::hasQuantity(plan, q)) {
            continue;
        }
        const logger::TableColumn& c = plan[quality::columnOf(q)];
        // The device is part of the tab's title, so equal headings from the base and an extension
        // can be told apart.
        const QString device =
            text(c.device == logger::Device::Base ? "baseDevice" : "extensionDevice");
        tabs_->addTab(makeTab(q, current ? current->quantities[q] : std::nullopt),
                      utf8(c.heading) + QStringLiteral(" \u00B7 ") + device);
    }
    layout->addWidget(tabs_);
    auto* buttons = new QDialogButtonBox(this);
    saveButton_ = buttons->addButton(text("qualitySave"), QDialogButtonBox::AcceptRole);
    saveButton_->setObjectName(QStringLiteral("SaveQuality"));
    QPushButton* cancel = buttons->addButton(text("cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelQuality"));
    // Save does not close the dialog by itself: a refused field keeps it open.
    connect(saveButton_, &QPushButton::clicked, this, [this] { trySave(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QualityDialog::~QualityDialog() = default;

QString QualityDialog::text(const char* key) const {
    return utf8(language::chartText(key, lang_));
}

// Writes only the levels that are given and clears nothing, so it relies on the fields being new
// and empty, as makeTab() calls it.
void QualityDialog::showTests(const Fields& f, const quality::QuantityTests& current) {
    if (const auto& r = current.range) {
        if (r->suspect) {
            f.rangeSuspectLow->setText(numberText(r->suspect->low));
            f.rangeSuspectHigh->setText(numberText(r->suspect->high));
        }
        if (r->fail) {
            f.rangeFailLow->setText(numberText(r->fail->low));
            f.rangeFailHigh->setText(numberText(r->fail->high));
        }
    }
    if (const auto& s = current.spike) {
        f.spikeSuspect->setText(numberText(s->suspect));
        f.spikeFail->setText(numberText(s->fail));
    }
    if (const auto& s = current.rate) {
        f.rateSuspect->setText(numberText(s->suspect));
        f.rateFail->setText(numberText(s->fail));
    }
    if (const auto& s = current.flat) {
        f.flatSuspect->setText(s->suspect ? QString::number(*s->suspect) : QString());
        f.flatFail->setText(s->fail ? QString::number(*s->fail) : QString());
        // The tolerance has no state for "not given", so an existing flat test shows it even when
        // it is 0.
        f.flatTolerance->setText(numberText(s->tolerance));
    }
    // The check boxes exist for counters only. makeTab() creates both or neither, so testing one
    // pointer covers the two.
    if (const auto& b = current.back; b && f.backSuspect != nullptr) {
        f.backSuspect->setChecked(b->suspect);
        f.backFail->setChecked(b->fail);
    }
}

// Builds the grid for quantity `q` and records its input widgets in fields_[q]. Qt's parent chain
// owns the widgets; Fields holds plain pointers that stay valid as long as the tab does.
QWidget* QualityDialog::makeTab(std::size_t q,
                                const std::optional<quality::QuantityTests>& current) {
    auto* tab = new QWidget(this);
    auto* grid = new QGridLayout(tab);
    const std::string key(quality::quantityKey(q));
    Fields f;
    const auto edit = [&](const std::string& field) {
        auto* e = new QLineEdit(tab);
        // The object name follows the settings' key path, such as the quantity's key plus
        // ".spike.fail", so a field can be found by the key a refusal names.
        e->setObjectName(QString::fromStdString(key + "." + field));
        e->setMaximumWidth(90);
        return e;
    };
    // Puts the two ends of a range into one grid cell, so the columns for suspect and fail stay
    // aligned with the rows below. Adding the fields to this layout makes `w` their parent.
    const auto pair = [&](QLineEdit* low, QLineEdit* high) {
        auto* w = new QWidget(tab);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(low);
        h->addWidget(high);
        return w;
    };
    grid->addWidget(new QLabel(text("flagSuspect"), tab), 0, 1);
    grid->addWidget(new QLabel(text("flagFail"), tab), 0, 2);

    f.rangeSuspectLow = edit("range.suspect.low");
    f.rangeSuspectHigh = edit("range.suspect.high");
    f.rangeFailLow = edit("range.fail.low");
    f.rangeFailHigh = edit("range.fail.high");
    grid->addWidget(new QLabel(text("qualityRange"), tab), 1, 0);
    grid->addWidget(pair(f.rangeSuspectLow, f.rangeSuspectHigh), 1, 1);
    grid->addWidget(pair(f.rangeFailLow, f.rangeFailHigh), 1, 2);

    f.spikeSuspect = edit("spike.suspect");
    f.spikeFail = edit("spike.fail");
    grid->addWidget(new QLabel(text("qualitySpike"), tab), 2, 0);
    grid->addWidget(f.spikeSuspect, 2, 1);
    grid->addWidget(f.spikeFail, 2, 2);

    f.rateSuspect = edit("rate.suspect");
    f.rateFail = edit("rate.fail");
    grid->addWidget(new QLabel(text("qualityRate"), tab), 3, 0);
    grid->addWidget(f.rateSuspect, 3, 1);
    grid->addWidget(f.rateFail, 3, 2);

    f.flatSuspect = edit("flat.suspect");
    f.flatFail = edit("flat.fail");
    f.flatTolerance = edit("flat.tolerance");
    grid->addWidget(new QLabel(text("qualityFlat"), tab), 4, 0);
    grid->addWidget(f.flatSuspect, 4, 1);
    grid->addWidget(f.flatFail, 4, 2);
    grid->addWidget(new QLabel(text("qualityTolerance"), tab), 5, 0);
    grid->addWidget(f.flatTolerance, 5, 1);

    // For other quantities both pointers stay null, which showTests() and settings() check before
    // they use them.
    if (quality::isCounter(q)) {
        f.backSuspect = new QCheckBox(tab);
        f.backSuspect->setObjectName(QString::fromStdString(key + ".back.suspect"));
        f.backFail = new QCheckBox(tab);
        f.backFail->setObjectName(QString::fromStdString(key + ".back.fail"));
        grid->addWidget(new QLabel(text("qualityBack"), tab), 6, 0);
        grid->addWidget(f.backSuspect, 6, 1);
        grid->addWidget(f.backFail, 6, 2);
    }
    // The empty row below the last test takes up the spare height, which keeps the fields together
    // at the top.
    grid->setRowStretch(7, 1);

    if (current) {
        showTests(f, *current);
    }
    // Filling this entry is what makes settings() read the quantity.
    fields_[q] = f;
    return tab;
}

// Reads the tabs in quantity order and stops at the first field that throws, so one refusal is
// reported at a time. The result holds only tests with at least one level.
quality::Settings QualityDialog::settings() const {
    quality::Settings s;
    for (std::size_t q = 0; q < quality::kQuantities; ++q) {
        if (!fields_[q]) {
            continue;
        }
        const Fields& f = *fields_[q];
        const std::string key(quality::quantityKey(q));
        quality::QuantityTests t;
        const auto rangeSuspect =
            fieldBounds(f.rangeSuspectLow, f.rangeSuspectHigh, name_, key + ".range.suspect");
        const auto rangeFail =
            fieldBounds(f.rangeFailLow, f.rangeFailHigh, name_, key + ".range.fail");
        // One level is enough for a test; the other stays empty and is left out of the written
        // text.
        if (rangeSuspect || rangeFail) {
            t.range = quality::RangeTest{.fail = rangeFail, .suspect = rangeSuspect};
        }
        // Spike and rate have the same form, two optional thresholds in thousandths; `test`
        // supplies only the key for a refusal.
        const auto threshold =
            [&](const QLineEdit* suspect, const QLineEdit* fail,
                const std::string& test) -> std::optional<quality::ThresholdTest> {
            const auto sv = fieldThousandths(suspect, name_, key + "." + test + ".suspect");
            const auto fv = fieldThousandths(fail, name_, key + "." + test + ".fail");
            if (!sv && !fv) {
                return std::nullopt;
            }
            return quality::ThresholdTest{.fail = fv, .suspect = sv};
        };
        t.spike = threshold(f.spikeSuspect, f.spikeFail, "spike");
        t.rate = threshold(f.rateSuspect, f.rateFail, "rate");
        const auto flatSuspect = fieldCount(f.flatSuspect, name_, key + ".flat.suspect");
        const auto flatFail = fieldCount(f.flatFail, name_, key + ".flat.fail");
        const auto tolerance = fieldThousandths(f.flatTolerance, name_, key + ".flat.tolerance");
        // A tolerance only qualifies a flat test. With a count of 5 and an empty tolerance the
        // test gets tolerance 0, while a tolerance without a count is refused below instead of
        // being dropped unnoticed.
        if (flatSuspect || flatFail) {
            t.flat = quality::FlatTest{
                .fail = flatFail, .suspect = flatSuspect, .tolerance = tolerance.value_or(0)};
        } else if (tolerance) {
            throw quality::SettingsError("\"" + name_ + "\": " + key +
                                         ".flat: neither suspect nor fail given");
        }
        // Two unticked boxes mean no test at all, not a test with both levels false.
        if (f.backSuspect != nullptr && (f.backSuspect->isChecked() || f.backFail->isChecked())) {
            t.back = quality::BackTest{.fail = f.backFail->isChecked(),
                                       .suspect = f.backSuspect->isChecked()};
        }
        // A quantity with no test stays unset, so settingsText() writes no section for it.
        if (t.any()) {
            s.quantities[q] = t;
        }
    }
    // The rules between levels (a suspect range inside the fail range, ...) are the
    // settings file's: the text to be written is checked as it will be read.
    const quality::Settings back = quality::parseSettings(settingsText(s), name_);
    // Compares the parsed text with the fields' values, so a value that changed between writing
    // and reading is refused before it reaches a file.
    if (back != s) {
        throw quality::SettingsError("\"" + name_ + "\": the settings do not read back");
    }
    return s;
}

// Any failure leaves the dialog open with the fields as they were typed, so the user can correct
// them and save again.
bool QualityDialog::trySave() {
    std::string text;
    try {
        // settings() has already parsed this same text once, so what is handed to save_ is what
        // passed the check. The local `text` hides the member function of that name here.
        text = settingsText(settings());
    } catch (const std::exception& e) {
        refuse_(messageOf(e, lang_));
        return false;
    }
    // False means that nothing was written, so the dialog must not be accepted.
    if (!save_(text)) {
        return false;
    }
    accept();
    return true;
}
