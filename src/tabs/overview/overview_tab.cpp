/*
 * Shows either the welcome area or the data view, and refills the view's labels, panels and cards
 * whenever the data changes. The view is built once, on the first data, so its widget pointers are
 * null until then and anything that touches them has to come after that point. The zone choice is
 * the page's one piece of saved state: the classification reads it on demand, so after it changes
 * the zones must be shown again. A failed classification or design preview is put into words in
 * its own place, and the rest of the page still fills.
 */
#include "tabs/overview/overview_tab.h"

#include "core/design_conditions.h"
#include "core/errors.h"
#include "core/result_cache.h"
#include "core/text_format.h"
#include "tabs/overview/overview_presenter.h"
#include "tabs/overview/overview_zone_source.h"
#include "ui/guard.h"
#include "ui/page_builder.h"
#include "ui/prompts.h"
#include "ui/widgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavoline {
namespace {

namespace pb = page_builder;
namespace presenter = overview_presenter;
using namespace Qt::StringLiterals;
using text_format::qshown;

// Stands on the button from the start and returns when the classification fails; otherwise the
// presenter supplies the text.
const QString SOURCE_BUTTON_TEXT = u"设置区号来源 / 导入CSV…"_s;

// The order of the arguments matters: background, then border, then title colour.
QString group_style(const CardColours& c) {
    // The title's font is the box's own: a font set on the ::title rule alone is not applied.
    return QStringLiteral("QGroupBox { background-color: %1; border: 1px solid %2; border-radius: 10px;"
                          " margin-top: 12px; padding-top: 16px; font-size: 14px; font-weight: bold; }"
                          "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 14px;"
                          " padding: 0 4px; color: %3; font-size: 14px; font-weight: bold; }")
        .arg(QLatin1String(c.group), QLatin1String(c.border), QLatin1String(c.heading));
}

// Qt's parent owns the box. The list only remembers it, so that a theme change can reach it; a
// group made without this helper would keep its old colours.
QGroupBox* group(const char* name, const QString& title, QWidget* parent, std::vector<QGroupBox*>& all) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    all.push_back(box);
    return box;
}

// A QLabel left to itself guesses whether its text is rich text. These labels show words read from
// weather files, so the format is fixed and any markup in them appears as typed.
QLabel* plain_label(const char* name, QWidget* parent) {
    auto* label = pb::named<QLabel>(QLatin1String(name), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// Makes only the welcome area and an empty, hidden scroll area. The prompts are handed over as a
// function, so prompts() is asked when a dialog is needed and not during construction.
OverviewTab::OverviewTab(PageHost& main) : TabPage(main) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 8);
    welcome = new WelcomeWidget(main, [this]() -> Prompts& { return prompts(); }, this);
    root->addWidget(welcome);

    _data_scroll = pb::named<QScrollArea>(u"_data_scroll"_s, this);
    _data_scroll->setWidgetResizable(true);
    _data_scroll->setFrameShape(QFrame::NoFrame);
    _data_scroll->hide();
    root->addWidget(_data_scroll);
}

OverviewTab::~OverviewTab() = default;

