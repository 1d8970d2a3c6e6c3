#pragma once
// Weather data for the design page's tests: a synthetic file read as the window reads it, and
// the report file split back into rows of cells.

#include "core/epw_io.h"
#include "support/epw_builder.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tavoline::test {

inline std::shared_ptr<EPWData> read_design_data(const EpwBuilder& builder, const QTemporaryDir& dir,
                                                 const QString& name = QStringLiteral("design.epw")) {
    return std::make_shared<EPWData>(epw_io::parse(builder.write(dir, name)));
}

// Rows of a UTF-8 CSV with BOM and CR LF line ends; quoted cells may hold commas and quotes.
inline std::vector<QStringList> csv_rows(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') cell += u'"', ++i;
            else if (c == u'"') quoted = false;
            else cell += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << cell;
            cell.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            row << cell;
            if (row == QStringList{QString()}) row.clear();
            rows.push_back(row);
            row.clear();
            cell.clear();
            ++i;
        } else {
            cell += c;
        }
    }
    return rows;
}

}  // namespace tavoline::test
