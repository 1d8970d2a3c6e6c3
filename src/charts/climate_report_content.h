#pragma once
// What the HTML and PDF forms of the climate report print, gathered once from the snapshot,
// the dataset's location and the classification, with the value formatting both share.

#include "charts/climate_report_payload.h"
#include "core/epw_io.h"
#include "core/report_snapshot.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tavoline::climate_report {

struct ReportContent {
    ReportSnapshot snapshot;
    payload::Json audit;     // the payload without its hourly series
    std::string audit_json;  // canonical
    QString snapshot_id{};
    Location site{};         // absent entries empty or 0
    qint64 records = 0;
    QString china_code{};
    QString china_name{};
    QString ashrae{};
    QString generated{};  // set by the writer: see generation_time

    const payload::Json& design() const { return payload::member(audit, "design"); }
    // format_value of a design value.
    QString value(const char* key, int precision = 1, const QString& unit = {}) const;
    // A design value that reads as a number, NaN otherwise.
    double number(const char* key) const;
    // The yearly global horizontal radiation in kWh/m², 0 decimals, with the annual-mean note.
    QString annual_radiation() const;
    // The complete calendar years that the annual and national figures are over where the records
    // run through several; 1 for one year of dates (typical or actual), 0 for no complete year.
    std::int64_t years() const;
    // Month 1 to 12 of the monthly table: "mean", "minimum", "maximum" of the dry bulb.
    QString monthly(int month, const char* field) const;
    // Month 1 to 12 of the degree days: "monthly_hdd" or "monthly_cdd", 0 decimals.
    QString degree_days(int month, const char* series) const;
    QString quality_summary() const;
    // A text of the design result's provenance ("method_id", "algorithm_version", "applicability").
    QString provenance(const char* key) const;
};

// The snapshot (validated or computed), the site and the zone texts; fails with the core's
// message when there is no snapshot for the data.
ReportContent gather(const std::shared_ptr<const EPWData>& data, const payload::Json& classification,
                     const std::optional<ReportSnapshot>& snapshot, QStringView ashrae_separator);

// The local time as "yyyy-MM-dd HH:mm".
QString generation_time();

// "cool_0.4_DB", "heat_99.6_WS", …
std::string design_key(const char* kind, double level, const char* suffix);

// An audit row's value as text: a text as it is, a number as Python prints it.
QString audit_text(const payload::Json& value);

}  // namespace tavoline::climate_report
