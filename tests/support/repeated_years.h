#pragma once
// Files of several consecutive calendar years made from one real year, for the figures that a
// year of data must give however often it is repeated.

#include <QString>
#include <QTemporaryDir>

namespace tavoline::test {

// The records of the one-year EPW at `source` for `years` calendar years from `first`, each
// record's year renumbered; a leap year gets a 29 February made of 28 February's records, and
// the holidays line declares a leap year when one is among them. Written into `dir` as
// `name`; the path is returned, empty when the source cannot be read.
QString write_repeated_years(const QTemporaryDir& dir, const QString& source, int first, int years,
                             const QString& name = QStringLiteral("years.epw"));

}  // namespace tavoline::test
