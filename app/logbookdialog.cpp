/*
 * Asks the user for a log-book entry over a stretch of the chart and stores it in the archive.
 * addLogEntryOver leads the way: stretchPeriod turns the axis' times into the logger's, the dialog
 * shows that period and collects the rest, and note() is read once the dialog is accepted. The
 * period is worked out once, before the dialog opens, so the one shown is the one stored.
 */
#include "app/logbookdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "app/logbookbands.h"
#include "app/windowservices.h"

LogBookDialog::LogBookDialog(QWidget* parent, const logger::ChartData& data, const QString& period,
                             int lang)
    : QDialog(parent) {
    setObjectName(QStringLiteral("LogBookDialog"));
    setWindowTitle(logBookText("dialogTitle", lang));
    quantity_ = new QComboBox(this);
    quantity_->setObjectName(QStringLiteral("LogBookQuantity"));
    for (const logger::Series& s : data.series) {
        const QString name = QString::fromStdString(quantityOf(s.column));
        quantity_->addItem(name, name);
    }
    // The label is translated, while the item's data holds the value that note() stores, whatever
    // the language.
    quantity_->addItem(logBookText("all", lang), QString::fromLatin1(archive::kAllQuantities));
    quantity_->setCurrentIndex(quantity_->count() - 1);  // as the command line's default
    flag_ = new QComboBox(this);
    flag_->setObjectName(QStringLiteral("LogBookFlag"));
    // The data 0 stands for no flag; note() turns it into an empty optional.
    flag_->addItem(logBookText("noFlag", lang), 0);
    for (const int f : {1, 3, 4}) {
        flag_->addItem(QString::number(f), f);
    }
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("LogBookText"));
    text_->setMinimumWidth(320);
    auto* periodLabel = new QLabel(period, this);
    periodLabel->setObjectName(QStringLiteral("LogBookPeriod"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName(QStringLiteral("LogBookOk"));
    // Set by hand because textChanged comes only with a change, and the field starts out empty.
    ok_->setEnabled(false);
    // An entry says why: without a text there is nothing to keep.
    connect(text_, &QLineEdit::textChanged, this,
            [this](const QString& t) { ok_->setEnabled(!t.trimmed().isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(logBookText("period", lang), periodLabel);
    form->addRow(logBookText("quantity", lang), quantity_);
    form->addRow(logBookText("flag", lang), flag_);
    form->addRow(logBookText("text", lang), text_);
    form->addRow(buttons);
}

archive::LogNote LogBookDialog::note(logger::Minutes from, logger::Minutes to) const {
    // The text is trimmed as in the check that enables OK, so what passes that check is not empty
    // here.
    archive::LogNote n{.from = from,
                       .to = to,
                       .quantity = quantity_->currentData().toString().toStdString(),
                       .flag = std::nullopt,
                       .text = text_->text().trimmed().toStdString()};
    if (const int f = flag_->currentData().toInt(); f != 0) {
        n.flag = f;
    }
    return n;
}

std::pair<logger::Minutes, logger::Minutes> stretchPeriod(const logger::ChartData& d, double start,
                                                          double end) {
    // The limits start crossed over, so first > last afterwards means that no record lay in the
    // stretch.
    logger::Minutes first = std::numeric_limits<logger::Minutes>::max();
    logger::Minutes last = std::numeric_limits<logger::Minutes>::min();
    const std::vector<logger::Minutes>& drawn = d.drawn();
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const auto at = static_cast<double>(drawn[i]);
        // The comparison is made on the axis, which may be UTC, but the logger's time of the same
        // index is collected; drawn and times must therefore run in parallel. Taking the least and
        // the greatest makes the result independent of the records' order.
        if (at >= start && at <= end) {
            first = std::min(first, d.times[i]);
            last = std::max(last, d.times[i]);
        }
    }
    if (first > last) {
        const auto from = static_cast<logger::Minutes>(std::floor(d.timeOf(start)));
        // Rounded outwards and at least a minute long: 100.4 to 100.6 gives [100, 101), and 100 to
        // 100 gives the same, where rounding alone would leave an empty period.
        return {from, std::max(from + 1, static_cast<logger::Minutes>(std::ceil(d.timeOf(end))))};
    }
    // The end is exclusive, so one minute is added to take in the last record: records at 100, 110
    // and 120 give [100, 121).
    return {first, last + 1};
}

std::optional<archive::LogEntry> addLogEntryOver(QWidget* parent, WindowServices& services,
                                                 const archive::ArchivedSeries& series,
                                                 const logger::ChartData& d, double start,
                                                 double end, logger::CalendarFormat calendar,
                                                 int lang) {
    const auto [from, to] = stretchPeriod(d, start, end);
    // This note serves only to word the period for the dialog; its quantity is not what gets
    // stored.
    archive::LogNote shown{
        .from = from, .to = to, .quantity = archive::kAllQuantities, .flag = {}, .text = {}};
    LogBookDialog dialog(parent, d, logBookPeriodText(shown, calendar, false), lang);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    try {
        const auto a = archive::openArchive(series.location, false);
        const std::int64_t number = a->addLogEntry(series.id, dialog.note(from, to));
        // As stored: who and when are the archive's.
        for (const archive::LogEntry& e : a->logBook(series.id)) {
            // addLogEntry returns just the number, so the book is read again to find the complete
            // entry by it.
            if (e.number == number) {
                return e;
            }
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        // The failure ends here as a message in the user's language; the caller sees the same
        // empty result as after a cancel.
        services.showError(parent, messageOf(e, lang));
        return std::nullopt;
    }
}
