/*
 * Turns one position of a result into 19 typed values and defines how such a value is searched,
 * shown and ordered. Headings and values are paired by position alone, so a new or moved column
 * has to change in both places, and in the table model's fixed column numbers. text_form is the
 * common fallback: display_text uses it for texts and integers, and value_less for values of
 * different kinds.
 */
#include "tabs/comfort/comfort_result_rows.h"

#include "core/text_format.h"

#include <cmath>

namespace tavoline::comfort_rows {

const std::array<const char16_t*, 19> RESULT_HEADERS{
    u"月-日 时刻",      u"EPW记录",         u"室外干球°C",     u"室外RH%",        u"EPW风速m/s",
    u"UTCI采用风速m/s", u"遮挡直射MRT°C",   u"无遮挡日照MRT°C", u"遮挡直射UTCI°C", u"无遮挡日照UTCI°C",
    u"遮阳改善ΔUTCI°C", u"太阳高度角°",     u"人体投影系数",   u"UTCI数据质量",   u"无遮挡热应激",
    u"Givoni策略潜力",  u"室内工况",        u"PMV",            u"PPD%",
};

QStringList result_headers() {
    QStringList headers;
    for (const char16_t* header : RESULT_HEADERS) headers.append(QString::fromUtf16(header));
    return headers;
}

QString quality_code_text(RecordStatus status) {
    switch (status) {
        case RecordStatus::VALID: return QStringLiteral("有效");
        case RecordStatus::SUSPECT: return QStringLiteral("边界估算（可疑）");
        case RecordStatus::MISSING: return QStringLiteral("必要输入缺失");
        case RecordStatus::INVALID: return QStringLiteral("输入物理无效");
        case RecordStatus::OUT_OF_MODEL_DOMAIN: return QStringLiteral("超出UTCI适用域");
    }
    // Takes a status that the switch does not name.
    return data_quality::record_status_text(status);
}

RowValues result_row_values(const ComfortResult& r, Eigen::Index p) {
    const UtciResult& o = r.outdoor;
    // A series shorter than the result yields NaN here, or an empty text below, so a result
    // without that series still gives a full row; the NaN is displayed as a dash.
    const auto at = [p](const Eigen::ArrayXd& values) { return p < values.size() ? values[p] : std::nan(""); };
    const auto text_at = [p](const QStringList& texts) { return p < texts.size() ? texts[qsizetype(p)] : QString(); };
    const std::size_t q = std::size_t(p);
    // source_indices is read without a length check, so p has to be a position inside the result.
    // The added 1 lists record 0 as 1.
    return {
        text_at(r.time_labels),
        std::int64_t(r.source_indices[p] + 1),
        at(r.tdb),
        at(r.rh),
        at(o.wind_raw),
        at(o.wind_used),
        at(o.mrt_shade),
        at(o.mrt_sun),
        at(o.utci_shade),
        at(o.utci_sun),
        at(o.utci_delta),
        at(o.solar_altitude),
        at(o.projected_area_used),
        q < o.quality_code.size() ? quality_code_text(o.quality_code[q]) : QString(),
        text_at(o.category_sun),
        comfort_analysis::matching_strategy_names(r, p),
        text_at(r.indoor.scenario_name),
        at(r.indoor.pmv),
        at(r.indoor.ppd),
    };
}

QString text_form(const RowValue& value) {
    if (const auto* text = std::get_if<QString>(&value)) return *text;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) return QString::number(*integer);
    return text_format::q(text_format::py_repr(std::get<double>(value)));
}

QString display_text(const RowValue& value) {
    if (const auto* number = std::get_if<double>(&value))
        return std::isfinite(*number) ? text_format::qfixed(*number, 2) : QStringLiteral("—");
    return text_form(value);
}

bool value_less(const RowValue& a, const RowValue& b) {
    const auto number = [](const RowValue& v) -> std::optional<double> {
        if (const auto* d = std::get_if<double>(&v)) return *d;
        if (const auto* i = std::get_if<std::int64_t>(&v)) return double(*i);
        return std::nullopt;
    };
    const std::optional<double> x = number(a);
    const std::optional<double> y = number(b);
    if (x && y) {
        // Plain < is false both ways against NaN, which would make NaN equal to every number and
        // break the order sorting relies on. Here 5 comes before NaN, NaN not before 5, and two
        // non-finite values tie.
        if (!std::isfinite(*x) || !std::isfinite(*y)) return std::isfinite(*x) && !std::isfinite(*y);
        return *x < *y;
    }
    const QString* s = std::get_if<QString>(&a);
    const QString* t = std::get_if<QString>(&b);
    // UTF-8 bytes sort in code point order; QString's own < compares UTF-16 units, which puts
    // characters beyond U+FFFF before some lower ones.
    if (s && t) return s->toStdString() < t->toStdString();
    return text_form(a).toStdString() < text_form(b).toStdString();
}

}  // namespace tavoline::comfort_rows
