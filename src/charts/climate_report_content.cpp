#include "charts/climate_report_content.h"

#include "charts/climate_report.h"
#include "core/design_conditions.h"
#include "core/result_cache.h"
#include "core/text_format.h"

#include <QDateTime>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::climate_report {

using payload::Json;
using payload::member;

QString ReportContent::value(const char* key, int precision, const QString& unit) const {
    return design_conditions::format_value(member(design(), key), precision, unit);
}

double ReportContent::number(const char* key) const {
    return payload::number(member(design(), key));
}

QString ReportContent::annual_radiation() const { return design_conditions::annual_radiation_text(design()); }

std::int64_t ReportContent::years() const { return design_conditions::annual_years(design()); }

QString ReportContent::monthly(int month, const char* field) const {
    const Json& rows = member(member(audit, "monthly"), "rows");
    if (rows.is_array()) {
        for (const Json& row : rows)
            if (payload::number(member(row, "month")) == month) return design_conditions::format_value(member(row, field), 1);
    }
    return design_conditions::format_value(Json(), 1);
}

QString ReportContent::degree_days(int month, const char* series) const {
    const Json& values = member(member(audit, "degree_days"), series);
    const bool present = values.is_array() && month >= 1 && std::size_t(month) <= values.size();
    return design_conditions::format_value(present ? values[std::size_t(month) - 1] : Json(), 0);
}

QString ReportContent::quality_summary() const { return design_conditions::quality_summary_text(design()); }

QString ReportContent::provenance(const char* key) const {
    return payload::text(member(member(design(), "_provenance"), key));
}

ReportContent gather(const std::shared_ptr<const EPWData>& data, const Json& classification,
                     const std::optional<ReportSnapshot>& snapshot, QStringView ashrae_separator) {
    ReportSnapshot snap = report_snapshot::climate_snapshot(data, REPORT_BASE_C, snapshot);
    Json audit = snap.audit();
    std::string audit_json = result_cache::canonical_json(audit);
    ReportContent c{std::move(snap), std::move(audit), std::move(audit_json)};
    c.snapshot_id = payload::text(member(c.audit, "snapshot_id"));
    if (data->location) c.site = *data->location;
    c.records = data->n_rows;
    const Json& china = member(classification, "china");
    c.china_code = payload::text(member(china, "code"));
    c.china_name = payload::text(member(china, "name"));
    c.ashrae = ashrae_report_text(classification, ashrae_separator);
    return c;
}

QString generation_time() { return QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm"_s); }

std::string design_key(const char* kind, double level, const char* suffix) {
    return std::string(kind) + '_' + text_format::fixed(level, 1) + '_' + suffix;
}

QString audit_text(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_number()) return text_format::q(text_format::py_repr(value.get<double>()));
    return {};
}

}  // namespace tavoline::climate_report
