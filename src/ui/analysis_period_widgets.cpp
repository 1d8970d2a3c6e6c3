/*
 * Implements a slider for a daily hour range and a picker for days of the year, each holding its
 * own state and reporting changes to its owner. In the slider, mouse and arrow keys go through
 * move_active, which keeps the low handle below the high one, repaints and emits the range. In the
 * picker, sel_ maps a month to its chosen days, and the month list, day buttons and summary label
 * are brought in line with it after a change. A month without days has no entry there. The change
 * callback runs last, when widgets and selection already agree.
 */
#include "ui/analysis_period_widgets.h"

#include "core/text_format.h"
#include "ui/theme.h"

#include <QDate>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace tavoline {

// Read at index month - 1, so it needs the twelve months in calendar order. It is filled during
// static initialisation; a static initialiser in another source file must not rely on it.
const QStringList MONTH_NAMES = text_format::month_labels();

namespace {

QString two_digits(int hour) { return QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')); }

// The clicked signals carry no modifiers, so the click handlers ask for the keyboard state while
// the click is being handled.
bool ctrl_held() { return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier); }

std::set<int> whole_month(int month) {
    std::set<int> days;
    for (int d = 1; d <= MonthDaySelector::month_length(month); ++d) days.insert(d);
    return days;
}

// Tests only that no day from 1 to the month's length is missing. For February that includes day
// 29, so days 1 to 28 are not a whole month.
bool holds_whole_month(int month, const std::set<int>& days) {
    for (int d = 1; d <= MonthDaySelector::month_length(month); ++d) {
        if (!days.contains(d)) return false;
    }
    return true;
}

// The days must not be empty, since the first and last are read straight from the set; summary
// skips empty months before calling.
QString month_part(int month, const std::set<int>& days) {
    if (holds_whole_month(month, days)) return text_format::month_label(month);
    const int first = *days.begin(), last = *days.rbegin(), n = int(days.size());
    if (n == 1) return QStringLiteral("%1月%2日").arg(month).arg(first);
    // A set has no duplicates, so span and count agree only for consecutive days: {3,4,5} gives 5
    // - 3 + 1 = 3 and reads 3~5, while {3,5,9} spans 7 with 3 days and is shown by its first day
    // and its count.
    if (last - first + 1 == n) return QStringLiteral("%1月%2~%3日").arg(month).arg(first).arg(last);
    return QStringLiteral("%1月%2日等%3天").arg(month).arg(first).arg(n);
}

// Shapes only; the theme sheet colours the month names and the day buttons by object name.
const QString MONTH_LIST_STYLE = QStringLiteral(
    "QListWidget#periodMonthList{background:transparent;border:0;font-size:11px;font-weight:500;outline:0;}"
    "QListWidget#periodMonthList::item{height:18px;border:0;border-radius:3px;padding:0 3px;}"
    "QListWidget#periodMonthList::item:selected{background:#2d7ff9;color:#ffffff;font-weight:600;}");

const QString DAY_BUTTON_STYLE = QStringLiteral(
    "QToolButton{font-size:11px;border-width:1px;border-style:solid;border-radius:2px;}"
    "QToolButton:checked{background:#2d7ff9;color:#fff;border-color:#2d7ff9;}");

}  // namespace

// ---------------------------------------------------------------- hour range slider

DailyHourRangeSlider::DailyHourRangeSlider(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(62);
    // Lets the Tab key focus the slider as well as a click, so the arrow keys work without a
    // mouse.
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("拖动两个端点选择每天参与统计的小时；方向键可微调"));
}

std::pair<int, int> DailyHourRangeSlider::actual_range() const {
    return cross_midnight_ ? std::pair{high_, low_} : std::pair{low_, high_};
}

// The handles stay where they are and only their reading changes: handles at 6 and 22 mean 6 to 22
// normally and 22 to 6 across midnight.
void DailyHourRangeSlider::setCrossMidnight(bool enabled) {
    cross_midnight_ = enabled;
    update();
    emit_range();
}

