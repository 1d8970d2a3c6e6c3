/*
 * Builds synthetic EPW texts from a list of hour stamps, a header and a list of edits. The
 * constructor fixes the stamps and header lines; a record's cells are computed only when asked
 * for, from its stamp and position, and the edits are then run over them. lines(), text(), bytes()
 * and write() each build on the one before, so an edit runs again on every such call and should
 * give the same result each time. The values use neither randomness nor the clock.
 */
#include "support/epw_builder.h"

#include "core/epw_fields.h"
#include "core/epw_io.h"
#include "core/text_format.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::test {
namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// Whole-number fields are rounded before formatting, halves away from zero, so 2.5 is passed on as
// 3.
QString cell_text(int field, double value) {
    const epw_io::FieldFormat format = epw_io::FIELDS[std::size_t(field)].format;
    const double rounded = format == epw_io::FieldFormat::i ? std::round(value) : value;
    return text_format::qfixed(rounded, epw_io::decimals(format));
}

// Values follow a yearly and a daily cycle; none of them is a missing code.
std::array<double, epw_io::N_DATA> record_values(int index, QDate date, int hour) {
    const int doy = date.dayOfYear();
    const double season = std::cos(TWO_PI * (doy - 200) / 365.0);  // +1 in mid-July
    const double daily = std::sin(TWO_PI * (hour - 9) / 24.0);     // +1 at 15:00
    // Above zero only for hours 7 to 19, with its peak of 1 at hour 13; the clamp makes every
    // solar value derived from it zero at night.
    const double sun = std::max(0.0, std::sin(std::numbers::pi * (hour - 6.5) / 13.0));

    const double drybulb = std::round((12.0 + 12.0 * season + 5.0 * daily) * 10.0) / 10.0;
    // Stays about 4 to 8 degrees below the dry bulb, which keeps the humidity computed from the
    // two below 100. In mid-July at 15:00 the pair is 29.0 and 21.0.
    const double dewpoint = std::round((drybulb - 6.0 - 2.0 * daily) * 10.0) / 10.0;
    const auto magnus = [](double t) { return std::exp(17.625 * t / (243.04 + t)); };
    const double ext_horiz = std::round(1350.0 * sun * (0.8 + 0.2 * season));
    const double dir_norm = std::round(650.0 * sun);
    const double glob = std::round(0.7 * ext_horiz);
    // The clamp matters in winter: with sun at 1 and season at -1, glob is 567 and the direct part
    // 650, which would leave -83.
    const double diff = std::max(0.0, glob - std::round(dir_norm * sun));
    const int tot_sky = (index / 5) % 11;
    const double rain = index % 97 == 0 ? 1.0 : 0.0;

    // The order must be that of epw_io::FIELDS, since cells() formats value k with the format of
    // field k. The second sky value is capped by the first, and the direction steps by 37, so it
    // takes all 360 whole degrees before repeating.
    return {drybulb,
            dewpoint,
            std::min(100.0, 100.0 * magnus(dewpoint) / magnus(drybulb)),
            std::round(101325.0 + 600.0 * std::sin(TWO_PI * doy / 29.0)),
            ext_horiz,
            sun > 0.0 ? 1367.0 : 0.0,
            std::round(320.0 + 3.0 * drybulb),
            glob,
            dir_norm,
            diff,
            110.0 * glob,
            100.0 * dir_norm,
            115.0 * diff,
            3.0 * diff,
            double((index * 37) % 360),
            std::round((3.5 + 2.5 * std::sin(index / 11.0)) * 10.0) / 10.0,
            double(tot_sky),
            double(std::min(tot_sky, (index / 7) % 11)),
            20.0 + index % 10,
            tot_sky == 0 ? 77777.0 : 1000.0 + 500.0 * (index % 20),
            0.0,
            0.0,
            10.0 + doy % 20,
            0.08 + 0.0001 * (doy % 50),
            0.0,
            88.0,
            0.2,
            rain,
            rain};
}

QString month_day(QDate date) { return u"%1/%2"_s.arg(date.month()).arg(date.day()); }

}  // namespace

EpwBuilder::EpwBuilder(QDate start, int day_count) {
    // Zero days are accepted and give a header without records, whose period starts and ends on
    // `start`.
    if (!start.isValid() || day_count < 0) throw std::invalid_argument("EpwBuilder: bad period");
    stamps_.reserve(std::size_t(day_count) * 24);
    bool feb29 = false;
    for (int d = 0; d < day_count; ++d) {
        const QDate date = start.addDays(d);
        // Looks at the days covered rather than at the year, so two days from 28 February 2000
        // declare the leap day while a January of the same year does not.
        feb29 = feb29 || (date.month() == 2 && date.day() == 29);
        for (int hour = 1; hour <= 24; ++hour) stamps_.push_back({date, hour});
    }
    // The last day is included: 365 days from 1 January end on 12/31.
    const QDate last = day_count > 0 ? start.addDays(day_count - 1) : start;
    header_ = {
        u"LOCATION,Synthetic City,ST,TST,SYNTHETIC,999001,40.00,-75.00,-5.0,100.0"_s,
        u"DESIGN CONDITIONS,0"_s,
        u"TYPICAL/EXTREME PERIODS,0"_s,
        u"GROUND TEMPERATURES,0"_s,
        feb29 ? u"HOLIDAYS/DAYLIGHT SAVINGS,Yes,0,0,0"_s : u"HOLIDAYS/DAYLIGHT SAVINGS,No,0,0,0"_s,
        u"COMMENTS 1,Synthetic test data"_s,
        u"COMMENTS 2,Deterministic values"_s,
        u"DATA PERIODS,1,1,Data,Sunday,%1,%2"_s.arg(month_day(start), month_day(last)),
    };
}

