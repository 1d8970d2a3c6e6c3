/*
 * Assembles one EPW text from several one-year sources, record by record, and writes it out once
 * at the end. write_repeated_years only lists the parts and leaves the work to write_years.
 */
#include "support/repeated_years.h"

#include "support/epw_builder.h"

#include <QDate>
#include <QStringList>

namespace tavoline::test {

QString write_years(const QTemporaryDir& dir, const std::vector<YearPart>& parts, const QString& name) {
    QStringList out;
    bool any_leap = false;
    for (const YearPart& part : parts) {
        QStringList lines = QString::fromUtf8(read_file(part.source)).split(u'\n');
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
        // The first eight lines are the header, so a source without records ends the call before
        // anything is written.
        if (lines.size() <= 8) return {};
        if (out.isEmpty()) out = lines.mid(0, 8);
        any_leap = any_leap || part.feb29;
        std::vector<QStringList> feb28;
        for (const QString& record : lines.mid(8)) {
            QStringList cells = record.split(u',');
            cells[0] = QString::number(part.year);
            // The copies go in before the first March record and are then cleared, so later March
            // records add none.
            if (part.feb29 && cells[1].toInt() == 3 && !feb28.empty()) {
                for (QStringList& day29 : feb28) {
                    day29[2] = QStringLiteral("29");
                    out << day29.join(u',');
                }
                feb28.clear();
            }
            if (part.feb29 && cells[1].toInt() == 2 && cells[2].toInt() == 28) feb28.push_back(cells);
            out << cells.join(u',');
        }
    }
    // Without parts the flag stays false, so the empty list is not indexed.
    if (any_leap) out[4] = QStringLiteral("HOLIDAYS/DAYLIGHT SAVINGS,Yes,0,0,0");
    return write_file(dir, name, out.join(u'\n') + u'\n');
}

QString write_repeated_years(const QTemporaryDir& dir, const QString& source, int first, int years, const QString& name) {
    std::vector<YearPart> parts;
    // From 2019 with 3 years the parts are 2019, 2020 and 2021, and 2020 alone gets the extra day.
    for (int year = first; year < first + years; ++year) parts.push_back({source, year, QDate::isLeapYear(year)});
    return write_years(dir, parts, name);
}

}  // namespace tavoline::test