void DailyHourRangeSlider::setValues(int low, int high, bool commit) {
    low = std::clamp(low, 0, 23);
    high = std::clamp(high, 1, 24);
    // The high value wins a conflict: (10, 5) becomes (4, 5). As high is at least 1 here, low
    // cannot fall below 0.
    if (low >= high) low = std::max(0, high - 1);
    const bool changed = low != low_ || high != high_;
    low_ = low;
    high_ = high;
    update();
    // An unchanged pair emits nothing, so a listener that sets the current values again does not
    // start a loop.
    if (changed) emit_range();
    if (commit) Q_EMIT rangeCommitted();
}

// Leaves 16 pixels on the right, matching the left margin. The floor of 17 keeps the track at
// least one pixel long, so hour_at never divides by zero in a very narrow widget.
double DailyHourRangeSlider::track_right() const { return std::max(17.0, width() - 16.0); }

// With a width of 272 the track runs from 16 to 256, which is 10 pixels an hour, and hour 6 lies
// at 76.
double DailyHourRangeSlider::hour_x(int hour) const {
    return track_left() + (track_right() - track_left()) * hour / 24.0;
}

// The inverse of hour_x. On that same track, x = 99 gives 83 / 240 * 24 = 8.3 and so hour 8;
// positions beyond the ends count as 0 or 24.
int DailyHourRangeSlider::hour_at(double x) const {
    const double f = std::clamp((x - track_left()) / (track_right() - track_left()), 0.0, 1.0);
    return int(text_format::round_half_even(f * 24.0));
}

// The other handle is a wall that is neither pushed nor crossed: with high at 10, dragging low to
// 15 stops it at 9.
void DailyHourRangeSlider::move_active(int hour) {
    if (active_ == Handle::Low) {
        low_ = std::clamp(hour, 0, high_ - 1);
    } else {
        high_ = std::clamp(hour, low_ + 1, 24);
    }
    update();
    emit_range();
}

void DailyHourRangeSlider::emit_range() {
    const auto [start, end] = actual_range();
    Q_EMIT rangeChanged(start, end);
}

void DailyHourRangeSlider::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double left = track_left(), right = track_right(), y = 29.0;
    const QColor accent(theme::ACCENT);

    // The grey track is drawn first, so that the accent stroke covers it and the handles lie on
    // top of both.
    p.setPen(QPen(QColor("#657086"), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(left, y), QPointF(right, y));

    p.setPen(QPen(accent, 5, Qt::SolidLine, Qt::RoundCap));
    const double xl = hour_x(low_), xh = hour_x(high_);
    // Across midnight the chosen hours are the two outer pieces: with handles at 6 and 22, those
    // are 0 to 6 and 22 to 24.
    if (cross_midnight_) {
        p.drawLine(QPointF(left, y), QPointF(xl, y));
        p.drawLine(QPointF(xh, y), QPointF(right, y));
    } else {
        p.drawLine(QPointF(xl, y), QPointF(xh, y));
    }

    p.setPen(QPen(QColor("#dfe8f7"), 2));
    p.setBrush(accent);
    for (double x : {xl, xh}) p.drawEllipse(QPointF(x, y), 6.0, 6.0);

    p.setPen(palette().color(QPalette::WindowText));
    p.setBrush(Qt::NoBrush);
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    for (int h : {0, 6, 12, 18, 24}) {
        const double x = hour_x(h);
        p.drawLine(QPointF(x, y + 8), QPointF(x, y + 11));
        p.drawText(QRectF(x - 14, y + 12, 28, 16), Qt::AlignCenter, QString::number(h));
    }
    p.drawText(QRectF(0, 0, width(), 18), Qt::AlignCenter, range_text());
}

QString DailyHourRangeSlider::range_text() const {
    const auto [start, end] = actual_range();
    return QStringLiteral("%1:00  →  %2:00").arg(two_digits(start), two_digits(end));
}

void DailyHourRangeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // An ignored press is passed on to the parent widget.
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const double x = event->position().x();
    // The nearer handle becomes active and stays so after the release, so the arrow keys move the
    // one last used. A tie goes to low: with handles at 6 and 18, a click on 12 brings low to 12.
    active_ = std::abs(x - hour_x(low_)) <= std::abs(x - hour_x(high_)) ? Handle::Low : Handle::High;
    dragging_ = true;
    move_active(hour_at(x));
}

