#pragma once
// The form of one indoor scenario in the left column. It writes back field by field: a user
// change of one control announces that field only, and the page copies just that field into
// the scenario, so values typed into the table that the controls cannot hold (a temperature
// beyond a spin box's range, a criterion other than the three offered) survive until the
// user changes that very control.

#include "core/comfort_inputs.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

namespace tavoline {

enum class ScenarioField {
    Name,
    Months,
    Ranges,
    Enabled,
    Tdb,
    Rh,
    Mrt,
    MrtEqual,
    AirSpeed,
    Met,
    Clo,
    Limit,
    OccupiedStart,
    OccupiedEnd,
};

class ScenarioForm : public QWidget {
    Q_OBJECT
public:
    explicit ScenarioForm(QWidget* parent = nullptr);

    // Shows `def` without announcing an edit.
    void load(const ScenarioSpec& def);
    // Copies the control of `field` into `def`.
    void write(ScenarioField field, ScenarioSpec& def) const;

    QComboBox* scenario_choice = nullptr;
    QCheckBox* scenario_enabled = nullptr;
    QLineEdit* scenario_name = nullptr;
    QLineEdit* scenario_months = nullptr;
    QLineEdit* scenario_ranges = nullptr;
    QDoubleSpinBox* indoor_tdb = nullptr;
    QComboBox* occupied_start = nullptr;
    QComboBox* occupied_end = nullptr;
    QDoubleSpinBox* indoor_rh = nullptr;
    QDoubleSpinBox* mrt = nullptr;
    QDoubleSpinBox* air_speed = nullptr;
    QDoubleSpinBox* met = nullptr;
    QDoubleSpinBox* clo = nullptr;
    QComboBox* comfort_limit = nullptr;
    QCheckBox* mrt_equal = nullptr;
    QLabel* pmv_preview = nullptr;

Q_SIGNALS:
    void edited(tavoline::ScenarioField field);

private:
    void select_limit(double limit);
    bool loading_ = false;
};

}  // namespace tavoline
