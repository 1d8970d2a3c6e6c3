#pragma once
// Files of several consecutive calendar years made from real years, for the figures that a
// file of several years must give: one real year repeated, or real years of several stations
// in a row, as users join them.

#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace tavoline::test {

// The records of the one-year EPW at `source` for `years` calendar years from `first`, each
// record's year renumbered; a leap year gets a 29 February made of 28 February's records, and
// the holidays line declares a leap year when one is among them. Written into `dir` as
// `name`; the path is returned, empty when the source cannot be read.
QString write_repeated_years(const QTemporaryDir& dir, const QString& source, int first, int years,
                             const QString& name = QStringLiteral("years.epw"));

// One calendar year of a file: the records of the one-year EPW at `source`, renumbered `year`.
struct YearFrom {
    QString source;
    int year;
};

// The years in their order, the header lines of the first source, each year made as
// write_repeated_years makes it; empty when a source cannot be read.
QString write_years(const QTemporaryDir& dir, const std::vector<YearFrom>& years,
                    const QString& name = QStringLiteral("years.epw"));

}  // namespace tavoline::test
