#pragma once
// Small synthetic EPW texts for tests: eight header lines, then one record per hour with
// deterministic, plausible values in all 29 fields, each written in its field's EPW format
// (so reading the text and writing it back gives the same cells).
//
//   const auto text = EpwBuilder::common_year()
//                         .header(4, u"HOLIDAYS/DAYLIGHT SAVINGS,Yes,0,0,0"_s)
//                         .cell(10, 6, u"abc"_s)              // record 10, drybulb
//                         .edit([](int record, QStringList& cells) {
//                             if (record > 100) cells[8] = u"999"_s;  // rh missing
//                         })
//                         .write(dir);                       // path of "test.epw" in dir

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace tavoline::test {

class EpwBuilder {
public:
    // Called for each record with its 1-based number and its 35 cells (0 year, 1 month,
    // 2 day, 3 hour, 4 minute, 5 flags, 6 + k field k); cells may be changed, added or removed.
    using RecordEdit = std::function<void(int record, QStringList& cells)>;

    // 1 January hour 1 to 31 December hour 24: 8,760 records.
    static EpwBuilder common_year(int year = 2001);
    // The same for a leap year, 29 February included: 8,784 records. Its holidays line
    // declares the leap year.
    static EpwBuilder leap_year(int year = 2000);
    // `day_count` whole days of 24 records from `start`; the year column follows the calendar.
    static EpwBuilder days(QDate start, int day_count);

    // Replaces header line `index` (0 LOCATION ... 7 DATA PERIODS) verbatim.
    EpwBuilder& header(int index, const QString& line);
    // Adds an edit; edits run in the order they were added.
    EpwBuilder& edit(RecordEdit edit);
    // Sets one cell: record 1-based, column 0-based.
    EpwBuilder& cell(int record, int column, const QString& text);

    int record_count() const { return int(stamps_.size()); }
    const QStringList& header_lines() const { return header_; }
    // The cells of one record (1-based) after all edits.
    QStringList cells(int record) const;

    // Header lines, then one line per record.
    QStringList lines() const;
    // Every line ended by `eol`.
    QString text(const QString& eol = QStringLiteral("\n")) const;
    QByteArray bytes(const QString& eol = QStringLiteral("\n")) const;  // UTF-8
    // Writes bytes() into `dir` and returns the file's path.
    QString write(const QTemporaryDir& dir, const QString& name = QStringLiteral("test.epw")) const;

private:
    struct Stamp {
        QDate date;
        int hour;
    };
    EpwBuilder(QDate start, int day_count);

    QStringList header_;
    std::vector<Stamp> stamps_;
    std::vector<RecordEdit> edits_;
};

// Writes raw bytes, or a text as UTF-8, to `name` in `dir`; returns the path.
QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);
QString write_file(const QTemporaryDir& dir, const QString& name, const QString& text);
// The bytes of a file; empty when it cannot be read.
QByteArray read_file(const QString& path);

// The costliest file the reader accepts, written into `dir`: the most records, each the same
// hour with its time and flag columns only, so that every data cell is an import repair; with
// `garbage`, every data cell a short non-number instead of empty.
QString write_worst_accepted_file(const QTemporaryDir& dir, bool garbage);

}  // namespace tavoline::test
