// The comfort workspace's widget-free parts: inputs, the calculation, the hourly rows and
// model, and the view texts.

#include "core/not_a_number.h"
#include "core/comfort_calculation.h"
#include "core/comfort_inputs.h"
#include "tabs/comfort/comfort_result_model.h"
#include "tabs/comfort/comfort_result_rows.h"
#include "tabs/comfort/comfort_views.h"

#include "core/epw_io.h"
#include "core/errors.h"
#include "core/project_io.h"
#include "support/epw_builder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace tavoline {
namespace {

// Checks the comfort calculation from its scenario specs through to the texts shown. The default
// specs are evaluated directly, converted to scenarios, and then placed in full-year requests over
// a generated EPW file, where a recording progress sink observes the stages and can cancel the
// run. The result model and the risk views work instead on a hand-made result of five records, so
// that order, ties and NaN can be followed by eye. Each test builds its own inputs and none
// depends on another having run.
class RecordingSink final : public ProgressSink {
public:
    // Throws TaskCancelled at the first report of `cancel_at` percent or more.
    explicit RecordingSink(int cancel_at = 1000) : cancel_at_(cancel_at) {}
    void report(int percent, const QString& text) override {
        // The throw comes before the record is added, so a cancelled run's list ends with the last
        // stage that was let through. The default limit of 1000 lies above the final 100 percent
        // and therefore does not cancel.
        if (percent >= cancel_at_) throw TaskCancelled();
        reports.emplace_back(percent, text);
    }
    void check_cancelled() override { ++checks; }
    std::vector<std::pair<int, QString>> reports;
    int checks = 0;

private:
    int cancel_at_;
};

// Returns a copy that a test may edit freely. An unknown key gives a default-constructed spec, not
// a failure here, so a mistyped key shows up only in the caller's expectations.
ScenarioSpec scenario_of(const char* key) {
    for (const auto& [own, def] : comfort_inputs::default_specs())
        if (own == QLatin1String(key)) return def;
    return {};
}

TEST(ComfortInputs, DefaultScenariosGiveTheEnginesPmv) {
    const struct {
        const char* key;
        double pmv;
        double ppd;
    } cases[] = {{"heating", -0.16, 5.6}, {"cooling", 0.09, 5.2}, {"transition", -0.06, 5.1}};
    for (const auto& c : cases) {
        const SpecMetrics m = comfort_inputs::spec_metrics(scenario_of(c.key));
        // The tolerances are half a unit of the last digit in the table: 0.005 for two decimals of
        // PMV, 0.05 for one decimal of PPD.
        EXPECT_NEAR(m.pmv, c.pmv, 0.005) << c.key;
        EXPECT_NEAR(m.ppd, c.ppd, 0.05) << c.key;
        EXPECT_TRUE(m.comfortable) << c.key;
        EXPECT_EQ(m.state, QStringLiteral("舒适")) << c.key;
    }
}

TEST(ComfortInputs, PmvThatCannotBeComputedIsNotWarm) {
    ScenarioSpec def = scenario_of("heating");
    // Comparisons with NaN are false, so a plain chain of PMV thresholds would fall through to its
    // last state. The expected text needs invalid values to be told apart from the comfort bands.
    def.tdb = NaN;
    const SpecMetrics m = comfort_inputs::spec_metrics(def);
    EXPECT_FALSE(std::isfinite(m.pmv));
    EXPECT_FALSE(m.comfortable);
    EXPECT_EQ(m.state, QStringLiteral("参数无效"));
}

TEST(ComfortInputs, ConversionRefusesBadCalendarsAndOccupancy) {
    const struct {
        QString months, ranges;
        bool enabled;
        int start, end;
        QString message;  // empty: accepted
    } cases[] = {
        {QStringLiteral("１２， 1 2"), {}, true, 0, 24, {}},  // full-width digits and commas
        {QStringLiteral("13"), {}, true, 0, 24, QStringLiteral("月份必须是1至12，多个值用逗号分隔")},
        {QStringLiteral("x"), {}, true, 0, 24, QStringLiteral("不是有效数字：x")},
        {{}, {}, true, 0, 24, QStringLiteral("供暖工况没有设置月份或精确日期段")},
        {{}, {}, false, 0, 24, {}},
        {QStringLiteral("1"), {}, true, 8, 8, QStringLiteral("供暖工况的每日占用时段必须满足 0≤开始<结束≤24")},
        {QStringLiteral("oops"), QStringLiteral("06-01~08-31"), true, 0, 24, {}},  // ranges win over months
    };
    for (const auto& c : cases) {
        ScenarioSpec def = scenario_of("heating");
        def.months = c.months;
        def.ranges = c.ranges;
        def.enabled = c.enabled;
        def.occupied_start = c.start;
        def.occupied_end = c.end;
        // An empty message marks a row that must convert. A disabled scenario may lack a calendar,
        // while the same empty calendar is refused once it is enabled; the period 8 to 8 fails
        // because start must be strictly below end.
        if (c.message.isEmpty()) {
            EXPECT_NO_THROW(comfort_inputs::scenario_from_spec(def)) << c.months.toStdString();
        } else {
            try {
                comfort_inputs::scenario_from_spec(def);
                // Without this line a conversion that wrongly succeeds would leave the try block
                // and pass unnoticed.
                ADD_FAILURE() << "accepted " << c.months.toStdString();
            } catch (const ValueError& e) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
    }
    ScenarioSpec old = scenario_of("cooling");
    // Occupancy is optional in a spec. When both ends are absent the scenario covers the whole
    // day, 0 to 24.
    old.occupied_start.reset();
    old.occupied_end.reset();
    const IndoorScenario converted = comfort_inputs::scenario_from_spec(old);
    EXPECT_EQ(converted.occupied_start, 0);
    EXPECT_EQ(converted.occupied_end, 24);
    EXPECT_EQ(comfort_inputs::scenario_from_spec(scenario_of("heating")).months, (std::vector<int>{1, 2, 3, 11, 12}));
}

class ComfortCalculation : public ::testing::Test {
protected:
    void SetUp() override {
        epw = std::make_shared<EPWData>(epw_io::parse(test::EpwBuilder::common_year().write(dir)));
    }
    // Builds a full-year request with one mask entry per EPW row. The sink is held as a raw
    // pointer and must outlive the calculation; null means that no progress is recorded. Tests
    // change single fields of the returned copy.
    AnalysisRequest request(ProgressSink* sink = nullptr) const {
        AnalysisRequest r;
        r.epw = epw_io::immutable_snapshot(epw.get());
        r.period_mask = BoolMask::Constant(epw->n_rows, true);
        r.period = QStringLiteral("全年");
        r.pressure_kpa = 101.325;
        r.pressure_source = QStringLiteral("EPW 全年有效站压中位数");
        r.scenario_inputs = comfort_inputs::default_specs();
        // Converted from the specs at this moment, so a later edit of scenario_inputs does not
        // reach scenarios.
        r.scenarios = comfort_inputs::scenarios_from_specs(r.scenario_inputs);
        r._task_context = sink;
        return r;
    }
    static QString digest(const ComfortResult& result) {
        return QString::fromStdString(result.method_manifest.at("analysis_sha256").get<std::string>());
    }
    QTemporaryDir dir;
    std::shared_ptr<EPWData> epw;
};

TEST_F(ComfortCalculation, ReportsItsStagesAndLabelsTheRecords) {
    RecordingSink sink;
    const auto result = comfort_calculation::calculate_analysis_request(request(&sink));
    ASSERT_TRUE(result);
    std::vector<int> percents;
    for (const auto& [percent, text] : sink.reports) percents.push_back(percent);
    EXPECT_EQ(percents, (std::vector<int>{3, 12, 22, 34, 45, 54, 84, 94, 100}));
    EXPECT_EQ(sink.reports.front().second, QStringLiteral("正在检查气象数据质量…"));
    EXPECT_EQ(sink.reports.back().second, QStringLiteral("分析完成，正在更新界面…"));
    // Integer division gives 8760 / 512 = 17, plus one for the remainder: at least 18 cancellation
    // checks, or about one per 512 records, so that a long run can be stopped between stage
    // reports.
    EXPECT_GE(sink.checks, 8760 / 512 + 1);

    EXPECT_EQ(result->count, 8760);
    EXPECT_EQ(result->omitted, 0);
    EXPECT_EQ(result->time_labels[0], QStringLiteral("01月01日 01:00"));  // each hour's state at its stamp
    // EPW hours run from 1 to 24, so the last record of a day is labelled 24:00 of that day and
    // not 00:00 of the next.
    EXPECT_EQ(result->time_labels[23], QStringLiteral("01月01日 24:00"));
    EXPECT_EQ(result->indoor.scenario_name.size(), 8760);
    EXPECT_EQ(result->strategy_names.size(), 7u);
    EXPECT_EQ(QString::fromStdString(result->method_manifest.at("input_sha256").get<std::string>()),
              project_io::working_sha256(*epw));
    // Upper-casing changes nothing, which fixes the digest's hex letters as capitals.
    EXPECT_EQ(digest(*result), digest(*result).toUpper());
    EXPECT_EQ(result->utci_settings, UtciSettings{});
}

TEST_F(ComfortCalculation, EmptyOrCancelledPeriodsStopEarly) {
    RecordingSink sink;
    AnalysisRequest none = request(&sink);
    // With no record selected the calculation returns null instead of throwing, after the reports
    // at 3 and 12 percent.
    none.period_mask.setConstant(false);
    EXPECT_EQ(comfort_calculation::calculate_analysis_request(none), nullptr);
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_EQ(sink.reports.back().first, 12);

    RecordingSink cancelling(54);
    EXPECT_THROW(comfort_calculation::calculate_analysis_request(request(&cancelling)), TaskCancelled);
    // The report at 54 threw before it was stored, so 45 is the last one seen.
    EXPECT_EQ(cancelling.reports.back().first, 45);
}

TEST_F(ComfortCalculation, DigestFollowsEveryInput) {
    const QString base = digest(*comfort_calculation::calculate_analysis_request(request()));
    // Two separately built but equal requests must agree, so nothing that varies between runs may
    // enter the digest.
    EXPECT_EQ(digest(*comfort_calculation::calculate_analysis_request(request())), base);

    AnalysisRequest one_record = request();
    one_record.period_mask[100] = false;
    AnalysisRequest pressure = request();
    pressure.pressure_kpa = 100.0;
    AnalysisRequest utci = request();
    utci.utci_settings.assumptions.albedo = 0.3;
    AnalysisRequest scenario = request();
    // Only the spec is edited; the converted scenarios keep the old clothing value. The digest
    // must therefore cover the specs as entered.
    scenario.scenario_inputs[0].second.clo = 0.9;
    for (const AnalysisRequest* changed : {&one_record, &pressure, &utci, &scenario})
        EXPECT_NE(digest(*comfort_calculation::calculate_analysis_request(*changed)), base);
}

TEST_F(ComfortCalculation, StaleTestIgnoresPressureButNotInputs) {
    const AnalysisRequest r = request();
    // Filled by position, so the order must follow the struct's fields. It carries no pressure,
    // which is why a pressure difference cannot make a request stale.
    AnalysisPresent present{r.revision, r.epw_id, r.period, r.utci_settings, r.scenario_signature};
    EXPECT_FALSE(comfort_calculation::analysis_request_is_stale(r, present));
    AnalysisPresent revised = present;
    revised.revision += 1;
    AnalysisPresent no_data = present;
    no_data.epw_id.reset();
    AnalysisPresent period = present;
    period.period = QStringLiteral("1月");
    AnalysisPresent utci = present;
    utci.utci_settings.assumptions.wind_factor = 0.7;
    AnalysisPresent defs = present;
    defs.scenario_signature = "{}";
    // Each variant differs from the matching state in one field, so a comparison that was dropped
    // would be caught on its own.
    for (const AnalysisPresent* changed : {&revised, &no_data, &period, &utci, &defs})
        EXPECT_TRUE(comfort_calculation::analysis_request_is_stale(r, *changed));
}

TEST(ComfortRows, TextsOfValues) {
    EXPECT_EQ(comfort_rows::display_text(0.126), QStringLiteral("0.13"));
    EXPECT_EQ(comfort_rows::display_text(NaN), QStringLiteral("—"));
    EXPECT_EQ(comfort_rows::display_text(std::int64_t(8760)), QStringLiteral("8760"));
    EXPECT_EQ(comfort_rows::text_form(23.4), QStringLiteral("23.4"));
    EXPECT_EQ(comfort_rows::text_form(NaN), QStringLiteral("nan"));
    EXPECT_EQ(comfort_rows::quality_code_text(RecordStatus::OUT_OF_MODEL_DOMAIN), QStringLiteral("超出UTCI适用域"));
    EXPECT_EQ(comfort_rows::result_headers().size(), 19);
    // Non-finite numbers sort after every finite one.
    EXPECT_TRUE(comfort_rows::value_less(5.0, NaN));
    EXPECT_FALSE(comfort_rows::value_less(NaN, 5.0));
    // Two NaN values count as equivalent. Sorting needs a strict ordering in which no value is
    // less than itself.
    EXPECT_FALSE(comfort_rows::value_less(NaN, NaN));
}

// A hand-made result of five records: enough to show filtering, stable sorting and locating.
std::shared_ptr<ComfortResult> five_records() {
    auto r = std::make_shared<ComfortResult>();
    r->count = 5;
    // The jump from 12 to 40 keeps row numbers apart from source indices and breaks any run of
    // consecutive records.
    r->source_indices = (IntColumn(5) << 10, 11, 12, 40, 41).finished();
    r->time_labels = {QStringLiteral("01月01日 10:00"), QStringLiteral("01月01日 11:00"), QStringLiteral("01月01日 12:00"),
                      QStringLiteral("01月02日 16:00"), QStringLiteral("01月02日 17:00")};
    // Three equal values show whether a sort is stable, and the NaN at record 40 shows where
    // missing values go.
    r->tdb = (Eigen::ArrayXd(5) << 20.0, 23.4, 20.0, NaN, 20.0).finished();
    r->rh = Eigen::ArrayXd::Constant(5, 50.0);
    UtciResult& o = r->outdoor;
    // A default Eigen array has no elements, so each outdoor column gets five zeros to match count
    // before rows are read from it.
    for (Eigen::ArrayXd* values : {&o.wind_raw, &o.wind_used, &o.mrt_shade, &o.mrt_sun, &o.utci_shade, &o.utci_sun,
                                   &o.utci_delta, &o.solar_altitude, &o.projected_area_used})
        *values = Eigen::ArrayXd::Zero(5);
    r->indoor.scenario_name = {QStringLiteral("供暖工况"), QStringLiteral("工况冲突"), QStringLiteral("未分配"),
                               QStringLiteral("工况冲突"), QStringLiteral("供暖工况")};
    r->indoor.pmv = (Eigen::ArrayXd(5) << -0.16, NaN, NaN, NaN, -0.16).finished();
    r->indoor.ppd = (Eigen::ArrayXd(5) << 5.6, NaN, NaN, NaN, 5.6).finished();
    return r;
}

// Reads the display texts in the model's current row order, after filtering and sorting.
QStringList column(const ComfortResultModel& model, int c) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) out.append(model.data(model.index(row, c)).toString());
    return out;
}

