#pragma once
// The overview page's texts, built from the core's results alone so that tests can read them
// without a window.

#include "core/design_conditions.h"
#include "core/epw_io.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace tavoline::overview_presenter {

using Rows = std::vector<std::pair<QString, QString>>;

struct ClassificationPresentation {
    QString button_text;
    Rows china_rows;
    Rows ashrae_rows;
};

// `classification` is a record of climate_zones::classify; `ashrae_override` the page's
// record (its `origin` tells a CSV mapping from a manual choice).
ClassificationPresentation classification_presentation(const nlohmann::ordered_json& classification,
                                                       const std::optional<nlohmann::json>& ashrae_override);

inline constexpr char16_t KOPPEN_LAYER_MISSING[] = u"离线Köppen–Geiger地理层缺失";

// Why the classification was made without the offline Köppen–Geiger layer, so that the
// moisture letter rests on the file's own precipitation: KOPPEN_LAYER_MISSING when there is
// none, a damaged or unreadable layer with the reader's reason; empty when it had the layer.
QString koppen_layer_gap(const nlohmann::ordered_json& classification);

// Why each number of the station's location shows as it does, for latitude, longitude, time
// zone and elevation in that order: what the location line holds when it is no finite number
// ("—" in the rows), or that a finite one lies outside what a location can be; empty otherwise.
std::vector<QString> location_notes(const EPWData& dataset);

// The zone-source dialog's opening note; it promises the Köppen–Geiger layer only when the
// classification had it (`layer_gap` empty).
QString zone_source_intro(const QString& layer_gap);

// The share of missing-code records of every EPW field that has any.
QString data_integrity_text(const EPWData& data);

QString design_preview_text(const DesignResult& design);

// One annual summary card: its title, icon, accent colour and EPW field (empty for the record
// count), in the order the page shows them.
struct CardSpec {
    const char16_t* title;
    const char16_t* icon;
    const char* accent;
    const char* field;
};
extern const CardSpec CARDS[6];

struct CardContent {
    QString value;
    std::optional<std::vector<double>> spark;  // twelve monthly means, none for no line
};
CardContent card_content(const EPWData& data, const CardSpec& card);

// The vertical range of a spark line over its finite values, 15 % of their span beyond
// either end; none with fewer than two values or none finite.
std::optional<std::pair<double, double>> spark_range(const std::vector<double>& values);

}  // namespace tavoline::overview_presenter
