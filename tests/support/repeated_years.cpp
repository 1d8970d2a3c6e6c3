#include "support/repeated_years.h"

#include "support/epw_builder.h"

#include <QDate>
#include <QStringList>

#include <vector>

namespace tavoline::test {

QString write_repeated_years(const QTemporaryDir& dir, const QString& source, int first, int years, const QString& name) {
    std::vector<YearFrom> list;
    for (int year = first; year < first + years; ++year) list.push_back({source, year});
    return write_years(dir, list, name);
}

QString write_years(const QTemporaryDir& dir, const std::vector<YearFrom>& years, const QString& name) {
    QStringList out;
    bool any_leap = false;
    for (const YearFrom& from : years) {
        QStringList lines = QString::fromUtf8(read_file(from.source)).split(u'\n');
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
        if (lines.size() <= 8) return {};
        if (out.isEmpty()) out = lines.mid(0, 8);
        const bool leap = QDate::isLeapYear(from.year);
        any_leap = any_leap || leap;
        std::vector<QStringList> feb28;
        for (const QString& record : lines.mid(8)) {
            QStringList cells = record.split(u',');
            cells[0] = QString::number(from.year);
            if (leap && cells[1].toInt() == 3 && !feb28.empty()) {
                for (QStringList& day29 : feb28) {
                    day29[2] = QStringLiteral("29");
                    out << day29.join(u',');
                }
                feb28.clear();
            }
            if (leap && cells[1].toInt() == 2 && cells[2].toInt() == 28) feb28.push_back(cells);
            out << cells.join(u',');
        }
    }
    if (any_leap) out[4] = QStringLiteral("HOLIDAYS/DAYLIGHT SAVINGS,Yes,0,0,0");
    return write_file(dir, name, out.join(u'\n') + u'\n');
}

}  // namespace tavoline::test
