#pragma once
// What pages offer one another. A page declares a link by deriving from it; its partner finds
// it through PageHost::link<Link>() and never sees the offering page's class, so no page
// includes another page's headers. A missing partner (a test window, a page not built yet)
// is a null link, and every caller copes with it.

#include "core/air_state.h"
#include "core/climate_zones.h"
#include "core/epw_io.h"
#include "core/time_model.h"
#include "tabs/analysis_basis.h"

#include <Eigen/Core>

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QObject;

namespace tavoline {

// ---- the air-handling workspace

// Turns a weather record into an air state.
class EpwSourceImporter {
public:
    // Creates and selects an EPW point of a 0-based record; false when it creates none.
    virtual bool import_epw_source_index(Eigen::Index record, bool switch_tab = true) = 0;

protected:
    ~EpwSourceImporter() = default;
};

// ---- the overview

// The site's climate zones as the overview shows them, with the user's ASHRAE zone choice.
class ClimateClassificationSource {
public:
    // None while the estimate (or a companion STAT report) decides.
    virtual std::optional<AshraeZoneOverride> ashrae_override() const = 0;
    // climate_zones::classify of the working data with that choice and the source path; none
    // without data. Raises what classify raises.
    virtual std::optional<nlohmann::ordered_json> current_classification() const = 0;

protected:
    ~ClimateClassificationSource() = default;
};

// ---- the psychrometric chart

// The chart's period and reference pressure, which the comfort analysis shares. Reading them
// changes nothing; the basis announces every change for readers that keep what they read.
class AnalysisPeriodSource {
public:
    virtual const AnalysisBasis& analysis_basis() const = 0;

    // One flag per record of `dataset` for the current period.
    BoolMask _get_mask(const EPWData& dataset) const { return analysis_basis().mask(dataset); }
    QString _period_text() const { return analysis_basis().period_text(); }
    ReferencePressure _reference_pressure(const EPWData& dataset) const {
        return analysis_basis().reference_pressure(dataset);
    }

protected:
    ~AnalysisPeriodSource() = default;
};

// The comfort overlays of the chart, which the comfort page mirrors.
struct ComfortOverlays {
    bool pmv = false;        // the applied indoor scenario points
    bool reference = false;  // the indoor comfort reference zone
    bool strategy = false;   // the passive strategy zones

    friend bool operator==(const ComfortOverlays&, const ComfortOverlays&) = default;
};

class ComfortOverlaySwitches {
public:
    virtual ComfortOverlays comfort_overlays() const = 0;
    // Sets the switches without their own notifications, refits the controls, and redraws
    // when a switch changed while data is loaded.
    virtual void set_comfort_overlays(const ComfortOverlays& overlays) = 0;
    // Calls `handler` whenever the user toggles a switch, for as long as `context` lives.
    virtual void on_comfort_overlays_toggled(QObject* context, std::function<void()> handler) = 0;
    // Redraws the chart now, for overlay content that changed behind unchanged switches.
    virtual void redraw_comfort_overlays() = 0;
    // The line under the scenario switch that says what the scenario points show.
    virtual void set_pmv_hint(const QString& text) = 0;

protected:
    ~ComfortOverlaySwitches() = default;
};

// Records and air states singled out on the chart.
class ChartHighlights {
public:
    // Rings the distinct `records` (0-based) under `label`; an empty list clears.
    virtual void set_analysis_highlight(const std::vector<Eigen::Index>& records, const QString& label) = 0;
    virtual void clear_analysis_highlight() = 0;
    // Shows the whole year and selects the record when it is plotted.
    virtual void _locate_mark_source(Eigen::Index record) = 0;
    // An EPW state is shown by its record, any other as a highlight.
    virtual void show_air_handling_state(const AirState& state) = 0;

protected:
    ~ChartHighlights() = default;
};

// ---- the comfort workspace

// One indoor scenario point drawn on the psychrometric chart.
struct ScenarioPoint {
    QString name;
    double tdb = 0.0;  // °C
    double rh = 0.0;   // %
    double pmv = 0.0;
    double ppd = 0.0;  // %
    bool comfortable = false;
    // The independent point's further entries (tr, air_speed, met, clo, operative, state).
    nlohmann::json extra = nlohmann::json::object();
};

// The scenario that covers one analysed record; PMV and PPD are NaN when none does.
struct SourceScenario {
    QString name;
    double pmv = 0.0;
    double ppd = 0.0;
};

// What the comfort analysis adds to the psychrometric chart.
class ComfortChartContent {
public:
    // None while every strategy zone is to be drawn; else the keys of those to draw.
    virtual std::optional<QStringList> visible_strategy_keys() const = 0;
    virtual std::optional<SourceScenario> scenario_for_source(Eigen::Index record) const = 0;
    virtual std::vector<ScenarioPoint> applied_scenario_points() const = 0;

protected:
    ~ComfortChartContent() = default;
};

// The way into the comfort analysis from the chart.
class ComfortAnalysisEntry {
public:
    // Copies the chart's overlay switches, so that the copy starts nothing.
    virtual void sync_overlays_from_psychro() = 0;

protected:
    ~ComfortAnalysisEntry() = default;
};

// ---- the data-quality centre

class QualityReportEntry {
public:
    // Inspects the current data at once and shows the report.
    virtual void refresh_report() = 0;

protected:
    ~QualityReportEntry() = default;
};

}  // namespace tavoline
