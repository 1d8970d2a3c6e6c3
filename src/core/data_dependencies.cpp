/*
 * Works out which pages an edit touches and builds the record that describes the edit.
 * WeatherDataChange::create normalises the field names, then passes the normalised list to
 * impacted_components, which normalises it once more without changing it, so the stored fields and
 * the stored pages rest on the same names. summary() reads the stored members and the two label
 * tables. Those tables are filled during static initialisation, so static initialisers of other
 * source files must not depend on them.
 */
#include "core/data_dependencies.h"

#include "core/data_quality.h"

#include <string>

namespace tavoline {
namespace data_dependencies {

// From the one table of field names.
const std::map<QString, QString> FIELD_LABELS = [] {
    // The lengths are passed along because the table's views need not end in a zero. emplace keeps
    // the first label of a repeated field, as the search in data_quality::field_label does.
    std::map<QString, QString> labels;
    for (const data_quality::FieldLabel& entry : data_quality::LABELS)
        labels.emplace(QString::fromLatin1(entry.field.data(), qsizetype(entry.field.size())),
                       QString::fromUtf16(entry.label.data(), qsizetype(entry.label.size())));
    return labels;
}();

// Needs an entry for each key of COMPONENT_ORDER: summary() uses what find() returns without
// comparing it with end().
const std::map<std::string_view, QString, std::less<>> COMPONENT_LABELS = {
    {"overview", QStringLiteral("概览/气候分区")},
    {"windrose", QStringLiteral("风玫瑰")},
    {"psychro", QStringLiteral("焓湿图")},
    {"comfort", QStringLiteral("人体热环境")},
    {"air_handling", QStringLiteral("空气处理")},
    {"timeseries", QStringLiteral("时序统计")},
    {"editor", QStringLiteral("数据编辑")},
    {"quality", QStringLiteral("数据质量")},
    {"design", QStringLiteral("设计参数")},
    {"export", QStringLiteral("导出结果")},
};

namespace {

// Names match exactly, case included: "RH" is not "rh".
template <std::size_t N>
bool any_in(const QStringList& fields, const std::array<std::string_view, N>& group) {
    return std::any_of(fields.begin(), fields.end(), [&](const QString& field) {
        return std::any_of(group.begin(), group.end(), [&](std::string_view name) {
            return field == QLatin1StringView(name.data(), qsizetype(name.size()));
        });
    });
}

}  // namespace

QStringList normalize_fields(const std::optional<QStringList>& fields) {
    if (!fields) return {};
    // UTF-8 bytes order like code points; QString's own order compares UTF-16 units.
    std::vector<std::pair<QByteArray, QString>> keyed;
    keyed.reserve(std::size_t(fields->size()));
    for (const QString& field : *fields) {
        QString name = field.trimmed();
        // std::move is only a cast here; the UTF-8 bytes exist before the pair is constructed and
        // takes the name over.
        if (!name.isEmpty()) keyed.emplace_back(name.toUtf8(), std::move(name));
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // unique drops neighbours only, so it needs the sort above: " rh", "drybulb", "rh" end as
    // "drybulb", "rh".
    keyed.erase(std::unique(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                keyed.end());
    QStringList out;
    out.reserve(qsizetype(keyed.size()));
    for (auto& entry : keyed) out.append(std::move(entry.second));
    return out;
}

std::vector<std::string> impacted_components(const std::optional<QStringList>& fields) {
    const QStringList names = normalize_fields(fields);
    std::vector<std::string_view> pages;
    if (names.isEmpty()) {
        pages.assign(COMPONENT_ORDER.begin(), COMPONENT_ORDER.end());
    } else {
        pages.assign(ALWAYS_REFRESH.begin(), ALWAYS_REFRESH.end());
        // For wind_speed alone the tests add windrose, psychro (as a colour field), comfort and
        // design to the five fixed pages: everything but air_handling.
        if (any_in(names, WIND_FIELDS)) pages.push_back("windrose");
        if (any_in(names, PSYCHROMETRIC_FIELDS)) {
            pages.push_back("psychro");
            pages.push_back("air_handling");
        } else if (any_in(names, PSYCHRO_COLOUR_FIELDS)) {
            pages.push_back("psychro");
        }
        if (any_in(names, COMFORT_FIELDS)) pages.push_back("comfort");
        if (any_in(names, DESIGN_FIELDS)) pages.push_back("design");
    }
    std::vector<std::string> ordered;
    // Walking the fixed order, not the collected pages, gives the refresh order and yields a page
    // once however often it was collected.
    for (std::string_view key : COMPONENT_ORDER)
        if (std::find(pages.begin(), pages.end(), key) != pages.end()) ordered.emplace_back(key);
    return ordered;
}

}  // namespace data_dependencies

WeatherDataChange WeatherDataChange::create(std::int64_t revision, const std::optional<QStringList>& fields,
                                            const std::optional<std::vector<std::int64_t>>& row_indices,
                                            const QString& reason) {
    WeatherDataChange change;
    change.revision_ = revision;
    change.fields_ = data_dependencies::normalize_fields(fields);
    if (row_indices) {
        auto& rows = change.row_indices_;
        // {5, -1, 2, 5} becomes {2, 5}.
        std::copy_if(row_indices->begin(), row_indices->end(), std::back_inserter(rows),
                     [](std::int64_t row) { return row >= 0; });
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    change.reason_ = reason.isEmpty() ? QStringLiteral("EPW数据编辑") : reason;
    // No value and a list of blank names both arrive here as an empty list, which means all pages.
    change.impacted_ = data_dependencies::impacted_components(change.fields_);
    return change;
}

QString WeatherDataChange::summary() const {
    QStringList field_labels;
    for (const QString& field : fields_) {
        const auto it = data_dependencies::FIELD_LABELS.find(field);
        field_labels.append(it != data_dependencies::FIELD_LABELS.end() ? it->second : field);
    }
    QStringList page_labels;
    // The keys come from COMPONENT_ORDER by way of impacted_components, so the lookup relies on
    // the label table covering that order.
    for (const std::string& key : impacted_) page_labels.append(data_dependencies::COMPONENT_LABELS.find(key)->second);

    const QString field_text = field_labels.isEmpty() ? QStringLiteral("未细分字段") : field_labels.join(u'、');
    const QString record_text = row_indices_.empty()
                                    ? QStringLiteral("多条记录")
                                    : QString::fromStdString(std::to_string(row_indices_.size())) + QStringLiteral("条记录");
    return reason_ + u'：' + field_text + u'（' + record_text + QStringLiteral("）；已更新/失效：") + page_labels.join(u'、');
}

}  // namespace tavoline