TEST(ComfortResultModel, FiltersOnWhatTheRecordHoldsAndSortsStably) {
    ComfortResultModel model(nullptr);
    model.set_result(five_records());
    EXPECT_EQ(model.rowCount(), 5);
    // The record number shown is one-based: source index 10 reads 11.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("11"));
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QStringLiteral("23.40"));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(model.data(model.index(0, 2), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::Alignment(Qt::AlignCenter));

    // The surrounding blanks must be trimmed, since no scenario name contains them.
    model.setFilterFixedString(QStringLiteral("  冲突  "));
    EXPECT_EQ(model.source_indices(), (std::vector<Eigen::Index>{11, 40}));
    model.setFilterFixedString(QStringLiteral("23.4"));  // the value, not the two-decimal display
    EXPECT_EQ(model.source_indices(), (std::vector<Eigen::Index>{11}));
    model.setFilterFixedString(QStringLiteral("nan"));
    // Records 11 and 12 match through their PMV and PPD alone, so the filter searches all columns
    // and not just the temperature.
    EXPECT_EQ(model.source_indices(), (std::vector<Eigen::Index>{11, 12, 40}));

    model.setFilterFixedString({});
    model.sort(2, Qt::AscendingOrder);  // equal 20.0 rows keep their order; NaN last
    EXPECT_EQ(model.source_indices(), (std::vector<Eigen::Index>{10, 12, 41, 11, 40}));
    model.sort(2, Qt::DescendingOrder);
    // This is the ascending result read backwards: NaN comes first and the tied rows 10, 12, 41
    // become 41, 12, 10.
    EXPECT_EQ(model.source_indices(), (std::vector<Eigen::Index>{40, 11, 41, 12, 10}));
    model.sort(16, Qt::DescendingOrder);
    model.sort(16, Qt::DescendingOrder);  // equal texts reverse on every descending sort
    // Just one record has this name, so it heads the descending list however often the tied names
    // swap places.
    EXPECT_EQ(column(model, 16).first(), QStringLiteral("未分配"));

    // A new filter drops the sort.
    model.sort(17, Qt::DescendingOrder);
    model.setFilterFixedString(QStringLiteral("供暖"));
    EXPECT_EQ(model.source_indices(), (std::vector<Eigen::Index>{10, 41}));

    model.set_result(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    // With no rows the requested index is out of range, and data must answer with an invalid
    // QVariant.
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
}

TEST(ComfortViews, CardAndStrategyTexts) {
    EXPECT_EQ(comfort_views::hours_percent(2000, 8760), QStringLiteral("2,000 / 22.8%"));
    // A total of zero yields 0.0% instead of a division by zero.
    EXPECT_EQ(comfort_views::hours_percent(0, 0), QStringLiteral("0 / 0.0%"));
    UtciSummary summary;
    EXPECT_EQ(comfort_views::delta_card(summary), QStringLiteral("—"));
    summary.delta_p95_c = 3.25;
    // 3.25 is exact in binary and lies midway between 3.2 and 3.3; the expected text takes the
    // even digit.
    EXPECT_EQ(comfort_views::delta_card(summary), QStringLiteral("3.2 °C"));

    StrategyRow empty{QStringLiteral("加湿"), 0, {}, {}};
    EXPECT_EQ(comfort_views::strategy_cells(empty, 8760),
              (QStringList{QStringLiteral("加湿"), QStringLiteral("0"), QStringLiteral("0.0%"), QStringLiteral("0"),
                           QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—")}));
    TimingProfile profile;
    // Months are indexed from zero, so 6 is July. June with 40 hours and July and August with 30
    // each are named, while January's 5 hours are left out.
    profile.month_hours[6] = 30;
    profile.month_hours[7] = 30;
    profile.month_hours[0] = 5;
    profile.month_hours[5] = 40;
    EXPECT_EQ(comfort_views::main_months(profile), QStringLiteral("6月、7月、8月"));
    // Hours, unlike months, are shown as their own index, padded to two digits.
    profile.hour_hours[9] = 2;
    EXPECT_EQ(comfort_views::main_hours(profile), QStringLiteral("09时"));
    EXPECT_EQ(comfort_views::zone_vertices_text(comfort_analysis::passive_strategy_zones().front()),
              QStringLiteral("8.0/2.0；20.0/2.0；20.0/12.0；8.0/9.0"));
}

TEST(ComfortViews, RiskThresholdsAndPeriodOrder) {
    auto r = five_records();
    r->months = IntColumn::Constant(5, 1);
    r->days = (IntColumn(5) << 1, 1, 1, 2, 2).finished();
    r->hours = (IntColumn(5) << 11, 12, 13, 17, 18).finished();
    // The heat limit is inclusive: 26.0 counts, 25.9 and NaN do not, leaving records 10, 40 and
    // 41.
    r->outdoor.utci_sun = (Eigen::ArrayXd(5) << 26.0, 25.9, NaN, 30.0, 30.0).finished();
    // The cold limit is exclusive at 9: 9.0 stays out, while 8.9, 8.0 and 5.0 give records 11, 12
    // and 40.
    r->outdoor.utci_shade = (Eigen::ArrayXd(5) << 9.0, 8.9, 8.0, 5.0, 20.0).finished();
    const auto profiles = comfort_views::utci_risk_profiles(*r);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].name, QStringLiteral("无遮挡日照热应激（UTCI≥26°C）"));
    const auto rows = comfort_views::utci_period_rows(profiles);
    // Heat: 10 and 40–41; cold: 11–12 and 40. At record 40 heat comes first.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].period.start_source, 10);
    EXPECT_EQ(rows[1].period.start_source, 11);
    EXPECT_EQ(rows[2].risk, profiles[0].name);
    EXPECT_EQ(rows[2].period.start_source, 40);
    // Both risks start a period at record 40, so the tie is settled by the order of the profiles.
    EXPECT_EQ(rows[3].risk, profiles[1].name);
}

}  // namespace
}  // namespace tavoline
