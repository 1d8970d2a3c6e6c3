#include "core/transforms.h"

#include "core/epw_fields.h"
#include "core/errors.h"
#include "core/psychrometrics.h"

#include <QStringList>

#include <cmath>
#include <vector>

namespace tavoline::transforms {
namespace {

// Station pressures outside these bounds (Pa, both excluded) are no base for a moist-air state.
constexpr double PRESSURE_MIN_PA = 50000.0;
constexpr double PRESSURE_MAX_PA = 120000.0;
// A dew point may exceed the dry bulb by this much (°C) before it counts as invalid: the
// file's one-decimal rounding of both fields.
constexpr double DEW_POINT_SLACK_C = 0.02;
constexpr int REPORTED_RECORDS = 5;

Eigen::ArrayXd cleaned(const EPWData& dataset, const char* field) {
    return epw_io::clean_values(field, dataset.get(field));
}

BoolMask finite(const Eigen::ArrayXd& values) { return values.isFinite(); }

// Cleaned dry bulb and station pressure with the records they make a usable base for.
struct Base {
    Eigen::ArrayXd tdb;
    Eigen::ArrayXd pressure_pa;
    BoolMask present;  // both finite
    BoolMask usable;   // present and the pressure within its bounds
};

Base base_of(const EPWData& dataset) {
    Base b{cleaned(dataset, "drybulb"), cleaned(dataset, "pressure"), {}, {}};
    b.present = finite(b.tdb) && finite(b.pressure_pa);
    b.usable = b.present && b.pressure_pa > PRESSURE_MIN_PA && b.pressure_pa < PRESSURE_MAX_PA;
    return b;
}

BoolMask rh_valid(const Base& base, const Eigen::ArrayXd& rh) { return base.usable && rh >= 0.0 && rh <= 100.0; }

// "3, 7, 12": the 1-based numbers of the first invalid records, as a message names them.
QString first_records(const BoolMask& invalid) {
    QStringList numbers;
    for (Eigen::Index i = 0; i < invalid.size() && numbers.size() < REPORTED_RECORDS; ++i) {
        if (invalid(i)) numbers << QString::number(i + 1);
    }
    return numbers.join(QStringLiteral(", "));
}

std::vector<Eigen::Index> positions(const BoolMask& mask) {
    std::vector<Eigen::Index> out;
    out.reserve(std::size_t(mask.count()));
    for (Eigen::Index i = 0; i < mask.size(); ++i) {
        if (mask(i)) out.push_back(i);
    }
    return out;
}

Eigen::ArrayXd gather(const Eigen::ArrayXd& values, const std::vector<Eigen::Index>& at) {
    Eigen::ArrayXd out(Eigen::Index(at.size()));
    for (std::size_t k = 0; k < at.size(); ++k) out(Eigen::Index(k)) = values(at[k]);
    return out;
}

// Stores the finite results at their records; everything is computed before this runs, so a
// refusal or a failed computation never leaves the field half-written.
std::int64_t store_finite(FieldView target, const std::vector<Eigen::Index>& at, const Eigen::ArrayXd& results) {
    std::int64_t written = 0;
    for (std::size_t k = 0; k < at.size(); ++k) {
        const double value = results(Eigen::Index(k));
        if (!std::isfinite(value)) continue;
        target(at[k]) = value;
        ++written;
    }
    return written;
}

}  // namespace

Eigen::ArrayXd apply_by_condition(const Eigen::ArrayXd& values, const BoolMask& mask, QAnyStringView mode,
                                  double amount) {
    if (mask.size() != values.size()) throw ValueError(QStringLiteral("条件掩码长度与数据长度不一致"));
    if (mode == u"offset") return mask.select(values + amount, values);
    if (mode == u"scale") return mask.select(values * amount, values);
    return values;
}

BoolMask rh_base_usable(const EPWData& dataset) {
    const Base base = base_of(dataset);
    return rh_valid(base, cleaned(dataset, "rh"));
}

namespace {

// The records of the selection the step acts on, parted into those it can recompute and those
// whose inputs are no valid moist-air state.
struct Selection {
    bool keep_rh;
    Base base;
    Eigen::ArrayXd kept;
    BoolMask valid;
    BoolMask invalid;
};

Selection select_records(const EPWData& dataset, QAnyStringView keep, const std::optional<BoolMask>& mask) {
    if (mask && mask->size() != dataset.n_rows) {
        throw ValueError(QStringLiteral("psychrometric mask length does not match EPW rows"));
    }
    const bool keep_rh = keep == u"rh";
    if (!keep_rh && keep != u"dewpoint") throw ValueError(QStringLiteral("keep must be 'rh' or 'dewpoint'"));
    Selection s{keep_rh, base_of(dataset), cleaned(dataset, keep_rh ? "rh" : "dewpoint"), {}, {}};
    const BoolMask selected = mask ? *mask : BoolMask::Constant(dataset.n_rows, true);
    const BoolMask candidates = selected && s.base.present && finite(s.kept);
    s.valid = candidates && (keep_rh ? rh_valid(s.base, s.kept) : s.base.usable && s.kept <= s.base.tdb + DEW_POINT_SLACK_C);
    s.invalid = candidates && !s.valid;
    return s;
}

}  // namespace

BoolMask psychro_refused(const EPWData& dataset, QAnyStringView keep, const std::optional<BoolMask>& mask) {
    return select_records(dataset, keep, mask).invalid;
}

std::int64_t enforce_psychro(EPWData& dataset, QAnyStringView keep, const std::optional<BoolMask>& mask, bool strict) {
    const Selection selection = select_records(dataset, keep, mask);
    const bool keep_rh = selection.keep_rh;
    const Base& base = selection.base;
    const Eigen::ArrayXd& kept = selection.kept;
    const BoolMask& valid = selection.valid;
    const BoolMask& invalid = selection.invalid;
    if (strict && invalid.any()) {
        const QString records = first_records(invalid);
        throw ValueError(keep_rh ? QStringLiteral("相对湿度、干球温度或气压无效（EPW记录：%1）").arg(records)
                                 : QStringLiteral("露点高于干球温度，或干球温度/气压无效（EPW记录：%1）").arg(records));
    }

    const std::vector<Eigen::Index> at = positions(valid);
    const Eigen::ArrayXd tdb = gather(base.tdb, at);
    const Eigen::ArrayXd p_kpa = gather(base.pressure_pa, at) / 1000.0;  // the engine works in kPa
    const Eigen::ArrayXd given = gather(kept, at);
    if (keep_rh) {
        const Eigen::ArrayXd fraction = given / 100.0;
        const Eigen::ArrayXd tdew = psychrometrics::from_Tdb_p_RH(tdb, p_kpa, fraction).tdew_C;
        return store_finite(dataset.get("dewpoint"), at, tdew);
    }
    const Eigen::ArrayXd rh = psychrometrics::from_Tdb_p_Tdew(tdb, p_kpa, given).RH_fraction * 100.0;
    return store_finite(dataset.get("rh"), at, rh);
}

}  // namespace tavoline::transforms
