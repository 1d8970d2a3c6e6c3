#pragma once
// The CSV files the program exports: UTF-8 with a byte-order mark, CR LF after every row, a
// cell quoted only when it must be. Text that came from outside (a file, the user) and starts
// like a spreadsheet formula is neutralised; text the program made itself, negative numbers
// among it, is written as it stands.

#include "core/file_io.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <span>
#include <utility>

namespace tavoline::csv_io {

enum class Origin {
    Own,      // formatted by the program: numbers, labels, headers
    Outside,  // read from a file or typed by the user: may carry a formula
};

struct Cell {
    QString text;
    Origin origin = Origin::Own;

    // Implicit: the program's own text is the common case.
    Cell(QString own_text) : text(std::move(own_text)) {}
    Cell(QString cell_text, Origin cell_origin) : text(std::move(cell_text)), origin(cell_origin) {}
};

inline Cell outside(QString text) { return {std::move(text), Origin::Outside}; }

// One cell as it appears in the file, without separator or line end.
QString encode_cell(const Cell& cell, QChar separator = u',');

class Writer {
public:
    explicit Writer(QChar separator = u',');

    void add_row(std::span<const Cell> cells);
    void add_row(std::initializer_list<Cell> cells) { add_row(std::span<const Cell>(cells.begin(), cells.size())); }
    // Cells of one row as texts; `origins` gives the origin of cell i (a column's origin when
    // the same list serves every row), cells beyond it are the program's own.
    void add_row(const QStringList& cells, std::span<const Origin> origins = {});
    void add_empty_row();

    // The file's bytes so far, the byte-order mark first.
    const QByteArray& bytes() const { return bytes_; }
    // Writes the bytes to `path` through the atomic file writer.
    void save(const QString& path, const file_io::WriteOptions& options = {}) const;

private:
    void end_row(const QString& line);

    QChar separator_;
    QByteArray bytes_;
};

}  // namespace tavoline::csv_io
