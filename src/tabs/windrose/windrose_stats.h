#pragma once
// The kept rose as numbers: its provenance record, the per-sector statistics table, the
// statistics CSV and the one-line readout of a sector under the pointer.

#include "core/windrose.h"
#include "core/time_model.h"
#include "tabs/windrose/windrose_chart.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <vector>

namespace tavoline::windrose_stats {

enum class StatMode { hours, freq, both };

struct StatisticsTable {
    QStringList header;
    std::vector<QStringList> rows;
};

// `hours` "%.0f", `freq` "%.2f%%", `both` "%.0f (%.2f%%)".
QString format_stat(double hours, double freq, StatMode mode);

// One row per sector: label, angle range, one cell per speed bin and the sector's total (of
// the unrounded values); `total_hours` turns shares into hours.
StatisticsTable statistics_rows(const Eigen::ArrayXXd& frequency, const Eigen::ArrayXd& edges, int sector_count,
                                windrose::BinMode bin_mode, double total_hours, StatMode mode = StatMode::both);

// The CSV bytes: title and calm share, the header, the sectors, then the provenance as
// canonical JSON.
QByteArray statistics_csv(const StatisticsTable& table, const QString& title, double calm_pct,
                          const nlohmann::json& provenance);

// What the provenance is built from besides the rose itself.
struct ProvenanceInputs {
    QString input_sha256;
    windrose_chart::RoseParameters parameters;
    BoolMask period;  // the period's records
    BoolMask valid;   // the quality mask's verdict for every record
    QString quality_method;
    QString quality_version;
};

// The registry entry of the rose, inputs and masks, then result_sha256 over the rose and all
// of that.
nlohmann::json build_provenance(const WindroseResult& rose, const ProvenanceInputs& inputs);

// " 扇区 N (-11.2°–11.2°): 12.34%  (1081 h)   |   calm 3.21%" for the sector holding
// `bearing_deg`.
QString hover_text(double bearing_deg, const Eigen::ArrayXXd& frequency, int sector_count,
                   windrose::BinMode bin_mode, double calm_pct, double total_hours);

}  // namespace tavoline::windrose_stats
