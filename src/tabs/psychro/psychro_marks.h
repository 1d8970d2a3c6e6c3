#pragma once
// Persistent marks M1..M10 of the psychrometric page and the records they stand for: what is
// drawn, what the comparison lists, and the colours of the comfort workspace's scenario points.

#include "core/epw_io.h"
#include "charts/plot_psychro.h"

#include <QString>
#include <QStringList>

#include <Eigen/Core>

#include <optional>
#include <vector>

namespace tavoline::psychro_marks {

inline constexpr std::size_t MAX_MARKS = 10;

enum class AddResult : unsigned char { Added, Duplicate, Full };
// Appends a record unless it is a mark already or ten exist.
AddResult add_mark(std::vector<Eigen::Index>& marks, Eigen::Index record);

// "M%d" of the 1-based position.
QString mark_label(std::size_t position);

// The marks among the plotted records, each labelled with its position in the mark list, at
// the chart pressure; a mark without a finite humidity ratio is skipped without renumbering.
std::vector<MarkedPoint> marked_points_for_plot(const std::vector<Eigen::Index>& marks,
                                                const std::vector<Eigen::Index>& plotted, const Eigen::ArrayXd& tdb,
                                                const Eigen::ArrayXd& rh, double p_kPa);

// The usable marks (inside the data, finite dry bulb, RH and pressure), in mark order.
struct MarkData {
    QStringList labels;
    QStringList time_labels;
    std::vector<Eigen::Index> records;
    Eigen::ArrayXd tdb, rh, pressure_pa;
};
std::optional<MarkData> mark_data(const EPWData* data, const std::vector<Eigen::Index>& marks);

// "#27a87d" comfortable, else "#4f7dc9" for a PMV below 0, else "#d9634e".
QString scenario_color(bool comfortable, double pmv);

}  // namespace tavoline::psychro_marks
