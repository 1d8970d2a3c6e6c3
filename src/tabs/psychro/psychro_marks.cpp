/*
 * Keeps a short list of distinct record numbers as chart marks and turns it into chart points or
 * comparison rows. A mark's name is its position in that list, so both conversions number by list
 * position and leave a gap where they skip a mark. Chart points are taken from the plotted subset
 * at one chart pressure, while comparison rows are read from the whole dataset with each record's
 * own pressure.
 */
#include "tabs/psychro/psychro_marks.h"

#include "core/epw_fields.h"
#include "core/psychrometrics.h"
#include "tabs/psychro/psychro_data.h"

#include <algorithm>
#include <cmath>

namespace tavoline::psychro_marks {

// The duplicate test comes before the limit, so adding an existing mark to a full list reports
// Duplicate rather than Full.
AddResult add_mark(std::vector<Eigen::Index>& marks, Eigen::Index record) {
    if (std::find(marks.begin(), marks.end(), record) != marks.end()) return AddResult::Duplicate;
    if (marks.size() >= MAX_MARKS) return AddResult::Full;
    marks.push_back(record);
    return AddResult::Added;
}

QString mark_label(std::size_t position) { return QStringLiteral("M%1").arg(position); }

std::vector<MarkedPoint> marked_points_for_plot(const std::vector<Eigen::Index>& marks,
                                                const std::vector<Eigen::Index>& plotted, const Eigen::ArrayXd& tdb,
                                                const Eigen::ArrayXd& rh, double p_kPa) {
    std::vector<MarkedPoint> out;
    for (std::size_t m = 0; m < marks.size(); ++m) {
        const auto it = std::find(plotted.begin(), plotted.end(), marks[m]);
        if (it == plotted.end()) continue;
        // k is a position in plotted, so tdb and rh must run parallel to plotted, not to the whole
        // dataset. With plotted {100, 205, 300}, a mark on record 205 reads element 1.
        const auto k = Eigen::Index(it - plotted.begin());
        const double w = psychrometrics::humidity_ratio_from_relative_humidity(tdb(k), p_kPa, rh(k) / 100.0) * 1000.0;
        if (!std::isfinite(w)) continue;
        out.push_back({tdb(k), w, mark_label(m + 1)});
    }
    return out;
}

std::optional<MarkData> mark_data(const EPWData* data, const std::vector<Eigen::Index>& marks) {
    if (data == nullptr || marks.empty()) return std::nullopt;
    const Eigen::ArrayXd tdb = epw_io::clean_values(u"drybulb", data->get(u"drybulb"));
    const Eigen::ArrayXd rh = epw_io::clean_values(u"rh", data->get(u"rh"));
    const Eigen::ArrayXd p = epw_io::clean_values(u"pressure", data->get(u"pressure"));
    MarkData out;
    std::vector<double> t, r, pa;
    for (std::size_t m = 0; m < marks.size(); ++m) {
        const Eigen::Index i = marks[m];
        if (i < 0 || i >= data->n_rows) continue;
        if (!std::isfinite(tdb(i)) || !std::isfinite(rh(i)) || !std::isfinite(p(i))) continue;
        // The label uses the list position, not the row count: if the second of three marks is
        // unusable, the rows are M1 and M3, matching the chart's labels.
        out.labels << mark_label(m + 1);
        out.time_labels << psychro_data::record_time(*data, i);
        out.records.push_back(i);
        t.push_back(tdb(i));
        r.push_back(rh(i));
        pa.push_back(p(i));
    }
    if (out.records.empty()) return std::nullopt;
    const auto n = Eigen::Index(t.size());
    out.tdb = Eigen::Map<Eigen::ArrayXd>(t.data(), n);
    out.rh = Eigen::Map<Eigen::ArrayXd>(r.data(), n);
    out.pressure_pa = Eigen::Map<Eigen::ArrayXd>(pa.data(), n);
    return out;
}

QString scenario_color(bool comfortable, double pmv) {
    if (comfortable) return QStringLiteral("#27a87d");
    return pmv < 0 ? QStringLiteral("#4f7dc9") : QStringLiteral("#d9634e");
}

}  // namespace tavoline::psychro_marks