// Must run once only: it appends to groups_ and cards, and a second run would leave the first set
// of widgets in them. It fills in no data; on_data_changed does that right after.
void OverviewTab::_build_data_view() {
    _data_widget = new QWidget();
    // The scroll area may widen the page but not stretch it downwards: a Fixed vertical policy
    // holds it at the height its layout asks for.
    _data_widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(_data_widget);
    column->setContentsMargins(12, 8, 12, 8);

    auto* banner = pb::named<QFrame>(u"banner"_s, _data_widget);
    // The rule names the banner because QLabel is itself a QFrame, and a rule for the bare class
    // would paint the gradient and corners on both labels too.
    banner->setStyleSheet(QStringLiteral(
        "QFrame#banner { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2d7ff9,"
        " stop:1 #29e0c0); border-radius: 10px; }"));
    auto* banner_row = new QHBoxLayout(banner);
    banner_row->setContentsMargins(16, 16, 16, 16);
    b_city = plain_label("b_city", banner);
    b_city->setStyleSheet(u"font-size: 20px; font-weight: bold; color: #ffffff;"_s);
    b_source = plain_label("b_source", banner);
    b_source->setStyleSheet(u"font-size: 12px; color: rgba(255, 255, 255, 217);"_s);
    b_source->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    banner_row->addWidget(b_city, 1);
    banner_row->addWidget(b_source, 1);
    column->addWidget(banner);

    auto* zones_row = new QHBoxLayout();
    auto* station = group("station_group", u"文件与站点信息"_s, _data_widget, groups_);
    file_panel = pb::named<KeyValuePanel>(u"file_panel"_s, QString(), station);
    (new QVBoxLayout(station))->addWidget(file_panel);
    zones_row->addWidget(station, 2);

    auto* zones = group("zone_group", u"气候分区（双体系对比）"_s, _data_widget, groups_);
    auto* zones_layout = new QHBoxLayout(zones);
    cn_panel = pb::named<KeyValuePanel>(u"cn_panel"_s, QString(), zones);
    zones_layout->addWidget(cn_panel, 1);
    zone_separator_ = new QFrame(zones);
    zone_separator_->setFrameShape(QFrame::VLine);
    zones_layout->addWidget(zone_separator_);
    auto* us_column = new QVBoxLayout();
    us_column->setSpacing(6);
    us_panel = pb::named<KeyValuePanel>(u"us_panel"_s, QString(), zones);
    us_column->addWidget(us_panel);
    ashrae_source_btn = pb::button(u"ashrae_source_btn"_s, SOURCE_BUTTON_TEXT, zones);
    ashrae_source_btn->setToolTip(u"可人工指定，或导入你有权使用的站点映射CSV；软件不内置付费站点数据库。"_s);
    us_column->addWidget(ashrae_source_btn);
    us_column->addStretch(1);
    zones_layout->addLayout(us_column, 1);
    zones_row->addWidget(zones, 3);
    column->addLayout(zones_row);
    connect(ashrae_source_btn, &QPushButton::clicked, this, guard::guarded_slot(this, [this] { _configure_ashrae_zone(); }));

    auto* summary = group("summary_group", u"年度摘要统计"_s, _data_widget, groups_);
    auto* cards_row = new QHBoxLayout(summary);
    cards_row->setSpacing(10);
    // cards keeps the order of CARDS, and on_data_changed pairs the two by index; adding or
    // skipping a card here would put values under the wrong titles.
    for (const presenter::CardSpec& def : presenter::CARDS) {
        const QString title = QString::fromUtf16(def.title);
        auto* card = new SparkCard(title, QString::fromUtf16(def.icon), QLatin1String(def.accent), summary);
        // The record count has no EPW field, so its card is named card_rows; the others take the
        // name of their field.
        card->setObjectName(u"card_"_s + (def.field[0] != '\0' ? QLatin1String(def.field) : QLatin1String("rows")));
        cards_row->addWidget(card);
        cards.emplace_back(title, card);
    }
    cards_row->addStretch(1);
    column->addWidget(summary);

    _dc_preview = plain_label("_dc_preview", _data_widget);
    _dc_preview->hide();
    column->addWidget(_dc_preview);
    column->addStretch(1);

    auto* integrity = group("integrity_group", u"数据完整性校验"_s, _data_widget, groups_);
    auto* integrity_scroll = new QScrollArea(integrity);
    integrity_scroll->setWidgetResizable(true);
    integrity_scroll->setFrameShape(QFrame::NoFrame);
    integrity_scroll->setMinimumHeight(112);
    // Made without a parent because setWidget takes ownership on the next line.
    val_lbl = plain_label("val_lbl", nullptr);
    integrity_scroll->setWidget(val_lbl);
    (new QVBoxLayout(integrity))->addWidget(integrity_scroll);
    column->addWidget(integrity);

    // Styled before it joins the window: the scroll area polishes it once, with its sheets.
    on_theme_changed();
    // The scroll area becomes the owner of the view, which was made without a parent.
    _data_scroll->setWidget(_data_widget);
}

// Before the view exists there is nothing to colour. Once it does, every pointer used below must
// be set, which is why the build calls this only after its last widget.
void OverviewTab::on_theme_changed() {
    if (_data_widget == nullptr) return;  // built with the first data, in the theme of that moment
    const CardColours& card = main.theme() == PageHost::Theme::light ? LIGHT_CARD : DARK_CARD;
    for (QGroupBox* box : groups_) box->setStyleSheet(group_style(card));
    for (KeyValuePanel* panel : {file_panel, cn_panel, us_panel}) panel->set_colours(card);
    for (auto& [title, spark] : cards) spark->set_colours(card);
    zone_separator_->setStyleSheet(u"color: %1;"_s.arg(QLatin1String(card.border)));
    _dc_preview->setStyleSheet(u"QLabel#_dc_preview { font-size: 12px; color: %1; padding: 8px; background-color: %2;"
                               " border: 1px solid %3; border-radius: 8px; }"_s
                                   .arg(QLatin1String(card.value), QLatin1String(card.panel), QLatin1String(card.border)));
    val_lbl->setStyleSheet(u"font-size: 12px; font-weight: normal; color: %1; background: transparent;"_s.arg(QLatin1String(card.caption)));
}

std::optional<AshraeZoneOverride> OverviewTab::ashrae_override() const {
    if (!_ashrae_override) return std::nullopt;
    return overview_state::core_override(*_ashrae_override);
}

// The parameters hold the two inputs classify takes besides the dataset, the zone choice and the
// file path. The classification depends on both, so an input added to the call belongs in the
// parameters too.
std::optional<nlohmann::ordered_json> OverviewTab::current_classification() const {
    if (!main.epw) return std::nullopt;
    // Cached with the data's state: the export page asks again for the zones this page shows.
    const nlohmann::json parameters = {{"ashrae_override", overview_state::project_state(_ashrae_override)},
                                       {"epw_path", main.origin().file_path.toStdString()}};
    return result_cache::weather_result(
        main.epw, "overview_classification",
        [this] { return climate_zones::classify(*main.epw, ashrae_override(), main.origin().file_path); }, parameters);
}

