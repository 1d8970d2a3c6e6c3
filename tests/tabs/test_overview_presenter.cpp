// The overview's texts from classification, design and missing-value results.

#include "tabs/overview/overview_presenter.h"

#include "core/epw_io.h"
#include "core/geoclimate.h"
#include "support/epw_builder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using ojson = nlohmann::ordered_json;
namespace presenter = overview_presenter;

// Checks the texts that overview_presenter builds, without any widget. Hand-written classification
// records, design results and synthetic EPW years go in, and the returned rows, notes and card
// contents are compared with the exact wording. classification supplies the fixed figures while
// the tests vary the zone and moisture records. Rows are looked up by label through row_value,
// which reports a missing label as a failure and returns an empty string so that the test can go
// on. The data tests write an edited year to a temporary folder and parse it back.
QString row_value(const presenter::Rows& rows, const QString& key) {
    for (const auto& [k, v] : rows)
        if (k == key) return v;
    ADD_FAILURE() << "no row " << key.toStdString();
    return {};
}

// Only the zone and moisture records vary between callers. The fixed figures exercise rounding:
// 3412.6 must show as 3413, 1800.4 as 1800, -4.25 as -4.2 and 24.96 as 25.0.
ojson classification(ojson ashrae, ojson moisture) {
    return {{"china", {{"code", "2"}, {"name", "寒冷地区"}}},
            {"ashrae", std::move(ashrae)},
            {"ashrae_estimate", {{"code", 4}, {"letter", "A"}, {"zone", "4A"}}},
            {"moisture_screening", std::move(moisture)},
            {"hdd18", 3412.6},
            {"cdd10", 1800.4},
            {"days_le5", 97},
            {"days_ge25", 12},
            {"t_january", -4.25},
            {"t_july", 24.96}};
}

