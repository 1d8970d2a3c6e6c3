#pragma once
// The form of the independent PMV point: one indoor state, computed on request and bound to
// no EPW hour.

#include "tabs/comfort/comfort_scenarios.h"

#include <QWidget>

#include <nlohmann/json.hpp>

class QCheckBox;
class QDoubleSpinBox;

namespace tavoline {

class PointForm : public QWidget {
    Q_OBJECT
public:
    explicit PointForm(QWidget* parent = nullptr);

    PointInputs inputs() const;
    nlohmann::ordered_json inputs_json() const;
    // Sets the numbers `value` holds, in form order with the form's coupling running, then
    // the check box; anything else in `value` is passed over.
    void restore(const nlohmann::json& value);

    QDoubleSpinBox* point_tdb = nullptr;
    QDoubleSpinBox* point_rh = nullptr;
    QDoubleSpinBox* point_mrt = nullptr;
    QCheckBox* point_mrt_equal = nullptr;
    QDoubleSpinBox* point_air = nullptr;
    QDoubleSpinBox* point_met = nullptr;
    QDoubleSpinBox* point_clo = nullptr;
};

}  // namespace tavoline
