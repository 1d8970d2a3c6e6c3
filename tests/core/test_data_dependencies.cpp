/*
 * Checks which pages must be refreshed after an edit of the weather data, and how such an edit is
 * described. Field names are normalised first, then mapped to pages, and WeatherDataChange::create
 * stores both results with the row indices and a reason. No usable field name means that the whole
 * dataset may have changed, so the full list of pages results. Page lists follow COMPONENT_ORDER,
 * which makes their order part of the comparison.
 */
#include "core/data_dependencies.h"
#include "core/data_quality.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace tavoline;
using namespace tavoline::data_dependencies;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

QStringList names(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* s : list) out.append(QString::fromUtf8(s));
    return out;
}

// Every change with named fields refreshes these five; the rest come from the field groups.
std::vector<std::string> with_always(std::initializer_list<const char*> added) {
    // Walks COMPONENT_ORDER instead of appending the arguments, so the result has page order
    // however the caller lists them. A name that COMPONENT_ORDER does not contain is dropped
    // without notice, so a misspelt page makes the expectation shorter.
    std::vector<std::string> out;
    for (std::string_view key : COMPONENT_ORDER) {
        const bool always = std::find(ALWAYS_REFRESH.begin(), ALWAYS_REFRESH.end(), key) != ALWAYS_REFRESH.end();
        const bool extra = std::find(added.begin(), added.end(), key) != added.end();
        if (always || extra) out.emplace_back(key);
    }
    return out;
}

// Written out by hand and not copied from COMPONENT_ORDER, so a page that is added, removed or
// moved there fails a test until this list follows.
const std::vector<std::string> ALL_PAGES = {"overview", "windrose", "psychro", "comfort", "air_handling",
                                            "timeseries", "editor", "quality", "design", "export"};

