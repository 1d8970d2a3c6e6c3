#include "support/repeated_years.h"

#include "support/epw_builder.h"

#include <QDate>
#include <QStringList>

#include <vector>

namespace tavoline::test {

QString write_repeated_years(const QTemporaryDir& dir, const QString& source, int first, int years, const QString& name) {
    const QString text = QString::fromUtf8(read_file(source));
    QStringList lines = text.split(u'\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    if (lines.size() <= 8) return {};
    const QStringList records = lines.mid(8);
    QStringList out = lines.mid(0, 8);
    bool any_leap = false;
    for (int year = first; year < first + years; ++year) {
        const bool leap = QDate::isLeapYear(year);
        any_leap = any_leap || leap;
        std::vector<QStringList> feb28;
        for (const QString& record : records) {
            QStringList cells = record.split(u',');
            cells[0] = QString::number(year);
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
