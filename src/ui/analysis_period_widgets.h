#pragma once
// The two inputs from which the time-series page builds an analysis period: any days of any
// months, and one daily hour range that may cross midnight. They hold presentation and
// interaction only; AnalysisPeriod owns the masks and texts.

#include "core/analysis_period.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QGridLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace tavoline {

// "1月" … "12月".
extern const QStringList MONTH_NAMES;

// A painted two-handle slider over the hours 0 to 24. The handles never meet: low 0..23,
// high 1..24. In cross-midnight mode the selected range runs from the high handle through
// midnight to the low one.
class DailyHourRangeSlider : public QWidget {
    Q_OBJECT
public:
    explicit DailyHourRangeSlider(QWidget* parent = nullptr);

    // (low, high)
    std::pair<int, int> values() const { return {low_, high_}; }
    // (low, high), or (high, low) in cross-midnight mode.
    std::pair<int, int> actual_range() const;
    bool crossMidnight() const { return cross_midnight_; }
    // Always emits rangeChanged.
    void setCrossMidnight(bool enabled);
    // Limits the pair as the handles allow; rangeChanged only when it changed, rangeCommitted
    // whenever commit is true.
    void setValues(int low, int high, bool commit = false);

    // The label above the track: "%02d:00  →  %02d:00" of actual_range.
    QString range_text() const;

    // The track's ends in widget pixels, and the whole hour nearest to a pointer position
    // (half to even).
    double track_left() const { return 16.0; }
    double track_right() const;
    double hour_x(int hour) const;
    int hour_at(double x) const;

Q_SIGNALS:
    void rangeChanged(int start, int end);
    // The user finished a change: a drag ended, or an arrow key moved a handle.
    void rangeCommitted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Handle { Low, High };
    // Moves the active handle within its limits; emits rangeChanged even when it stays.
    void move_active(int hour);
    void emit_range();

    int low_ = 0;
    int high_ = 24;
    bool cross_midnight_ = false;
    Handle active_ = Handle::Low;
    bool dragging_ = false;
};

// A month list beside the calendar of the current month, for picking any days of any months
// (the whole year at start). February always offers 29 days. The calendar lays the days under
// the weekdays of the data's one calendar year, Monday first; without one (a typical year of
// several source years, several years) it lays them in rows of seven and says it claims no weekday.
class MonthDaySelector : public QWidget {
    Q_OBJECT
public:
    using Selection = AnalysisPeriod::DaySelection;

    // on_change runs after every change by the user or by a notifying call.
    explicit MonthDaySelector(std::function<void()> on_change = {}, QWidget* parent = nullptr);

    // Months without days are left out.
    Selection selection() const { return sel_; }
    // Months outside 1..12 and months without days are dropped (days are not range-tested);
    // a given current month is limited to 1..12.
    void set_selection(const Selection& selection, std::optional<int> current_month = std::nullopt,
                       bool notify = true);
    void select_all();
    bool is_full_year() const;
    // Every day of every month selected.
    static bool is_full_year(const Selection& selection);
    // The days of a month as the calendar offers them.
    static int month_length(int month);
    // The summary of a selection: "全年", "（未选择）" or the first two month parts.
    static QString summary(const Selection& selection);

    // The year whose weekdays the calendar shows; none for no weekday claim, which is then said.
    // Until the first call, with no data, neither the weekdays nor the note show.
    void set_weekday_year(std::optional<int> year);

    // The month whose calendar is shown (1..12); projects save it.
    int _cur_month = 1;

    QListWidget* lst_month = nullptr;
    QLabel* lbl_cur = nullptr;
    QGridLayout* grid = nullptr;
    QPushButton* btn_all = nullptr;
    QLabel* lbl_sel = nullptr;
    QWidget* weekday_header = nullptr;  // 一 … 日, shown with a weekday year
    QLabel* lbl_no_weekday = nullptr;   // said without one

    // The day buttons of the shown month, day 1 first.
    const std::vector<QToolButton*>& day_buttons() const { return day_buttons_; }

private:
    void on_month_clicked(QListWidgetItem* item);
    void on_day_clicked(int day);
    void show_month(int month);
    void sync_day_buttons();
    void refresh_month_list();
    void announce();

    Selection sel_;
    std::optional<int> weekday_year_;
    std::function<void()> on_change_;
    std::vector<QToolButton*> day_buttons_;
};

}  // namespace tavoline
