// PsychroTab: the date and pressure controls read as values and written into the page's basis.

#include "tabs/psychro/psychro_tab.h"

#include "ui/keyed_combo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace tavoline {
namespace {

// The day the item carries; 0 while nothing is current.
int day_number(const QComboBox* combo) { return combo->currentData().toInt(); }

}  // namespace

// Reads the controls of all modes, not just those of the checked one; the mode tells which of the
// values count.
PeriodControls PsychroTab::_period_from_controls() const {
    PeriodControls c;
    const std::pair<QRadioButton*, DateMode> modes[] = {{rb_year, DateMode::Year},     {rb_month, DateMode::Month},
                                                        {rb_day, DateMode::Day},       {rb_hour, DateMode::Hour},
                                                        {rb_season, DateMode::Season}, {rb_custom, DateMode::Custom}};
    // Cleared first, so that with no button checked the mode stays empty instead of keeping the
    // default of PeriodControls.
    c.mode.reset();
    for (const auto& [rb, mode] : modes) {
        if (rb->isChecked()) {
            c.mode = mode;
            break;
        }
    }
    // Month rows count from 0, so row 0 becomes month 1 and a combo without a current row (-1)
    // becomes 0. The hour below is the row itself, without the shift.
    c.month = month_sel->currentIndex() + 1;
    c.day_month = day_month->currentIndex() + 1;
    // The day comes from the item's data and not from its row: if the file's month starts on day
    // 5, row 0 carries 5.
    c.day = day_number(day_sel);
    c.hour_month = hour_month->currentIndex() + 1;
    c.hour_day = day_number(hour_day);
    c.hour = hour_h->currentIndex();
    for (std::size_t i = 0; i < season_btns.size(); ++i) {
        if (season_btns[i].second->isChecked()) {
            c.season = int(i);
            break;
        }
    }
    c.start_month = date_start->date().month();
    c.start_day = date_start->date().day();
    c.end_month = date_end->date().month();
    c.end_day = date_end->date().day();
    return c;
}

void PsychroTab::_write_basis() {
    _basis.set_period(_period_from_controls());
    _basis.set_pressure(keyed_combo::current(*pressure_mode, psychro_data::PressureMode::median), custom_pressure->value());
}

PeriodWeather PsychroTab::_weather_for_current_period(const EPWData& dataset) const {
    return psychro_data::weather_for_period(dataset, _get_mask(dataset));
}

std::vector<int> PsychroTab::_valid_days_for_month(int month) const {
    return psychro_data::valid_days_for_month(main.epw.get(), month);
}

// Refills the day list for a month and keeps the chosen day if the new list has it. The old day
// must be read before clear() discards it.
void PsychroTab::_set_day_combo(QComboBox* combo, int month) {
    const int keep = day_number(combo);
    const std::vector<int> days = _valid_days_for_month(month);
    // Without the blocker, clearing and filling would emit index changes, and slots would read a
    // half-built list.
    const QSignalBlocker quiet(combo);
    combo->clear();
    // A day the month lacks falls back to the first entry, not the nearest: going from day 31 to a
    // month of 30 days selects its first day.
    int chosen = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        combo->addItem(QStringLiteral("%1日").arg(days[i]), days[i]);
        if (days[i] == keep) chosen = int(i);
    }
    combo->setCurrentIndex(chosen);
    _write_basis();  // the refill changed the day with the signals blocked
}

}  // namespace tavoline
