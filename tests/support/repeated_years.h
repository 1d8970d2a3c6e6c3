#pragma once
// Files of several calendar years made from real years, for the figures that a year of data
// must give however often it is repeated, and for files whose years a user numbered wrongly.

#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace tavoline::test {

// One year of a file made of several: the records of the one-year EPW at `source`, each
// renumbered to `year`; with `feb29`, a 29 February made of 28 February's records is put in,
// whether `year` has one or not.
struct YearPart {
    QString source;
    int year;
    bool feb29 = false;
};

// The parts one after another, with the first source's header; the holidays line declares a
// leap year when a part has a 29 February. Written into `dir` as `name`; the path is returned,
// empty when a source cannot be read.
QString write_years(const QTemporaryDir& dir, const std::vector<YearPart>& parts,
                    const QString& name = QStringLiteral("years.epw"));

// `years` calendar years from `first` of one source, each leap year with its 29 February.
QString write_repeated_years(const QTemporaryDir& dir, const QString& source, int first, int years,
                             const QString& name = QStringLiteral("years.epw"));

}  // namespace tavoline::test
