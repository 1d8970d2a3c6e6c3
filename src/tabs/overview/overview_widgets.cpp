/*
 * Supplies the page's building blocks: a welcome area that opens a file by button or drop, a panel
 * of key and value rows, and a card with a small line under its figure. Panel and card start in
 * dark colours and take others through set_colours, which can be called at any time. The panel
 * remembers its colours because its rows are made anew with each set of texts; the card keeps its
 * series and redraws the line from it.
 */
#include "tabs/overview/overview_widgets.h"

#include "tabs/overview/overview_presenter.h"
#include "tabs/page_host.h"
#include "ui/guard.h"
#include "ui/mpl_canvas.h"
#include "ui/page_builder.h"
#include "ui/prompts.h"
#include "ui/widgets.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <numeric>

namespace tavoline {

namespace pb = page_builder;
namespace colours = page_builder::colours;

constexpr char SPARK_LINE[] = "#2d7ff9";

const CardColours DARK_CARD{"#262b3a", colours::PANEL_DARK, colours::PANEL_BORDER_DARK,
                            colours::LINK_TEXT, colours::DIM_TEXT, "#f0f4fa", "#a4adbd"};
const CardColours LIGHT_CARD{"#f4f7fb", "#ffffff", "#c9d3e0", "#1f5fbf", "#5b6575", "#1f2937", "#5b6575"};

namespace {

QString key_style(const CardColours& c) {
    return QStringLiteral("color: %1; font-size: 12px; font-weight: normal; padding: 6px 0;").arg(QLatin1String(c.key));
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

// The prompts function is called at each use and its result is not kept, so the page decides at
// that moment which dialogs answer.
WelcomeWidget::WelcomeWidget(PageHost& main, std::function<Prompts&()> prompts, QWidget* parent)
    : QFrame(parent), main_(main), prompts_(std::move(prompts)) {
    // Without a function from the caller, one QtPrompts serves, made on first use and shared by
    // all such widgets. After this prompts_ can be called without a test.
    if (!prompts_) {
        prompts_ = []() -> Prompts& {
            static QtPrompts qt;
            return qt;
        };
    }
    setObjectName(QStringLiteral("welcome"));
    setAcceptDrops(true);
    setMinimumHeight(320);
    // Limited to this object's name, because a rule for QFrame would give the labels inside the
    // dashed border as well. Renaming the widget loses the style.
    setStyleSheet(QStringLiteral(
        "QFrame#welcome { border: 2px dashed #6cb0ff; border-radius: 20px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1f2230, stop:1 #161a24); }"));

    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    auto* title = styled_label(QStringLiteral("Tavoline 栖岚"),
                               QStringLiteral("font-size: 30px; font-weight: bold; color: %1;")
                                   .arg(QLatin1String(colours::LINK_TEXT)),
                               this);
    auto* subtitle = styled_label(QStringLiteral("气象数据包（EPW）可视化、批量编辑、设计参数分析"),
                                  QStringLiteral("font-size: 13px; color: #a4adbd;"), this);
    open_button = pb::button(QStringLiteral("open_button"), QStringLiteral("打开 EPW 气象文件…"), this);
    open_button->setMinimumSize(220, 50);
    open_button->setStyleSheet(QStringLiteral("font-size: 14px;"));
    auto* note = styled_label(QStringLiteral("支持 .epw  EnergyPlus Weather 格式 • 拖拽到此处即可"),
                              QStringLiteral("font-size: 11px; color: %1;").arg(QLatin1String(colours::DIM_TEXT)), this);
    for (QLabel* label : {title, subtitle, note}) label->setAlignment(Qt::AlignCenter);

    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addWidget(subtitle, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(open_button, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(note, 0, Qt::AlignHCenter);

    connect(open_button, &QPushButton::clicked, this, guard::guarded_slot(this, [this] { _open(); }));
}

// An empty path means no file was chosen, and the data already open stays as it is.
void WelcomeWidget::_open() {
    const QString path = prompts_().open_file_name(this, QStringLiteral("打开 EPW"), QString(),
                                                   QStringLiteral("EPW (*.epw);;All (*)"));
    if (!path.isEmpty()) main_.load_file(path);
}

// Takes the first match and ignores the rest: of notes.txt, A.EPW and b.epw it returns the path of
// A.EPW. Only the name is looked at, not the content; with no match the result is empty.
QString WelcomeWidget::first_epw(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        // A remote URL has no local path; this program never fetches one.
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (path.endsWith(QStringLiteral(".epw"), Qt::CaseInsensitive)) return path;
    }
    return {};
}

// Qt delivers a drop only where the drag was accepted. The file names are not examined until then,
// in dropEvent.
void WelcomeWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void WelcomeWidget::dropEvent(QDropEvent* event) {
    const QString path = first_epw(event->mimeData()->urls());
    if (!path.isEmpty()) guard::guarded(this, [&] { main_.load_file(path); });
}

// An empty title makes no label at all, so the rows begin at the top margin.
KeyValuePanel::KeyValuePanel(const QString& title, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("keyValuePanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    if (!title.isEmpty()) {
        title_ = new QLabel(title, this);
        title_->setTextFormat(Qt::PlainText);
        column->addWidget(title_);
    }
    grid_ = new QGridLayout();
    grid_->setHorizontalSpacing(20);
    grid_->setVerticalSpacing(0);
    // The keys take the width they need and the values get all that is left, which gives long
    // texts room before they wrap.
    grid_->setColumnStretch(0, 0);
    grid_->setColumnStretch(1, 1);
    column->addLayout(grid_);
    column->addStretch(1);  // rows stay together at the top of a panel taller than they need
    set_colours(DARK_CARD);
}

// The colours are stored as well as applied, since set_rows styles its new labels from them.
// Colours and rows can thus be set in either order.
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

// Replaces all rows. Labels are not reused, so pointers to them, and tooltips set on them, do not
// survive this call.
void KeyValuePanel::set_rows(const std::vector<std::pair<QString, QString>>& rows) {
    for (auto& [key, value] : rows_) {
        // Deleting a widget also takes it out of its layout, so the grid needs no clearing and the
        // new rows can start again at 0.
        delete key;
        delete value;
    }
    rows_.clear();
    int r = 0;
    for (const auto& [key_text, value_text] : rows) {
        auto* key = styled_label(key_text, key_style(colours_), this);
        auto* value = styled_label(value_text, value_style(colours_), this);
        for (QLabel* label : {key, value}) {
            label->setTextFormat(Qt::PlainText);  // station and CSV texts come from files
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        set_file_text(value, value_text);
        // Lets the user select a value with the mouse to copy it.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid_->addWidget(key, r, 0);
        grid_->addWidget(value, r, 1);
        rows_.emplace_back(key, value);
        ++r;
    }
}

// An empty note returns before the row is looked up and does not remove an earlier tooltip;
// set_rows does that. With a note, an index outside the rows throws, a negative one too, because
// it becomes a huge unsigned number.
void KeyValuePanel::set_row_note(int index, const QString& note) {
    if (note.isEmpty()) return;
    const auto& [key, value] = rows_.at(std::size_t(index));
    for (QLabel* label : {key, value}) label->setToolTip(note);
}

// Reads the texts back from the labels, so it gives what is on screen; an index without a row
// throws.
std::pair<QString, QString> KeyValuePanel::row(int index) const {
    const auto& [key, value] = rows_.at(std::size_t(index));
    return {key->text(), value->text()};
}

namespace {

StatCardLook spark_look() {
    StatCardLook look;
    look.margins = {10, 8, 10, 6};
    look.spacing = 2;
    look.value_wraps = true;
    return look;
}

}  // namespace

SparkCard::SparkCard(const QString& title, const QString& icon, const QString& accent, QWidget* parent)
    : StatCard(title, spark_look(), parent, icon), accent_(accent) {
    // The size is fixed so the cards line up in their row. Of the 130 pixels in height the canvas
    // takes 40, and the heading, the figure and the spacing share the rest.
    setFixedSize(170, 130);
    value()->setObjectName(QStringLiteral("value"));
    canvas_ = new MplCanvas(this, 72.0);
    canvas_->setFixedHeight(40);
    // With no face colour the card's own background shows behind the line, and a theme change
    // needs no redraw.
    canvas_->figure.set_facecolor(plot::Color::none());
    column()->addWidget(canvas_);
    set_colours(DARK_CARD);
}

void SparkCard::set_colours(const CardColours& c) {
    // Style sheets write the :: of a namespace as two hyphens.
    setStyleSheet(QStringLiteral("tavoline--SparkCard { background-color: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(QLatin1String(c.panel), QLatin1String(c.border)));
    // The accent given at construction colours the icon alone and stays the same in both themes.
    if (icon() != nullptr) icon()->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(accent_));
    title()->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: normal;").arg(QLatin1String(c.caption)));
    value()->setStyleSheet(QStringLiteral("color: %1; font-size: 22px; font-weight: bold;").arg(QLatin1String(c.value)));
}

// The series is stored before drawing because draw_spark reads it from the member. Passing none
// removes the line.
void SparkCard::set_value(const QString& text, const std::optional<std::vector<double>>& spark) {
    value()->setText(text);
    _spark_data = spark;
    draw_spark();
}

QString SparkCard::value_text() const { return value()->text(); }

// Starts from an empty figure each time and draws even when there is nothing to plot; otherwise
// the old line would stay visible.
void SparkCard::draw_spark() {
    canvas_->clear_axes();
    // A line needs two points.
    if (_spark_data && _spark_data->size() >= 2) {
        const std::vector<double>& y = *_spark_data;
        std::vector<double> x(y.size());
        // The positions are the indices: twelve monthly means stand at 0 to 11, and the x limits
        // set below are the same 0 and 11, so the line runs from edge to edge.
        std::iota(x.begin(), x.end(), 0.0);
        // The axes fill the width and the middle 80 % of the height: of 40 pixels, 32 hold the
        // plot and 4 stay free above and below.
        plot::Axes* axes = canvas_->figure.add_axes(QRectF(0.0, 0.1, 1.0, 0.8));
        axes->set_axis_off();
        // At 72 dots per inch a point is a pixel.
        axes->plot(x, y, {.color = SPARK_LINE, .linewidth = 1.5});
        // The fill runs to zero, not to the bottom of the card. For means from 10 to 20 the range
        // is 8.5 to 21.5, so zero lies out of view and the fill reaches the lower edge; where the
        // means cross zero, it lies on both sides of it.
        axes->fill_between(x, y, 0.0, {.facecolor = SPARK_LINE, .alpha = 0.18});
        axes->set_xlim(0.0, double(y.size() - 1));
        // The limits are set explicitly so that the zero of the fill does not stretch the scale
        // and flatten the line. Without a finite value there is no range, and none is set.
        if (const auto range = overview_presenter::spark_range(y)) axes->set_ylim(range->first, range->second);
    }
    canvas_->draw();
}

}  // namespace tavoline
