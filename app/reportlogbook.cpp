#include "app/reportlogbook.h"

#include "app/logbookbands.h"

namespace {

QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString joined(const QString& a, const QString& b) {
    return a + QStringLiteral(" \u00B7 ") + b;
}

}  // namespace

std::optional<LogBookTable> logBookTable(const logger::ChartData& d,
                                         logger::CalendarFormat calendar, int lang) {
    if (d.notes.empty()) {
        return std::nullopt;
    }
    // The report's tables have three cells a row: the entry's six facts go two by two,
    // the number with its period, the quantity with its flag, the text with its author.
    LogBookTable t;
    t.heading = logBookText("logBook", lang);
    t.head = {joined(logBookText("numberHead", lang), logBookText("periodHead", lang)),
              joined(logBookText("quantityHead", lang), logBookText("flagHead", lang)),
              joined(logBookText("textHead", lang), logBookText("whoHead", lang))};
    t.columns = {0, 0.46, 0.66};
    for (const logger::ChartNote& n : d.notes) {
        const archive::LogNote note{
            .from = n.from, .to = n.to, .quantity = n.quantity, .flag = n.flag, .text = n.text};
        t.rows.push_back(
            {joined(QString::number(n.number), logBookPeriodText(note, calendar, true)),
             joined(logBookQuantityText(n.quantity, lang), logBookFlagText(n.flag, lang)),
             joined(utf8(n.text), utf8(n.by))});
    }
    return t;
}