TEST(OverviewPresenter, ZoneSourcesDecideButtonAndProvenanceRows) {
    const ojson estimate_a = {{"zone", "4A"}, {"letter", "A"}, {"name", "Mixed (4)"}, {"confidence", "medium"}};
    const ojson geographic = {{"status", "geographic_inference"}, {"source", "Köppen层"}, {"reason", "r"},
                              {"geographic", {{"koppen", "Dfa"}}}};
    const ojson screened = {{"status", "screened"}, {"reason", "降水筛查"}};
    const ojson unknown = {{"status", "unknown"}};
    const ojson stat = {{"zone", "5A"}, {"letter", "A"}, {"name", "Cool (5)"}, {"companion_stat", true}, {"source", "chicago.stat"}};
    // The source and the edition are joined for display, so these two become 业主表（2025版）.
    const ojson user = {{"zone", "5B"}, {"letter", "B"}, {"name", "Cool (5)"}, {"user_supplied", true},
                        {"source", "业主表"}, {"edition", "2025版"}};
    struct Case {
        ojson ashrae;
        ojson moisture;
        // Separate from the user_supplied flag in the zone record: the flag goes with the nature
        // and basis texts, while the origin given here picks the button wording.
        std::optional<nlohmann::json> user_override;
        const char16_t* button;
        const char16_t* nature;
        const char16_t* basis;
        const char16_t* source;
    };
    // The first three cases share one estimate and change only the moisture record, which moves
    // the basis and source texts. The last two share one user zone and change only the origin,
    // which moves only the button text.
    const Case cases[] = {
        {estimate_a, geographic, {}, u"区号来源：综合推定 · 4A（点击修改）", u"Tavoline综合推定 · 中等可信度",
         u"Köppen层：Dfa", u"当前EPW热区 + 开放地理湿度代理"},
        {estimate_a, screened, {}, u"区号来源：综合推定 · 4A（点击修改）", u"Tavoline综合推定 · 中等可信度",
         u"当前EPW降水与月温公开判据", u"当前EPW热区与湿度筛查"},
        // Neither moisture source: the nature says so and the missing reason reads 未提供.
        {estimate_a, unknown, {}, u"区号来源：综合推定 · 4A（点击修改）", u"湿度亚型资料不足", u"未提供",
         u"仅当前EPW热区筛查"},
        {stat, geographic, {}, u"区号来源：配套STAT · 5A（点击修改）", u"配套STAT值", u"随STAT中的完整区号",
         u"配套EnergyPlus STAT：chicago.stat"},
        {user, geographic, nlohmann::json{{"origin", "csv"}}, u"区号来源：CSV映射 · 5B（点击修改）", u"用户指定 / 映射",
         u"随用户提供的完整区号", u"业主表（2025版）"},
        {user, geographic, nlohmann::json{{"origin", "manual"}}, u"区号来源：人工指定 · 5B（点击修改）",
         u"用户指定 / 映射", u"随用户提供的完整区号", u"业主表（2025版）"},
    };
    for (const Case& c : cases) {
        const auto p = presenter::classification_presentation(classification(c.ashrae, c.moisture), c.user_override);
        SCOPED_TRACE(QString::fromUtf16(c.button).toStdString());
        EXPECT_EQ(p.button_text, QString::fromUtf16(c.button));
        // The records of these cases hold no companion_stat entry, so the count stays at eleven.
        ASSERT_EQ(p.ashrae_rows.size(), 11u);
        EXPECT_EQ(row_value(p.ashrae_rows, u"判定性质"_s), QString::fromUtf16(c.nature));
        EXPECT_EQ(row_value(p.ashrae_rows, u"湿度依据"_s), QString::fromUtf16(c.basis));
        EXPECT_EQ(row_value(p.ashrae_rows, u"区号来源"_s), QString::fromUtf16(c.source));
        // The screening row keeps the data's own estimate, zone 4, even where the zone in use is
        // 5A from a STAT or 5B from the user.
        EXPECT_EQ(row_value(p.ashrae_rows, u"当前EPW热区筛查"_s), u"4"_s);
    }

    // A STAT beside the file whose zone is not taken gets a row of its own with the reason: of
    // another station, refused or unreadable, or without a zone line. One whose zone is taken
    // shows as the zone's source instead.
    for (const auto& [status, shown] : {std::pair{"other_station", true}, std::pair{"station_unknown", true},
                                        std::pair{"not_found", true}, std::pair{"unreadable", true},
                                        std::pair{"matched", false}}) {
        ojson c = classification(estimate_a, geographic);
        c["companion_stat"] = {{"status", status}, {"reason", "配套STAT的原因：X"}};
        const auto rows = presenter::classification_presentation(c, {}).ashrae_rows;
        // Every status but matched adds one row to the eleven, and that row must come last.
        ASSERT_EQ(rows.size(), shown ? 12u : 11u) << status;
        if (shown) {
            EXPECT_EQ(rows.back(), (std::pair{u"配套STAT"_s, u"配套STAT的原因：X"_s})) << status;
        }
    }

    const auto p = presenter::classification_presentation(classification(estimate_a, geographic), {});
    // Comparing the whole list also fixes the order of the rows. -4.25 is exact in binary, a true
    // tie, so it goes to the even digit and gives -4.2.
    EXPECT_EQ(p.china_rows, (presenter::Rows{{u"分区代号"_s, u"第 2 区"_s},
                                             {u"分区名称"_s, u"寒冷地区"_s},
                                             {u"一月平均温度"_s, u"-4.2 °C"_s},  // half to even of the binary value
                                             {u"七月平均温度"_s, u"25.0 °C"_s},
                                             {u"≤5°C 天数"_s, u"97  天"_s},
                                             {u"≥25°C 天数"_s, u"12  天"_s},
                                             {u"结果性质"_s, u"当前EPW筛查估算，非官方站点附录"_s}}));
    EXPECT_EQ(row_value(p.ashrae_rows, u"CDD(10°C)"_s), u"1800 °C·d"_s);
    EXPECT_EQ(row_value(p.ashrae_rows, u"HDD(18°C)"_s), u"3413 °C·d"_s);
}

// The proxy's record as the classification stores it, with the raster named by the environment.
ojson proxy_with_raster(const QString& raster) {
    // The environment is shared by the whole process, so the old value is put back before
    // returning. qgetenv gives an empty array both for an unset and for an empty variable, hence
    // the separate flag that decides between restoring and unsetting.
    const QByteArray saved = qgetenv("TAVOLINE_KOPPEN_RASTER");
    const bool had = qEnvironmentVariableIsSet("TAVOLINE_KOPPEN_RASTER");
    qputenv("TAVOLINE_KOPPEN_RASTER", QFile::encodeName(raster));
    // The record is built while the variable still names the test's raster; restoring it first
    // would make the result depend on the machine.
    ojson record = geoclimate::ashrae_moisture_proxy(40, 116, 4).to_json();
    if (had) qputenv("TAVOLINE_KOPPEN_RASTER", saved);
    else qunsetenv("TAVOLINE_KOPPEN_RASTER");
    return record;
}

