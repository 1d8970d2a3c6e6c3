#pragma once
// The navigation toolbar of a chart canvas: Home, Back, Forward, Pan, Zoom, Subplots,
// Customize and Save, with a coordinate readout. It follows the interface language at
// construction: under Chinese it has no Back and Forward buttons and Chinese texts; under
// English it keeps the English texts. Pan and zoom change the limits of the axes under the
// pointer and redraw; the view history records each finished step.

#include <QString>
#include <QToolBar>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "charts/plot/axes.h"

class QAction;
class QToolButton;

namespace tavoline {

class FigureCanvas;
struct ChartMouseEvent;

enum class NavMode { None, Pan, Zoom };

class NavigationToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit NavigationToolbar(FigureCanvas* canvas, QWidget* parent = nullptr, bool coordinates = true);

    FigureCanvas* canvas() const { return canvas_; }
    // True when the toolbar was built under the Chinese interface.
    bool chinese() const { return chinese_; }
    // An action by its English name ("Home", "Back", …, "Save"); none when it was removed.
    QAction* action(const QString& name) const;
    // The coordinate readout; none when built without. A button that takes no input, so that
    // it wears the buttons' colours under any style sheet a page gives the toolbar.
    QToolButton* coordinates() const { return locator_; }

    // Empty (None) unless pan or zoom is active.
    NavMode mode() const { return mode_; }
    // Toggle the pan and zoom modes, as their buttons do.
    void pan();
    void zoom();

    // The view history: every axes' limits after each step.
    void home();
    void back();
    void forward();
    void push_current();
    // Restarts the history, so that Home returns to the present view. (The name avoids
    // hiding QWidget::update.)
    void reset_history();
    std::size_t history_size() const { return stack_.size(); }
    // What the Home action runs; the default is home(). A page that wraps Home calls home()
    // itself.
    void set_home_handler(std::function<void()> handler) { home_handler_ = std::move(handler); }

    // The Subplots and Customize actions.
    void configure_subplots();
    void edit_parameters();
    // The Save action: asks for a file, then save_figure_to.
    void save_figure();
    // Writes the figure as PNG, SVG or PDF by the file's suffix; ValueError for another
    // suffix, FileError when writing fails.
    void save_figure_to(const QString& path) const;

private:
    using Views = std::vector<std::pair<const plot::Axes*, plot::View>>;
    struct Drag {
        NavMode mode = NavMode::None;
        Qt::MouseButton button = Qt::NoButton;
        QPointF start{};
        std::vector<std::pair<plot::Axes*, plot::View>> axes{};
    };
    void run_home();
    void set_mode(NavMode mode);
    void apply_views(const Views& views);
    void update_history_buttons();
    std::vector<plot::Axes*> navigable_axes_at(QPointF pixel) const;
    bool is_navigable(const plot::Axes* axes) const;
    void on_press(const ChartMouseEvent& event);
    void on_motion(const ChartMouseEvent& event);
    void on_release(const ChartMouseEvent& event);
    void drop_removed_axes();
    void pan_to(QPointF pixel);
    void finish_zoom(QPointF pixel);
    std::optional<QRectF> zoom_box(QPointF pixel) const;
    void show_coordinates(const ChartMouseEvent& event);

    FigureCanvas* canvas_;
    bool chinese_;
    std::vector<std::pair<QString, QAction*>> actions_;
    QToolButton* locator_ = nullptr;
    NavMode mode_ = NavMode::None;
    std::optional<Drag> drag_;
    std::vector<Views> stack_;
    std::size_t pos_ = 0;
    std::function<void()> home_handler_;
};

}  // namespace tavoline
