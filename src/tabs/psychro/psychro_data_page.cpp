// PsychroTab: the date and pressure controls read as values for psychro_data.

#include "tabs/psychro/psychro_tab.h"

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

PeriodControls PsychroTab::period_controls() const {
    PeriodControls c;
    const std::pair<QRadioButton*, DateMode> modes[] = {{rb_year, DateMode::Year},     {rb_month, DateMode::Month},
                                                        {rb_day, DateMode::Day},       {rb_hour, DateMode::Hour},
                                                        {rb_season, DateMode::Season}, {rb_custom, DateMode::Custom}};
    c.mode.reset();
    for (const auto& [rb, mode] : modes) {
        if (rb->isChecked()) {
            c.mode = mode;
            break;
        }
    }
    c.month = month_sel->currentIndex() + 1;
    c.day_month = day_month->currentIndex() + 1;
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

BoolMask PsychroTab::_get_mask(const EPWData& dataset) const { return psychro_data::get_mask(dataset, period_controls()); }

PeriodWeather PsychroTab::_weather_for_current_period(const EPWData& dataset) const {
    return psychro_data::weather_for_period(dataset, _get_mask(dataset));
}

// The chart shows the pressure it is drawn at; a page that reads it changes nothing here.
ReferencePressure PsychroTab::_reference_pressure(const EPWData& dataset) const {
    return psychro_data::reference_pressure(dataset, _pressure_mode(), custom_pressure->value());
}

QString PsychroTab::_period_text() const { return psychro_data::period_text(period_controls()); }

std::vector<int> PsychroTab::_valid_days_for_month(int month) const {
    return psychro_data::valid_days_for_month(main.epw.get(), month);
}

void PsychroTab::_set_day_combo(QComboBox* combo, int month) {
    const int keep = day_number(combo);
    const std::vector<int> days = _valid_days_for_month(month);
    const QSignalBlocker quiet(combo);
    combo->clear();
    int chosen = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        combo->addItem(QStringLiteral("%1日").arg(days[i]), days[i]);
        if (days[i] == keep) chosen = int(i);
    }
    combo->setCurrentIndex(chosen);
}

}  // namespace tavoline
