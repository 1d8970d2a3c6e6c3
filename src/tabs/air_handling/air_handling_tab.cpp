#include "tabs/air_handling/air_handling_tab.h"

#include "charts/psychro_chart.h"
#include "core/epw_fields.h"
#include "core/hvac_units.h"
#include "core/time_model.h"
#include "tabs/air_handling/air_handling_dialogs.h"
#include "tabs/air_handling/air_handling_tables.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"
#include "ui/nav_toolbar.h"
#include "ui/page_builder.h"
#include "ui/prompts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>

namespace tavoline {
namespace {

using page_builder::guarded_slot;

// Delete in a table runs its delete workflow; every other key keeps the table's handling.
class DeleteKeyFilter final : public QObject {
public:
    DeleteKeyFilter(QObject* parent, std::function<void()> on_delete) : QObject(parent), on_delete_(std::move(on_delete)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            // While a cell is edited, keys go to its editor and never reach the table.
            on_delete_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> on_delete_;
};

// Tells the new height of a widget before the widget itself handles its resize.
class ResizeFilter final : public QObject {
public:
    ResizeFilter(QObject* parent, std::function<void(int)> on_resize) : QObject(parent), on_resize_(std::move(on_resize)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) on_resize_(static_cast<QResizeEvent*>(event)->size().height());
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(int)> on_resize_;
};

}  // namespace

AirHandlingTab::AirHandlingTab(PageHost& main)
    : TabPage(main), dialogs_(make_qt_air_handling_dialogs()) {
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    root->addWidget(build_air_handling_control_panel());

    // A splitter takes in each child as it is made and measures all of them again whenever it
    // is given one: the chart and the tables join it in this order before they are filled.
    auto* split = new QSplitter(Qt::Vertical, this);
    canvas = page_builder::named<MplCanvas>(QStringLiteral("canvas"), split, 100.0, true);
    tables = page_builder::named<QTabWidget>(QStringLiteral("tables"), split);
    tbl_state = air_handling_tables::create_state_table(page_builder::tab_parent(tables), sm);
    tbl_proc = air_handling_tables::create_process_table(page_builder::tab_parent(tables), pm);
    tables->addTab(tbl_state, QStringLiteral("状态点表"));
    tables->addTab(tbl_proc, QStringLiteral("过程表"));
    // Figure pixels are canvas pixels: the margins follow the canvas before it paints again.
    canvas->canvas->installEventFilter(new ResizeFilter(canvas, [this](int height) { fit_chart_margins(height); }));
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    root->addWidget(split, 1);

    connect_controls();
    // Every view of the page follows the model.
    connect(&model_, &AirHandlingModel::changed, this, guarded_slot(this, [this](const AirChange& c) { _on_model_changed(c); }));

    FigureCanvas* fc = canvas->canvas;
    connect(fc, &FigureCanvas::button_pressed, this, guarded_slot(this, [this](const ChartMouseEvent& e) { _on_press(e); }));
    connect(fc, &FigureCanvas::button_released, this, guarded_slot(this, [this](const ChartMouseEvent& e) { _on_release(e); }));
    connect(fc, &FigureCanvas::motion, this, guarded_slot(this, [this](const ChartMouseEvent& e) { _on_motion(e); }));
    connect(fc, &FigureCanvas::scrolled, this, guarded_slot(this, [this](const ChartMouseEvent& e) { _on_scroll(e); }));
    // The figure as rendered holds no overlay (markers, labels, arrows are animated): once a
    // full redraw has been rendered, drag frames can paint over it.
    // Arrow heads are shaped in pixels, so a new size re-shapes them before the overlay paints.
    connect(fc, &FigureCanvas::drawn, this, [this] {
        _bg_cache = _ax != nullptr;
        for (auto& [id, items] : _state_artists) fit_state_label(items);
        for (const auto& [id, items] : _proc_artists) place_process(id);
    });
    if (canvas->toolbar != nullptr) {
        canvas->toolbar->set_home_handler(guarded_slot(this, [this] {
            canvas->toolbar->home();
            _refresh_skeleton();
        }));
    }

    using air_handling_tables::AirTableModel;
    connect(&air_handling_tables::model_of(*tbl_state), &AirTableModel::edited, this,
            guarded_slot(this, [this](int r, int c, const QString& text) { _on_state_item_edited(r, c, text); }));
    connect(&air_handling_tables::model_of(*tbl_proc), &AirTableModel::edited, this,
            guarded_slot(this, [this](int r, int c, const QString& text) { _on_proc_item_edited(r, c, text); }));
    connect(tbl_state->selectionModel(), &QItemSelectionModel::selectionChanged, this, guarded_slot(this, [this] { _on_state_row(); }));
    connect(tbl_proc->selectionModel(), &QItemSelectionModel::selectionChanged, this, guarded_slot(this, [this] { _on_proc_row(); }));
    // The selected process's row is highlighted already: a click on it still selects its end state.
    connect(tbl_proc, &QTableView::clicked, this, guarded_slot(this, [this] { _on_proc_row(); }));
    tbl_state->installEventFilter(new DeleteKeyFilter(tbl_state, guarded_slot(this, [this] { _delete_state(); })));
    tbl_proc->installEventFilter(new DeleteKeyFilter(tbl_proc, guarded_slot(this, [this] { _delete_process(); })));
}

AirHandlingTab::~AirHandlingTab() = default;

void AirHandlingTab::set_dialogs(std::unique_ptr<AirHandlingDialogs> dialogs) { dialogs_ = std::move(dialogs); }

void AirHandlingTab::connect_controls() {
    const auto on_click = [this](const char* name, auto handler) {
        connect(buttons.at(QString::fromLatin1(name)), &QPushButton::clicked, this, guarded_slot(this, handler));
    };
    const auto view_on = [this](auto* widget, auto signal) { connect(widget, signal, this, guarded_slot(this, [this] { _change_view(); })); };
    connect(chk_pick, &QCheckBox::toggled, this, guarded_slot(this, [this](bool on) { _on_pick_toggled(on); }));
    on_click("btn_add_state", [this] { _add_custom_state(); });
    on_click("btn_copy_state", [this] { _copy_state(); });
    on_click("btn_del_state", [this] { _delete_state(); });
    on_click("btn_clear_all", [this] { _clear_all(); });
    on_click("btn_state_up", [this] { _move_selected_state(-1); });
    on_click("btn_state_down", [this] { _move_selected_state(+1); });
    on_click("btn_locate_chart", [this] { _locate_selected_on_psychro(); });
    on_click("btn_apply_template", [this] { _apply_template(); });
    on_click("btn_create_proc", [this] { _create_proc_from_selection(); });
    on_click("btn_mix", [this] { _mix_selected(); });
    on_click("btn_del_proc", [this] { _delete_process(); });
    on_click("btn_copy_proc", [this] { _copy_process(); });
    on_click("btn_proc_up", [this] { _move_selected_process(-1); });
    on_click("btn_proc_down", [this] { _move_selected_process(+1); });
    on_click("btn_validate", [this] { _run_validation(true); });
    view_on(chk_labels, &QCheckBox::toggled);
    view_on(chk_projection, &QCheckBox::toggled);
    view_on(chk_fit_view, &QCheckBox::toggled);
    view_on(chk_arrow, &QCheckBox::toggled);
    view_on(cb_ls, &QComboBox::currentIndexChanged);
    view_on(sp_lw, &QDoubleSpinBox::valueChanged);
    connect(cb_units, &QComboBox::currentIndexChanged, this, guarded_slot(this, [this] { _change_unit_system(); }));
    on_click("btn_export_calc", [this] { _export_calculation_book(); });
    connect_source_controls();
}

DirtyTrackedWidgets AirHandlingTab::dirty_tracked_widgets() const {
    return {tab_page::tracked_inputs(*this),
            tab_page::named_children<QAbstractButton>(
                *this, {"btn_import_hour", "btn_design_s", "btn_design_w", "btn_add_state", "btn_copy_state",
                        "btn_del_state", "btn_clear_all", "btn_create_proc", "btn_mix", "btn_del_proc",
                        "btn_import_ddy", "btn_import_stat", "btn_add_design_condition", "btn_apply_template",
                        "btn_copy_proc", "btn_state_up", "btn_state_down", "btn_proc_up", "btn_proc_down"}),
            {tbl_state, tbl_proc}};
}

void AirHandlingTab::_change_view() {
    AirViewOptions v;
    v.labels = chk_labels->isChecked();
    v.projection = chk_projection->isChecked();
    v.fit = chk_fit_view->isChecked();
    v.arrow = chk_arrow->isChecked();
    v.line_style = cb_ls->currentData().toString();
    v.line_width = sp_lw->value();
    model_.set_view(v);
}

void AirHandlingTab::_show_view() {
    const AirViewOptions& v = model_.view();
    const QSignalBlocker b1(chk_labels), b2(chk_projection), b3(chk_fit_view), b4(chk_arrow), b5(cb_ls), b6(sp_lw);
    chk_labels->setChecked(v.labels);
    chk_projection->setChecked(v.projection);
    chk_fit_view->setChecked(v.fit);
    chk_arrow->setChecked(v.arrow);
    cb_ls->setCurrentIndex(std::max(0, cb_ls->findData(v.line_style)));
    sp_lw->setValue(v.line_width);
}

// Texts from the engines and the data speak SI; the hint speaks the page's units.
void AirHandlingTab::hint(const QString& text) { proc_hint->setText(hvac_units::localized(text, model_.unit_system())); }

}  // namespace tavoline
