#pragma once
// The overview page: a welcome and drop area while no data is open, then the station, its
// China and ASHRAE climate zones, six annual cards, a design preview and the missing values.
// Every figure comes from the core; the page only lays the texts out.

#include "tabs/overview/overview_state.h"
#include "tabs/overview/overview_widgets.h"
#include "tabs/page_links.h"
#include "tabs/tab_page.h"

#include <QString>

#include <map>
#include <memory>
#include <string_view>

class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace tavoline {


class OverviewTab : public TabPage, public ProjectStatePage, public ThemedPage, public ClimateClassificationSource {
    Q_OBJECT
public:
    explicit OverviewTab(PageHost& main);
    ~OverviewTab() override;

    void on_data_changed() override;
    std::string_view data_reader() const override { return "overview"; }
    void on_theme_changed() override;
    nlohmann::ordered_json project_state() const override;
    void restore_project_state(const nlohmann::ordered_json& state) override;

    std::optional<AshraeZoneOverride> ashrae_override() const override;
    std::optional<nlohmann::ordered_json> current_classification() const override;

    // The user's choice as saved in projects; only the zone-source dialog and a restore set it.
    const overview_state::Override& ashrae_override_record() const { return _ashrae_override; }
    void set_ashrae_override(overview_state::Override ashrae_override) { _ashrae_override = std::move(ashrae_override); }
    // Shows the zones again after the choice changed; the rest of the page does not depend on it.
    void refresh_zones();

    void _configure_ashrae_zone();

private:
    void _build_data_view();
    void _show_classification();
    void _show_design_preview();

    overview_state::Override _ashrae_override;

    WelcomeWidget* welcome = nullptr;
    QScrollArea* _data_scroll = nullptr;
    QWidget* _data_widget = nullptr;
    QLabel* b_city = nullptr;
    QLabel* b_source = nullptr;
    std::vector<QGroupBox*> groups_;
    KeyValuePanel* file_panel = nullptr;
    KeyValuePanel* cn_panel = nullptr;
    KeyValuePanel* us_panel = nullptr;
    QFrame* zone_separator_ = nullptr;
    QPushButton* ashrae_source_btn = nullptr;
    std::vector<std::pair<QString, SparkCard*>> cards;  // in the order shown
    QLabel* _dc_preview = nullptr;
    QLabel* val_lbl = nullptr;
};

}  // namespace tavoline
