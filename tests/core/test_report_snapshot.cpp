/*
 * Checks the report snapshot end to end: a climate dataset is turned into one JSON payload, which
 * is then read back, validated against the data and flattened into audit rows. Each test starts
 * from a fresh four-day dataset and changes either that dataset or a copy of the payload. Refusals
 * are told apart by message: one for a snapshot that does not fit the data or parameters, one for
 * a payload that no longer matches its own checksum.
 */
#include "core/report_snapshot.h"

#include "core/errors.h"
#include "core/project_io.h"
#include "core/result_cache.h"
#include "support/epw_builder.h"
#include "support/expect_error.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using nlohmann::ordered_json;
using report_snapshot::climate_snapshot;
using test::EpwBuilder;

const QString kMismatch = u"分析结果与当前数据或参数不一致，请重新分析后导出"_s;
const QString kDamaged = u"分析结果快照校验失败，请重新分析"_s;

// Four days; records 0 to 9 carry a missing wind speed, so the wind block has 86 hours.
class ReportSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = std::make_shared<EPWData>(epw_io::parse(EpwBuilder::days(QDate(2001, 6, 1), 4).write(dir)));
        // Writes through get() land in the dataset itself. Of 4 × 24 = 96 hours, ten are lost to
        // wind alone, so the temperature and humidity counts stay at 96.
        for (Eigen::Index i = 0; i < 10; ++i) data->get("wind_speed")[i] = 999.0;
    }

    QTemporaryDir dir;
    std::shared_ptr<EPWData> data;
};

TEST_F(ReportSnapshotTest, PayloadHoldsEveryResultInOrderAndIsCachedPerBase) {
    const ReportSnapshot first = climate_snapshot(data);
    const ordered_json p = first.read();
    std::vector<std::string> keys;
    for (auto it = p.begin(); it != p.end(); ++it) keys.push_back(it.key());
    EXPECT_THAT(keys, ::testing::ElementsAre("input_sha256", "base_c", "registry", "design", "degree_days", "monthly",
                                             "histogram", "windrose", "psychrometric", "snapshot_id"));
    EXPECT_EQ(p["input_sha256"], project_io::working_sha256(*data).toStdString());
    EXPECT_TRUE(p["base_c"].is_number_float());
    EXPECT_EQ(p["degree_days"]["base_c"], 18.3);

    const ordered_json& wind = p["windrose"];
    EXPECT_EQ(wind["quality"]["valid_hours"], 86);
    EXPECT_EQ(wind["parameters"], ordered_json({{"n_sectors", 16}, {"speed_step", 2.0}, {"calm_threshold", 0.5},
                                                {"bin_mode", "centered"}}));
    // Calm hours are held apart from the sector and speed table, so only the two together make up
    // 100 percent.
    double total = wind["calm"].get<double>();
    for (const auto& row : wind["frequency"])
        for (const auto& v : row) total += v.get<double>();
    EXPECT_NEAR(total, 100.0, 1e-9);
    EXPECT_EQ(p["psychrometric"]["valid"].size(), 96u);

    ordered_json content = p;
    // The id is a fingerprint of everything but itself, so it has to be taken out before the hash
    // is recomputed.
    content.erase("snapshot_id");
    EXPECT_EQ(p["snapshot_id"], result_cache::fingerprint(content).toStdString());
    EXPECT_EQ(climate_snapshot(data).read()["snapshot_id"], p["snapshot_id"]);
    EXPECT_NE(climate_snapshot(data, 18.0).read()["snapshot_id"], p["snapshot_id"]);
}

TEST_F(ReportSnapshotTest, HeldSnapshotIsRefusedOnceBaseOrDataChange) {
    const ReportSnapshot s = climate_snapshot(data, 18.3);
    EXPECT_NO_THROW(climate_snapshot(data, 18.3, s));
    EXPECT_EQ(test::message_of<ValueError>([&] { s.validate(*data, 18.0); }), kMismatch);
    // No result_cache::note_edit follows this write, yet the held snapshot must still be refused.
    data->get("drybulb")[3] += 0.1;
    EXPECT_EQ(test::message_of<ValueError>([&] { climate_snapshot(data, 18.3, s); }), kMismatch);
}

TEST_F(ReportSnapshotTest, DamagedCopyIsRefusedAndCopiesNeverReachTheOriginal) {
    const ReportSnapshot s = climate_snapshot(data);
    ordered_json copy = s.read();
    // Only the result changes while the stored id stays, so the checksum no longer fits the
    // content.
    copy["design"]["DB_max"] = 99.0;
    EXPECT_EQ(test::message_of<ValueError>([&] { ReportSnapshot(copy).validate(*data); }), kDamaged);
    EXPECT_NO_THROW(s.validate(*data));  // the change stayed in the copy

    copy = s.read();
    // This edit also leaves the id stale, yet the mismatch message is expected: the registry has
    // to be compared before the checksum.
    copy["registry"]["design"]["algorithm_version"] = "v0";
    EXPECT_EQ(test::message_of<ValueError>([&] { ReportSnapshot(copy).validate(*data); }), kMismatch);
    // A payload that is a bare string, not an object, must end in the same ValueError rather than
    // a JSON type error.
    EXPECT_EQ(test::message_of<ValueError>([&] { ReportSnapshot(ordered_json("junk")).validate(*data); }), kMismatch);
}

TEST_F(ReportSnapshotTest, AuditDropsTheHourlySeriesAndRowsTraceTheResult) {
    const ReportSnapshot s = climate_snapshot(data);
    const ordered_json audit = s.audit();
    EXPECT_FALSE(audit.contains("psychrometric"));
    EXPECT_EQ(audit.size(), s.read().size() - 1);
    EXPECT_EQ(audit["snapshot_id"], s.read()["snapshot_id"]);

    const std::vector<AuditRow> rows = report_snapshot::audit_rows(s);
    QStringList labels;
    for (const AuditRow& r : rows) labels << r.label;
    // The checks below pick rows by position, so this order is pinned first.
    EXPECT_EQ(labels, QStringList({u"结果快照SHA-256"_s, u"工作数据SHA-256"_s, u"计算范围"_s, u"度日基准°C"_s,
                                   u"有效数据摘要"_s, u"计算方法与结果JSON"_s}));
    EXPECT_EQ(rows[0].value, audit["snapshot_id"]);
    EXPECT_EQ(rows[2].value, "当前EPW全部记录；按结果所需字段排除无效记录");
    EXPECT_EQ(rows[3].value, 18.3);
    EXPECT_EQ(rows[4].value, "温度有效 96/96 小时；湿空气伴随量有效 96/96 小时；度日有效 4/4 天");
    EXPECT_EQ(rows[5].value, result_cache::canonical_json(audit));
}

TEST_F(ReportSnapshotTest, DesignFailurePassesThrough) {
    // 99.9 marks a missing dry bulb, so no record is left for the design values and their own
    // error must arrive unchanged.
    for (Eigen::Index i = 0; i < data->n_rows; ++i) data->get("drybulb")[i] = 99.9;
    EXPECT_EQ(test::message_of<ValueError>([&] { climate_snapshot(data); }),
              u"当前EPW没有可用于设计参数的有效干球温度记录"_s);
}

}  // namespace