TEST(OverviewPresenter, WithoutTheKoppenLayerTheNoteSaysWhatTheMoistureLetterRestsOn) {
    QTemporaryDir dir;
    const QString damaged = dir.filePath(u"koppen.tif"_s);
    {
        // The inner scope closes the file, which flushes it, before the proxy opens it. The 4096
        // bytes make a file that exists but is no TIFF.
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    const ojson estimate = {{"zone", "4A"}, {"letter", "A"}, {"name", "Mixed (4)"}, {"confidence", "low"}};
    const ojson screened = {{"status", "screened"}, {"reason", "当前EPW未满足Dry或Marine筛查条件，筛查为Moist"}};
    // A typical year without precipitation: the letter cannot be decided.
    const ojson dry = {{"status", "unknown"}, {"reason", "液态降水全年为0，无法区分真实无降水与源数据未提供"}};
    // Returns the layer gap and the explanatory note from the same record, so that one comparison
    // can check that the note begins with the gap.
    const auto shown = [&](const ojson& moisture, const ojson& geographic) {
        ojson c = classification(estimate, moisture);
        c["geographic_screening"] = geographic;
        return std::pair{presenter::koppen_layer_gap(c),
                         row_value(presenter::classification_presentation(c, {}).ashrae_rows, u"依据说明"_s)};
    };
    // The gap of the damaged raster is left empty here because its wording includes the reader's
    // reason, which is known only once the record exists.
    struct {
        const char* what;
        ojson geographic;
        QString gap;
    } layers[] = {
        {"no raster", proxy_with_raster(dir.filePath(u"absent.tif"_s)), u"离线Köppen–Geiger地理层缺失"_s},
        // Found but unusable: said as damaged, with the reader's reason, never as missing.
        {"damaged raster", proxy_with_raster(damaged), {}},
    };
    // Taken from the record itself and checked by its beginning only, so any detail the reader
    // adds after it does not break the test.
    const QString reason = QString::fromStdString(layers[1].geographic["geographic"].value("reason", std::string()));
    EXPECT_TRUE(reason.startsWith(u"Köppen-Geiger离线图层无法读取：文件不是有效的TIFF图像或已损坏"_s)) << reason.toStdString();
    layers[1].gap = u"离线Köppen–Geiger地理层已损坏或无法读取（%1）"_s.arg(reason);
    for (const auto& layer : layers) {
        SCOPED_TRACE(layer.what);
        // With a letter that could be screened, the note is the gap followed by the screening
        // reason in brackets.
        EXPECT_EQ(shown(screened, layer.geographic),
                  std::pair(layer.gap, layer.gap + u"：湿度亚型改按当前EPW液态降水判定（当前EPW未满足Dry或Marine筛查条件，筛查为Moist）"_s));
        // With an undecided letter, the note has to say that precipitation was the only basis left
        // and that the subtype could not be determined.
        EXPECT_EQ(shown(dry, layer.geographic).second,
                  layer.gap + u"，湿度亚型只能依据当前EPW液态降水；液态降水全年为0，无法区分真实无降水与源数据未提供，湿度亚型无法判定"_s);
        const QString intro = presenter::zone_source_intro(layer.gap);
        EXPECT_TRUE(intro.contains(layer.gap + u"，湿度亚型改按当前EPW液态降水筛查"_s)) << intro.toStdString();
        // The introduction must not also claim that the layer is in use when there is a gap.
        EXPECT_FALSE(intro.contains(u"地理层用于湿度亚型"));
    }
    EXPECT_FALSE(layers[1].gap.contains(u"缺失"));

    // With the layer present (here: a site it holds no class for) the note is the reason alone.
    EXPECT_EQ(shown(screened, {{"status", "unknown"}, {"method", "KOPPEN_NO_LAND_PIXEL"}}),
              std::pair(QString(), u"当前EPW未满足Dry或Marine筛查条件，筛查为Moist"_s));
    // An empty gap means the layer is present, so the introduction names it as the basis for the
    // moisture subtype.
    EXPECT_TRUE(presenter::zone_source_intro({}).contains(u"Köppen–Geiger 1991–2020地理层用于湿度亚型"));
}

TEST(OverviewPresenter, ConfidenceAndMoistureSubtypeTexts) {
    const ojson geographic = {{"status", "geographic_inference"}};
    // The last entry is a value the presenter does not know; it must fall back to the neutral 筛查结果
    // and not leave the text blank.
    const std::pair<const char*, const char16_t*> confidences[] = {
        {"medium", u"中等可信度"}, {"medium_low", u"中低可信度"}, {"low", u"低可信度"}, {"none", u"资料不足"}, {"odd", u"筛查结果"}};
    for (const auto& [confidence, text] : confidences) {
        const auto p = presenter::classification_presentation(
            classification({{"zone", "4A"}, {"letter", "A"}, {"confidence", confidence}}, geographic), {});
        EXPECT_EQ(row_value(p.ashrae_rows, u"判定性质"_s), u"Tavoline综合推定 · "_s + QString::fromUtf16(text));
    }
    // An empty letter and a question mark mean different things: the first says that a subtype
    // does not apply, the second that it could not be determined.
    const std::pair<const char*, const char16_t*> letters[] = {{"A", u"湿润 Moist (A)"}, {"B", u"干燥 Dry (B)"},
                                                               {"C", u"海洋性 Marine (C)"}, {"", u"不适用（热区7/8）"},
                                                               {"?", u"未知（当前EPW资料不足）"}};
    for (const auto& [letter, text] : letters) {
        // The zone stays at 7 for all letters, so the text is shown to follow the letter alone.
        const auto p = presenter::classification_presentation(classification({{"zone", "7"}, {"letter", letter}}, geographic), {});
        EXPECT_EQ(row_value(p.ashrae_rows, u"湿度亚型"_s), QString::fromUtf16(text)) << letter;
    }
}

class OverviewData : public ::testing::Test {
protected:
    // Builds a common year of 8760 records, applies the edit to each one if there is an edit, and
    // parses the written file, so missing codes pass through the real reader. The record numbers
    // given to the edit start at 1.
    EPWData year(const std::function<void(int, QStringList&)>& edit = {}) {
        auto builder = test::EpwBuilder::common_year();
        if (edit) builder.edit(edit);
        return epw_io::parse(builder.write(dir));
    }
    QTemporaryDir dir;
};

TEST_F(OverviewData, MissingValueShares) {
    EXPECT_EQ(presenter::data_integrity_text(year()), u"✓ 无明显缺测"_s);
    const auto missing_drybulb = [](int count) {
        // The count is captured by value because the returned function outlives this call.
        return [count](int record, QStringList& cells) {
            if (record <= count) cells[6] = u"99.9"_s;
        };
    };
    // One record of 8760 is about 0.011 %, which rounds to 0.0 %, yet the field must still be
    // listed. Five records are about 0.057 % and show as 0.1 %.
    EXPECT_EQ(presenter::data_integrity_text(year(missing_drybulb(1))), u"缺测变量（按 EPW 字段缺失码识别）：\n干球温度: 0.0%"_s);
    EXPECT_EQ(presenter::data_integrity_text(year(missing_drybulb(5))), u"缺测变量（按 EPW 字段缺失码识别）：\n干球温度: 0.1%"_s);
    // Fields in file order, each on its own line, named as users read them.
    const EPWData two = year([](int record, QStringList& cells) {
        // The weather values start at cell 6, so an offset of 3 is the station pressure, with
        // 999999 as its missing code. 876 of 8760 records are exactly 10 %.
        if (record <= 876) cells[6 + 3] = u"999999"_s;  // pressure: 10 %
        if (record == 1) cells[6] = u"99.9"_s;
    });
    EXPECT_EQ(presenter::data_integrity_text(two), u"缺测变量（按 EPW 字段缺失码识别）：\n干球温度: 0.0%\n本站气压: 10.0%"_s);
}

TEST_F(OverviewData, CardsShowMeansAndMonthlyGaps) {
    const EPWData data = year([](int record, QStringList& cells) {
        cells[6 + 3] = u"999999"_s;                          // no pressure at all
        // January has 31 × 24 = 744 records and February adds 28 × 24 = 672, so records 745 to
        // 1416 are February.
        if (record > 744 && record <= 1416) cells[6 + 15] = u"999"_s;  // no wind in February
    });
    const auto card = [&](int index) { return presenter::card_content(data, presenter::CARDS[index]); };
    EXPECT_EQ(card(3).value, u"—"_s);
    // The series is still there with no pressure at all, but it has no finite value, so there is
    // no range to draw.
    ASSERT_TRUE(card(3).spark);
    EXPECT_FALSE(presenter::spark_range(*card(3).spark));

    const auto wind = card(2);
    EXPECT_TRUE(wind.value.endsWith(u" m/s"_s)) << wind.value.toStdString();
    ASSERT_EQ(wind.spark->size(), 12u);
    // Index 1 is February. The gap stays in its place as NaN, so the other months keep their
    // positions among the twelve.
    EXPECT_TRUE(std::isnan((*wind.spark)[1]));
    std::vector<double> others = *wind.spark;
    // With the NaN taken out the range must be the same, which shows that a gap has no influence
    // on the limits.
    others.erase(others.begin() + 1);
    EXPECT_EQ(presenter::spark_range(*wind.spark), presenter::spark_range(others));

    EXPECT_EQ(card(5).value, u"8760 行"_s);
    // A row count has no course over the months, so this card carries no series at all.
    EXPECT_FALSE(card(5).spark);
    EXPECT_TRUE(card(0).value.endsWith(u" °C"_s));
    EXPECT_TRUE(card(1).value.endsWith(u" %"_s));
}

TEST(OverviewPresenter, SparkRangeCoversFiniteValuesWithMargins) {
    const double nan = std::nan("");
    EXPECT_FALSE(presenter::spark_range({}));
    // A single value is not enough for a range, just as an empty series is not.
    EXPECT_FALSE(presenter::spark_range({3.0}));
    // The NaN is passed over; the span of 10 gives a margin of 1.5 on each side, hence -1.5 and
    // 11.5.
    EXPECT_EQ(presenter::spark_range({0.0, nan, 10.0}), (std::pair{-1.5, 11.5}));
    // Equal values have a span of zero, and 15 % of it would leave limits of no height. The range
    // must still open around the value: it starts below 2 and its ends add up to 4, so 2 is the
    // middle.
    const auto flat = presenter::spark_range({2.0, 2.0});
    ASSERT_TRUE(flat);
    EXPECT_LT(flat->first, 2.0);
    EXPECT_DOUBLE_EQ(flat->first + flat->second, 4.0);
}

TEST(OverviewPresenter, DesignPreviewLines) {
    DesignResult d;
    // Only some keys are filled on purpose; the values left out must each appear as a dash in the
    // lines below.
    d.values = {{"HDD_18.3", 1234.4}, {"CDD_18.3", 55.6}, {"cool_0.4_DB", 33.25}, {"GHI_sum", 1520400.0}, {"RH_mean", 70.2}};
    const QStringList lines = presenter::design_preview_text(d).split(u'\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], u"▤ 关键设计参数预览"_s);
    // 33.25 is exact in binary and a tie, so it rounds to the even digit and gives 33.2.
    EXPECT_EQ(lines[1], u"制冷 0.4%: DB=33.2 °C | MCWB=— | DP=—"_s);
    EXPECT_EQ(lines[2], u"供暖 99.6%: DB=— | MCWB=—"_s);
    EXPECT_EQ(lines[3], u"HDD 18.3°C: 1234 °C·d | CDD 18.3°C: 56 °C·d"_s);
    // The yearly sum is divided by 1000 for display: 1520400 becomes 1520.4 and shows as 1520.
    EXPECT_EQ(lines[4], u"年总辐射: 1520 kWh/m² | 年均 RH: 70 %"_s);
    // The last line is the quality summary of the same result, taken over unchanged; six lines in
    // all means that it holds no line break.
    EXPECT_EQ(lines[5], design_conditions::quality_summary_text(&d));
}

}  // namespace
}  // namespace tavoline
