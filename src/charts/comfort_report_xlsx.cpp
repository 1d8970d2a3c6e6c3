// The comfort workbook, streamed: libxlsxwriter's constant-memory mode writes each row as it
// comes, so a year of hourly rows is never held in cells. The book is written straight at the
// path given, which the export job keeps hidden until it replaces the target.

#include "charts/comfort_report.h"

#include "charts/xlsx_book.h"
#include "core/errors.h"

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace tavoline::comfort_report {

namespace {

constexpr std::int64_t REPORT_EVERY = 256;
constexpr int MAX_DECIMALS = 6;

class Sheets {
public:
    explicit Sheets(const QString& path)
        : book_(path, QStringLiteral("无法写入 Excel 报告：%1"), scratch(), true), header_(book_.header_format(0x246BCE, false)) {}

    // A header row, frozen, then `count` rows from `row`, with progress every 256 rows.
    void table(const char* name, const QStringList& headers, std::int64_t count,
               const std::function<ReportRow(std::int64_t)>& row, int start, int span, std::int64_t scale,
               ProgressSink* progress) {
        lxw_worksheet* ws = book_.sheet(name);
        worksheet_freeze_panes(ws, 1, 0);
        for (qsizetype c = 0; c < headers.size(); ++c)
            book_.check(worksheet_write_string(ws, 0, lxw_col_t(c), headers[c].toUtf8().constData(), header_));
        const QString text = QStringLiteral("正在生成%1…").arg(QString::fromUtf8(name));
        for (std::int64_t p = 0; p < count; ++p) {
            if (p % REPORT_EVERY == 0) {
                const double done = std::min(1.0, double(p) / double(std::max<std::int64_t>(1, scale)));
                progress::report(progress, int(start + span * done), text);
            }
            write_row(ws, lxw_row_t(p + 1), row(p));
        }
    }

    void metadata(const char* name, const std::vector<std::pair<QString, ReportValue>>& rows) {
        lxw_worksheet* ws = book_.sheet(name);
        for (std::size_t r = 0; r < rows.size(); ++r) write_row(ws, lxw_row_t(r), {rows[r].first, rows[r].second});
    }

    void close() { book_.close(); }

private:
    QString scratch() {
        if (!tmp_.isValid()) throw FileError(QStringLiteral("无法写入 Excel 报告：无法创建临时文件夹"));
        return tmp_.path();
    }

    // Numbers as number cells; a number that cannot be computed leaves its cell empty, which
    // every spreadsheet reads, where a NaN would make the sheet unreadable.
    void write_row(lxw_worksheet* ws, lxw_row_t r, const ReportRow& values) {
        for (std::size_t c = 0; c < values.size(); ++c) {
            const ReportValue& v = values[c];
            if (std::holds_alternative<QString>(v) || std::holds_alternative<WordedText>(v)) {
                book_.text(ws, r, lxw_col_t(c), comfort_report::value_text(v));
            } else if (const auto* rounded = std::get_if<RoundedReal>(&v)) {
                book_.number_or_blank(ws, r, lxw_col_t(c), rounded->value, rounded_format(*rounded));
            } else {
                book_.number_or_blank(ws, r, lxw_col_t(c),
                                      std::holds_alternative<double>(v) ? std::get<double>(v) : double(std::get<std::int64_t>(v)));
            }
        }
    }

    // "0.00" for two decimals ("+0.00;-0.00;0.00" with the sign): the cell keeps the whole
    // number and shows it rounded.
    lxw_format* rounded_format(const RoundedReal& rounded) {
        const int decimals = std::clamp(rounded.decimals, 0, MAX_DECIMALS);
        lxw_format*& format = rounded_formats_[std::size_t(decimals)][rounded.explicit_sign ? 1 : 0];
        if (format == nullptr) {
            format = book_.format();
            const QByteArray digits = decimals > 0 ? "0." + QByteArray(decimals, '0') : QByteArray("0");
            const QByteArray pattern = rounded.explicit_sign ? "+" + digits + ";-" + digits + ";" + digits : digits;
            format_set_num_format(format, pattern.constData());
        }
        return format;
    }

    QTemporaryDir tmp_;  // before book_: the library's scratch files live here
    xlsx_book::Workbook book_;
    lxw_format* header_;
    std::array<std::array<lxw_format*, 2>, MAX_DECIMALS + 1> rounded_formats_{};
};

std::function<ReportRow(std::int64_t)> rows_of(const ReportSection& section) {
    return [&section](std::int64_t p) { return section.rows[std::size_t(p)]; };
}

}  // namespace

void write_xlsx(const QString& path, const ComfortReportContent& content, ProgressSink* progress) {
    Sheets sheets(path);
    sheets.table("逐时联动明细", content.hourly_headers, content.hourly_count, content.hourly_row, 8, 62,
                 content.hourly_count, progress);
    struct Table {
        const char* name;
        const ReportSection* section;
        int start;
        int span;
    };
    for (const Table& t : {Table{"室内工况", &content.scenarios, 72, 4}, Table{"独立PMV状态点", &content.point, 77, 2},
                           Table{"Givoni完整时段", &content.strategy_periods, 80, 5},
                           Table{"UTCI冷热风险时段", &content.utci_periods, 86, 4}}) {
        sheets.table(t.name, t.section->headers, std::int64_t(t.section->rows.size()), rows_of(*t.section), t.start,
                     t.span, 1, progress);
    }
    sheets.metadata("参数与边界", content.metadata);
    progress::report(progress, 92, QStringLiteral("正在压缩Excel工作簿…"));
    sheets.close();
}

}  // namespace tavoline::comfort_report
