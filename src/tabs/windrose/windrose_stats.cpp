/*
 * Converts a computed rose into text cells, CSV bytes, a JSON provenance record and a one-line
 * readout. Frequencies arrive as percentages in a matrix with one row per speed bin and one column
 * per sector; hours are derived from them by way of the total record count. The table is built
 * first and then passed to the CSV writer together with the provenance. All functions work from
 * their arguments alone, so the caller must pass the sector count and bin mode the matrix was
 * computed with.
 */
#include "tabs/windrose/windrose_stats.h"

#include "core/analysis_methods.h"
#include "core/csv_io.h"
#include "core/result_cache.h"
#include "core/text_format.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::windrose_stats {
namespace {

using text_format::qfixed;

QString edge_text(double value) { return windrose::fmt_num(value); }

// Gives the zero-based positions of the set records in ascending order, so equal masks give equal
// lists and hence an equal fingerprint.
std::vector<std::int64_t> indices_of(const BoolMask& mask) {
    std::vector<std::int64_t> out;
    for (Eigen::Index i = 0; i < mask.size(); ++i) {
        if (mask[i]) out.push_back(std::int64_t(i));
    }
    return out;
}

}  // namespace

QString format_stat(double hours, double freq, StatMode mode) {
    switch (mode) {
    case StatMode::hours:
        return qfixed(hours, 0);
    case StatMode::freq:
        return qfixed(freq, 2) + u'%';
    case StatMode::both:
        break;
    }
    return qfixed(hours, 0) + u" ("_s + qfixed(freq, 2) + u"%)"_s;
}

// With B speed bins the header and each row hold B + 3 cells: label, angles, the bins and the
// total. `edges` needs at least B entries, and `frequency` at least n columns.
StatisticsTable statistics_rows(const Eigen::ArrayXXd& frequency, const Eigen::ArrayXd& edges, int n,
                                windrose::BinMode bin_mode, double total_hours, StatMode mode) {
    StatisticsTable t;
    t.header << u"扇区"_s << u"角度范围"_s;
    const Eigen::Index bins = frequency.rows();
    for (Eigen::Index b = 0; b < bins; ++b) {
        // The last bin is open upwards: three bins starting at 0, 2 and 4 are headed "0–2", "2–4"
        // and "≥4".
        t.header << (b + 1 < bins ? edge_text(edges[b]) + u'–' + edge_text(edges[b + 1]) : u"≥"_s + edge_text(edges[b]));
    }
    t.header << u"合计"_s;
    const double half = 180.0 / n;
    for (int k = 0; k < n; ++k) {
        const double centre = windrose::sector_center_deg(k, n, bin_mode);
        // The angles are not wrapped into 0–360: with 16 sectors half is 11.25, so a sector
        // centred on 0 starts at a negative angle.
        QStringList row{windrose::sector_label(k, n, bin_mode),
                        qfixed(centre - half, 0) + u'–' + qfixed(centre + half, 0)};
        double f_sum = 0.0, h_sum = 0.0;
        for (Eigen::Index b = 0; b < bins; ++b) {
            const double f = frequency(b, k);
            // f is a percentage: 12.5 of 8760 hours gives 1095.
            const double h = f / 100.0 * total_hours;
            // Summing before rounding means the total can differ from the sum of the printed
            // cells: three shares of 0.004 print as 0.00 each, their total as 0.01.
            f_sum += f;
            h_sum += h;
            row << format_stat(h, f, mode);
        }
        row << format_stat(h_sum, f_sum, mode);
        t.rows.push_back(std::move(row));
    }
    return t;
}

QByteArray statistics_csv(const StatisticsTable& table, const QString& title, double calm_pct,
                          const nlohmann::json& provenance) {
    csv_io::Writer csv;
    // The title is the preset text, one of the page's own items.
    csv.add_row({u"风玫瑰统计 — "_s + title, u"calm "_s + qfixed(calm_pct, 2) + u'%'});
    csv.add_row(table.header);
    for (const QStringList& row : table.rows) csv.add_row(row);
    // The whole JSON goes into one cell. This row and the title row have two cells, unlike the
    // table between them, so a reader of the file cannot assume one width.
    csv.add_row({u"计算方法与输入JSON"_s, QString::fromStdString(result_cache::canonical_json(provenance))});
    return csv.bytes();
}

nlohmann::json build_provenance(const WindroseResult& rose, const ProvenanceInputs& in) {
    const MethodEntry method = analysis_methods::algorithm_registry().at("windrose");
    // Plain nlohmann::json sorts its keys, so the order in which entries are added below does not
    // affect the record.
    nlohmann::json p = nlohmann::json(method.to_json());
    p.erase("coordinate_source");
    const windrose_chart::RoseParameters& rp = in.parameters;
    p["input_sha256"] = in.input_sha256.toStdString();
    p["input_parameters"] = {
        {"sector_count", rp.sector_count},
        {"speed_step", rp.speed_step},
        {"calm_threshold", rp.calm_threshold},
        {"bin_mode", windrose_chart::bin_mode_name(rp.bin_mode)},
        {"legend_key", rp.legend_key.toStdString()},
        {"cmap_name", rp.cmap_name.toStdString()},
        {"speed_edges", std::vector<double>(rose.edges.begin(), rose.edges.end())},
    };
    // Both masks must cover the same records. The period is kept apart from the valid part so that
    // the difference can be reported: 744 records with 740 valid give 4 excluded hours.
    const BoolMask selected_valid = in.period && in.valid;
    p["selected_indices"] = indices_of(in.period);
    p["valid_indices"] = indices_of(selected_valid);
    p["excluded_hours"] = std::int64_t(in.period.count() - selected_valid.count());
    p["quality_method"] = in.quality_method.toStdString();
    p["quality_version"] = in.quality_version.toStdString();
    const nlohmann::ordered_json rose_json = rose.to_json();
    const nlohmann::json fingerprinted{{"frequency", nlohmann::json(rose_json.at("frequency"))},
                                       {"edges", nlohmann::json(rose_json.at("edges"))},
                                       {"calm", rose.calm},
                                       {"provenance", p}};
    // The hash is added last because it covers `p` as it stood without it. Checking it means
    // removing this key first, and an entry added to `p` after `fingerprinted` is built would not
    // be covered.
    p["result_sha256"] = result_cache::fingerprint(fingerprinted).toStdString();
    return p;
}

QString hover_text(double bearing_deg, const Eigen::ArrayXXd& frequency, int n, windrose::BinMode bin_mode,
                   double calm_pct, double total_hours) {
    const int k = windrose::sector_index(bearing_deg, n, bin_mode);
    const double centre = windrose::sector_center_deg(k, n, bin_mode);
    const double half = 180.0 / n;
    // A column holds one sector's speed bins, so its sum is the sector's share at all binned
    // speeds. A share of 5% over 744 hours reads as 37 h.
    const double f = frequency.col(k).sum();
    return u" 扇区 "_s + windrose::sector_label(k, n, bin_mode) + u" ("_s + qfixed(centre - half, 1) + u"°–"_s +
           qfixed(centre + half, 1) + u"°): "_s + qfixed(f, 2) + u"%  ("_s + qfixed(f / 100.0 * total_hours, 0) +
           u" h)   |   calm "_s + qfixed(calm_pct, 2) + u'%';
}

}  // namespace tavoline::windrose_stats
