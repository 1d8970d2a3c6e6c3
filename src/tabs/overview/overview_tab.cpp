#include "tabs/overview/overview_tab.h"

#include "core/text_format.h"
#include "ui/guard.h"
#include "ui/page_builder.h"
#include "ui/widgets.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace tavoline {
namespace {

namespace pb = page_builder;
namespace colours = page_builder::colours;
using text_format::qfixed;

const QLatin1String LINK{colours::LINK_TEXT};
const QLatin1String DIM{colours::DIM_TEXT};

constexpr CardColours DARK_CARD{"#262b3a", colours::PANEL_DARK, colours::PANEL_BORDER_DARK,
                                colours::LINK_TEXT, colours::DIM_TEXT, "#f0f4fa"};
constexpr CardColours LIGHT_CARD{"#f4f7fb", "#ffffff", "#c9d3e0", "#1f5fbf", "#5b6575", "#1f2937"};

QString group_style(const CardColours& c) {
    return QStringLiteral("QGroupBox { background-color: %1; border: 1px solid %2; border-radius: 10px;"
                          " margin-top: 12px; padding-top: 16px; }"
                          "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 14px;"
                          " padding: 0 4px; color: %3; font-size: 14px; font-weight: bold; }")
        .arg(QLatin1String(c.group), QLatin1String(c.border), QLatin1String(c.heading));
}

QString key_style(const CardColours& c) {
    return QStringLiteral("color: %1; font-size: 12px; padding: 6px 0;").arg(QLatin1String(c.key));
}

QString value_style(const CardColours& c) {
    return QStringLiteral("color: %1; font-size: 12px; font-weight: 600; padding: 6px 0;").arg(QLatin1String(c.value));
}

QLabel* styled_label(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

}  // namespace

WelcomeWidget::WelcomeWidget(PageHost& main, QWidget* parent) : QFrame(parent), main_(main) {
    setObjectName(QStringLiteral("welcome"));
    setAcceptDrops(true);
    setMinimumHeight(320);
    setStyleSheet(QStringLiteral(
        "QFrame#welcome { border: 2px dashed #6cb0ff; border-radius: 20px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1f2230, stop:1 #161a24); }"));

    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    auto* title = styled_label(QStringLiteral("Tavoline 栖岚"),
                               QStringLiteral("font-size: 30px; font-weight: bold; color: %1;").arg(LINK), this);
    auto* subtitle = styled_label(QStringLiteral("气象数据包（EPW）可视化、批量编辑、设计参数分析"),
                                  QStringLiteral("font-size: 13px; color: #a4adbd;"), this);
    open_button = pb::button(QStringLiteral("open_button"), QStringLiteral("打开 EPW 气象文件…"), this);
    open_button->setMinimumSize(220, 50);
    open_button->setStyleSheet(QStringLiteral("font-size: 14px;"));
    auto* note = styled_label(QStringLiteral("支持 .epw  EnergyPlus Weather 格式 • 拖拽到此处即可"),
                              QStringLiteral("font-size: 11px; color: %1;").arg(DIM), this);
    for (QLabel* label : {title, subtitle, note}) label->setAlignment(Qt::AlignCenter);

    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addWidget(subtitle, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(open_button, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(note, 0, Qt::AlignHCenter);

    connect(open_button, &QPushButton::clicked, this, pb::guarded_slot(this, [this] { _open(); }));
}

void WelcomeWidget::_open() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("打开 EPW"), QString(),
                                                      QStringLiteral("EPW (*.epw);;All (*)"));
    if (!path.isEmpty()) main_.load_file(path);
}

void WelcomeWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void WelcomeWidget::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString path = url.toLocalFile();
        if (path.endsWith(QStringLiteral(".epw"), Qt::CaseInsensitive)) {
            guard::guarded(this, [&] { main_.load_file(path); });
            return;
        }
    }
}

KeyValuePanel::KeyValuePanel(const QString& title, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("keyValuePanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    if (!title.isEmpty()) {
        title_ = new QLabel(title, this);
        column->addWidget(title_);
    }
    grid_ = new QGridLayout();
    grid_->setHorizontalSpacing(20);
    grid_->setVerticalSpacing(0);
    grid_->setColumnStretch(0, 0);
    grid_->setColumnStretch(1, 1);
    column->addLayout(grid_);
    set_colours(DARK_CARD);
}

void KeyValuePanel::set_colours(const CardColours& card) {
    colours_ = card;
    // By class, not by object name: the page renames its panels, and a plain QFrame rule
    // would reach the labels too.
    setStyleSheet(QStringLiteral("tavoline--KeyValuePanel { background-color: %1; border: 1px solid %2;"
                                 " border-radius: 10px; }")
                      .arg(QLatin1String(card.panel), QLatin1String(card.border)));
    if (title_ != nullptr) {
        title_->setStyleSheet(
            QStringLiteral("font-size: 13px; font-weight: bold; color: %1;").arg(QLatin1String(card.heading)));
    }
    for (auto& [key, value] : rows_) {
        key->setStyleSheet(key_style(card));
        value->setStyleSheet(value_style(card));
    }
}

