#pragma once
// The psychrometric page as its tests use it: through its named widgets and its public
// chart interface, the way a user or a saved project reaches it.

#include "charts/plot/artists.h"
#include "charts/plot/axes.h"
#include "support/find_named.h"
#include "tabs/psychro/psychro_tab.h"

#include <nlohmann/json.hpp>

#include <QLabel>
#include <QPushButton>
#include <QStringView>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <optional>
#include <vector>

namespace tavoline::test {

// A draw now, as 绘制 / 刷新 starts it.
inline void click_draw(const PsychroTab& page) { find_named<QPushButton>(page, "btn_draw")->click(); }

// The timer that folds a burst of control changes into one draw.
inline QTimer& redraw_timer(const PsychroTab& page) { return *find_named<QTimer>(page, "_debounce"); }

// One label of the readout bar: "dbt", "w", "wbt", "rh", "h", "dpt" or "vol".
inline QLabel& readout(const PsychroTab& page, const char* key) {
    return *find_named<QLabel>(page, QStringLiteral("ro_") + QString::fromLatin1(key));
}

// The buttons of a row ("season_row", "custom_preset_row"), left to right.
inline std::vector<QPushButton*> row_buttons(const PsychroTab& page, const char* row) {
    const QList<QPushButton*> found =
        find_named<QWidget>(page, row)->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

// The button of `root` that reads `text`, for a dialog whose buttons carry no name.
inline QPushButton& button_titled(const QWidget& root, QStringView text) {
    for (QPushButton* button : root.findChildren<QPushButton*>()) {
        if (button->text() == text) return *button;
    }
    throw std::runtime_error("no button reads \"" + text.toString().toStdString() + "\"");
}

// Whether the hover crosshair is shown: the overlay's lines, painted over the kept figure.
inline bool crosshair_shown(const PsychroTab& page) {
    const plot::Axes* ax = page.chart_axes();
    if (ax == nullptr) return false;
    for (const plot::Artist* artist : ax->artists()) {
        if (dynamic_cast<const plot::Line2D*>(artist) != nullptr && artist->animated() && artist->visible()) return true;
    }
    return false;
}

// The page as a project saved with these marks and this selection reopens it; the rest of
// its state stays as it is.
inline void restore_marks(PsychroTab& page, const std::vector<Eigen::Index>& marks,
                          std::optional<Eigen::Index> selected) {
    nlohmann::ordered_json state = page.project_state();
    nlohmann::ordered_json saved = nlohmann::ordered_json::array();
    for (Eigen::Index m : marks) saved.push_back(std::int64_t(m));
    state["marked_source_indices"] = saved;
    state["selected_source_index"] = selected ? nlohmann::ordered_json(std::int64_t(*selected)) : nlohmann::ordered_json();
    page.restore_project_state(state);
}

inline void restore_marks(PsychroTab& page, const std::vector<Eigen::Index>& marks) {
    restore_marks(page, marks, page.selected_record());
}

}  // namespace tavoline::test
