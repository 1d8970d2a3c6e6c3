#pragma once
// The form of the outdoor UTCI assumptions. Its values are a draft: they reach the analysis
// only when the page applies them, so every user change is announced as `edited` while loads
// by the program stay silent.

#include "core/comfort_inputs.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;

namespace tavoline {

class CollapsibleSection;

namespace comfort_utci {

// Index of the wind-environment item for a multiplier: the first preset within 1e-6, else the
// custom item.
int wind_environment_index(double wind_factor);

}  // namespace comfort_utci

class UtciForm : public QWidget {
    Q_OBJECT
public:
    explicit UtciForm(QWidget* parent = nullptr);

    UtciSettings settings() const;
    // Shows `settings` without announcing an edit; values the controls cannot hold are
    // clamped or fall back to the first item.
    void load(const UtciSettings& settings);
    // Locks the multiplier to a preset, or frees it for the custom choice.
    void sync_wind_factor_state();

    QComboBox* calculation_mode = nullptr;
    QComboBox* posture = nullptr;
    QComboBox* body_orientation = nullptr;
    QComboBox* wind_environment = nullptr;
    QLabel* wind_factor_label = nullptr;
    QDoubleSpinBox* wind_factor = nullptr;
    QDoubleSpinBox* albedo = nullptr;
    QDoubleSpinBox* projected = nullptr;
    CollapsibleSection* utci_advanced = nullptr;
    QDoubleSpinBox* shortwave_abs = nullptr;
    QDoubleSpinBox* longwave_emissivity = nullptr;
    QDoubleSpinBox* sky_view = nullptr;
    QDoubleSpinBox* shade_transmittance = nullptr;
    QCheckBox* wind_boundary_estimate = nullptr;

Q_SIGNALS:
    void edited();

private:
    void apply_mode_enabling();
    void user_changed_mode();
    void user_changed_wind_environment();
    bool loading_ = false;
};

}  // namespace tavoline
