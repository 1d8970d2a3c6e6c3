/*
 * Builds a CSV file in memory as UTF-8 bytes and writes it out in one go. Both add_row forms pass
 * each cell through encode_cell and hand the joined line to end_row, which appends it with CRLF.
 * Rows come out in call order, and save leaves the buffer as it is.
 */
#include "core/csv_io.h"

namespace tavoline::csv_io {
namespace {

// A spreadsheet runs a cell that starts with one of these as a formula; a leading tab or
// carriage return it may drop before it looks.
bool starts_like_formula(const QString& text) {
    if (text.isEmpty()) return false;
    const QChar first = text.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
}

}  // namespace

QString encode_cell(const Cell& cell, QChar separator) {
    // The apostrophe goes on before quoting so that it ends up inside the quotes: with a comma
    // separator, an outside =A1,"x" becomes "'=A1,""x""". An Own cell such as -5 stays unprefixed.
    QString text = cell.origin == Origin::Outside && starts_like_formula(cell.text) ? u'\'' + cell.text : cell.text;
    const bool quote = text.contains(separator) || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n');
    if (!quote) return text;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

// The byte order mark lets spreadsheets recognise UTF-8; it is written once, ahead of any row.
Writer::Writer(QChar separator) : separator_(separator), bytes_("\xEF\xBB\xBF") {}

void Writer::add_row(std::span<const Cell> cells) {
    QString line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += separator_;
        line += encode_cell(cells[i], separator_);
    }
    end_row(line);
}

void Writer::add_row(const QStringList& cells, std::span<const Origin> origins) {
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0) line += separator_;
        // Cells beyond the end of origins count as Own and get no apostrophe, so outside text
        // needs its own entry.
        const Origin origin = std::size_t(i) < origins.size() ? origins[std::size_t(i)] : Origin::Own;
        line += encode_cell({cells[i], origin}, separator_);
    }
    end_row(line);
}

void Writer::add_empty_row() { bytes_ += "\r\n"; }

void Writer::save(const QString& path, const file_io::WriteOptions& options) const {
    file_io::write_file(path, bytes_, options);
}

void Writer::end_row(const QString& line) {
    bytes_ += line.toUtf8();
    bytes_ += "\r\n";
}

}  // namespace tavoline::csv_io
