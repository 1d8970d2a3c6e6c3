/*
 * Builds the design report as CSV bytes, writes them to a file and runs the page's export action.
 * The figures come from a climate snapshot taken of the loaded data at export time; the design
 * result passed in serves only to check that the page and the snapshot rest on the same input
 * digest. The action asks for a path, recomputes a result whose digest is out of date, then
 * writes, and reports any failure in a message box.
 */
#include "tabs/design/design_export.h"

#include "core/csv_io.h"
#include "core/errors.h"
#include "core/json_members.h"
#include "core/report_snapshot.h"
#include "core/result_cache.h"
#include "core/text_format.h"
#include "tabs/design/design_tab.h"
#include "tabs/design/design_tables.h"
#include "ui/guard.h"
#include "ui/prompts.h"

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace design_export {
namespace {

using design_conditions::format_value;
using ordered_json = nlohmann::ordered_json;
using json_members::member;

// Numbers pass through double, integers included. Null, booleans, arrays and objects give an empty
// text, so a missing member leaves an empty cell.
QString text_of(const ordered_json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_number()) return text_format::q(text_format::py_repr(value.get<double>()));
    return {};
}

// Returns `absent` when the member is not a number.
std::int64_t count_of(const ordered_json& dd, const char* key, std::int64_t absent) {
    const ordered_json& v = member(dd, key);
    return v.is_number() ? v.get<std::int64_t>() : absent;
}

// The days a year, as the degree days are.
QString count_text(const ordered_json& dd, const char* key) {
    // A missing count reads as 0 days and a missing number of years as 1, which keeps the total
    // undivided by a made-up span.
    return design_conditions::days_a_year(double(count_of(dd, key, 0)), count_of(dd, "years", 1));
}

}  // namespace

// `data` must not be null. The city is read from it directly, everything else from the snapshot
// payload.
QByteArray report_bytes(const DesignResult& design, const std::shared_ptr<const EPWData>& data, double base_c) {
    const ReportSnapshot snapshot = report_snapshot::climate_snapshot(data, base_c);
    const ordered_json payload = snapshot.read();
    // Compares digests before any row is built. A payload without a digest gives an empty text,
    // which does not match a result that has one.
    if (design.provenance.input_sha256.toStdString() != text_of(member(payload, "input_sha256")).toStdString())
        throw ValueError(u"设计参数已过期，请刷新设计参数后导出"_s);
    const ordered_json& d = member(payload, "design");
    const ordered_json& dd = member(payload, "degree_days");
    const ordered_json& provenance = member(d, "_provenance");
    // One decimal unless the caller asks otherwise; a key that is absent or not numeric reaches
    // format_value as NaN.
    const auto value = [&d](const char* key, int decimals = 1) {
        return format_value(design_tables::value_at(d, key), decimals);
    };

    csv_io::Writer csv;
    // The location may be null; the city is then passed as an empty text.
    csv.add_row({u"设计参数报告"_s, csv_io::outside(data->location ? data->location->city : QString())});
    csv.add_empty_row();
    csv.add_row({u"ASHRAE 设计条件"_s});
    csv.add_row(design_tables::ashrae_cols());
    // The rows must follow the column order of ashrae_cols, written just above them.
    for (const QStringList& row : design_tables::ashrae_rows(d, design_tables::report_layout())) csv.add_row(row);
    csv.add_empty_row();
    csv.add_row({u"GB 50176-2016 近似"_s});
    for (const design_tables::GbItem& item : design_tables::GB_ITEMS)
        csv.add_row({QString::fromUtf16(item.title), value(item.key)});
    csv.add_empty_row();
    // The same base was given to the snapshot, so this heading fits the HDD and CDD rows below it.
    csv.add_row({u"度日（基准 %1°C）"_s.arg(text_format::qfixed(base_c, 1))});
    csv.add_row({u"HDD"_s, format_value(member(dd, "hdd"), 0)});
    csv.add_row({u"CDD"_s, format_value(member(dd, "cdd"), 0)});
    csv.add_row({u"有效日/理论日"_s + design_conditions::annual_note(d),
                 count_text(dd, "valid_days") + u'/' + count_text(dd, "theoretical_days")});
    csv.add_empty_row();
    csv.add_row({u"极值与汇总"_s});
    csv.add_row({u"干球最高(°C)"_s, value("DB_max")});
    csv.add_row({u"干球最低(°C)"_s, value("DB_min")});
    csv.add_row({u"最大风速(m/s)"_s, value("WS_max")});
    // The stored sum is a thousand times the unit shown: 1,450,000 becomes 1450. The note sits in
    // the label, so the value cell holds the number alone.
    csv.add_row({u"年总辐射(kWh/m²)"_s + design_conditions::annual_note(d),
                 format_value(design_tables::value_at(d, "GHI_sum") / 1000.0, 0)});
    csv.add_row({u"年均相对湿度(%)"_s, value("RH_mean", 0)});
    csv.add_empty_row();
    csv.add_row({u"数据质量与方法"_s});
    csv.add_row({u"说明"_s, design_conditions::quality_summary_text(d)});
    csv.add_row({u"设计参数方法ID"_s, text_of(member(provenance, "method_id"))});
    csv.add_row({u"算法版本"_s, text_of(member(provenance, "algorithm_version"))});
    csv.add_row({u"适用边界"_s, text_of(member(provenance, "applicability"))});
    // Taken from the same snapshot as the figures, so the audit rows describe the input those
    // figures came from.
    for (const AuditRow& row : report_snapshot::audit_rows(snapshot)) csv.add_row({row.label, text_of(row.value)});
    return csv.bytes();
}

void write_design_report(const QString& path, const DesignResult& design, const std::shared_ptr<const EPWData>& data,
                         double base_c) {
    // The whole report is built before the file is touched, so an outdated result throws without
    // reaching the write.
    const QByteArray bytes = report_bytes(design, data, base_c);
    file_io::write_file(path, bytes);
}

}  // namespace design_export

void DesignTab::_export_report() {
    // Without a result there are two cases: a computation was refused and its reason is shown, or
    // none has run yet and the user is told to open a file.
    if (!design) {
        const QString text = _design_error.isEmpty() ? u"请先打开 EPW 文件。"_s : _design_error;
        prompts().message(this, QMessageBox::Information, u"提示"_s, text);
        return;
    }
    const QString path = prompts().save_file_name(this, u"导出设计报告"_s, QString::fromLatin1(design_export::REPORT_NAME),
                                                  u"CSV (*.csv)"_s);
    // An empty path means the dialog was cancelled, which ends the export without a message.
    if (path.isEmpty()) return;
    try {
        // A result of an earlier digest (an edit outside the design fields) is brought up to date
        // here: the page offers no other way, and the cached recomputation is cheap.
        if (main.epw && design->provenance.input_sha256 != result_cache::working_digest(main.epw)) recompute();
        // recompute does not throw; on a refusal it drops the result and stores the reason.
        // Checking again here avoids reading an empty optional and turns that reason into the
        // failure message.
        if (!design) throw ValueError(_design_error);
        design_export::write_design_report(path, *design, main.epw, _sel_base());
    } catch (...) {
        prompts().message(this, QMessageBox::Critical, u"导出失败"_s, guard::exception_message(std::current_exception()));
        return;
    }
    prompts().message(this, QMessageBox::Information, u"完成"_s, u"已导出："_s + path);
}

}  // namespace tavoline