TEST(DataDependencies, PagesAddedPerChangedField) {
    struct Case {
        const char* field;
        std::vector<std::string> expected;
    };
    // The rows name just the pages beyond the five constant ones. wind_speed, for example, adds
    // windrose, psychro, comfort and design and so expects nine pages, while a field outside the
    // groups, known or not, expects five.
    const Case cases[] = {
        {"drybulb", with_always({"psychro", "comfort", "air_handling", "design"})},
        {"dewpoint", with_always({"psychro", "comfort", "air_handling", "design"})},
        {"rh", with_always({"psychro", "comfort", "air_handling", "design"})},
        {"pressure", with_always({"psychro", "comfort", "air_handling", "design"})},
        {"wind_dir", with_always({"windrose", "design"})},
        {"wind_speed", with_always({"windrose", "psychro", "comfort", "design"})},
        {"horiz_ir", with_always({"comfort"})},
        {"dir_norm_rad", with_always({"comfort"})},
        {"diff_horiz_rad", with_always({"comfort"})},
        {"ext_horiz_rad", with_always({"comfort", "design"})},
        {"glob_horiz_rad", with_always({"psychro", "comfort", "design"})},
        {"ext_dir_norm_rad", with_always({"comfort", "design"})},
        {"opaq_sky_cover", with_always({"psychro"})},
        {"liq_precip_depth", with_always({})},
        {"no_such_field", with_always({})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(impacted_components(names({c.field})), c.expected) << c.field;

    // Pins the helper itself. It reads ALWAYS_REFRESH just as the tested code may, so without this
    // check a wrong entry there could go unnoticed in the cases above.
    EXPECT_THAT(with_always({}), ElementsAre("overview", "timeseries", "editor", "quality", "export"));
}

TEST(DataDependencies, FieldSetsNormaliseAndUnite) {
    struct Case {
        const char* name;
        std::optional<QStringList> fields;
        QStringList normalised;
        std::vector<std::string> impacted;
    };
    // An absent list, an empty one and one of blanks are equivalent: each normalises to nothing
    // and refreshes every page. Names are trimmed before repeats are removed, so " rh " and "rh"
    // become one entry, and sorting comes after that.
    const Case cases[] = {
        {"NoValue", std::nullopt, {}, ALL_PAGES},
        {"EmptyList", QStringList{}, {}, ALL_PAGES},
        {"OnlyBlanks", names({"", "  ", "\t"}), {}, ALL_PAGES},
        {"TrimmedRepeatsSorted", names({" rh ", "rh", "drybulb"}), names({"drybulb", "rh"}),
         {"overview", "psychro", "comfort", "air_handling", "timeseries", "editor", "quality", "design", "export"}},
        {"UnionOfGroups", names({"wind_dir", "horiz_ir"}), names({"horiz_ir", "wind_dir"}),
         with_always({"windrose", "comfort", "design"})},
        {"UnknownNamesCarriedThrough", names({"zz", " liq_precip_depth"}), names({"liq_precip_depth", "zz"}),
         with_always({})},
        // Code-point order: U+FF21 before U+1D400, although its UTF-16 unit is the larger one.
        {"CodePointOrder", names({"\U0001D400", "\uFF21", "b", "B"}), names({"B", "b", "\uFF21", "\U0001D400"}),
         with_always({})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_fields(c.fields), c.normalised) << c.name;
        EXPECT_EQ(impacted_components(c.fields), c.impacted) << c.name;
    }
    EXPECT_EQ(normalize_fields(), QStringList());
    EXPECT_EQ(impacted_components(), ALL_PAGES);
}

TEST(DataDependencies, LabelsForEveryPage) {
    // Asserted before the lookups: with equal sizes and a label found for each ordered key, no
    // label is left over for a page that does not exist.
    ASSERT_EQ(COMPONENT_LABELS.size(), COMPONENT_ORDER.size());
    for (std::string_view key : COMPONENT_ORDER) EXPECT_TRUE(COMPONENT_LABELS.count(key)) << key;
    EXPECT_EQ(COMPONENT_LABELS.at("overview"), QStringLiteral("概览/气候分区"));
    // Summaries name fields as the quality report does.
    EXPECT_EQ(FIELD_LABELS.size(), data_quality::LABELS.size());
    EXPECT_EQ(FIELD_LABELS.at(QStringLiteral("snow_depth")), data_quality::field_label("snow_depth"));
}

TEST(WeatherDataChange, CreateNormalisesItsInputs) {
    // The rows 5, 3, 5, -1 end as 3, 5: the negative index is dropped, the repeat collapses and
    // the rest is sorted. The fields go through the same steps as in normalize_fields.
    const auto change = WeatherDataChange::create(7, names({" rh ", "rh", "drybulb"}),
                                                  std::vector<std::int64_t>{5, 3, 5, -1});
    EXPECT_EQ(change.revision(), 7);
    EXPECT_EQ(change.fields(), names({"drybulb", "rh"}));
    EXPECT_THAT(change.row_indices(), ElementsAre(3, 5));
    EXPECT_EQ(change.reason(), QStringLiteral("EPW数据编辑"));
    EXPECT_EQ(change.impacted(), impacted_components(names({"rh", "drybulb"})));

    const auto whole_file = WeatherDataChange::create(8);
    EXPECT_TRUE(whole_file.fields().isEmpty());
    EXPECT_TRUE(whole_file.row_indices().empty());
    EXPECT_THAT(whole_file.impacted(), ElementsAreArray(ALL_PAGES));

    // When each given index is negative, the change ends with the same empty row list as one
    // created without rows.
    const auto only_negative = WeatherDataChange::create(9, std::nullopt, std::vector<std::int64_t>{-1, -4});
    EXPECT_TRUE(only_negative.row_indices().empty());
}

TEST(WeatherDataChange, ComparedByValue) {
    // a and b are written differently on purpose. Both normalise to the field rh and the rows 1,
    // 2, so equality is judged on the stored values and not on the arguments.
    const auto a = WeatherDataChange::create(3, names({"rh"}), std::vector<std::int64_t>{2, 1}, QStringLiteral("粘贴"));
    const auto b = WeatherDataChange::create(3, names({" rh", "rh"}), std::vector<std::int64_t>{1, 2, 2},
                                             QStringLiteral("粘贴"));
    EXPECT_EQ(a, b);
    // Each of the three inequalities alters one part and keeps the rest: the revision, then the
    // reason (left at its default), then the rows.
    EXPECT_NE(a, WeatherDataChange::create(4, names({"rh"}), std::vector<std::int64_t>{1, 2}, QStringLiteral("粘贴")));
    EXPECT_NE(a, WeatherDataChange::create(3, names({"rh"}), std::vector<std::int64_t>{1, 2}));
    EXPECT_NE(a, WeatherDataChange::create(3, names({"rh"}), std::nullopt, QStringLiteral("粘贴")));
}

TEST(WeatherDataChange, SummaryText) {
    std::vector<std::int64_t> many(1234);
    // Indices 0 to 1233 are distinct, so removing repeats cannot lower the count. The summary
    // prints 1234 without a thousands separator.
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = std::int64_t(i);
    struct Case {
        WeatherDataChange change;
        const char* expected;
    };
    // The record count is taken after normalising, so four indices read 2条记录, and without rows the
    // text says 多条记录. A field without a label, such as x_custom, appears under its own name.
    const Case cases[] = {
        {WeatherDataChange::create(1, names({" rh ", "rh", "drybulb"}), std::vector<std::int64_t>{5, 3, 5, -1}, {}),
         "EPW数据编辑：干球温度、相对湿度（2条记录）；已更新/失效：概览/气候分区、焓湿图、人体热环境、空气处理、"
         "时序统计、数据编辑、数据质量、设计参数、导出结果"},
        {WeatherDataChange::create(2),
         "EPW数据编辑：未细分字段（多条记录）；已更新/失效：概览/气候分区、风玫瑰、焓湿图、人体热环境、空气处理、"
         "时序统计、数据编辑、数据质量、设计参数、导出结果"},
        {WeatherDataChange::create(3, names({"liq_precip_depth", "x_custom"}), std::nullopt, QStringLiteral("批量变换")),
         "批量变换：液态降水深度、x_custom（多条记录）；已更新/失效：概览/气候分区、时序统计、数据编辑、数据质量、导出结果"},
        {WeatherDataChange::create(4, names({"wind_dir"}), many, QStringLiteral("单元格编辑")),
         "单元格编辑：风向（1234条记录）；已更新/失效：概览/气候分区、风玫瑰、时序统计、数据编辑、数据质量、设计参数、导出结果"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.change.summary(), QString::fromUtf8(c.expected));
}

}  // namespace
