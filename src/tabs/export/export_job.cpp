/*
 * Runs one export from a detached snapshot and words its outcome. run_export_job takes one of two
 * paths by kind: the EPW writer gets the target itself and says whether it replaced it, while the
 * other kinds are written to a part file by write_part and then committed. Both paths fill one
 * ExportJobResult, which _success_text later turns into the user's message. climate_classification
 * stands apart, because it reads the page host: its result is made beforehand and handed to the
 * job.
 */
#include "tabs/export/export_job.h"

#include "charts/climate_report.h"
#include "charts/export_xlsx.h"
#include "core/climate_zones.h"
#include "core/errors.h"
#include "core/export_writers.h"
#include "core/file_io.h"
#include "core/progress.h"
#include "tabs/page_links.h"
#include "tabs/tab_page.h"

using namespace Qt::Literals::StringLiterals;

namespace tavoline::export_job {
namespace {

// Returns a reference into the caller's optional, so that must outlive the use. A throw here
// leaves the target alone, since write_part works on a part file not yet committed.
const nlohmann::ordered_json& required(const std::optional<nlohmann::ordered_json>& classification) {
    if (!classification) throw ValueError(u"气候报告缺少气候分区结果"_s);
    return *classification;
}

// Writes `part` by kind and fills the kind's fields of `result`.
void write_part(ProgressSink& context, const QString& kind, const QString& part,
                const std::shared_ptr<const EPWData>& snapshot,
                const std::optional<nlohmann::ordered_json>& classification, ExportJobResult& result) {
    if (kind == QLatin1StringView(KIND_ALL_CSV)) {
        const export_writers::TableSize size = export_writers::write_all_variables_csv(part, *snapshot, &context);
        result.columns = size.columns;
        result.rows = qsizetype(size.rows);
    } else if (kind == QLatin1StringView(KIND_XLSX)) {
        const export_xlsx::WorkbookSize size = export_xlsx::write_xlsx(part, snapshot, &context);
        result.rows = size.rows;
        result.columns = size.columns;
    } else if (kind == QLatin1StringView(KIND_HTML)) {
        // The report is built whole in memory first, so a cancellation during the build is noticed
        // before a byte is written.
        const QString html = climate_report::build_html_report(snapshot, required(classification), std::nullopt, &context);
        context.check_cancelled();
        file_io::write_file(part, html.toUtf8(), {.progress = &context});
    } else if (kind == QLatin1StringView(KIND_PDF)) {
        result.pages = climate_report::write_pdf_report(part, snapshot, required(classification), std::nullopt, &context);
    } else {
        // Thrown before the commit in run_export_job, so an unknown kind never touches the target.
        throw ValueError(u"未知后台导出类型："_s + kind);
    }
}

}  // namespace

ExportJobResult run_export_job(ProgressSink& context, const QString& kind, const QString& target,
                               const std::shared_ptr<const EPWData>& snapshot,
                               const std::optional<nlohmann::ordered_json>& classification, bool verify_roundtrip) {
    ExportJobResult result;
    result.kind = kind;
    result.path = target;
    // No step is told before the work has begun: a job refused at once has prepared nothing.
    if (kind == QLatin1StringView(KIND_EPW)) {
        export_writers::CheckedEpwWrite written =
            export_writers::write_checked_epw(target, *snapshot, verify_roundtrip, &context);
        result.encoding_note = written.written.note;
        result.missing_codes = written.written.missing_codes_written;
        result.verified = written.verified;
        result.rounded = std::move(written.check.rounded);
        result.replace_note = written.replace_note;
        // A failed check is a normal return, not an exception. Its message is what warns() tests,
        // so it alone turns the completion into a warning.
        if (!written.replaced) {
            result.check_failure = written.check.message;
            context.report(100, u"往返校验未通过，目标文件保持不变。"_s);
            return result;
        }
    } else {
        // The part file belongs to this block: when writing or the cancellation test throws, it
        // goes out of scope uncommitted.
        file_io::PartFile part(target);
        write_part(context, kind, part.path(), snapshot, classification, result);
        context.check_cancelled();
        // From here on the new file is the target: no later cancellation may report otherwise.
        result.replace_note = part.commit(&context);
    }
    context.report(100, u"导出完成，目标文件已安全替换。"_s);
    return result;
}

namespace {

QString kind_success_text(const ExportJobResult& result) {
    const QString& k = result.kind;
    if (k == QLatin1StringView(KIND_EPW)) {
        // Only the EPW branch sets check_failure, so only this kind needs the test.
        if (warns(result))
            return export_writers::check_failure_text(result.check_failure, result.path);
        QString text = u"已导出 EPW：\n"_s + result.path + u'\n' + export_writers::check_note(result.verified, result.rounded);
        if (const QString missing = export_writers::missing_codes_note(result.missing_codes); !missing.isEmpty())
            text += u'\n' + missing;
        if (!result.encoding_note.isEmpty()) text += u'\n' + result.encoding_note;
        return text;
    }
    // The path is appended after the arg() calls, so a path containing "%1" is not taken for a
    // placeholder. Rows come first here and columns first in the CSV text below: 8760 rows of 30
    // columns read "8760 行 × 30 列" here.
    if (k == QLatin1StringView(KIND_XLSX))
        return u"已导出 %1 行 × %2 列到：\n"_s.arg(result.rows).arg(result.columns) + result.path;
    if (k == QLatin1StringView(KIND_ALL_CSV))
        return u"已导出 %1 列 × %2 行：\n"_s.arg(result.columns).arg(result.rows) + result.path;
    if (k == QLatin1StringView(KIND_PDF)) return u"PDF报告已生成（%1页）：\n"_s.arg(result.pages) + result.path;
    // HTML has no test of its own; a new kind without a branch above would get this text.
    return u"HTML分析报告已生成：\n"_s + result.path;
}

}  // namespace

QString _success_text(const ExportJobResult& result) {
    const QString text = kind_success_text(result);
    return result.replace_note.isEmpty() ? text : text + u'\n' + result.replace_note;
}

nlohmann::ordered_json climate_classification(const PageHost& main, const EPWData& dataset) {
    // The kept classification is used only when `dataset` is the host's very object, compared by
    // address; an equal copy, such as a snapshot, is classified anew. Without a source page, or
    // when it has no current result, the zones are computed without or with its override.
    const auto* source = main.link<ClimateClassificationSource>();
    // The overview's classification of the working data is kept with the data's state: a
    // report of unchanged data reads no companion file again.
    if (source && main.epw.get() == &dataset)
        if (std::optional<nlohmann::ordered_json> shown = source->current_classification()) return std::move(*shown);
    return climate_zones::classify(dataset, source ? source->ashrae_override() : std::nullopt, main.origin().file_path);
}

}  // namespace tavoline::export_job
