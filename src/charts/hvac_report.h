#pragma once
// The air-handling calculation book: the states and processes of the workspace in display
// units with their sources, validation issues, totals and method provenance, and its three
// documents (HTML, XLSX, PDF). Every value is computed elsewhere; this only arranges and
// formats. Each writer replaces the target atomically and raises FileError on any failure.

#include "core/air_process.h"
#include "core/air_state.h"
#include "core/hvac_units.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <vector>

namespace tavoline {

// Label -> value rows from the page, printed in insertion order.
using ReportContext = nlohmann::ordered_json;

struct CalculationBook {
    nlohmann::ordered_json method_manifest = nlohmann::ordered_json::object();  // process id text -> provenance
    QString system;
    UnitLabels labels;
    ReportContext context = nlohmann::ordered_json::object();
    // One ordered row per state and per process, keys in column order.
    std::vector<nlohmann::ordered_json> states;
    std::vector<nlohmann::ordered_json> processes;
    std::vector<ValidationIssue> issues;
    nlohmann::ordered_json summary = nlohmann::ordered_json::object();
};

namespace hvac_report {

inline constexpr char16_t NO_RECORDS[] = u"无记录";

// The name of a state by its id; none for a state that is not there.
using StateNames = std::function<std::optional<QString>(std::int64_t)>;
// The provenance text of a state, from its source and its meta; its upstream states by their
// names where `names` knows them (ids are renumbered when a project is opened, names stay),
// else as "S" and the id.
QString source_detail(const AirState& state, const StateNames& names = {});

CalculationBook collect(const std::vector<AirState*>& states, const std::vector<Process*>& processes,
                        QAnyStringView system = hvac_units::SI, const ReportContext& context = nullptr,
                        const std::vector<ValidationIssue>& network_issues = {});

// A cell as the HTML and PDF books print it: "—" for no value and for a number that cannot
// be computed, three decimals for a real, an integer as it is, a text as it is.
QString format_cell(const nlohmann::ordered_json& value);

// The issue rows ("级别", "范围", "说明") with the defaults of an absent field.
std::vector<nlohmann::ordered_json> issue_rows(const CalculationBook& book);
// The canonical JSON of {context, methods} that the HTML and PDF books carry.
std::string traceability_json(const CalculationBook& book);

void export_html(const QString& path, const CalculationBook& book, const std::optional<QByteArray>& chart_png = std::nullopt);
void export_xlsx(const QString& path, const CalculationBook& book, const std::optional<QByteArray>& chart_png = std::nullopt);
void export_pdf(const QString& path, const CalculationBook& book, const std::optional<QByteArray>& chart_png = std::nullopt);

// The HTML document itself, for export_html.
QByteArray html_document(const CalculationBook& book, const std::optional<QByteArray>& chart_png = std::nullopt);

}  // namespace hvac_report
}  // namespace tavoline
