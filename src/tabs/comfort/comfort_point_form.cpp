/*
 * Holds the inputs of one comfort point in spin boxes and a check box, and converts them to
 * PointInputs or JSON and back. The constructor couples the two temperatures: while the box is
 * ticked, a change of point_tdb is copied into point_mrt. inputs_json reads through inputs,
 * whereas restore writes straight into the widgets, so the coupling also runs during a restore and
 * the order of its writes matters.
 */
#include "tabs/comfort/comfort_point_form.h"

#include "tabs/comfort/comfort_form_controls.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>

#include <array>
#include <cmath>

namespace tavoline {
namespace {

namespace pb = page_builder;
using comfort_forms::finished_spin;

}  // namespace

PointForm::PointForm(QWidget* parent) : QWidget(parent) {
    point_tdb = finished_spin("point_tdb", {5, 40, 24, 0.5, 1, QStringLiteral(" °C")}, this);
    point_rh = finished_spin("point_rh", {0, 100, 50, 1, 1, QStringLiteral(" %")}, this);
    point_mrt = finished_spin("point_mrt", {-10, 60, 24, 0.5, 1, QStringLiteral(" °C")}, this);
    // toggled fires only on a change, so the locked state that goes with a ticked box is set by
    // hand at the start.
    point_mrt->setEnabled(false);
    point_mrt_equal = pb::check(QStringLiteral("point_mrt_equal"), QStringLiteral("MRT等于空气温度"), true, this);
    point_air = finished_spin("point_air", {0, 2, 0.1, 0.05, 2, QStringLiteral(" m/s")}, this);
    point_met = finished_spin("point_met", {0.7, 4, 1.1, 0.1, 1, QStringLiteral(" met")}, this);
    point_clo = finished_spin("point_clo", {0.05, 3, 0.7, 0.1, 2, QStringLiteral(" clo")}, this);

    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("空气温度:"), point_tdb);
    form->addRow(QStringLiteral("相对湿度:"), point_rh);
    form->addRow(QStringLiteral("平均辐射温度:"), point_mrt);
    form->addRow(QString(), point_mrt_equal);
    form->addRow(QStringLiteral("空气速度:"), point_air);
    form->addRow(QStringLiteral("代谢率:"), point_met);
    form->addRow(QStringLiteral("服装热阻:"), point_clo);

    connect(point_mrt_equal, &QCheckBox::toggled, this, [this](bool on) {
        point_mrt->setEnabled(!on);
        if (on) point_mrt->setValue(point_tdb->value());
    });
    connect(point_tdb, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (point_mrt_equal->isChecked()) point_mrt->setValue(value);
    });
}

PointInputs PointForm::inputs() const {
    // Filled by position, so this order has to follow the fields of PointInputs.
    return {point_tdb->value(), point_rh->value(), point_mrt->value(), point_mrt_equal->isChecked(),
            point_air->value(), point_met->value(), point_clo->value()};
}

nlohmann::ordered_json PointForm::inputs_json() const {
    const PointInputs in = inputs();
    return {{"tdb", in.tdb},       {"rh", in.rh},   {"mrt", in.mrt}, {"mrt_equal", in.mrt_equal},
            {"air_speed", in.air_speed}, {"met", in.met}, {"clo", in.clo}};
}

void PointForm::restore(const nlohmann::json& value) {
    if (!value.is_object()) return;
    // tdb has to come before mrt. With the box ticked, a stored tdb of 30 first copies 30 into
    // point_mrt, then a stored mrt of 40 replaces it; in the other order the 40 would be lost.
    const std::array<std::pair<const char*, QDoubleSpinBox*>, 6> boxes{{
        {"tdb", point_tdb},
        {"rh", point_rh},
        {"mrt", point_mrt},
        {"air_speed", point_air},
        {"met", point_met},
        {"clo", point_clo},
    }};
    for (const auto& [key, box] : boxes) {
        // A missing, non-numeric or non-finite entry leaves its box as it was. setValue clamps a
        // finite number to the box's range and rounds it to its decimals.
        const auto it = value.find(key);
        if (it != value.end() && it->is_number() && std::isfinite(it->get<double>())) box->setValue(it->get<double>());
    }
    // Set last: unticking unlocks point_mrt and keeps its restored value, while a change to ticked
    // overwrites it with point_tdb.
    const auto equal = value.find("mrt_equal");
    if (equal != value.end() && equal->is_boolean()) point_mrt_equal->setChecked(equal->get<bool>());
}

}  // namespace tavoline
