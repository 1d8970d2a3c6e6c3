/*
 * Builds the design page and handles its showing and its blank state. The constructor lays out
 * three bands in a scroll area and records the value labels in maps, keyed by card title or cell
 * key, through which _update_display later writes. The combo boxes trigger that display step
 * alone, while new data goes through recompute. Showing the page queues one redraw of both charts,
 * and a refused computation ends in _reset_display.
 */
#include "tabs/design/design_tab.h"

#include "tabs/design/design_analysis.h"
#include "ui/guard.h"
#include "ui/keyed_combo.h"
#include "ui/mpl_canvas.h"
#include "ui/page_builder.h"
#include "ui/prompts.h"
#include "ui/stat_card.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

constexpr char TITLE_STYLE[] = "font-size:10px;color:#8b94a3;background:transparent;border:none;";

// A card: a small grey title over a bold value, in the theme's card colours.
StatCard* card(QWidget* parent, const QString& title_text, const QString& value_style) {
    StatCardLook look;
    look.frame_name = u"design_card"_s;
    look.margins = {8, 6, 8, 6};
    look.spacing = 2;
    look.title_style = QString::fromLatin1(TITLE_STYLE);
    // More declarations are appended here, so value_style must end with a semicolon.
    look.value_style = value_style + u"background:transparent;border:none;"_s;
    look.title_wraps = true;
    auto* frame = new StatCard(title_text, look, parent);
    // With a Maximum vertical policy the card does not grow beyond its size hint when the band
    // gets taller.
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return frame;
}

// The row and its label have no parent yet; the caller must add the row to a widget's layout,
// which then takes them over. The trailing widget gets all the spare width.
QHBoxLayout* labelled_row(const QString& label, QWidget* control, QWidget* trailing) {
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(label));
    row->addWidget(control);
    row->addWidget(trailing, 1);
    return row;
}

}  // namespace

DesignTab::DesignTab(PageHost& main) : TabPage(main) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = page_builder::scrolled_page({}, this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    QWidget* content = scroll->widget();
    // Named before the sheet that picks it out, which repolishes the (still empty) scroll area.
    content->setObjectName(u"design_content"_s);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget#design_content{background:transparent;}"_s);
    auto* root = new QVBoxLayout(content);
    root->setContentsMargins(8, 6, 8, 8);
    root->setSpacing(8);

    // --- top band: degree days and the extreme cards
    auto* degree_days = new QGroupBox(u"度日分析 (HDD/CDD)"_s, content);
    base_sel = page_builder::control<QComboBox>(u"base_sel"_s, degree_days);
    // The number is stored as item data, and _sel_base reads it back from there and not from the
    // label.
    for (const double base : design_analysis::BASE_TEMPS) base_sel->addItem(design_analysis::base_label(base), base);
    // The lookup needs DEFAULT_BASE to be one of BASE_TEMPS. Otherwise findData gives -1, nothing
    // is selected and _sel_base returns 0.
    base_sel->setCurrentIndex(base_sel->findData(design_analysis::DEFAULT_BASE));
    hdd_w = page_builder::named<QLabel>(u"hdd_w"_s, u"—"_s, degree_days);
    hdd_w->setWordWrap(true);
    hdd_canvas = page_builder::named<MplCanvas>(u"hdd_canvas"_s, degree_days, 80.0);
    hdd_canvas->setMinimumHeight(220);
    auto* dd_box = new QVBoxLayout(degree_days);
    dd_box->addLayout(labelled_row(u"基准温度:"_s, base_sel, hdd_w));
    dd_box->addWidget(hdd_canvas, 1);

    auto* extremes = new QGroupBox(u"极值与汇总"_s, content);
    auto* ext_grid = new QGridLayout(extremes);
    for (std::size_t i = 0; i < design_analysis::EXTREME_CARDS.size(); ++i) {
        const auto& def = design_analysis::EXTREME_CARDS[i];
        const QString style = u"font-size:13px;font-weight:bold;color:%1;"_s.arg(QString::fromLatin1(def.color));
        StatCard* extreme = card(extremes, QString::fromUtf16(def.title), style);
        // Four cards to a row: index 5 goes to row 1, column 1.
        ext_grid->addWidget(extreme, int(i / 4), int(i % 4));
        // Only the value label is kept, under the title by which _update_display looks it up.
        ext_labels[QString::fromUtf16(def.title)] = extreme->value();
    }
    auto* top = new QHBoxLayout();
    top->addWidget(degree_days, 2);
    top->addWidget(extremes, 3);
    // The stretch factors 4, 5 and 2 share the height among the top, middle and bottom bands.
    root->addLayout(top, 4);

    // --- middle band: the design table, the frequency chart and insights, the export
    auto* conditions = new QGroupBox(u"当前EPW经验设计条件（非官方长期值）"_s, content);
    fmt_sel = page_builder::control<QComboBox>(u"fmt_sel"_s, conditions);
    // Each item is keyed by its Standard, so the display step can ask for the standard itself and
    // not for an index or a text.
    keyed_combo::fill(*fmt_sel, design_analysis::STANDARDS);
    std_note = page_builder::named<QLabel>(u"std_note"_s, QString(), conditions);
    std_note->setStyleSheet(u"font-size:10px;color:#8b94a3;"_s);
    std_note->setWordWrap(true);
    // Created without columns because both standards use this one table, with nine columns for
    // ASHRAE and three for GB.
    ashrae_table = page_builder::named<QTableWidget>(u"ashrae_table"_s, conditions);
    ashrae_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ashrae_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ashrae_table->verticalHeader()->setVisible(false);
    auto* cond_box = new QVBoxLayout(conditions);
    cond_box->addLayout(labelled_row(u"标准:"_s, fmt_sel, std_note));
    cond_box->addWidget(ashrae_table, 1);

    side_tabs = page_builder::named<QTabWidget>(u"side_tabs"_s, content);
    bin_canvas = page_builder::named<MplCanvas>(u"bin_canvas"_s, page_builder::tab_parent(side_tabs), 80.0);
    bin_canvas->setMinimumHeight(230);
    side_tabs->addTab(bin_canvas, u"温度频度"_s);
    // This text stays until the first computation replaces it with insights or with the reason for
    // a refusal.
    insight_lbl = page_builder::named<QLabel>(u"insight_lbl"_s, u"打开 EPW 后自动分析…"_s, page_builder::tab_parent(side_tabs));
    insight_lbl->setWordWrap(true);
    insight_lbl->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    insight_lbl->setStyleSheet(u"font-size:12px;padding:6px;"_s);
    side_tabs->addTab(insight_lbl, u"设计洞察"_s);
    btn_export = page_builder::button(u"btn_export"_s, u"导出设计报告 (CSV)"_s, content);
    auto* side = new QVBoxLayout();
    side->addWidget(side_tabs, 1);
    side->addWidget(btn_export);
    auto* middle = new QHBoxLayout();
    middle->addWidget(conditions, 3);
    middle->addLayout(side, 2);
    root->addLayout(middle, 5);

    // --- bottom band: the outdoor design cells
    auto* outdoor = new QGroupBox(u"室外计算参数（暖通负荷计算取值，GB 50176 定义）"_s, content);
    auto* out_grid = new QGridLayout(outdoor);
    for (std::size_t i = 0; i < design_analysis::OUTDOOR_CELLS.size(); ++i) {
        const auto& def = design_analysis::OUTDOOR_CELLS[i];
        const QString key = QString::fromLatin1(def.key);
        StatCard* cell = card(outdoor, QString::fromUtf16(def.title), u"font-size:14px;font-weight:bold;"_s);
        out_grid->addWidget(cell, int(i / 4), int(i % 4));
        // The cell key doubles as object name, and the title adds a suffix: st_hdd and
        // st_hdd_title.
        cell->value()->setObjectName(key);
        cell->title()->setObjectName(key + u"_title"_s);
        // The unit is kept beside the label because _update_display formats the value with it.
        st_labels[key] = {cell->value(), QString::fromUtf16(def.unit)};
        // The titles are kept too, as the two degree-day cells get theirs anew with each chosen
        // base.
        st_titles[key] = cell->title();
    }
    root->addWidget(outdoor, 2);

    // Connected after both boxes are filled, so choosing the defaults above does not run the slot.
    // Both boxes share it, because either change needs the whole display step.
    const auto redisplay = guard::guarded_slot(this, [this] { _update_display(); });
    connect(base_sel, &QComboBox::currentIndexChanged, this, redisplay);
    connect(fmt_sel, &QComboBox::currentIndexChanged, this, redisplay);
    connect(btn_export, &QPushButton::clicked, this, guard::guarded_slot(this, [this] { _export_report(); }));
}

