/*
 * Builds the form of one indoor scenario and moves values between its controls and a ScenarioSpec.
 * Loading fills the controls with announcements switched off; a user change emits `edited` with
 * one field, and the receiver calls `write` to copy that field into its own scenario. The form
 * keeps no copy of the scenario, only the loading flag and what the controls show. While the
 * radiant temperature is tied to the air temperature, both the controls and `write` keep the two
 * equal.
 */
#include "tabs/comfort/comfort_scenario_form.h"

#include "tabs/comfort/comfort_form_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace tavoline {
namespace {

namespace pb = page_builder;
using comfort_forms::finished_spin;

// The criteria on permanent offer. They fill the first places of the box, and select_limit treats
// every item after them as temporary.
constexpr std::array<double, 3> LIMITS{0.5, 0.7, 1.0};

QString limit_text(double limit) { return QString::asprintf("±%.1f PMV", limit); }

// Searches by the stored hour because the two boxes are offset: 8 is at index 8 in the start box
// but at index 7 in the end box. An hour that is not listed selects the first item.
void select_hour(QComboBox* box, int hour) {
    const int index = box->findData(hour);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

ScenarioForm::ScenarioForm(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scenario_choice = pb::control<QComboBox>(QStringLiteral("scenario_choice"), this);
    scenario_enabled = pb::check(QStringLiteral("scenario_enabled"), QStringLiteral("启用此工况"), true, this);
    scenario_name = pb::control<QLineEdit>(QStringLiteral("scenario_name"), this);
    scenario_months = pb::control<QLineEdit>(QStringLiteral("scenario_months"), this);
    scenario_months->setPlaceholderText(QStringLiteral("例如 11,12,1,2,3"));
    scenario_ranges = pb::control<QLineEdit>(QStringLiteral("scenario_ranges"), this);
    scenario_ranges->setPlaceholderText(QStringLiteral("可选：11-15~03-15; 为空则按月份"));
    indoor_tdb = finished_spin("indoor_tdb", {5, 40, 22, 0.5, 1, QStringLiteral(" °C")}, this);
    occupied_start = pb::control<QComboBox>(QStringLiteral("occupied_start"), this);
    occupied_end = pb::control<QComboBox>(QStringLiteral("occupied_end"), this);
    // Starts run from 0 to 23 and ends from 1 to 24, so a period can reach the end of the day as
    // 24:00.
    for (int h = 0; h < 24; ++h) occupied_start->addItem(QString::asprintf("%02d:00", h), h);
    for (int h = 1; h <= 24; ++h) occupied_end->addItem(QString::asprintf("%02d:00", h), h);
    // The last item is 24:00, the same end that `load` shows for a scenario without one.
    occupied_end->setCurrentIndex(occupied_end->count() - 1);
    indoor_rh = finished_spin("indoor_rh", {0, 100, 40, 1, 1, QStringLiteral(" %")}, this);
    mrt = finished_spin("mrt", {-10, 60, 22, 0.5, 1, QStringLiteral(" °C")}, this);
    air_speed = finished_spin("air_speed", {0, 2, 0.1, 0.05, 2, QStringLiteral(" m/s")}, this);
    met = finished_spin("met", {0.7, 4, 1.1, 0.1, 1, QStringLiteral(" met")}, this);
    clo = finished_spin("clo", {0.05, 3, 1.0, 0.1, 2, QStringLiteral(" clo")}, this);
    comfort_limit = pb::control<QComboBox>(QStringLiteral("comfort_limit"), this);
    for (double limit : LIMITS) comfort_limit->addItem(limit_text(limit), limit);
    mrt_equal = pb::check(QStringLiteral("mrt_equal"), QStringLiteral("等于室内空气温度（推荐）"), true, this);
    // Matches the ticked mrt_equal above. Its toggled handler is not connected yet, so the initial
    // state has to be set by hand.
    mrt->setEnabled(false);

    auto* occupancy = new QHBoxLayout();
    occupancy->addWidget(occupied_start, 1);
    occupancy->addWidget(new QLabel(QStringLiteral("至"), this));
    occupancy->addWidget(occupied_end, 1);
    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(QStringLiteral("工况名称:"), scenario_name);
    form->addRow(QStringLiteral("月份:"), scenario_months);
    form->addRow(QStringLiteral("精确日期段:"), scenario_ranges);
    form->addRow(QStringLiteral("室内空气温度:"), indoor_tdb);
    form->addRow(QStringLiteral("每日占用时段:"), occupancy);
    form->addRow(QStringLiteral("室内相对湿度:"), indoor_rh);
    form->addRow(QStringLiteral("平均辐射温度:"), mrt);
    form->addRow(QStringLiteral("室内空气速度:"), air_speed);
    form->addRow(QStringLiteral("代谢率:"), met);
    form->addRow(QStringLiteral("服装热阻:"), clo);
    form->addRow(QStringLiteral("舒适判据:"), comfort_limit);

    auto* note = pb::named<QLabel>(
        QStringLiteral("muted"),
        QStringLiteral("ⓘ PMV只使用本工况的室内参数；EPW温湿度不参与PMV。日期规则与每日占用时段共同决定统计小时。"), this);
    pmv_preview = pb::named<QLabel>(QStringLiteral("muted"), QStringLiteral("修改参数后可预览；点击应用后才更新全年工况映射。"), this);
    for (QLabel* label : {note, pmv_preview}) label->setWordWrap(true);
    pmv_preview->setObjectName(QStringLiteral("pmv_preview"));
    pmv_preview->setProperty("muted", true);

    layout->addWidget(scenario_choice);
    layout->addWidget(scenario_enabled);
    layout->addLayout(form);
    layout->addWidget(mrt_equal);
    layout->addWidget(note);
    layout->addWidget(pmv_preview);

    // Makes a slot that announces one fixed field. The loading flag is tested when the signal
    // arrives, so one connection serves both user edits and silent loads. The slot takes no
    // arguments, and Qt drops those of the signal.
    const auto announce = [this](ScenarioField field) {
        return [this, field] {
            if (!loading_) Q_EMIT edited(field);
        };
    };
    // textEdited fires for typing but not for setText, so filling the line edits from code
    // announces nothing.
    connect(scenario_name, &QLineEdit::textEdited, this, announce(ScenarioField::Name));
    connect(scenario_months, &QLineEdit::textEdited, this, announce(ScenarioField::Months));
    connect(scenario_ranges, &QLineEdit::textEdited, this, announce(ScenarioField::Ranges));
    connect(scenario_enabled, &QCheckBox::toggled, this, announce(ScenarioField::Enabled));
    // The air temperature is left out here because its handler must also carry the radiant
    // temperature along.
    const std::array<std::pair<QDoubleSpinBox*, ScenarioField>, 5> spins{{
        {indoor_rh, ScenarioField::Rh},
        {mrt, ScenarioField::Mrt},
        {air_speed, ScenarioField::AirSpeed},
        {met, ScenarioField::Met},
        {clo, ScenarioField::Clo},
    }};
    for (const auto& [box, field] : spins) connect(box, &QDoubleSpinBox::valueChanged, this, announce(field));
    connect(indoor_tdb, &QDoubleSpinBox::valueChanged, this, [this, tdb = announce(ScenarioField::Tdb)](double value) {
        if (mrt_equal->isChecked()) {
            // Blocked so that one change of the air temperature announces Tdb alone. `write` then
            // copies the new value to the radiant temperature of the scenario too.
            const QSignalBlocker blocker(mrt);
            mrt->setValue(value);
        }
        tdb();
    });
    // Ticking locks the radiant control and gives it the air temperature; unticking unlocks it
    // with the value it shows. The announcement comes last because `write` reads that control when
    // the box is unticked.
    connect(mrt_equal, &QCheckBox::toggled, this, [this, equal = announce(ScenarioField::MrtEqual)](bool on) {
        mrt->setEnabled(!on);
        if (on) {
            const QSignalBlocker blocker(mrt);
            mrt->setValue(indoor_tdb->value());
        }
        equal();
    });
    // These boxes also signal when code selects an item, so `load` depends on the flag to keep
    // them quiet.
    connect(comfort_limit, &QComboBox::currentIndexChanged, this, announce(ScenarioField::Limit));
    connect(occupied_start, &QComboBox::currentIndexChanged, this, announce(ScenarioField::OccupiedStart));
    connect(occupied_end, &QComboBox::currentIndexChanged, this, announce(ScenarioField::OccupiedEnd));
}

// Drops custom items left by an earlier scenario, then selects a matching item or appends one. A
// limit of 0.7 selects index 1; 0.6 adds a fourth item at index 3, which the next call removes
// again. Both steps can change the index, so call this while loading_ is set.
void ScenarioForm::select_limit(double limit) {
    // A criterion typed into the table gets an item of its own, so that showing the
    // scenario does not turn it into one of the three offered.
    for (int i = comfort_limit->count() - 1; i >= int(LIMITS.size()); --i) comfort_limit->removeItem(i);
    for (int i = 0; i < comfort_limit->count(); ++i) {
        // The tolerance lets a value with a tiny rounding difference match an offered criterion
        // and not add a twin.
        if (std::abs(comfort_limit->itemData(i).toDouble() - limit) < 1e-9) {
            comfort_limit->setCurrentIndex(i);
            return;
        }
    }
    // The label is rounded but the item data is exact: 0.72 reads "±0.7 PMV" and still gives back
    // 0.72.
    comfort_limit->addItem(limit_text(limit), limit);
    comfort_limit->setCurrentIndex(comfort_limit->count() - 1);
}

// Values outside a spin box's range are shown clamped, but `def` is const and nothing is
// announced, so the scenario keeps its own number.
void ScenarioForm::load(const ScenarioSpec& def) {
    loading_ = true;
    scenario_name->setText(def.name);
    scenario_months->setText(def.months);
    scenario_ranges->setText(def.ranges);
    scenario_enabled->setChecked(def.enabled);
    indoor_tdb->setValue(def.tdb);
    indoor_rh->setValue(def.rh);
    mrt_equal->setChecked(def.mrt_equal);
    // Set after the air temperature and mrt_equal, because their handlers still run during a load
    // and may write the air temperature into this control.
    mrt->setValue(def.tr);
    mrt->setEnabled(!def.mrt_equal);
    air_speed->setValue(def.air_speed);
    met->setValue(def.met);
    clo->setValue(def.clo);
    select_limit(def.limit);
    // Missing hours are displayed as 00:00 to 24:00. They stay unset in the scenario until the
    // user changes the box concerned.
    select_hour(occupied_start, def.occupied_start.value_or(0));
    select_hour(occupied_end, def.occupied_end.value_or(24));
    loading_ = false;
}

void ScenarioForm::write(ScenarioField field, ScenarioSpec& def) const {
    switch (field) {
    case ScenarioField::Name: {
        const QString name = scenario_name->text().trimmed();
        // A blank name is ignored, so clearing the field while retyping keeps the last name that
        // had text.
        if (!name.isEmpty()) def.name = name;
        break;
    }
    case ScenarioField::Months: def.months = scenario_months->text().trimmed(); break;
    case ScenarioField::Ranges: def.ranges = scenario_ranges->text().trimmed(); break;
    case ScenarioField::Enabled: def.enabled = scenario_enabled->isChecked(); break;
    case ScenarioField::Tdb: def.tdb = indoor_tdb->value(); break;
    case ScenarioField::Rh: def.rh = indoor_rh->value(); break;
    case ScenarioField::Mrt: def.tr = mrt->value(); break;
    case ScenarioField::MrtEqual:
        def.mrt_equal = mrt_equal->isChecked();
        // Unticked, the scenario's own temperature is what the control now shows.
        if (!def.mrt_equal) def.tr = mrt->value();
        break;
    case ScenarioField::AirSpeed: def.air_speed = air_speed->value(); break;
    case ScenarioField::Met: def.met = met->value(); break;
    case ScenarioField::Clo: def.clo = clo->value(); break;
    // Takes the number from the item data, since the label has only one decimal.
    case ScenarioField::Limit: def.limit = comfort_limit->currentData().toDouble(); break;
    case ScenarioField::OccupiedStart: def.occupied_start = occupied_start->currentData().toInt(); break;
    case ScenarioField::OccupiedEnd: def.occupied_end = occupied_end->currentData().toInt(); break;
    }
    // Applied after every field to keep the two temperatures equal while tied: raising the air
    // temperature from 22 to 24 sets the radiant one to 24 as well. It uses the scenario's own air
    // temperature, not the control, so a value beyond the spin box's range is carried over
    // unchanged.
    if (def.mrt_equal) def.tr = def.tdb;
}

}  // namespace tavoline
