// The ASHRAE zone as the reports name it: the zone and how much it can be trusted, from the
// strongest evidence the classification holds.

#include "charts/climate_report.h"

#include "charts/climate_report_payload.h"
#include "core/climate_zones.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::climate_report {
namespace {

using payload::Json;
using payload::member;

// Only a JSON true counts; null, a number or the text "true" reads as false. The type test comes
// first because get would throw on another type.
bool flag(const Json& value) { return value.is_boolean() && value.get<bool>(); }

// The fallback covers an empty text as well as a value that is not a text.
QString text_or(const Json& value, const QString& fallback) {
    const QString t = payload::text(value);
    return t.isEmpty() ? fallback : t;
}

// Prefers the finished zone text and otherwise builds it from number and letter. A code that is
// not finite becomes 0 before the cast, since converting NaN to int is undefined; a letter that is
// not a text becomes "?".
QString zone_code(const Json& selection) {
    const QString zone = payload::text(member(selection, "zone"));
    if (!zone.isEmpty()) return zone;
    const Json& letter = member(selection, "letter");
    const double code = payload::number(member(selection, "code"));
    return climate_zones::ashrae_zone_code(std::isfinite(code) ? int(code) : 0,
                                           letter.is_string() ? payload::text(letter) : u"?"_s);
}

}  // namespace

// The order of the tests is the ranking of the evidence: the first match returns, so a zone
// supplied by the user wins even when a companion STAT record is flagged too.
QString ashrae_report_text(const nlohmann::ordered_json& classification, QStringView separator) {
    const Json& selection = member(classification, "ashrae");
    const QString label = zone_code(selection) + separator.toString() + payload::text(member(selection, "name"));
    if (flag(member(selection, "user_supplied")))
        return u"%1（用户提供：%2；%3）"_s.arg(label, text_or(member(selection, "source"), u"未注明来源"_s),
                                              text_or(member(selection, "edition"), u"未注明版本"_s));
    if (flag(member(selection, "companion_stat")))
        return u"%1（配套STAT显式记录：%2；未核验为官方站点值）"_s.arg(label, text_or(member(selection, "source"), u"未注明文件"_s));
    if (payload::text(member(selection, "letter")) == u"?")
        return u"%1（仅当前EPW热区筛查；湿度亚型资料不足；非官方站点值）"_s.arg(label);
    // Consulted only after the cases above have been ruled out. Any status other than
    // geographic_inference falls through to the plain screening text.
    const Json& moisture = member(classification, "moisture_screening");
    if (payload::text(member(moisture, "status")) == u"geographic_inference")
        return u"%1（Tavoline综合推定：当前EPW热区 + Köppen–Geiger %2湿度代理；非官方站点值）"_s.arg(
            label, payload::text(member(member(moisture, "geographic"), "koppen")));
    return u"%1（当前EPW公开判据筛查；非官方站点值）"_s.arg(label);
}

}  // namespace tavoline::climate_report
