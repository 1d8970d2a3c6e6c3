#include "tabs/editor/editor_shared.h"

#include "core/text_format.h"
#include "core/time_model.h"

#include <QLocale>

#include <array>
#include <charconv>
#include <cmath>

namespace tavoline::editor_shared {

namespace {

QString text(std::string_view ascii) { return QString::fromLatin1(ascii.data(), qsizetype(ascii.size())); }

}  // namespace

QStringList preset_fields(const ColumnPreset& preset) {
    QStringList fields;
    for (int i = 0; i < preset.count; ++i) fields << text(preset.fields[std::size_t(i)]);
    return fields;
}

FieldRange field_range(int field_index) {
    const std::string_view name = epw_io::FIELDS[std::size_t(field_index)].name;
    if (name == "drybulb" || name == "dewpoint") return {-70.0, 70.0};
    if (name == "rh") return {0.0, 100.0};
    if (name == "pressure") return {31000.0, 120000.0};
    if (name == "wind_dir") return {0.0, 360.0};
    if (name == "tot_sky_cover" || name == "opaq_sky_cover") return {0.0, 10.0};
    if (name == "albedo") return {0.0, 1.0};
    if (name == "pres_weather_obs" || name == "pres_weather_codes") return {};
    return {0.0, std::nullopt};
}

QString range_rule(int field_index) {
    const FieldRange range = field_range(field_index);
    if (range.minimum && range.maximum) {
        return QStringLiteral("允许范围：%1～%2").arg(g_text(*range.minimum), g_text(*range.maximum));
    }
    if (range.minimum) return QStringLiteral("允许范围：≥ %1").arg(g_text(*range.minimum));
    if (range.maximum) return QStringLiteral("允许范围：≤ %1").arg(g_text(*range.maximum));
    return QStringLiteral("允许任意有限数值");
}

QString label(int field_index) { return QString::fromUtf16(EDIT_VARS[std::size_t(field_index)].label); }

QString label(const QString& field) {
    const int index = epw_io::field_index(field);
    return index < 0 ? field : label(index);
}

bool is_psycho_var(const QString& field) {
    for (std::string_view name : PSYCHO_VARS) {
        if (field == text(name)) return true;
    }
    return false;
}

QString hour_interval_text(std::int64_t epw_hour) { return time_model::interval_text(epw_hour); }

namespace {

// A number in the plain decimal form alone ([+-]digits[.digits][e[+-]digits], as nearly every
// pasted cell is) read without the locale machinery, which is most of a year's paste; none
// for anything else, which the C locale then reads. Both give the same value for this form.
std::optional<double> plain_decimal(QStringView text) {
    constexpr qsizetype LONGEST = 40;
    if (text.isEmpty() || text.size() > LONGEST) return std::nullopt;
    std::array<char, LONGEST> ascii{};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool allowed = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E';
        if (!allowed) return std::nullopt;
        ascii[std::size_t(i)] = char(c);
    }
    const char* first = ascii.data();
    const char* last = first + text.size();
    // from_chars takes no plus sign; one before a digit or point is the locale's too.
    if (*first == '+' && ++first != last && (*first == '+' || *first == '-')) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Out of range or partly read: the locale decides, as for every other text.
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> parse_number(QStringView candidate) {
    candidate = candidate.trimmed();
    if (const std::optional<double> plain = plain_decimal(candidate)) return plain;
    bool ok = false;
    const double value = QLocale::c().toDouble(candidate, &ok);
    if (ok) return value;
    // QLocale reads no infinities or NaN; they must still reach the NaN test as numbers.
    const QString word = candidate.toString().toLower();
    if (word == u"nan" || word == u"+nan" || word == u"-nan") return std::nan("");
    if (word == u"inf" || word == u"+inf" || word == u"infinity" || word == u"+infinity") return INFINITY;
    if (word == u"-inf" || word == u"-infinity") return -INFINITY;
    return std::nullopt;
}

FieldRules::FieldRules(QAnyStringView field) {
    const int index = epw_io::require_field_index(field);
    spec_ = &epw_io::FIELDS[std::size_t(index)];
    range_ = field_range(index);
}

Verdict FieldRules::validate(double value) const {
    if (!std::isfinite(value)) return {false, QStringLiteral("不能写入NaN或无穷值")};
    // Only a code itself is the user's way of writing "missing"; anything else the reader
    // would take as missing is a number out of its field's range.
    const auto is_code = [&](double code) { return std::abs(value - code) <= 1e-9; };
    bool code = spec_->missing_at_or_above && is_code(*spec_->missing_at_or_above);
    for (int c = 0; c < spec_->missing_value_count; ++c) code = code || is_code(spec_->missing_values[std::size_t(c)]);
    if (code) return {true, QStringLiteral("EPW缺失值代码")};
    if (range_.minimum && value < *range_.minimum) {
        return {false, QStringLiteral("低于允许下限 %1").arg(g_text(*range_.minimum))};
    }
    if (range_.maximum && value > *range_.maximum) {
        return {false, QStringLiteral("高于允许上限 %1").arg(g_text(*range_.maximum))};
    }
    if (is_missing(value)) {
        return {false, QStringLiteral("达到缺失判定阈值 %1，读取时会被当作缺失；如需写入缺失值，请输入缺失编码 %2")
                           .arg(g_text(spec_->missing_at_or_above.value_or(spec_->fill_value())),
                                g_text(spec_->fill_value()))};
    }
    return {true, {}};
}

bool is_missing(const QString& field, double value) { return FieldRules(field).is_missing(value); }

Verdict validate_editor_value(const QString& field, double value) { return FieldRules(field).validate(value); }

Verdict validate_editor_text(const QString& field, const QString& candidate) {
    const std::optional<double> value = parse_number(candidate);
    if (!value) return {false, QStringLiteral("不是有效数字")};
    return validate_editor_value(field, *value);
}

std::optional<QString> variable_from_header(const QString& header) {
    const QString wanted = header.trimmed();
    for (const EditVar& var : EDIT_VARS) {
        const QString field = text(var.field);
        if (wanted == field || wanted == QString::fromUtf16(var.label)) return field;
    }
    return std::nullopt;
}

QString range_text(const Eigen::Ref<const Eigen::ArrayXd>& values) {
    double low = INFINITY;
    double high = -INFINITY;
    bool any = false;
    for (const double v : values) {
        if (!std::isfinite(v)) continue;
        any = true;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    if (!any) return QStringLiteral("无有效值");
    return QStringLiteral("%1～%2").arg(text_format::q(text_format::format_g(low, 3)),
                                       text_format::q(text_format::format_g(high, 3)));
}

QString copy_text(double value) {
    // Whole numbers in full, so that nine-digit weather codes survive the round trip.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15) return text_format::qplain(value);
    return text_format::q(text_format::format_g(value, 8));
}

QString shown_text(double value) { return text_format::qshown(value, 2); }

bool as_copied(double current, double pasted) {
    if (current == pasted) return true;
    // Two decimals are within 0.005 of the value and eight digits within 5e-8 of it; a value
    // farther off than both, with room for the rounding of the text read back, is neither
    // text. Most cells of a paste are changes: they are not written out twice to learn that.
    if (std::abs(pasted - current) > 0.0051 + 1e-7 * std::abs(current)) return false;
    for (const QString& text : {shown_text(current), copy_text(current)})
        if (parse_number(text) == pasted) return true;
    return false;
}

QString g_text(double value) { return text_format::q(text_format::format_g(value)); }

}  // namespace tavoline::editor_shared
