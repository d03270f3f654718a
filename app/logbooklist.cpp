/*
 * Shows a series' log book as a read-only table with one row for each entry. showSeries reads the
 * book from the archive and passes it to showEntries, which builds the rows. The list keeps its
 * own copy of the entries and the calendar, so a change of language can write the rows anew
 * without reading the archive again.
 */
#include "app/logbooklist.h"

#include <QHeaderView>
#include <exception>

#include "app/logbookbands.h"
#include "app/windowservices.h"

namespace {

// Columns comes last and so counts the others. The order has to match the header labels in
// setLanguage and the cells in showEntries.
enum Column { Number, Period, Quantity, Flag, Text, Who, When, Withdrawn, Columns };

QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

LogBookList::LogBookList(QWidget* parent) : QTableWidget(0, Columns, parent) {
    setObjectName(QStringLiteral("LogBookList"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setSectionResizeMode(Text, QHeaderView::Stretch);
    setAcceptDrops(false);
    // Gives the empty table its headings before a series is shown.
    setLanguage(0);
}

void LogBookList::setLanguage(int lang) {
    lang_ = lang;
    setHorizontalHeaderLabels({logBookText("numberHead", lang), logBookText("periodHead", lang),
                               logBookText("quantityHead", lang), logBookText("flagHead", lang),
                               logBookText("textHead", lang), logBookText("whoHead", lang),
                               logBookText("whenHead", lang), logBookText("withdrawnHead", lang)});
    // The list passes its own members here, so the assignments in showEntries assign them to
    // themselves, which leaves them unchanged.
    showEntries(book_, calendar_);
}

QString LogBookList::showSeries(const std::string& location, std::int64_t id,
                                logger::CalendarFormat calendar) {
    std::vector<archive::LogEntry> book;
    QString error;
    if (id != 0) {
        try {
            book = archive::openArchiveToRead(location)->logBook(id);
        } catch (const std::exception& e) {
            error = messageOf(e, lang_);
        }
    }
    // Reached after a failure too, with an empty book, so the entries of the series shown before
    // do not stay beside the error.
    showEntries(book, calendar);
    return error;
}

void LogBookList::showEntries(const std::vector<archive::LogEntry>& book,
                              logger::CalendarFormat calendar) {
    book_ = book;
    calendar_ = calendar;
    setRowCount(static_cast<int>(book_.size()));
    for (int row = 0; row < rowCount(); ++row) {
        const archive::LogEntry& e = book_[static_cast<std::size_t>(row)];
        // The three values go into one arg() call, which fills the places in a single pass: a "%1"
        // within a reason is then kept as text.
        const QString withdrawn =
            e.withdrawal
                ? logBookText("withdrawnBy", lang_)
                      .arg(utf8(e.withdrawal->at), utf8(e.withdrawal->by), utf8(e.withdrawal->why))
                : logBookText("notWithdrawn", lang_);
        const QString cells[Columns] = {QString::number(e.number),
                                        logBookPeriodText(e.note, calendar, false),
                                        logBookQuantityText(e.note.quantity, lang_),
                                        logBookFlagText(e.note.flag, lang_),
                                        utf8(e.note.text),
                                        utf8(e.by),
                                        utf8(e.at),
                                        withdrawn};
        for (int c = 0; c < Columns; ++c) {
            // The table takes ownership of the item and deletes the one it replaces.
            setItem(row, c, new QTableWidgetItem(cells[c]));
        }
    }
}
