/*
 * Turns the design result's JSON form into table rows and fills the page's one table with them for
 * either standard. value_at is the common reader: it looks a key up and gives NaN when there is no
 * number. The ASHRAE rows are built in one place for both page and report, with an AshraeLayout
 * carrying the differences, while the GB items are a shared list that each side formats itself.
 * The fill methods also set the note above the table.
 */
#include "tabs/design/design_tables.h"

#include "core/design_conditions.h"
#include "tabs/design/design_tab.h"
#include "ui/table_fill.h"

#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace design_tables {
namespace {

using design_conditions::format_value;

// The prefix is completed by a field name to form the design key: "cool_0.4_" and "MCWB" give
// "cool_0.4_MCWB".
struct Level {
    const char16_t* label;
    const char* prefix;
};
constexpr std::array<Level, 3> COOLING{{{u"0.4%", "cool_0.4_"}, {u"1%", "cool_1.0_"}, {u"2%", "cool_2.0_"}}};
constexpr std::array<Level, 2> HEATING{{{u"99.6%", "heat_99.6_"}, {u"99%", "heat_99.0_"}}};

QString cell(const nlohmann::ordered_json& design, const char* prefix, const char* field, int decimals) {
    return format_value(value_at(design, (std::string(prefix) + field).c_str()), decimals);
}

}  // namespace

// The page shows title, value and meaning; the report uses only title and value.
const std::array<GbItem, 6> GB_ITEMS{{
    {u"冬季供暖室外计算温度", "gb_winter_heat", u"日平均温度不保证 5 天"},
    {u"冬季空调室外计算温度", "gb_winter_ac", u"日平均温度不保证 1 天"},
    {u"冬季通风室外计算温度", "gb_winter_vent", u"最冷月平均温度"},
    {u"夏季空调室外计算干球温度", "gb_summer_ac_db", u"干球温度不保证 50 小时"},
    {u"夏季空调室外计算湿球温度", "gb_summer_ac_wb", u"湿球温度不保证 50 小时"},
    {u"夏季通风室外计算温度", "gb_summer_vent", u"最热月 14 时平均温度"},
}};

// The order is binding: ashrae_rows fills its cells by position.
QStringList ashrae_cols() {
    // Beside a cooling dry bulb the psychrometric columns are means over its hours, not design
    // values of their own (the 0.4 % dew point is another, higher number).
    return {u"类别"_s, u"保证率"_s, u"干球(°C)"_s, u"伴随湿球(°C)"_s, u"伴随露点(°C)"_s,
            u"伴随含湿量(g/kg)"_s, u"伴随焓(kJ/kg)"_s, u"风速(m/s)"_s, u"风向(°)"_s};
}

// On the page the cooling wind direction has no decimals and a heating gap shows a dash. The
// report gives one decimal and leaves the gap empty.
AshraeLayout page_layout() { return {0, u"—"_s}; }
AshraeLayout report_layout() { return {1, QString()}; }

// Gives NaN when the JSON is not an object, the key is absent or its value is not a number, so
// callers need no check of their own.
double value_at(const nlohmann::ordered_json& design, const char* key) {
    const auto it = design.is_object() ? design.find(key) : design.end();
    return it != design.end() && it->is_number() ? it->get<double>() : std::numeric_limits<double>::quiet_NaN();
}

std::vector<QStringList> ashrae_rows(const nlohmann::ordered_json& design, const AshraeLayout& layout) {
    std::vector<QStringList> rows;
    for (const Level& level : COOLING) {
        QStringList row{u"供冷"_s, QString::fromUtf16(level.label)};
        // Two leading cells, these six fields and the wind direction make nine, matching
        // ashrae_cols.
        for (const char* field : {"DB", "MCWB", "DP", "HR", "EN", "WS"}) row << cell(design, level.prefix, field, 1);
        row << cell(design, level.prefix, "WD", layout.cooling_wd_decimals);
        rows.push_back(row);
    }
    for (const Level& level : HEATING) {
        // Heating rows carry no dew point, humidity ratio or enthalpy. The three gaps keep wind
        // speed and direction under their headings, and the direction has no decimals in either
        // layout.
        rows.push_back({u"供暖"_s, QString::fromUtf16(level.label), cell(design, level.prefix, "DB", 1),
                        cell(design, level.prefix, "MCWB", 1), layout.heating_gap, layout.heating_gap,
                        layout.heating_gap, cell(design, level.prefix, "WS", 1), cell(design, level.prefix, "WD", 0)});
    }
    return rows;
}

}  // namespace design_tables

namespace {

void fill_table(QTableWidget& table, const QStringList& heads, const std::vector<QStringList>& rows) {
    table.clear();
    // The column count comes before the labels, since labels beyond the existing columns are
    // ignored. It also changes when the standard is switched.
    table.setColumnCount(int(heads.size()));
    table.setHorizontalHeaderLabels(heads);
    table_fill::fill(table, int(rows.size()), [&rows](int r) {
        table_fill::Row items;
        // The row is still empty only for its first cell, so the first column alone is bold.
        for (const QString& text : rows[std::size_t(r)]) items.push_back(DesignTab::_item(text, items.empty()));
        return items;
    });
}

// The page sets each unit under its name, so that the nine columns fit a narrow window.
QStringList units_below(QStringList heads) {
    // The headings are a copy, so the line breaks do not reach the report.
    for (QString& head : heads) {
        const qsizetype unit = head.indexOf(u'(');
        // "干球(°C)" breaks before the bracket. A heading without one gives -1 and stays whole.
        if (unit > 0) head.insert(unit, u'\n');
    }
    return heads;
}

}  // namespace

QTableWidgetItem* DesignTab::_item(const QString& text, bool bold) {
    // The item has no owner until it is put into a table, which then deletes it.
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    if (bold) {
        QFont font(u"Microsoft YaHei"_s, 9);
        font.setBold(true);
        item->setFont(font);
    }
    return item;
}

void DesignTab::_fill_ashrae_table(const DesignResult& result) {
    std_note->setText(u"ASHRAE统计口径 — 当前EPW经验重算，非官方长期设计值；"_s +
                      design_conditions::quality_summary_text(&result));
    fill_table(*ashrae_table, units_below(design_tables::ashrae_cols()),
               design_tables::ashrae_rows(result.to_json(), design_tables::page_layout()));
}

void DesignTab::_fill_gb_table(const DesignResult& result) {
    std_note->setText(u"GB 50176统计口径 — 当前EPW经验重算，非官方长期设计值；"_s +
                      design_conditions::quality_summary_text(&result));
    // Converted once and used for every row, since each value is looked up by key.
    const nlohmann::ordered_json json = result.to_json();
    std::vector<QStringList> rows;
    for (const design_tables::GbItem& item : design_tables::GB_ITEMS) {
        rows.push_back({QString::fromUtf16(item.title),
                        design_conditions::format_value(design_tables::value_at(json, item.key), 1, u"°C"_s),
                        QString::fromUtf16(item.meaning)});
    }
    fill_table(*ashrae_table, {u"项目"_s, u"数值"_s, u"含义"_s}, rows);
}

}  // namespace tavoline
