/*
 * Measures and wraps table text in display columns, where wide characters count double, and turns
 * the widest text of each column into its share of the table width.
 */
#include "charts/report_table.h"

#include "core/text_format.h"

#include <algorithm>
#include <numeric>

namespace tavoline::report_table {

int display_width(QChar c) { return c.unicode() >= 0x1100 ? 2 : 1; }

int display_width(const QString& text) {
    int width = 0;
    for (const QChar c : text) width += display_width(c);
    return width;
}

QStringList wrap(const QString& text, int columns) {
    return text_format::wrap_lines(text, columns, [](QStringView line) { return double(display_width(line.toString())); });
}

std::vector<double> column_widths(const QStringList& labels, const std::vector<QStringList>& cells) {
    std::vector<double> w;
    for (qsizetype c = 0; c < labels.size(); ++c) {
        int widest = display_width(labels[c]);
        for (const QStringList& row : cells) widest = std::max(widest, display_width(row.value(c)));
        // Widths of 2, 30 and 90 become 4, 30 and 60, which the division below turns into about
        // 0.04, 0.32 and 0.64.
        w.push_back(double(std::clamp(widest, 4, 60)));
    }
    const double total = std::accumulate(w.begin(), w.end(), 0.0);
    for (double& x : w) x /= total;
    return w;
}

}  // namespace tavoline::report_table
