// The choice beside Save of the table it writes: every record, as it always was, or the
// period table of the current series, one row per hour, day or month.

#include <QAbstractItemView>
#include <QComboBox>
#include <QSpinBox>

#include "app/mainwindow.h"
#include "archive/seriesref.h"
#include "convert/conversion.h"
#include "convert/periods.h"
#include "lang/language.h"

namespace {

QString periodsCaption(const char* key, int lang) {
    const std::string_view t = language::periodsText(key, lang);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

// The choice's entries after the record table, in the order of convert::PeriodKind.
constexpr const char* kPeriodKeys[] = {"everyHour", "everyDay", "everyMonth"};

}  // namespace

void MainWindow::makePeriodChoice() {
    // In the free corner above the conversion's caption, so no control of the window
    // moves; small, as the notes are.
    QFont small = font();
    small.setPixelSize(9);
    periodChoice_ = new QComboBox(this);
    periodChoice_->setObjectName(QStringLiteral("periodChoice"));
    periodChoice_->setFont(small);
    periodChoice_->setGeometry(236, 204, 72, 18);
    periodChoice_->addItems({QString(), QString(), QString(), QString()});
    // The list shows its entries whole, however narrow the box.
    periodChoice_->view()->setMinimumWidth(110);
    completeChoice_ = new QSpinBox(this);
    completeChoice_->setObjectName(QStringLiteral("completeChoice"));
    completeChoice_->setFont(small);
    completeChoice_->setGeometry(310, 204, 26, 18);
    completeChoice_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    completeChoice_->setFrame(false);
    completeChoice_->setRange(0, 100);
    completeChoice_->setValue(convert::PeriodOptions{}.complete);
    completeChoice_->setSuffix(QStringLiteral("%"));
    completeChoice_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The percent is the period table's alone.
    completeChoice_->setEnabled(false);
    connect(periodChoice_, &QComboBox::currentIndexChanged, this,
            [this](int index) { completeChoice_->setEnabled(index > 0); });
    connect(this, &MainWindow::captionsChanged, this, &MainWindow::showPeriodCaptions);
    showPeriodCaptions();
}

void MainWindow::showPeriodCaptions() {
    periodChoice_->setItemText(0, periodsCaption("everyRecord", languageIndex_));
    for (int i = 0; i < 3; ++i) {
        periodChoice_->setItemText(i + 1, periodsCaption(kPeriodKeys[i], languageIndex_));
    }
    periodChoice_->setToolTip(periodsCaption("periodChoice", languageIndex_));
    periodChoice_->setAccessibleName(periodsCaption("periodChoice", languageIndex_));
    completeChoice_->setToolTip(periodsCaption("completeChoice", languageIndex_));
    completeChoice_->setAccessibleName(periodsCaption("completeChoice", languageIndex_));
}

std::optional<convert::PeriodOptions> MainWindow::periodChoice() const {
    const int index = periodChoice_->currentIndex();
    if (index <= 0) {
        return std::nullopt;
    }
    convert::PeriodOptions options;
    options.every = static_cast<convert::PeriodKind>(index - 1);
    options.complete = completeChoice_->value();
    return options;
}

QString MainWindow::periodNamePart() const {
    // Beside the record table of the same series, not over it: "_day", as the command
    // line's word.
    const auto options = periodChoice();
    if (!options) {
        return {};
    }
    const std::string_view word = convert::periodWord(options->every);
    return QLatin1Char('_') + QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
}

void MainWindow::savePeriods(const convert::ConvertJob& job, const archive::SeriesRef& series,
                             const convert::PeriodOptions& options) {
    // Two passes, as the converter's --every reads them: the plan, then the table.
    runWhilePainting([&job, &series, &options](logger::Progress& progress) {
        const auto first = archive::openPass(series);
        convert::convertPeriods(
            job, options, *first, [&series] { return archive::openPass(series); }, progress);
    });
}
