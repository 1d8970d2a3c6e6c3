// The comfort page's five result tabs.

#include "tabs/comfort/comfort_tab.h"

#include "tabs/comfort/comfort_point_form.h"
#include "tabs/comfort/comfort_result_model.h"
#include "tabs/comfort/comfort_result_rows.h"
#include "tabs/comfort/comfort_views.h"

#include "core/method_ids.h"
#include "ui/choice_delegate.h"
#include "ui/mpl_canvas.h"
#include "ui/nav_toolbar.h"
#include "ui/page_builder.h"
#include "ui/table_fill.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavoline {
namespace {

namespace pb = page_builder;

// Starts with no rows and one column per header. Columns fit their contents and the last takes the
// rest of the width; a caller that wants another split sets the resize mode afterwards, as the
// UTCI and method tables do.
QTableWidget* read_only_table(const QString& name, const QStringList& headers, QWidget* parent) {
    auto* table = pb::named<QTableWidget>(name, 0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Title, hour labels and axis label share this height, so a month row gets less than 250 / 12,
// about 21 pixels. fit_month_labels drops labels when a row becomes lower than its text.
constexpr int STRATEGY_MAP_MIN_HEIGHT = 250;

// A result chart with its toolbar, which lies flat on the page in both themes.
MplCanvas* chart_canvas(const QString& name, QWidget* parent) {
    auto* canvas = pb::named<MplCanvas>(name, parent, 90.0, true);
    canvas->toolbar->setStyleSheet(QStringLiteral("QToolBar{background:transparent;border:0;}QToolButton{padding:3px;}"));
    return canvas;
}

// Wrapping lets a long note grow in height instead of forcing the page wider.
QLabel* muted(const QString& text, QWidget* parent) {
    auto* label = pb::named<QLabel>(QStringLiteral("muted"), text, parent);
    label->setWordWrap(true);
    return label;
}

// Builds markup, not plain text, so the version strings from method_ids are read as markup too.
// Taking them from there keeps the page in step with the identifiers that the code uses.
QString method_text() {
    using namespace method_ids;
    const QString blank = QStringLiteral("<br><br>");
    // The arg call binds to the second literal alone, not to the whole sum. All four values go in
    // with one call, so a percent sign inside one of them is not taken for a further place marker.
    return QStringLiteral("<b>数据边界与方法版本</b>") + blank +
           QStringLiteral("• UTCI：%1<br>• PMV/PPD：%2<br>• 被动策略：%3<br>• 被动策略坐标来源：%4")
               .arg(QString::fromUtf8(UTCI_METHOD_VERSION), QString::fromUtf8(PMV_METHOD_VERSION),
                    QString::fromUtf8(GIVONI_METHOD_VERSION), QString::fromUtf8(GIVONI_COORDINATE_SOURCE)) +
           blank +
           QStringLiteral("• <b>室外UTCI（本页首要指标）</b>：同一EPW小时使用相同空气温度、相对湿度及修正风速，分别估算无遮挡日照MRT和遮挡直射MRT。"
                          "ΔUTCI=无遮挡日照UTCI−遮挡直射UTCI，表示模型中的遮阳改善潜力。") +
           blank +
           QStringLiteral("• 快速模式使用固定人体投影系数；太阳位置模式使用EPW经纬度、时区和小时中点计算太阳位置，并按姿态/朝向插值投影系数。"
                          "两者均为开阔场地工程筛选，不是建筑街谷、树冠或构件遮阳几何模拟。") +
           blank +
           QStringLiteral("• 室内PMV/PPD：使用Fanger模型，只使用用户设定的室内空气温度、MRT、RH、空气速度、met和clo。"
                          "EPW仅提供月日时索引，不把室外温湿度代入PMV；独立状态点也不绑定EPW。") +
           blank +
           QStringLiteral("• Givoni-Milne简化气候策略筛选：根据EPW室外干球温度和含湿量落入固定边界区域的小时，表示气候适用潜力而非建筑节能量；"
                          "实际效果还受围护结构、热惰性、通风能力和运行时段影响。") +
           blank + QStringLiteral("• 室内参考区：图中矩形仅为透明的温湿度参考包络，不是ASHRAE 55完整合规区。") + blank +
           QStringLiteral("• 多个策略可以重叠；策略并集去重。典型年EPW时段显示月、日、时，不赋予真实年份。");
}

}  // namespace

// The tabs appear in the order of these calls. The builders also create widgets that other methods
// use without a check, such as point_form in project_state and restore_project_state, so this has
// to run before those.
void ComfortTab::_build_result_tabs() {
    _build_utci_page(pb::add_tab(result_tabs, QStringLiteral("室外UTCI")));
    _build_strategy_page(pb::add_tab(result_tabs, QStringLiteral("Givoni被动策略")));
    _build_indoor_page(pb::add_tab(result_tabs, QStringLiteral("室内工况PMV"), QStringLiteral("indoor_page")));
    _build_hourly_page(pb::add_tab(result_tabs, QStringLiteral("逐时联动明细")));
    _build_method_page(pb::add_scrolled_tab(result_tabs, QStringLiteral("方法与边界"), QStringLiteral("method_scroll")));
}

// Chart above, two tables side by side below. The chart gets two parts of the spare height and the
// tables one.
void ComfortTab::_build_utci_page(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    utci_canvas = chart_canvas(QStringLiteral("utci_canvas"), page);
    layout->addWidget(utci_canvas, 2);
    auto* row = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    left->addWidget(new QLabel(QStringLiteral("热应激等级统计"), page));
    utci_table = read_only_table(QStringLiteral("utci_table"),
                                 {QStringLiteral("UTCI热应激等级"), QStringLiteral("遮挡直射小时"), QStringLiteral("无遮挡日照小时")}, page);
    // Replaces the fitted columns: three short columns share the width evenly.
    utci_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    left->addWidget(utci_table);
    auto* right = new QVBoxLayout();
    right->addWidget(new QLabel(QStringLiteral("连续冷热风险时段"), page));
    utci_period_table = read_only_table(
        QStringLiteral("utci_period_table"),
        {QStringLiteral("风险情景"), QStringLiteral("开始"), QStringLiteral("结束"), QStringLiteral("持续小时")}, page);
    right->addWidget(utci_period_table);
    // The periods' four fitted columns need more width than the classes' three stretched ones:
    // in equal halves at 1366×768 the last head, 持续小时, had no room.
    row->addLayout(left, 4);
    // Of 900 pixels to share, the classes get 400 and the periods 500.
    row->addLayout(right, 5);
    layout->addLayout(row, 1);
    utci_note = muted(QStringLiteral("UTCI采用10m风速范围0.5–17m/s；默认超界返回N/A，不静默截断。"), page);
    utci_note->setObjectName(QStringLiteral("utci_note"));
    layout->addWidget(utci_note);
    // The column is ignored, so a double click on any cell of a row locates that period.
    connect(utci_period_table, &QTableWidget::cellDoubleClicked, this,
            pb::guarded_slot(this, [this](int row, int) { _locate_utci_period(row); }));
}

// The strategy table sits above the map and the period list, and its rows drive both through the
// click handlers below.
void ComfortTab::_build_strategy_page(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    strategy_table = read_only_table(QStringLiteral("strategy_table"),
                                     {QStringLiteral("策略"), QStringLiteral("小时数"), QStringLiteral("占比"),
                                      QStringLiteral("连续段"), QStringLiteral("最长连续"), QStringLiteral("主要月份"),
                                      QStringLiteral("主要时段")},
                                     page);
    layout->addWidget(strategy_table);
    auto* row = new QHBoxLayout();
    strategy_canvas = chart_canvas(QStringLiteral("strategy_canvas"), page);
    period_table = read_only_table(
        QStringLiteral("period_table"),
        {QStringLiteral("开始"), QStringLiteral("结束"), QStringLiteral("持续小时"), QStringLiteral("EPW记录")}, page);
    // Twelve month rows that each hold a label: on a short window the strategy table gives up
    // its height and scrolls, not the map.
    strategy_canvas->setMinimumHeight(STRATEGY_MAP_MIN_HEIGHT);
    row->addWidget(strategy_canvas, 3);
    row->addWidget(period_table, 2);
    // Only this row has a stretch factor, so spare height goes to the map and the periods.
    layout->addLayout(row, 1);
    layout->addWidget(
        muted(QStringLiteral("单击策略查看月份×小时分布及完整连续时段；双击策略返回焓湿图高亮，双击时段定位起点。"), page));
    connect(strategy_table, &QTableWidget::cellClicked, this,
            pb::guarded_slot(this, [this](int row, int) { _show_strategy_profile(row); }));
    // Qt reports the first press and release of a double click as a plain click, so the strategy's
    // profile is shown before the highlight is asked for.
    connect(strategy_table, &QTableWidget::cellDoubleClicked, this,
            pb::guarded_slot(this, [this](int row, int) { _highlight_strategy_row(row); }));
    connect(period_table, &QTableWidget::cellDoubleClicked, this,
            pb::guarded_slot(this, [this](int row, int) { _locate_period(row); }));
}

// The scenario table and its chart join this page with the scenario editor.
void ComfortTab::_build_indoor_page(QWidget* page) {
    // Kept as a member because the scenario editor adds to the page later. This builder lays out
    // widgets and connects no signals; the scenario and point buttons get their handlers
    // elsewhere.
    indoor_page = page;
    auto* outer = new QVBoxLayout(indoor_page);
    outer->setContentsMargins(4, 4, 4, 4);
    indoor_tabs = pb::named<QTabWidget>(QStringLiteral("indoor_tabs"), indoor_page);
    outer->addWidget(indoor_tabs);

    QWidget* seasons = pb::add_tab(indoor_tabs, QStringLiteral("季节工况"));
    auto* layout = new QVBoxLayout(seasons);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* toolbar = new QHBoxLayout();
    btn_add_scenario = pb::button(QStringLiteral("btn_add_scenario"), QStringLiteral("＋ 新增工况"), seasons);
    btn_copy_scenario = pb::button(QStringLiteral("btn_copy_scenario"), QStringLiteral("复制选中"), seasons);
    btn_delete_scenario = pb::button(QStringLiteral("btn_delete_scenario"), QStringLiteral("删除选中"), seasons);
    btn_default_scenarios = pb::button(QStringLiteral("btn_default_scenarios"), QStringLiteral("恢复三套默认"), seasons);
    // The order of this list is the order on screen; the stretch after it keeps the buttons to the
    // left.
    for (QPushButton* button : {btn_add_scenario, btn_copy_scenario, btn_delete_scenario, btn_default_scenarios})
        toolbar->addWidget(button);
    toolbar->addStretch(1);
    layout->addLayout(toolbar);
    // Not made with read_only_table, because these cells are edited in place. The column count and
    // the header list both come from comfort_scenarios and have to agree.
    scenario_table = pb::named<QTableWidget>(QStringLiteral("scenario_table"), 0, int(comfort_scenarios::COLUMN_COUNT), seasons);
    scenario_table->setHorizontalHeaderLabels(comfort_scenarios::headers());
    scenario_table->verticalHeader()->hide();
    // The MRT mode is picked from a list of labels instead of typed. A view does not take
    // ownership of a column delegate, so the table is made its parent to have it deleted along
    // with the table.
    scenario_table->setItemDelegateForColumn(
        comfort_scenarios::MRT_MODE,
        new ChoiceDelegate(option_labels(comfort_scenarios::MRT_MODES), scenario_table));
    // A single click selects the row, which copying and deleting work on; editing takes a double
    // click or the platform's edit key.
    scenario_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    scenario_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    scenario_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    scenario_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(scenario_table, 2);
    scenario_canvas = chart_canvas(QStringLiteral("scenario_canvas"), seasons);
    layout->addWidget(scenario_canvas, 3);
    scenario_note = muted(QStringLiteral("工况参数固定时，同一工况内PMV相同；小时数表示情景覆盖，不是模拟实测值。"), seasons);
    scenario_note->setObjectName(QStringLiteral("scenario_note"));
    // The new object name replaces the "muted" one that the helper gave, so the property carries
    // that mark instead.
    scenario_note->setProperty("muted", true);
    layout->addWidget(scenario_note);

    QWidget* point_page = pb::add_scrolled_tab(indoor_tabs, QStringLiteral("独立状态点计算"), QStringLiteral("point_scroll"));
    auto* point_layout = new QVBoxLayout(point_page);
    point_layout->addWidget(muted(QStringLiteral("独立计算一个室内状态点；不读取EPW室外温湿度，也不参与季节工况分配。"), point_page));
    // The form and the button box below share a maximum of 420 pixels, so that they stay equally
    // narrow on a wide page.
    point_form = new PointForm(point_page);
    point_form->setMaximumWidth(420);
    point_layout->addWidget(point_form);
    // Dashes stand in for the three values until a point has been calculated.
    point_result_label = pb::named<QLabel>(QStringLiteral("point_result_label"), QStringLiteral("PMV —　PPD —　操作温度 —"), point_page);
    point_result_label->setStyleSheet(QStringLiteral("font-size:18px;font-weight:bold;padding:14px;"));
    point_result_label->setWordWrap(true);
    point_layout->addWidget(point_result_label);
    point_boundary_note = muted(QStringLiteral("计算结果为Fanger PMV/PPD工程参考；不自动构成ASHRAE 55合规结论。"), point_page);
    point_boundary_note->setObjectName(QStringLiteral("point_boundary_note"));
    point_boundary_note->setProperty("muted", true);
    point_layout->addWidget(point_boundary_note);
    auto* buttons = new QGridLayout();
    btn_point_calculate = pb::button(QStringLiteral("btn_point_calculate"), QStringLiteral("计算PMV / PPD"), point_page);
    btn_point_save = pb::button(QStringLiteral("btn_point_save"), QStringLiteral("保存为室内工况"), point_page);
    btn_point_mark = pb::button(QStringLiteral("btn_point_mark"), QStringLiteral("标注到焓湿图"), point_page);
    btn_point_copy = pb::button(QStringLiteral("btn_point_copy"), QStringLiteral("复制结果"), point_page);
    buttons->addWidget(btn_point_calculate, 0, 0);
    buttons->addWidget(btn_point_save, 0, 1);
    buttons->addWidget(btn_point_mark, 1, 0);
    buttons->addWidget(btn_point_copy, 1, 1);
    // A layout has no maximum width of its own, so the grid goes into a widget that does.
    // setLayout also moves the buttons from point_page to this box.
    auto* button_box = new QWidget(point_page);
    button_box->setLayout(buttons);
    button_box->setMaximumWidth(420);
    point_layout->addWidget(button_box);
    // Takes the leftover height, so the form, result and buttons stay together at the top.
    point_layout->addStretch(1);
}

void ComfortTab::_build_hourly_page(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("筛选:"), page));
    search = pb::control<QLineEdit>(QStringLiteral("search"), page);
    search->setPlaceholderText(QStringLiteral("输入月日时、工况、PMV状态、UTCI等级或策略…"));
    row->addWidget(search, 1);
    detail_count = pb::named<QLabel>(QStringLiteral("muted"), QStringLiteral("0 行"), page);
    row->addWidget(detail_count);
    layout->addLayout(row);
    // The page owns the model, since a view does not take ownership of the model it is given.
    result_model = new ComfortResultModel(this);
    result_table = pb::named<QTableView>(QStringLiteral("result_table"), page);
    result_table->setModel(result_model);
    result_table->setAlternatingRowColors(true);
    // Enabling this sorts at once by the header's current section, so the sort indicator is
    // cleared after this call and not before.
    result_table->setSortingEnabled(true);
    result_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    result_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    result_table->verticalHeader()->hide();
    // The view sorts on header clicks only; the initial order is the analysis order.
    result_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    layout->addWidget(result_table, 1);
    layout->addWidget(muted(QStringLiteral("双击任意行可返回焓湿图并定位对应EPW数据点。室外与人工室内参数分列显示。"), page));
    // The filter is set first and the rows counted after it, so the label matches the text just
    // typed. It runs on every change of the text, clearing it included.
    connect(search, &QLineEdit::textChanged, this, pb::guarded_slot(this, [this](const QString& text) {
                result_model->setFilterFixedString(text);
                detail_count->setText(comfort_views::row_count_text(result_model->rowCount()));
            }));
    // The index refers to the table as shown under its current filter and sorting, so the row
    // number by itself does not tell the EPW hour.
    connect(result_table, &QTableView::doubleClicked, this,
            pb::guarded_slot(this, [this](const QModelIndex& index) { _locate_result_row(index); }));
}