DesignTab::~DesignTab() = default;

// These names identify the saved controls, so renaming one would separate it from values saved
// earlier.
SimpleControls DesignTab::simple_controls() const { return {{u"base_sel"_s, base_sel}, {u"fmt_sel"_s, fmt_sel}}; }

void DesignTab::showEvent(QShowEvent* event) {
    TabPage::showEvent(event);
    // Nothing to redraw without a result, and while one redraw is queued further shows add no
    // second one.
    if (!design || _layout_redraw_pending) return;
    _layout_redraw_pending = true;
    // A zero timer runs once control is back in the event loop, so the charts are drawn after the
    // show event has been handled. With this page as context, the call is dropped if the page is
    // destroyed first.
    QTimer::singleShot(0, this, guard::guarded_slot(this, [this] { _redraw_charts_after_layout(); }));
}

// Expects the caller to have dropped the result already; a queued redraw then finds none and
// leaves the charts empty.
void DesignTab::_reset_display(const QString& message) {
    hdd_w->setText(u"—"_s);
    for (auto& [title, label] : ext_labels) label->setText(u"—"_s);
    for (auto& [key, cell] : st_labels) cell.value->setText(u"—"_s);
    // These titles name a base temperature, which means nothing without values. The next display
    // step sets them again.
    st_titles[u"st_hdd"_s]->clear();
    st_titles[u"st_cdd"_s]->clear();
    // clear removes the items and headings but keeps the table's dimensions, so the counts are set
    // to zero separately.
    ashrae_table->clear();
    ashrae_table->setRowCount(0);
    ashrae_table->setColumnCount(0);
    hdd_canvas->clear_axes();
    hdd_canvas->draw();
    bin_canvas->clear_axes();
    bin_canvas->draw();
    // Without the monthly values _draw_hdd_chart returns early and cannot bring back the previous
    // file's bars.
    _hdds.reset();
    _cdds.reset();
    std_note->setText(message);
    insight_lbl->setText(message);
}

}  // namespace tavoline