// Both tests are needed: the view outlives the data once built, and data can be present before the
// view is.
void OverviewTab::refresh_zones() {
    if (main.epw && _data_widget) _show_classification();
}

void OverviewTab::_configure_ashrae_zone() { overview_zone_source::configure_ashrae_zone(*this); }

// Needs open data, since the optional is dereferenced unchecked; both callers see to that.
// Everything that can throw a TavolineError while computing comes before the first widget is
// changed, so the button and the two panels do not end up half old and half new.
void OverviewTab::_show_classification() {
    try {
        const auto p = presenter::classification_presentation(*current_classification(), _ashrae_override);
        ashrae_source_btn->setText(p.button_text);
        cn_panel->set_rows(p.china_rows);
        us_panel->set_rows(p.ashrae_rows);
    } catch (const TavolineError& e) {
        // A partial year still shows its station, cards and missing values; the zones say why not.
        ashrae_source_btn->setText(SOURCE_BUTTON_TEXT);
        // One row replaces the whole list, so no zone of the previous file stays beside the
        // message.
        cn_panel->set_rows({{u"分区代号"_s, e.message()}});
        us_panel->set_rows({{u"ASHRAE 气候区"_s, e.message()}});
    }
}

// Either the preview or the reason there is none is shown. Only a ValueError is turned into text
// here; other errors pass to the caller.
void OverviewTab::_show_design_preview() {
    try {
        _dc_preview->setText(presenter::design_preview_text(design_conditions::design_preview(main.epw)));
    } catch (const ValueError& e) {
        _dc_preview->setText(u"设计参数不可计算：%1"_s.arg(e.message()));
    }
    _dc_preview->show();
}

// The order counts: a postponed refresh leaves the page untouched, missing data brings back the
// welcome area, and only then is the view built and filled. Closing a file hides the view but
// keeps its widgets, so the next file reuses them.
void OverviewTab::on_data_changed() {
    if (postpone_data_refresh()) return;
    if (!main.epw) {
        welcome->show();
        _data_scroll->hide();
        return;
    }
    welcome->hide();
    if (!_data_widget) _build_data_view();
    _data_scroll->show();

    // A file without a location gets a default one, so the same rows appear and stale station data
    // is overwritten.
    const Location loc = main.epw->location.value_or(Location{});
    set_file_text(b_city, u"%1, %2, %3"_s.arg(loc.city, loc.state, loc.country));
    // All the texts go into one arg call, which substitutes them in a single pass. Chained calls
    // would treat a "%1" inside a station's name as a place to fill.
    set_file_text(b_source, u"数据源: %1  |  WMO %2  |  纬度 %3  经度 %4  海拔 %5  时区 %6"_s.arg(
                                loc.source, loc.wmo, qshown(loc.latitude, 3, u"°"), qshown(loc.longitude, 3, u"°"),
                                qshown(loc.elevation, 1, u" m"), qshown(loc.timezone, 1, u" h")));
    // This makes new labels and so drops the tooltips of the previous file. The notes therefore
    // have to be set after it.
    file_panel->set_rows({
        {u"城市 / 站点"_s, loc.city},
        {u"省 / 区"_s, loc.state},
        {u"国家"_s, loc.country},
        {u"数据源"_s, loc.source},
        {u"WMO 编号"_s, loc.wmo},
        {u"纬度"_s, qshown(loc.latitude, 3, u"°")},
        {u"经度"_s, qshown(loc.longitude, 3, u"°")},
        {u"时区"_s, qshown(loc.timezone, 1, u" h")},
        {u"海拔"_s, qshown(loc.elevation, 1, u" m")},
    });
    // The four numbers stand in rows 5 to 8, in the order the notes come.
    const std::vector<QString> notes = presenter::location_notes(*main.epw);
    // Rows count from zero: note 0 goes to row 5, the latitude, and note 3 to row 8, the
    // elevation. Inserting a row above the latitude means changing the 5.
    for (std::size_t i = 0; i < notes.size(); ++i) file_panel->set_row_note(int(5 + i), notes[i]);
    _show_classification();
    // A card without a monthly series passes none, which also clears the line left by the previous
    // file.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const presenter::CardContent content = presenter::card_content(*main.epw, presenter::CARDS[i]);
        cards[i].second->set_value(content.value, content.spark);
    }
    val_lbl->setText(presenter::data_integrity_text(*main.epw));
    _show_design_preview();
}

nlohmann::ordered_json OverviewTab::project_state() const { return overview_state::project_state(_ashrae_override); }

// Only stores the choice; the zones on screen follow at the next data change or refresh_zones. A
// section without a usable record clears the choice made before, so it does not carry over into
// the restored project.
void OverviewTab::restore_project_state(const nlohmann::ordered_json& state) {
    _ashrae_override = overview_state::restored_override(state);
}

}  // namespace tavoline