void ComfortTab::_build_method_page(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* text = new QLabel(method_text(), page);
    // Set explicitly, so that Qt does not have to guess from the text whether it is markup.
    text->setTextFormat(Qt::RichText);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(new QLabel(QStringLiteral("Givoni-Milne简化策略边界（干球温度°C / 含湿量g/kg干空气）"), page));
    method_strategy_table = read_only_table(
        QStringLiteral("method_strategy_table"),
        {QStringLiteral("策略"), QStringLiteral("固定多边形顶点 T/W"), QStringLiteral("工程含义")}, page);
    method_strategy_table->setAlternatingRowColors(true);
    // The last column holds sentences and takes the remaining width, while the names and vertices
    // keep to their contents.
    method_strategy_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    std::vector<QStringList> rows;
    // The rows come from the zone list in comfort_analysis, so a changed boundary shows up here
    // without an edit to this page. Each row's three texts have to follow the header order: name,
    // vertices, description. The table is filled once, as it depends on neither the EPW nor a
    // result.
    for (const ComfortZone& zone : comfort_analysis::passive_strategy_zones())
        rows.push_back({zone.name, comfort_views::zone_vertices_text(zone), zone.description});
    table_fill::fill_texts(*method_strategy_table, rows);
    layout->addWidget(method_strategy_table, 1);
}

}  // namespace tavoline