void DailyHourRangeSlider::mouseMoveEvent(QMouseEvent* event) {
    // Moves also arrive while another button is held; only a drag begun with the left button may
    // move a handle.
    if (dragging_) move_active(hour_at(event->position().x()));
}

void DailyHourRangeSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    // One commit closes the whole drag, even if the handle ended where it began.
    Q_EMIT rangeCommitted();
}

void DailyHourRangeSlider::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
        // The base class leaves the key unaccepted, so that a parent can still use it.
        QWidget::keyPressEvent(event);
        return;
    }
    const int step = event->key() == Qt::Key_Left ? -1 : 1;
    // At a limit the step is clamped away, yet both signals are still emitted.
    move_active((active_ == Handle::Low ? low_ : high_) + step);
    Q_EMIT rangeCommitted();
}

// ---------------------------------------------------------------- month and day selector

MonthDaySelector::MonthDaySelector(std::function<void()> on_change, QWidget* parent)
    : QWidget(parent), on_change_(std::move(on_change)) {
    for (int m = 1; m <= 12; ++m) sel_[m] = whole_month(m);

    lst_month = new QListWidget(this);
    lst_month->setObjectName(QStringLiteral("periodMonthList"));
    lst_month->setFixedSize(52, 220);
    // Several rows must be able to stay selected. In this mode Qt also toggles a clicked row by
    // itself, which refresh_month_list then overrides from sel_.
    lst_month->setSelectionMode(QAbstractItemView::MultiSelection);
    lst_month->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lst_month->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lst_month->setStyleSheet(MONTH_LIST_STYLE);
    for (const QString& name : MONTH_NAMES) {
        auto* item = new QListWidgetItem(name, lst_month);
        item->setTextAlignment(Qt::AlignCenter);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }

    lbl_cur = new QLabel(MONTH_NAMES[0], this);
    lbl_cur->setObjectName(QStringLiteral("periodMonthTitle"));
    lbl_cur->setStyleSheet(QStringLiteral("font-size:13px;font-weight:600;"));
    weekday_header = new QWidget(this);
    weekday_header->setObjectName(QStringLiteral("periodWeekdays"));
    auto* weekdays = new QHBoxLayout(weekday_header);
    weekdays->setContentsMargins(0, 0, 0, 0);
    weekdays->setSpacing(0);
    for (const QString& name : {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                                QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")}) {
        auto* label = new QLabel(name, weekday_header);
        label->setAlignment(Qt::AlignCenter);
        // Same width as a day button, and both rows have no horizontal spacing, so each weekday
        // stands above its column. Change the two widths together.
        label->setFixedWidth(22);
        label->setStyleSheet(QStringLiteral("font-size:10px;color:#9aa5b8;"));
        weekdays->addWidget(label);
    }
    weekdays->addStretch(1);
    grid = new QGridLayout();
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(1);
    auto* grid_row = new QHBoxLayout();
    grid_row->addLayout(grid);
    grid_row->addStretch(1);
    auto* calendar = new QVBoxLayout();
    calendar->addWidget(lbl_cur);
    lbl_no_weekday = new QLabel(QStringLiteral("典型年或多年数据：日期不对应星期"), this);
    lbl_no_weekday->setObjectName(QStringLiteral("periodNoWeekday"));
    lbl_no_weekday->setStyleSheet(QStringLiteral("font-size:10px;color:#9aa5b8;"));
    // The calendar column is only a week of days wide on a small screen: the note wraps there.
    lbl_no_weekday->setWordWrap(true);
    weekday_header->hide();  // no data, no weekday claim and nothing to say about one
    lbl_no_weekday->hide();
    calendar->addWidget(weekday_header);
    calendar->addWidget(lbl_no_weekday);
    calendar->addLayout(grid_row);
    calendar->addStretch(1);

    auto* top = new QHBoxLayout();
    top->addWidget(lst_month);
    top->addLayout(calendar, 1);

    btn_all = new QPushButton(QStringLiteral("恢复全年"), this);
    btn_all->setFixedSize(84, 26);
    btn_all->setStyleSheet(QStringLiteral("font-size:10px;padding:0 8px;"));
    lbl_sel = new QLabel(QStringLiteral("全年"), this);
    lbl_sel->setStyleSheet(QStringLiteral("font-size:9px;color:#8b94a3;"));
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(btn_all);
    bottom->addWidget(lbl_sel, 1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addLayout(top);
    root->addLayout(bottom);

    // On a click on another month, currentRowChanged fires first, at the press, so the calendar
    // already shows that month when this handler changes the selection.
    connect(lst_month, &QListWidget::itemClicked, this, &MonthDaySelector::on_month_clicked);
    // The keyboard moves the current row: show that month without touching the selection.
    connect(lst_month, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 means no current row; it would become month 0, which has no name.
        if (row < 0) return;
        _cur_month = row + 1;
        show_month(_cur_month);
        refresh_month_list();
    });
    connect(btn_all, &QPushButton::clicked, this, &MonthDaySelector::select_all);

    // The first drawing needs the list, title and grid to exist already. It does not call
    // on_change_.
    show_month(_cur_month);
    refresh_month_list();
}

// A month outside 1..12 has length 0, so loops over its days do nothing. With 29 days in February
// the lengths add up to 366.
int MonthDaySelector::month_length(int month) {
    static constexpr std::array<int, 12> lengths{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month >= 1 && month <= 12 ? lengths[std::size_t(month - 1)] : 0;
}

bool MonthDaySelector::is_full_year(const Selection& selection) {
    for (int m = 1; m <= 12; ++m) {
        const auto it = selection.find(m);
        if (it == selection.end() || !holds_whole_month(m, it->second)) return false;
    }
    return true;
}

QString MonthDaySelector::summary(const Selection& selection) {
    if (is_full_year(selection)) return QStringLiteral("全年");
    QStringList parts;
    for (const auto& [month, days] : selection) {
        if (!days.empty()) parts << month_part(month, days);
    }
    if (parts.isEmpty()) return QStringLiteral("（未选择）");
    // Three parts such as 2月3日, 5月1~2日 and 7月9日 become 2月3日、5月1~2日…, the ellipsis standing for
    // everything after the second.
    QString text = parts.mid(0, 2).join(QStringLiteral("、"));
    if (parts.size() > 2) text += QStringLiteral("…");
    return text;
}

bool MonthDaySelector::is_full_year() const { return is_full_year(sel_); }

void MonthDaySelector::set_selection(const Selection& selection, std::optional<int> current_month, bool notify) {
    // sel_ is emptied before the argument is read, so the argument must not refer to sel_ itself;
    // the copy from selection() can be passed back.
    sel_.clear();
    for (const auto& [month, days] : selection) {
        if (month >= 1 && month <= 12 && !days.empty()) sel_[month] = days;
    }
    if (current_month) _cur_month = std::clamp(*current_month, 1, 12);
    show_month(_cur_month);
    refresh_month_list();
    // The label is set here and not through announce, because the callback depends on notify.
    lbl_sel->setText(summary(sel_));
    if (notify && on_change_) on_change_();
}

void MonthDaySelector::select_all() {
    for (int m = 1; m <= 12; ++m) sel_[m] = whole_month(m);
    // The shown month stays the same, so its buttons need new check marks but no rebuilding.
    sync_day_buttons();
    refresh_month_list();
    announce();
}

void MonthDaySelector::on_month_clicked(QListWidgetItem* item) {
    const int month = lst_month->row(item) + 1;
    if (month < 1) return;
    if (ctrl_held()) {
        // Any entry counts as selected, so a Ctrl click on a month with only three chosen days
        // drops it instead of filling it up. Dropping the last month leaves an empty selection.
        if (sel_.contains(month)) {
            sel_.erase(month);
        } else {
            sel_[month] = whole_month(month);
        }
    } else {
        // A plain click replaces the whole selection, the days of other months included.
        sel_ = {{month, whole_month(month)}};
    }
    _cur_month = month;
    show_month(month);
    refresh_month_list();
    announce();
}

void MonthDaySelector::on_day_clicked(int day) {
    // Creates an empty entry if the month has none; the step below that erases an empty set
    // restores the rule that such months are absent. Days of other months are left alone.
    std::set<int>& days = sel_[_cur_month];
    if (ctrl_held()) {
        // erase returns 0 when the day was not there, which makes this a toggle: clicking 5 turns
        // {4,5} into {4}, and clicking it again brings it back.
        if (!days.erase(day)) days.insert(day);
    } else {
        days = {day};
    }
    // The reference days is invalid after this erase and must not be used further down.
    if (days.empty()) sel_.erase(_cur_month);
    // A checkable button flips itself when clicked, so a plain click on the only chosen day would
    // leave it unchecked although it is still selected.
    sync_day_buttons();
    refresh_month_list();
    announce();
}

// Rebuilds the buttons, since length and first weekday differ between months. month must be in
// 1..12.
void MonthDaySelector::show_month(int month) {
    lbl_cur->setText(MONTH_NAMES[month - 1]);
    for (QToolButton* b : day_buttons_) {
        // A button may be the sender of the click being handled: let it finish first.
        grid->removeWidget(b);
        // The button lives on until the event loop deletes it, so it is hidden now to keep it from
        // showing among the new ones.
        b->hide();
        b->deleteLater();
    }
    day_buttons_.clear();
    const int first_weekday = weekday_year_ ? QDate(*weekday_year_, month, 1).dayOfWeek() - 1 : 0;  // Monday 0
    for (int day = 1; day <= month_length(month); ++day) {
        auto* b = new QToolButton(this);
        b->setCheckable(true);
        b->setFixedSize(22, 22);
        b->setText(QString::number(day));
        b->setObjectName(QStringLiteral("periodDay"));
        b->setStyleSheet(DAY_BUTTON_STYLE);
        // Position counted from the first Monday column: if day 1 is a Wednesday, first_weekday is
        // 2, day 1 goes to row 0, column 2, and day 6 has p = 7 and opens row 1.
        const int p = first_weekday + day - 1;
        grid->addWidget(b, p / 7, p % 7);
        connect(b, &QToolButton::clicked, this, [this, day] { on_day_clicked(day); });
        day_buttons_.push_back(b);
    }
    sync_day_buttons();
}

void MonthDaySelector::set_weekday_year(std::optional<int> year) {
    // A year QDate cannot represent, such as 0, counts as none. An invalid date has dayOfWeek 0,
    // which would put day 1 in column -1.
    if (year && !QDate(*year, 1, 1).isValid()) year.reset();
    weekday_year_ = year;
    weekday_header->setVisible(year.has_value());
    lbl_no_weekday->setVisible(!year);
    show_month(_cur_month);
}

void MonthDaySelector::sync_day_buttons() {
    const auto it = sel_.find(_cur_month);
    for (std::size_t i = 0; i < day_buttons_.size(); ++i) {
        // Button i stands for day i + 1. setChecked does not emit clicked, so this cannot call
        // on_day_clicked again.
        day_buttons_[i]->setChecked(it != sel_.end() && it->second.contains(int(i) + 1));
    }
}

void MonthDaySelector::refresh_month_list() {
    // Without the blocker, setting the row could emit currentRowChanged, whose handler rebuilds
    // the calendar and calls this method again.
    const QSignalBlocker blocker(lst_month);
    // NoUpdate moves the current row without letting Qt alter which rows are selected.
    lst_month->setCurrentRow(_cur_month - 1, QItemSelectionModel::NoUpdate);
    for (int m = 1; m <= 12; ++m) {
        QListWidgetItem* item = lst_month->item(m - 1);
        const auto it = sel_.find(m);
        const bool any = it != sel_.end() && !it->second.empty();
        item->setSelected(any);
        QFont font = item->font();
        // Bold marks the month on show, while the selection colour marks months with chosen days;
        // a month can have either without the other.
        font.setBold(m == _cur_month);
        item->setFont(font);
        if (!any) {
            item->setToolTip(QStringLiteral("%1月：未选择").arg(m));
        } else if (holds_whole_month(m, it->second)) {
            item->setToolTip(QStringLiteral("%1月：整月已选择").arg(m));
        } else {
            item->setToolTip(QStringLiteral("%1月：已选择%2天").arg(m).arg(it->second.size()));
        }
    }
}

void MonthDaySelector::announce() {
    lbl_sel->setText(summary(sel_));
    if (on_change_) on_change_();
}

}  // namespace tavoline