void KeyValuePanel::set_rows(const std::vector<std::pair<QString, QString>>& rows) {
    for (auto& [key, value] : rows_) {
        delete key;
        delete value;
    }
    rows_.clear();
    int r = 0;
    for (const auto& [key_text, value_text] : rows) {
        auto* key = styled_label(key_text, key_style(colours_), this);
        auto* value = styled_label(value_text, value_style(colours_), this);
        for (QLabel* label : {key, value}) {
            label->setTextFormat(Qt::PlainText);  // station texts come from the file
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        set_file_text(value, value_text);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid_->addWidget(key, r, 0);
        grid_->addWidget(value, r, 1);
        rows_.emplace_back(key, value);
        ++r;
    }
}

std::pair<QString, QString> KeyValuePanel::row(int index) const {
    const auto& [key, value] = rows_.at(std::size_t(index));
    return {key->text(), value->text()};
}

OverviewTab::OverviewTab(PageHost& main) : TabPage(main) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 8);
    welcome = new WelcomeWidget(main, this);
    root->addWidget(welcome);

    _data_scroll = pb::named<QScrollArea>(QStringLiteral("_data_scroll"), this);
    _data_scroll->setWidgetResizable(true);
    _data_scroll->setFrameShape(QFrame::NoFrame);
    _data_scroll->hide();
    root->addWidget(_data_scroll);
}

void OverviewTab::_build_data_view() {
    _data_widget = new QWidget();
    auto* column = new QVBoxLayout(_data_widget);
    column->setContentsMargins(12, 8, 12, 8);

    auto* banner = pb::named<QFrame>(QStringLiteral("banner"), _data_widget);
    banner->setStyleSheet(QStringLiteral(
        "QFrame#banner { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2d7ff9,"
        " stop:1 #29e0c0); border-radius: 10px; }"));
    auto* banner_row = new QHBoxLayout(banner);
    banner_row->setContentsMargins(16, 16, 16, 16);
    b_city = styled_label({}, QStringLiteral("font-size: 20px; font-weight: bold; color: #ffffff;"), banner);
    b_source = styled_label({}, QStringLiteral("font-size: 12px; color: rgba(255, 255, 255, 217);"), banner);
    b_source->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    b_city->setObjectName(QStringLiteral("b_city"));
    b_source->setObjectName(QStringLiteral("b_source"));
    for (QLabel* label : {b_city, b_source}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    banner_row->addWidget(b_city, 1);
    banner_row->addWidget(b_source, 1);
    column->addWidget(banner);

    station_group = new QGroupBox(QStringLiteral("文件与站点信息"), _data_widget);
    station_group->setObjectName(QStringLiteral("station_group"));
    auto* station_layout = new QVBoxLayout(station_group);
    file_panel = new KeyValuePanel({}, station_group);
    file_panel->setObjectName(QStringLiteral("file_panel"));
    station_layout->addWidget(file_panel);
    column->addWidget(station_group);
    column->addStretch(1);

    _data_scroll->setWidget(_data_widget);
    on_theme_changed();
}

void OverviewTab::on_theme_changed() {
    if (_data_widget == nullptr) return;  // built with the first data, in the theme of that moment
    const CardColours& card = main.theme_mode == u"light" ? LIGHT_CARD : DARK_CARD;
    station_group->setStyleSheet(group_style(card));
    file_panel->set_colours(card);
}

void OverviewTab::on_data_changed() {
    if (!main.epw) {
        welcome->show();
        _data_scroll->hide();
        return;
    }
    welcome->hide();
    if (!_data_widget) _build_data_view();
    _data_scroll->show();

    const Location loc = main.epw->location.value_or(Location{});
    set_file_text(b_city, QStringLiteral("%1, %2, %3").arg(loc.city, loc.state, loc.country));
    set_file_text(b_source, QStringLiteral("数据源: %1  |  WMO %2  |  纬度 %3°  经度 %4°  海拔 %5 m  时区 %6 h")
                                .arg(loc.source, loc.wmo, qfixed(loc.latitude, 3), qfixed(loc.longitude, 3),
                                     qfixed(loc.elevation, 1), qfixed(loc.timezone, 1)));
    file_panel->set_rows({
        {QStringLiteral("城市 / 站点"), loc.city},
        {QStringLiteral("省 / 区"), loc.state},
        {QStringLiteral("国家"), loc.country},
        {QStringLiteral("数据源"), loc.source},
        {QStringLiteral("WMO 编号"), loc.wmo},
        {QStringLiteral("纬度"), qfixed(loc.latitude, 3) + u'°'},
        {QStringLiteral("经度"), qfixed(loc.longitude, 3) + u'°'},
        {QStringLiteral("时区"), qfixed(loc.timezone, 1) + QStringLiteral(" h")},
        {QStringLiteral("海拔"), qfixed(loc.elevation, 1) + QStringLiteral(" m")},
    });
}

nlohmann::json OverviewTab::project_state() const {
    return {{"ashrae_override", _ashrae_override ? *_ashrae_override : nlohmann::json(nullptr)}};
}

void OverviewTab::restore_project_state(const nlohmann::json& /*state*/) {
    // A saved choice is kept only when its zone passes the climate-zone rules, which arrive
    // with the classification; until then every restore falls back to the built-in estimate.
    _ashrae_override.reset();
}

}  // namespace tavoline