EpwBuilder EpwBuilder::common_year(int year) {
    // A leap year is refused because 365 days would then end on 30 December.
    if (QDate::isLeapYear(year)) throw std::invalid_argument("EpwBuilder::common_year: leap year");
    return EpwBuilder(QDate(year, 1, 1), 365);
}

EpwBuilder EpwBuilder::leap_year(int year) {
    if (!QDate::isLeapYear(year)) throw std::invalid_argument("EpwBuilder::leap_year: common year");
    return EpwBuilder(QDate(year, 1, 1), 366);
}

EpwBuilder EpwBuilder::days(QDate start, int day_count) { return EpwBuilder(start, day_count); }

EpwBuilder& EpwBuilder::header(int index, const QString& line) {
    // The index must be that of an existing line. Nothing else adapts to the new text: a changed
    // period leaves the records as they are.
    header_[index] = line;
    return *this;
}

EpwBuilder& EpwBuilder::edit(RecordEdit edit) {
    edits_.push_back(std::move(edit));
    return *this;
}

EpwBuilder& EpwBuilder::cell(int record, int column, const QString& text) {
    return edit([record, column, text](int r, QStringList& cells) {
        // The edit is called for every record and acts on one. An earlier edit may have removed
        // cells, so the row is padded with empty ones up to the column; setting column 36 of a
        // 35-cell row first appends cells 35 and 36.
        if (r != record) return;
        while (cells.size() <= column) cells.append(QString());
        cells[column] = text;
    });
}

QStringList EpwBuilder::cells(int record) const {
    // Records count from 1, and at() throws for 0 or a number past the last.
    const Stamp& stamp = stamps_.at(std::size_t(record - 1));
    QStringList cells{QString::number(stamp.date.year()), QString::number(stamp.date.month()),
                      QString::number(stamp.date.day()), QString::number(stamp.hour), u"0"_s,
                      u"?9?9?9?9E0?9?9?9?9?9?9?9?9?9?9?9?9?9?9*_*9*9*9*9*9"_s};
    // The values take a 0-based index while edits get the 1-based number, so the rain that falls
    // on every 97th index is in records 1, 98, 195 and so on.
    const auto values = record_values(record - 1, stamp.date, stamp.hour);
    for (int k = 0; k < epw_io::N_DATA; ++k) cells << cell_text(k, values[std::size_t(k)]);
    for (const RecordEdit& edit : edits_) edit(record, cells);
    return cells;
}

QStringList EpwBuilder::lines() const {
    QStringList lines = header_;
    for (int record = 1; record <= record_count(); ++record) lines << cells(record).join(u',');
    return lines;
}

QString EpwBuilder::text(const QString& eol) const {
    // The last line gets its ending too.
    QString text;
    for (const QString& line : lines()) text += line + eol;
    return text;
}

QByteArray EpwBuilder::bytes(const QString& eol) const { return text(eol).toUtf8(); }

QString EpwBuilder::write(const QTemporaryDir& dir, const QString& name) const {
    return write_file(dir, name, bytes());
}

QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = QDir(dir.path()).filePath(name);
    QFile file(path);
    // Replaces a file of the same name; a write that takes fewer bytes than given counts as a
    // failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("write_file: cannot write " + path.toStdString());
    return path;
}

QString write_file(const QTemporaryDir& dir, const QString& name, const QString& text) {
    return write_file(dir, name, text.toUtf8());
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString write_worst_accepted_file(const QTemporaryDir& dir, bool garbage) {
    QByteArray bytes;
    const EpwBuilder day = EpwBuilder::days(QDate(2001, 1, 1), 1);
    for (const QString& line : day.header_lines()) bytes += line.toUtf8() + '\n';
    // One record is built by hand and repeated, which avoids computing cells for each. Both forms
    // start with the same time columns and an empty flags cell; the plain one ends there, while
    // the garbage one adds an "x" for each data field and, from the last comma, one empty cell.
    const QByteArray record = garbage ? "2001,1,1,1,0,," + QByteArray("x,").repeated(epw_io::N_DATA) + '\n'
                                      : QByteArray("2001,1,1,1,0,\n");
    bytes += record.repeated(epw_io::MAX_RECORDS);
    return write_file(dir, garbage ? QStringLiteral("worst_garbage.epw") : QStringLiteral("worst_empty.epw"), bytes);
}

}  // namespace tavoline::test
