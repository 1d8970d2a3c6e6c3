/*
 * Builds the controls for the outdoor UTCI assumptions and converts between them and a
 * UtciSettings value: settings() reads the widgets, load() writes them. The wind environment
 * choice is not part of the settings; it is worked out again from the multiplier on each load, so
 * the two controls have to be kept in step by sync_wind_factor_state(). The calculation mode
 * decides which body controls are enabled. Signal handlers turn user changes into `edited`, and
 * loading_ keeps them quiet while load() runs.
 */
#include "tabs/comfort/comfort_utci_form.h"

#include "tabs/comfort/comfort_form_controls.h"

#include "ui/page_builder.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace tavoline {
namespace {

namespace pb = page_builder;

// One fixed wind choice: the item text and the multiplier stored as that item's data.
struct Preset {
    const char16_t* text;
    double factor;
};
// The order is the item order in the wind environment box, and wind_environment_index() returns
// positions in this array as box indexes. Each factor must lie within the 0.2–2.0 range of the
// wind_factor box, or the locked value would be clamped away from its preset.
constexpr std::array<Preset, 3> WIND_PRESETS{{
    {u"开阔场地（1.00×）", 1.0},
    {u"郊区（0.70×）", 0.7},
    {u"密集城区（0.40×）", 0.4},
}};

// Word wrap matters here: the notes are long single paragraphs, and an unwrapped label would ask
// for a minimum width as long as its text.
QLabel* muted_note(const QString& text, QWidget* parent) {
    auto* label = pb::named<QLabel>(QStringLiteral("muted"), text, parent);
    label->setWordWrap(true);
    return label;
}

// The arguments take step before value, while the braced list passes value before step; keep the
// swap when changing either side, since both are doubles and a mix-up would still compile.
QDoubleSpinBox* spin(const char* name, double minimum, double maximum, double step, double value, QWidget* parent,
                     const QString& suffix = {}) {
    return comfort_forms::finished_spin(name, {minimum, maximum, value, step, 2, suffix}, parent);
}

// Rows too long for the width put the field below its label instead of widening the form.
QFormLayout* wrapping_form() {
    auto* form = new QFormLayout();
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    return form;
}

// A value with no matching item selects item 0, so an azimuth of 45 would load as the average
// orientation.
void select_data(QComboBox* box, const QVariant& value) {
    const int index = box->findData(value);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

namespace comfort_utci {

// With three presets, 0.7 gives 1 and 0.55 gives 3, the position of the custom item, which the
// constructor adds right after the presets. The tolerance absorbs floating-point rounding in
// stored factors.
int wind_environment_index(double wind_factor) {
    for (std::size_t i = 0; i < WIND_PRESETS.size(); ++i)
        if (std::abs(WIND_PRESETS[i].factor - wind_factor) <= 1e-6) return int(i);
    return int(WIND_PRESETS.size());
}

}  // namespace comfort_utci

UtciForm::UtciForm(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(muted_note(
        QStringLiteral("同一EPW小时建立‘无遮挡日照’与‘遮挡直射’两种辐射情景；空气温湿度和风速相同，差异来自MRT。"), this));

    calculation_mode = pb::control<QComboBox>(QStringLiteral("calculation_mode"), this);
    // The data strings, not the visible texts, are what settings() returns and load() looks up, so
    // the texts can change freely while the keys must stay the same.
    calculation_mode->addItem(QStringLiteral("快速评估（固定人体投影系数）"), QStringLiteral("quick"));
    calculation_mode->addItem(QStringLiteral("太阳位置感知（工程筛选）"), QStringLiteral("solar"));
    posture = pb::control<QComboBox>(QStringLiteral("posture"), this);
    posture->addItem(QStringLiteral("站立"), QStringLiteral("standing"));
    posture->addItem(QStringLiteral("坐姿"), QStringLiteral("sitting"));
    body_orientation = pb::control<QComboBox>(QStringLiteral("body_orientation"), this);
    // The average orientation is carried as -1, outside the compass range, so it cannot be
    // confused with north at 0. The data are doubles to match the body_azimuth that load()
    // searches for.
    for (const auto& [text, azimuth] : std::array<std::pair<const char16_t*, double>, 5>{{
             {u"平均朝向（推荐）", -1.0}, {u"面向北", 0.0}, {u"面向东", 90.0}, {u"面向南", 180.0}, {u"面向西", 270.0}}})
        body_orientation->addItem(QString::fromUtf16(text), azimuth);
    wind_environment = pb::control<QComboBox>(QStringLiteral("wind_environment"), this);
    for (const Preset& preset : WIND_PRESETS) wind_environment->addItem(QString::fromUtf16(preset.text), preset.factor);
    // Added without data on purpose: the invalid QVariant is how sync_wind_factor_state()
    // recognises the custom choice.
    wind_environment->addItem(QStringLiteral("自定义"));
    wind_factor = spin("wind_factor", 0.2, 2.0, 0.1, 1.0, this, QStringLiteral(" ×EPW"));
    wind_factor_label = pb::named<QLabel>(QStringLiteral("wind_factor_label"), QStringLiteral("风速修正:"), this);
    albedo = spin("albedo", 0.0, 1.0, 0.05, 0.2, this);
    projected = spin("projected", 0.05, 0.7, 0.05, 0.25, this);

    QFormLayout* form = wrapping_form();
    form->addRow(QStringLiteral("计算模式:"), calculation_mode);
    form->addRow(QStringLiteral("人体姿态:"), posture);
    form->addRow(QStringLiteral("人体朝向:"), body_orientation);
    form->addRow(QStringLiteral("风环境:"), wind_environment);
    form->addRow(wind_factor_label, wind_factor);
    form->addRow(QStringLiteral("地表反照率:"), albedo);
    form->addRow(QStringLiteral("人体投影系数:"), projected);
    layout->addLayout(form);

    utci_advanced = pb::named<CollapsibleSection>(QStringLiteral("utci_advanced"), QStringLiteral("高级辐射参数"), this, false);
    QWidget* advanced = utci_advanced->content;
    shortwave_abs = spin("shortwave_abs", 0.1, 1.0, 0.05, 0.7, advanced);
    longwave_emissivity = spin("longwave_emissivity", 0.7, 1.0, 0.01, 0.97, advanced);
    sky_view = spin("sky_view", 0.05, 0.95, 0.05, 0.5, advanced);
    shade_transmittance = spin("shade_transmittance", 0.0, 1.0, 0.05, 0.0, advanced);
    wind_boundary_estimate =
        pb::check(QStringLiteral("wind_boundary_estimate"), QStringLiteral("允许超界风速按边界值估算"), false, advanced);
    wind_boundary_estimate->setToolTip(QStringLiteral("将超出UTCI 0.5–17 m/s适用域的风速按边界值估算，并标记为可疑数据。"));
    QFormLayout* advanced_form = wrapping_form();
    advanced_form->addRow(QStringLiteral("人体短波吸收率:"), shortwave_abs);
    advanced_form->addRow(QStringLiteral("长波发射率:"), longwave_emissivity);
    advanced_form->addRow(QStringLiteral("天空可视因子:"), sky_view);
    advanced_form->addRow(QStringLiteral("遮阳直射透射率:"), shade_transmittance);
    advanced_form->addRow(wind_boundary_estimate);
    utci_advanced->content_layout->addLayout(advanced_form);
    utci_advanced->content_layout->addWidget(muted_note(
        QStringLiteral("地面可视因子按1−天空可视因子计算。太阳位置模式读取EPW经纬度、时区及月日时；仍不推断建筑、树木或街谷的实际"
                       "遮挡几何。启用超界风速估算后，0.5–17 m/s之外的记录会按边界值计算并明确标记为可疑。"),
        advanced));
    layout->addWidget(utci_advanced);

    // Connected only after the items and start values are set, so filling the controls announces
    // nothing. The mode and wind environment boxes have handlers of their own, because other
    // controls must be updated before the edit is announced.
    const auto announce = [this] {
        if (!loading_) Q_EMIT edited();
    };
    connect(calculation_mode, &QComboBox::currentIndexChanged, this, [this] { user_changed_mode(); });
    connect(wind_environment, &QComboBox::currentIndexChanged, this, [this] { user_changed_wind_environment(); });
    for (QComboBox* box : {posture, body_orientation}) connect(box, &QComboBox::currentIndexChanged, this, announce);
    for (QDoubleSpinBox* box : {wind_factor, albedo, projected, shortwave_abs, longwave_emissivity, sky_view, shade_transmittance})
        connect(box, &QDoubleSpinBox::valueChanged, this, announce);
    connect(wind_boundary_estimate, &QCheckBox::toggled, this, announce);

    // No handler has run yet, so the start state is set by hand: the first wind preset locks the
    // multiplier at 1.0, and quick mode enables the projection factor only.
    sync_wind_factor_state();
    apply_mode_enabling();
}

// Disabled controls are read as well, so a posture chosen in solar mode is kept in the settings
// while quick mode is active.
UtciSettings UtciForm::settings() const {
    UtciSettings s;
    s.calculation_mode = calculation_mode->currentData().toString();
    s.posture = posture->currentData().toString();
    s.body_azimuth = body_orientation->currentData().toDouble();
    s.assumptions.wind_factor = wind_factor->value();
    s.assumptions.albedo = albedo->value();
    s.assumptions.projected_area_factor = projected->value();
    s.assumptions.shortwave_absorptivity = shortwave_abs->value();
    s.assumptions.emissivity = longwave_emissivity->value();
    s.assumptions.sky_view_factor = sky_view->value();
    s.assumptions.shade_transmittance = shade_transmittance->value();
    s.assumptions.allow_boundary_estimate = wind_boundary_estimate->isChecked();
    return s;
}

// The numeric boxes clamp what they are given: a wind factor of 2.5 is shown as 2.0 under the
// custom item, and settings() then returns 2.0 rather than the loaded number.
void UtciForm::load(const UtciSettings& s) {
    loading_ = true;
    select_data(calculation_mode, s.calculation_mode);
    select_data(posture, s.posture);
    select_data(body_orientation, s.body_azimuth);
    wind_factor->setValue(s.assumptions.wind_factor);
    albedo->setValue(s.assumptions.albedo);
    projected->setValue(s.assumptions.projected_area_factor);
    shortwave_abs->setValue(s.assumptions.shortwave_absorptivity);
    longwave_emissivity->setValue(s.assumptions.emissivity);
    sky_view->setValue(s.assumptions.sky_view_factor);
    shade_transmittance->setValue(s.assumptions.shade_transmittance);
    wind_boundary_estimate->setChecked(s.assumptions.allow_boundary_estimate);
    {
        // The index is set silently because the lock is applied below in any case. That explicit
        // call is also needed when the index does not change, as no signal would come then.
        const QSignalBlocker blocker(wind_environment);
        wind_environment->setCurrentIndex(comfort_utci::wind_environment_index(s.assumptions.wind_factor));
    }
    sync_wind_factor_state();
    apply_mode_enabling();
    loading_ = false;
}

void UtciForm::sync_wind_factor_state() {
    const QVariant preset = wind_environment->currentData();
    const bool locked = preset.isValid();
    if (locked) {
        // Without the blocker one preset change would announce two edits, one from the multiplier
        // and one from user_changed_wind_environment().
        const QSignalBlocker blocker(wind_factor);
        wind_factor->setValue(preset.toDouble());
    }
    const QString tip = locked ? QStringLiteral("该数值由当前“风环境”预设锁定。选择“自定义”后可修改。")
                               : QStringLiteral("自定义 EPW 风速乘数，可在 0.20–2.00 范围内修改。");
    for (QWidget* widget : {static_cast<QWidget*>(wind_factor), static_cast<QWidget*>(wind_factor_label)}) {
        widget->setEnabled(!locked);
        widget->setToolTip(tip);
    }
    wind_factor->setAccessibleDescription(locked ? QStringLiteral("由风环境预设锁定，不可编辑")
                                                 : QStringLiteral("自定义风速修正，可编辑"));
}

// The fixed projection factor and the posture and orientation pair exclude each other: solar mode
// enables the pair, quick mode the factor. Disabling leaves the values untouched.
void UtciForm::apply_mode_enabling() {
    const bool solar = calculation_mode->currentData().toString() == QStringLiteral("solar");
    projected->setEnabled(!solar);
    posture->setEnabled(solar);
    body_orientation->setEnabled(solar);
}

// The enabling comes before the loading_ check, so it follows the mode during a load too; only the
// edit is held back.
void UtciForm::user_changed_mode() {
    apply_mode_enabling();
    if (loading_) return;
    const bool solar = calculation_mode->currentData().toString() == QStringLiteral("solar");
    utci_advanced->setTitle(solar ? QStringLiteral("高级辐射参数 · 太阳位置感知") : QStringLiteral("高级辐射参数 · 固定投影"));
    Q_EMIT edited();
}

// The multiplier is updated first, so a listener that calls settings() on `edited` already reads
// the new preset value.
void UtciForm::user_changed_wind_environment() {
    sync_wind_factor_state();
    if (!loading_) Q_EMIT edited();
}

}  // namespace tavoline
