/*
 * Finds fields by identifier in the FIELDS table and applies their missing rules to columns of
 * values. The functions that take a name handle one column; those that take EPWData handle several
 * fields in one pass over the matrix. Both kinds decide through FieldSpec::is_missing, so a
 * cleaned column is NaN exactly where the mask of the same values is true.
 */
#include "core/epw_fields.h"

#include "core/errors.h"
#include "core/field_masks.h"
#include "core/record_blocks.h"
#include "core/text_format.h"

#include <QLatin1StringView>
#include <QStringList>

#include <cmath>
#include <limits>
#include <span>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::epw_io {
namespace {

constexpr double NOT_A_VALUE = std::numeric_limits<double>::quiet_NaN();

// The comparison is case-sensitive, so "RH" does not match "rh". The Latin-1 view wraps the
// identifier without copying it.
bool same_name(QAnyStringView name, std::string_view identifier) {
    return QAnyStringView::compare(name, QLatin1StringView(identifier.data(), qsizetype(identifier.size()))) == 0;
}

}  // namespace

// `index` is not checked and must lie in 0 to N_DATA - 1; the -1 of field_index must not be passed
// on.
QString field_name(int index) {
    const std::string_view name = FIELDS[std::size_t(index)].name;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

int field_index(QAnyStringView name) {
    for (int k = 0; k < N_DATA; ++k)
        if (same_name(name, FIELDS[k].name)) return k;
    return -1;
}

int require_field_index(QAnyStringView name) {
    const int k = field_index(name);
    if (k < 0) throw KeyError(u"未知 EPW 数据字段: %1"_s.arg(name.toString()));
    return k;
}

// Searches its own list rather than FIELDS, so "diffuse_ratio" counts although field_index answers
// -1 for it.
bool is_interval_value(QAnyStringView name) {
    for (const std::string_view field : INTERVAL_VALUE_FIELDS)
        if (same_name(name, field)) return true;
    return false;
}

// An unknown name gets the general text instead of an error, unlike the mask and cleaning
// functions, which throw KeyError.
QString missing_rule_text(QAnyStringView name) {
    const int k = field_index(name);
    if (k < 0) return u"NaN/Inf"_s;
    const FieldSpec& field_spec = FIELDS[k];

    QStringList parts;
    if (field_spec.missing_at_or_above) parts << u"≥"_s + text_format::qplain(*field_spec.missing_at_or_above);
    QStringList exact;
    for (int c = 0; c < field_spec.missing_value_count; ++c) {
        const double code = field_spec.missing_values[c];
        // The codes the threshold already covers are not repeated (numpy's isclose).
        if (field_spec.missing_at_or_above) {
            const double threshold = *field_spec.missing_at_or_above;
            // For visibility the threshold is 9999 and the tolerance about 0.1: code 9999 is
            // skipped and 999 stays, giving "≥9999；精确值 999".
            if (std::abs(code - threshold) <= 1e-8 + 1e-5 * std::abs(threshold)) continue;
        }
        exact << text_format::qplain(code);
    }
    if (!exact.isEmpty()) parts << u"精确值 "_s + exact.join(u'/');
    return parts.isEmpty() ? u"NaN/Inf"_s : parts.join(u"；"_s);
}

BoolMask missing_mask(QAnyStringView name, const FieldValues& values) {
    const FieldSpec& field_spec = FIELDS[require_field_index(name)];
    // One pass over the column: every page and the quality report ask for these masks.
    BoolMask mask(values.size());
    // `first` is the row where the block starts, so first + i is the row in the whole column.
    for_value_blocks(values, [&](Eigen::Index first, std::span<const double> block) {
        for (std::size_t i = 0; i < block.size(); ++i) mask[first + Eigen::Index(i)] = field_spec.is_missing(block[i]);
    });
    return mask;
}

std::vector<BoolMask> missing_masks(const EPWData& data, const std::vector<int>& fields) {
    std::vector<BoolMask> masks(fields.size(), BoolMask(data.n_rows));
    for_record_blocks(data.data, fields, [&](std::size_t k, Eigen::Index first, std::span<const double> values) {
        // k is a position in `fields`, not in the table: with fields {6, 14}, k = 1 reads the rule
        // of field 14, wind_dir, and fills masks[1].
        const FieldSpec& field_spec = FIELDS[std::size_t(fields[k])];
        for (std::size_t i = 0; i < values.size(); ++i) masks[k][first + Eigen::Index(i)] = field_spec.is_missing(values[i]);
    });
    return masks;
}

// Columns come back in the order of `fields`, and the matrix keeps its stored codes: a drybulb of
// 99.9 becomes NaN in the copy, while 21.5 passes through. Sums over a column must skip the NaN
// cells, or they become NaN too.
std::vector<Eigen::ArrayXd> clean_columns(const EPWData& data, const std::vector<int>& fields) {
    std::vector<Eigen::ArrayXd> columns(fields.size(), Eigen::ArrayXd(data.n_rows));
    for_record_blocks(data.data, fields, [&](std::size_t k, Eigen::Index first, std::span<const double> values) {
        const FieldSpec& field_spec = FIELDS[std::size_t(fields[k])];
        for (std::size_t i = 0; i < values.size(); ++i)
            columns[k][first + Eigen::Index(i)] = field_spec.is_missing(values[i]) ? NOT_A_VALUE : values[i];
    });
    return columns;
}

Eigen::ArrayXd clean_values(QAnyStringView name, const FieldValues& values) {
    // The name is resolved before the column is allocated, so an unknown one throws without any
    // work done.
    const FieldSpec& field_spec = FIELDS[require_field_index(name)];
    // One pass: a strided column read twice comes from memory twice once the years outgrow the cache.
    Eigen::ArrayXd out(values.size());
    for_value_blocks(values, [&](Eigen::Index first, std::span<const double> block) {
        for (std::size_t i = 0; i < block.size(); ++i)
            out[first + Eigen::Index(i)] = field_spec.is_missing(block[i]) ? NOT_A_VALUE : block[i];
    });
    return out;
}

}  // namespace tavoline::epw_io
