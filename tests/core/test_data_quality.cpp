/*
 * Checks how weather records are sorted into valid, suspect, invalid and missing, and how that
 * reaches the user as masks and as a report. Tests mostly parse a small generated EPW file,
 * overwrite chosen values in memory, and then call analysis_quality for the mask of one analysis,
 * bsrn_shortwave_quality for the radiation limits, or inspect for the report. expect_consistent
 * holds the rules that tie the arrays of a mask together. Data from quiet_days has no usable sun
 * geometry, so a test must set the sun before a radiation limit can fire.
 */
#include "core/data_quality.h"

#include "core/epw_fields.h"
#include "core/errors.h"
#include "core/field_masks.h"
#include "support/arrays.h"
#include "support/expect_error.h"
#include "support/epw_builder.h"
#include "support/recording_sink.h"
#include "support/string_lists.h"
#include "support/test_data.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using tavoline::test::EpwBuilder;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Indices = std::vector<std::int64_t>;

using tavoline::test::s;
Indices vec(const RecordIndices& indices) { return {indices.begin(), indices.end()}; }

using test::message_of;

using test::RecordingSink;

// The record is a zero-based index here, while the report's texts count from one: a value set at
// index 12 shows as EPW记录13.
void set_value(EPWData& data, const char* field, Eigen::Index record, double value) { data.get(field)[record] = value; }

// Keeps the order of mask.causes, so the comparisons also fix that order: by required field, and
// within a field the physical limit before the rare one.
std::vector<std::pair<std::string, Indices>> causes_of(const QualityMask& mask) {
    std::vector<std::pair<std::string, Indices>> out;
    for (const auto& [key, indices] : mask.causes) out.emplace_back(s(key), indices);
    return out;
}

// A status that no record has gets no entry at all. Expected maps must leave it out; an entry with
// the count 0 would not compare equal.
std::map<RecordStatus, std::int64_t> status_counts(const QualityMask& mask) {
    std::map<RecordStatus, std::int64_t> counts;
    for (const RecordStatus status : mask.status) ++counts[status];
    return counts;
}

// The invariants every mask keeps, whatever the data.
void expect_consistent(const QualityMask& mask, Eigen::Index n) {
    // The sizes are asserted first because the loops below index by n. A fatal failure leaves this
    // helper only, and the calling test goes on.
    ASSERT_EQ(mask.valid.size(), n);
    ASSERT_EQ(mask.status.size(), std::size_t(n));
    EXPECT_TRUE(((mask.missing || mask.invalid) == mask.excluded).all());
    EXPECT_TRUE((mask.valid == !mask.excluded).all());
    EXPECT_EQ(mask.valid_count + mask.excluded_count, n);
    // Rebuilds the exclusion from the causes alone. It must equal mask.excluded, so a record
    // cannot be excluded without a cause, nor have an excluding cause and still be used.
    BoolMask from_excluding_causes = BoolMask::Constant(n, false);
    for (const auto& [key, indices] : mask.causes) {
        EXPECT_FALSE(indices.empty()) << s(key);
        EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end())) << s(key);
        // Rare values make a record suspect and do not exclude it, so their causes stay out of the
        // union.
        if (!key.endsWith(u":bsrn_rare"))
            for (const auto i : indices) from_excluding_causes[i] = true;
    }
    EXPECT_TRUE((from_excluding_causes == mask.excluded).all());
    for (Eigen::Index i = 0; i < n; ++i) {
        // The order of the tests is the rank of the states: missing, invalid, suspect, valid. A
        // record with a missing humidity and a temperature out of range is MISSING, although its
        // invalid flag is set as well.
        const RecordStatus expected = mask.missing[i]   ? RecordStatus::MISSING
                                      : mask.invalid[i] ? RecordStatus::INVALID
                                      : mask.suspect[i] ? RecordStatus::SUSPECT
                                                        : RecordStatus::VALID;
        ASSERT_EQ(mask.status[std::size_t(i)], expected) << "record " << i;
    }
}

// Returns a copy of the first row that matches. With the default field it finds rows that name no
// field; several exclusion rows share that, and then the earliest in the report wins.
std::optional<QualityIssue> find_row(const QualityReport& report, const QString& category, const QString& field = {}) {
    for (const QualityIssue& row : report.issues)
        if (row.category == category && row.field == field) return row;
    return std::nullopt;
}

// Two June days (48 records) on which no shortwave test can fire: the extraterrestrial
// direct radiation is 0 everywhere, so the geometry is never usable.
class QualityFixture : public ::testing::Test {
protected:
    EPWData parse(const EpwBuilder& builder) { return epw_io::parse(builder.write(dir)); }
    EPWData quiet_days(EpwBuilder builder = EpwBuilder::days(QDate(2001, 6, 1), 2)) {
        EPWData data = parse(builder);
        data.set("ext_dir_norm_rad", 0.0);
        return data;
    }

    QTemporaryDir dir;
};

// ---------------------------------------------------------------------------------------
// Tables

TEST(DataQualityTables, AnalysisKeysHaveTheirFieldsAndLabels) {
    struct Case {
        const char* key;
        std::vector<std::string> fields;
        const char* label;
    };
    // The last two cases carry rules of their own: timeseries takes its single field from the
    // caller and has its key for a label, and Design_Wind shows that keys match whatever their
    // case.
    const std::vector<Case> cases{
        {"psychrometric", {"drybulb", "rh", "pressure"}, "焓湿图"},
        {"windrose", {"wind_dir", "wind_speed"}, "风玫瑰"},
        {"utci",
         {"drybulb", "rh", "wind_speed", "horiz_ir", "glob_horiz_rad", "dir_norm_rad", "diff_horiz_rad"},
         "室外UTCI"},
        {"design_temperature", {"drybulb"}, "设计参数/度日（温度）"},
        {"design_psychrometric", {"drybulb", "rh", "pressure"}, "设计参数（湿空气伴随量）"},
        {"design_humidity", {"rh"}, "设计参数（相对湿度）"},
        {"design_wind", {"wind_dir", "wind_speed"}, "设计参数（风）"},
        {"design_radiation", {"glob_horiz_rad"}, "设计参数（太阳辐射）"},
        {"climate_moisture", {"drybulb", "liq_precip_depth"}, "气候分区（温度与降水）"},
        {"timeseries", {"visibility"}, "timeseries"},
        {"Design_Wind", {"wind_dir", "wind_speed"}, "设计参数（风）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<std::string> fields;
        // visibility is passed with every key, and the expected lists show that just timeseries
        // makes use of it.
        for (const QString& f : data_quality::module_fields(QString::fromUtf8(c.key), u"visibility"_s)) fields.push_back(s(f));
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(s(data_quality::module_label(QString::fromUtf8(c.key))), c.label);
    }
}

TEST(DataQualityTables, LabelsBoundsAndStatusCodes) {
    EXPECT_EQ(s(data_quality::field_label("drybulb")), "干球温度");
    EXPECT_EQ(s(data_quality::field_label("diffuse_ratio")), "散射/全球辐射");
    // Every data field has a Chinese name; anything else is shown as it is.
    for (int k = 0; k < epw_io::N_DATA; ++k) {
        const QString label = data_quality::field_label(epw_io::field_name(k));
        EXPECT_NE(label, epw_io::field_name(k));
        EXPECT_TRUE(label.front().script() == QChar::Script_Han) << s(label);
    }
    EXPECT_EQ(s(data_quality::field_label("pres_weather_codes")), "现时天气代码");
    EXPECT_EQ(s(data_quality::field_label("not_a_field")), "not_a_field");

    // Two kinds of absence must be kept apart: a field without any bounds gives a null pointer,
    // while one that is open at the top gives bounds whose upper is empty. Check the pointer
    // before reading upper.
    const data_quality::FieldBounds* ceiling = data_quality::field_bounds("ceiling_hgt");
    ASSERT_NE(ceiling, nullptr);
    EXPECT_EQ(ceiling->upper, 77777.0);
    EXPECT_EQ(data_quality::field_bounds("glob_horiz_rad")->upper, std::nullopt);
    EXPECT_EQ(data_quality::field_bounds("precip_water"), nullptr);

    for (const RecordStatus status : {RecordStatus::VALID, RecordStatus::SUSPECT, RecordStatus::INVALID,
                                      RecordStatus::MISSING, RecordStatus::OUT_OF_MODEL_DOMAIN})
        EXPECT_EQ(data_quality::record_status_from_text(data_quality::record_status_text(status)), status);
    EXPECT_EQ(s(data_quality::record_status_text(RecordStatus::OUT_OF_MODEL_DOMAIN)), "OUT_OF_MODEL_DOMAIN");
    // Status texts are matched with their case, unlike analysis keys.
    EXPECT_EQ(data_quality::record_status_from_text(u"valid"), std::nullopt);
}

// ---------------------------------------------------------------------------------------
// Masks

TEST_F(QualityFixture, UnknownKeysAndFieldsAreRefused) {
    const EPWData data = quiet_days();
    // The message repeats the key as the caller wrote it, not in its lower-case form. TimeSeries
    // below is a known key and fails because no variable comes with it.
    EXPECT_EQ(s(message_of<KeyError>([&] { data_quality::analysis_quality(data, u"Comfort"_s); })),
              "未知分析模块或缺少变量：Comfort");
    EXPECT_EQ(s(message_of<KeyError>([&] { data_quality::analysis_quality(data, u"TimeSeries"_s); })),
              "未知分析模块或缺少变量：TimeSeries");
    // solar_closure appears as the field of report rows, but it is no column of the data, so it
    // cannot be analysed as a time series.
    EXPECT_EQ(s(message_of<KeyError>([&] { data_quality::analysis_quality(data, u"timeseries"_s, u"solar_closure"_s); })),
              "未知 EPW 数据字段: solar_closure");
}

// The masks read the records a block at a time: a fault is found on either side of a block's
// edge and in the last, short block, by the masks and by the editor's missing cells alike.
TEST_F(QualityFixture, MasksFindFaultsOnEveryRecordWhereverItFallsInTheWalk) {
    EPWData data = quiet_days(EpwBuilder::days(QDate(2001, 1, 1), 30));  // 720 records
    // Records 255 to 257 and 511 to 512 straddle multiples of 256. The last fault, 719, ends the
    // 208 records that remain after two blocks of that size.
    const Indices faults{0, 255, 256, 257, 511, 512, data.n_rows - 1};
    for (const std::int64_t r : faults) {
        set_value(data, "rh", r, 999);
        // The pressure fault sits one record after the humidity fault, so most faulty records have
        // one cause alone. The last record has no successor and uses record 1 instead.
        set_value(data, "pressure", r + 1 < data.n_rows ? r + 1 : 1, 30000);
    }
    Indices pressure_faults;
    for (const std::int64_t r : faults) pressure_faults.push_back(r + 1 < data.n_rows ? r + 1 : 1);
    std::sort(pressure_faults.begin(), pressure_faults.end());
    pressure_faults.erase(std::unique(pressure_faults.begin(), pressure_faults.end()), pressure_faults.end());

    const QualityMask mask = data_quality::analysis_quality(data, u"psychrometric"_s);
    const std::vector<std::pair<std::string, Indices>> causes{{"rh:missing", faults}, {"pressure:range", pressure_faults}};
    EXPECT_EQ(causes_of(mask), causes);
    expect_consistent(mask, data.n_rows);

    const int rh = epw_io::require_field_index(u"rh");
    // The masks come back in the order of the requested fields, so masks[0] is drybulb, which has
    // no fault, and masks[1] is rh.
    const std::vector<BoolMask> masks = epw_io::missing_masks(data, {epw_io::require_field_index(u"drybulb"), rh});
    EXPECT_FALSE(masks[0].any());
    const BoolMask column = epw_io::missing_mask(u"rh", data.get(u"rh"));
    EXPECT_TRUE((masks[1] == column).all());
    Indices found;
    for (Eigen::Index r = 0; r < data.n_rows; ++r)
        if (column[r]) found.push_back(r);
    EXPECT_EQ(found, faults);

    // The cleaned values, one field alone or several in one walk: NaN exactly at the faults.
    const std::vector<Eigen::ArrayXd> clean = epw_io::clean_columns(data, {rh, epw_io::require_field_index(u"pressure")});
    const Eigen::ArrayXd rh_values = epw_io::clean_values(u"rh", data.get(u"rh"));
    // Compared by bits because the blanks are NaN, and NaN never equals itself under ==.
    EXPECT_TRUE(test::same_bits(clean[0], rh_values));
    EXPECT_TRUE(test::same_bits(clean[1], epw_io::clean_values(u"pressure", data.get(u"pressure"))));
    Indices blank;
    for (Eigen::Index r = 0; r < data.n_rows; ++r) {
        if (std::isnan(rh_values[r])) blank.push_back(r);
        else EXPECT_EQ(rh_values[r], data.get(u"rh")[r]) << r;
    }
    EXPECT_EQ(blank, faults);
}

TEST_F(QualityFixture, MasksOfEveryAnalysisOnMissingAndOutOfBoundsValues) {
    EPWData data = quiet_days();
    set_value(data, "rh", 0, 999);  // missing
    // Record 0 now has two faults in different fields. It appears under two causes but must count
    // once in the totals.
    set_value(data, "drybulb", 0, 80);
    set_value(data, "pressure", 1, 30000);
    set_value(data, "drybulb", 2, 70);  // bounds are inclusive
    set_value(data, "drybulb", 3, -70);
    set_value(data, "wind_dir", 5, 361);
    set_value(data, "wind_speed", 6, 999);
    set_value(data, "glob_horiz_rad", 11, -5);
    set_value(data, "liq_precip_depth", 12, 999);
    // The upper bound itself is allowed, so record 7 passes and record 8, one higher, is out of
    // range.
    set_value(data, "ceiling_hgt", 7, 77777);
    set_value(data, "ceiling_hgt", 8, 77778);

    using Causes = std::vector<std::pair<std::string, Indices>>;
    // Each analysis sees the faults of its own fields and no others. The wind speed missing at
    // record 6 reaches windrose, utci and design_wind, while the ceiling height of record 8
    // reaches none of these analyses.
    const std::vector<std::pair<const char*, Causes>> cases{
        {"psychrometric", {{"drybulb:range", {0}}, {"rh:missing", {0}}, {"pressure:range", {1}}}},
        {"windrose", {{"wind_dir:range", {5}}, {"wind_speed:missing", {6}}}},
        {"utci", {{"drybulb:range", {0}}, {"rh:missing", {0}}, {"wind_speed:missing", {6}}, {"glob_horiz_rad:range", {11}}}},
        {"design_temperature", {{"drybulb:range", {0}}}},
        {"design_psychrometric", {{"drybulb:range", {0}}, {"rh:missing", {0}}, {"pressure:range", {1}}}},
        {"design_humidity", {{"rh:missing", {0}}}},
        {"design_wind", {{"wind_dir:range", {5}}, {"wind_speed:missing", {6}}}},
        {"design_radiation", {{"glob_horiz_rad:range", {11}}}},
        {"climate_moisture", {{"drybulb:range", {0}}, {"liq_precip_depth:missing", {12}}}},
    };
    for (const auto& [key, causes] : cases) {
        SCOPED_TRACE(key);
        const QualityMask mask = data_quality::analysis_quality(data, QString::fromUtf8(key));
        EXPECT_EQ(causes_of(mask), causes);
        expect_consistent(mask, data.n_rows);
        // quiet_days sets the extraterrestrial direct radiation to 0, so the rare limits cannot
        // mark a record here.
        EXPECT_FALSE(mask.suspect.any());
    }

    const QualityMask psychro = data_quality::analysis_quality(data, u"PSYCHROMETRIC"_s);
    // The mask stores the lower-case key even though the call used capitals.
    EXPECT_EQ(s(psychro.module), "psychrometric");
    EXPECT_EQ(s(psychro.module_label), "焓湿图");
    EXPECT_EQ(s(psychro.method_id), "TAVOLINE_ANALYSIS_QUALITY_MASK");
    EXPECT_EQ(s(psychro.algorithm_version), "1.1-v88.4.23");
    EXPECT_EQ(s(psychro.time_method_id), "TAVOLINE_EPW_HOUR_ENDING");
    EXPECT_EQ(s(psychro.time_algorithm_version), "1.0.1-v88.3.1");
    EXPECT_EQ(s(psychro.applicability), "仅对所列必要输入、时间索引与已实现物理范围进行筛查");
    EXPECT_THAT(psychro.required_fields, ElementsAre(u"drybulb"_s, u"rh"_s, u"pressure"_s));
    // rh missing and drybulb out of range: missing outranks invalid.
    EXPECT_EQ(psychro.status[0], RecordStatus::MISSING);
    EXPECT_TRUE(psychro.invalid[0]);
    EXPECT_EQ(psychro.status[1], RecordStatus::INVALID);
    EXPECT_EQ(psychro.status[2], RecordStatus::VALID);
    EXPECT_EQ(psychro.status[3], RecordStatus::VALID);
    // Of 48 records, 0 and 1 are excluded. Adding up the three causes would give 3, because record
    // 0 has two of them.
    EXPECT_EQ(psychro.valid_count, 46);
    EXPECT_EQ(psychro.excluded_count, 2);
    ASSERT_NE(psychro.cause(u"pressure:range"), nullptr);
    // A cause that hit no record is not stored, so the lookup gives a null pointer and not an
    // empty list.
    EXPECT_EQ(psychro.cause(u"pressure:missing"), nullptr);

    const struct {
        const char* field;
        Indices causes_hit;
    } series[] = {{"ceiling_hgt", {8}}, {"drybulb", {0}}, {"precip_water", {}}};
    // ceiling_hgt loses record 8 alone, since 77777 is still allowed. precip_water has no bounds
    // and no missing value here, so nothing is excluded.
    for (const auto& c : series) {
        SCOPED_TRACE(c.field);
        const QualityMask mask = data_quality::analysis_quality(data, u"timeseries"_s, QString::fromUtf8(c.field));
        EXPECT_EQ(s(mask.module_label), "timeseries");
        EXPECT_THAT(mask.required_fields, ElementsAre(QString::fromUtf8(c.field)));
        Indices excluded;
        for (Eigen::Index i = 0; i < mask.excluded.size(); ++i)
            if (mask.excluded[i]) excluded.push_back(i);
        EXPECT_EQ(excluded, c.causes_hit);
    }
}

TEST_F(QualityFixture, InvalidAndRepeatedTimesExcludeFromEveryAnalysis) {
    EPWData data = quiet_days();
    // Moving record 4 away from hour 5 also frees that slot, which record 47 takes below. Without
    // this step record 47 would be a second repeat and would be excluded too.
    data.hour[4] = 25;  // invalid
    data.hour[46] = 22;  // repeats record 45 (2 June, hour 22)
    data.day[47] = 1;    // 1 June hour 5, a free slot: before its predecessor, but no repeat
    data.hour[47] = 5;
    for (const std::string_view key : data_quality::ANALYSIS_MODULE_KEYS) {
        SCOPED_TRACE(key);
        // The variable is needed for timeseries; the other analyses are given it as well and still
        // report the time cause alone.
        const QualityMask mask = data_quality::analysis_quality(data, QString::fromLatin1(key), u"drybulb"_s);
        // Of two records with the same time the later one is excluded and the earlier stays valid,
        // hence 46 and not 45. Going back in time, as record 47 does, excludes nothing.
        EXPECT_EQ(causes_of(mask), (std::vector<std::pair<std::string, Indices>>{{"time:invalid_or_duplicate", {4, 46}}}));
        EXPECT_EQ(mask.status[4], RecordStatus::INVALID);
        EXPECT_EQ(mask.status[45], RecordStatus::VALID);
        EXPECT_EQ(mask.status[47], RecordStatus::VALID);
        expect_consistent(mask, data.n_rows);
    }
}

// Extraterrestrial direct 1367 and horizontal 683.5 Wh/m² put the sun at mu0 = 0.5.
class ShortwaveFixture : public QualityFixture {
protected:
    void SetUp() override {
        data = quiet_days();
        // Records 0 to 19 keep their unusable geometry as a contrast. From 20 on the sun is up and
        // the three measured components are 0, so a test has to set just the values it wants
        // flagged.
        for (Eigen::Index i = 20; i < 48; ++i) {
            set_value(data, "ext_dir_norm_rad", i, 1367);
            set_value(data, "ext_horiz_rad", i, 683.5);
            set_value(data, "glob_horiz_rad", i, 0);
            set_value(data, "dir_norm_rad", i, 0);
            set_value(data, "diff_horiz_rad", i, 0);
        }
    }
    // The tests rely on mu0 being h0 / sa: 683.5 / 1367 is 0.5, and 200 / 1000 is 0.2.
    void set_sun(Eigen::Index i, double sa, double h0) {
        set_value(data, "ext_dir_norm_rad", i, sa);
        set_value(data, "ext_horiz_rad", i, h0);
    }
    void set_radiation(Eigen::Index i, double ghi, double dni, double dhi) {
        set_value(data, "glob_horiz_rad", i, ghi);
        set_value(data, "dir_norm_rad", i, dni);
        set_value(data, "diff_horiz_rad", i, dhi);
    }

    EPWData data;
};

TEST_F(ShortwaveFixture, BsrnLimitsAtHalfSun) {
    const ShortwaveScreening screening = data_quality::bsrn_shortwave_quality(data);
    EXPECT_TRUE(screening.geometry_ok[20]);
    EXPECT_EQ(screening.mu0[20], 0.5);
    // The limits follow from the formulas given as text. With 0.5^1.2 = 0.43528, the physical
    // limit of the global radiation is 1.5 × 1367 × 0.43528 + 100 = 992.53, and that of the
    // diffuse radiation is 0.95 × 1367 × 0.43528 + 50 = 615.27.
    const struct {
        const char* field;
        double physical;
        double rare;
        const char* formula;
    } expected[] = {
        {"glob_horiz_rad", 992.53, 764.03, "GHI上限=1.5×Sa×cos(SZA)^1.2+100"},
        {"dir_norm_rad", 1367.0, 1140.54, "DNI上限=同期地外法向辐射Sa"},
        {"diff_horiz_rad", 615.27, 476.27, "DHI上限=0.95×Sa×cos(SZA)^1.2+50"},
    };
    for (std::size_t k = 0; k < 3; ++k) {
        const ShortwaveFieldScreening& f = screening.fields[k];
        SCOPED_TRACE(expected[k].field);
        EXPECT_EQ(s(f.field), expected[k].field);
        // Compares addresses: field() must return the entry inside the screening and not a copy of
        // it.
        EXPECT_EQ(&screening.field(QString::fromUtf8(expected[k].field)), &f);
        EXPECT_NEAR(f.physical_limit[20], expected[k].physical, 0.005);
        EXPECT_NEAR(f.rare_limit[20], expected[k].rare, 0.005);
        EXPECT_EQ(s(f.formula), expected[k].formula);
    }
    // Records without usable geometry: mu0 0, and nothing is ever flagged there.
    EXPECT_FALSE(screening.geometry_ok[0]);
    EXPECT_EQ(screening.mu0[0], 0.0);

    // The screening of one field alone is the full screening's, to the bit; the others stay empty.
    for (std::size_t k = 0; k < 3; ++k) {
        const QStringList only{QString::fromUtf8(expected[k].field)};
        // The list narrows the work to the named field. The entries of the others keep their names
        // but hold arrays of length 0, so a caller must not index them.
        const ShortwaveScreening one = data_quality::bsrn_shortwave_quality(data, &only);
        for (std::size_t other = 0; other < 3; ++other) {
            const ShortwaveFieldScreening& f = one.fields[other];
            SCOPED_TRACE(std::string(expected[k].field) + " / " + expected[other].field);
            EXPECT_EQ(s(f.field), expected[other].field);
            if (other != k) {
                EXPECT_EQ(f.physical_limit.size(), 0);
                continue;
            }
            EXPECT_TRUE(test::same_bits(f.physical_limit, screening.fields[k].physical_limit));
            EXPECT_TRUE(test::same_bits(f.rare_limit, screening.fields[k].rare_limit));
            EXPECT_TRUE((f.physical == screening.fields[k].physical).all());
            EXPECT_TRUE((f.rare == screening.fields[k].rare).all());
        }
    }
}

TEST_F(ShortwaveFixture, PhysicalLimitsExcludeAndRareLimitsMakeSuspect) {
    // At this sun 800 lies between the global limits 764.03 and 992.53, and the diffuse 600 of
    // record 23 lies between 476.27 and 615.27. Changing the sun in SetUp would move these values
    // out of their bands.
    set_radiation(20, 800, 0, 0);     // GHI between the rare and the physical limit
    set_radiation(21, 0, 1367, 0);    // DNI equal to Sa: physically possible, extremely rare
    set_radiation(22, 0, 1368, 0);    // DNI above Sa
    set_radiation(23, 0, 0, 600);     // DHI between the rare and the physical limit
    set_sun(24, 9999, 683.5);         // Sa missing: never screened
    set_radiation(24, 5000, 5000, 5000);
    set_sun(25, 0, 683.5);            // Sa 0: never screened
    set_radiation(25, 5000, 5000, 5000);
    // 2000 / 1367 is about 1.46, which no cosine can be, so the ratio is cut to 1 and the geometry
    // still counts as usable.
    set_sun(26, 1367, 2000);          // H0 above Sa: mu0 clipped to 1
    set_sun(27, 1367, -1);            // H0 negative: no geometry

    const ShortwaveScreening screening = data_quality::bsrn_shortwave_quality(data);
    EXPECT_EQ(screening.mu0[26], 1.0);
    EXPECT_FALSE(screening.geometry_ok[24] || screening.geometry_ok[25] || screening.geometry_ok[27]);

    const QualityMask utci = data_quality::analysis_quality(data, u"utci"_s);
    // A value above the physical limit is listed there and not under the rare limit as well, so
    // record 22 appears once. DNI at exactly 1367 is not above its limit and stays with the rare
    // values.
    EXPECT_EQ(causes_of(utci), (std::vector<std::pair<std::string, Indices>>{
                                   {"glob_horiz_rad:bsrn_rare", {20}},
                                   {"dir_norm_rad:bsrn_physical", {22}},
                                   {"dir_norm_rad:bsrn_rare", {21}},
                                   {"diff_horiz_rad:bsrn_rare", {23}},
                               }));
    EXPECT_EQ(utci.status[20], RecordStatus::SUSPECT);
    EXPECT_TRUE(utci.valid[20]);
    EXPECT_EQ(utci.status[21], RecordStatus::SUSPECT);
    EXPECT_EQ(utci.status[22], RecordStatus::INVALID);
    // Radiation of 5000 passes here because without usable geometry there is no dynamic limit to
    // compare it with.
    EXPECT_EQ(utci.status[24], RecordStatus::VALID);
    EXPECT_EQ(utci.status[25], RecordStatus::VALID);
    expect_consistent(utci, data.n_rows);

    // Only GHI is required for radiation design values: the DNI above Sa does not count.
    const QualityMask radiation = data_quality::analysis_quality(data, u"design_radiation"_s);
    EXPECT_EQ(causes_of(radiation),
              (std::vector<std::pair<std::string, Indices>>{{"glob_horiz_rad:bsrn_rare", {20}}}));
    EXPECT_EQ(radiation.status[20], RecordStatus::SUSPECT);
    EXPECT_EQ(radiation.status[22], RecordStatus::VALID);

    const QualityMask psychro = data_quality::analysis_quality(data, u"psychrometric"_s);
    // This analysis needs no radiation field, so the same data gives it neither a cause nor a
    // suspect record.
    EXPECT_THAT(psychro.causes, IsEmpty());
    EXPECT_FALSE(psychro.suspect.any());

    // A suspect record that is also excluded keeps its flag and shows as excluded.
    set_value(data, "rh", 20, 999);
    const QualityMask utci_missing = data_quality::analysis_quality(data, u"utci"_s);
    EXPECT_TRUE(utci_missing.suspect[20]);
    EXPECT_EQ(utci_missing.status[20], RecordStatus::MISSING);
}

// ---------------------------------------------------------------------------------------
// Report

TEST(QualityReport, NoDatasetGivesTheEmptyReportWithoutProgress) {
    RecordingSink sink;
    const QualityReport report = data_quality::inspect(nullptr, &sink);
    EXPECT_EQ(report, QualityReport{});
    // The empty report is returned before the first progress message, so a sink never sees a run
    // that did not take place.
    EXPECT_THAT(sink.reports, IsEmpty());
}

TEST_F(QualityFixture, ProgressSequenceOfAFullRun) {
    const EPWData data = quiet_days();
    RecordingSink sink;
    data_quality::inspect(&data, &sink);

    std::vector<std::pair<int, std::string>> expected{{2, "正在初始化数据质量检查…"}};
    // One percentage for each of the 29 data fields, in field order. A new field needs an entry
    // here, because the loop below runs to N_DATA.
    const int field_percents[] = {5,  6,  7,  8,  10, 11, 12, 14, 15, 16, 18, 19, 20, 22, 23,
                                  24, 25, 27, 28, 29, 31, 32, 33, 35, 36, 37, 39, 40, 41};
    for (int i = 0; i < epw_io::N_DATA; ++i)
        expected.emplace_back(field_percents[i],
                              "正在检查EPW字段：" + s(data_quality::field_label(epw_io::field_name(i))));
    expected.emplace_back(46, "正在执行BSRN短波辐射动态检查…");
    expected.emplace_back(61, "正在检查跨字段物理一致性…");
    expected.emplace_back(68, "正在验证逐时时间序列…");
    // The report summarises seven analyses. Design humidity, climate moisture and time series have
    // masks but get neither a progress step nor an exclusion row.
    const std::pair<int, const char*> modules[] = {
        {76, "焓湿图"}, {78, "风玫瑰"}, {81, "室外UTCI"}, {84, "设计参数/度日（温度）"},
        {87, "设计参数（湿空气伴随量）"}, {90, "设计参数（风）"}, {93, "设计参数（太阳辐射）"}};
    for (const auto& [percent, label] : modules)
        expected.emplace_back(percent, std::string("正在汇总") + label + "排除记录…");
    expected.emplace_back(100, "数据质量检查完成，正在更新界面…");
    // The whole run makes 41 reports: one at the start, 29 for the fields, three for the later
    // checks, seven for the analyses and one at the end. Other tests here rely on that total.
    EXPECT_EQ(sink.reports, expected);
    EXPECT_EQ(sink.reports[1].second, "正在检查EPW字段：干球温度");
    EXPECT_EQ(sink.reports[5].second, "正在检查EPW字段：地外水平辐射");
}

TEST_F(QualityFixture, CancellationStopsAtTheNextProgressPoint) {
    const EPWData data = quiet_days();
    // The sink lets this many reports through and cancels at the next, so the size afterwards
    // equals the limit. The values reach the start, the field loop, the later checks and the final
    // message.
    for (const std::size_t after : {std::size_t(0), std::size_t(1), std::size_t(12), std::size_t(31), std::size_t(40)}) {
        SCOPED_TRACE(after);
        RecordingSink sink(after);
        EXPECT_THROW(data_quality::inspect(&data, &sink), TaskCancelled);
        EXPECT_EQ(sink.reports.size(), after);
    }
    // A limit of 41 is never exceeded, because the run has no further progress point at which it
    // could be cancelled.
    RecordingSink sink(41);
    EXPECT_NO_THROW(data_quality::inspect(&data, &sink));
}

TEST_F(QualityFixture, RowsForMissingValuesRangesAndCrossFieldFaults) {
    // The column is counted past the six time columns, so 6 + 18 is the data field visibility. The
    // parser replaces the text with the missing code, which is why record 12 gives both an import
    // row and a missing-value row.
    EPWData data = quiet_days(EpwBuilder::days(QDate(2001, 6, 1), 2).cell(13, 6 + 18, u"abc"_s));  // visibility
    set_value(data, "rh", 0, 999);
    set_value(data, "drybulb", 0, 80);
    set_value(data, "pressure", 1, 30000);
    set_value(data, "drybulb", 2, 70);
    set_value(data, "drybulb", 3, -70);
    // Lowered together with the dry bulb temperature; otherwise the dew point would lie above -70
    // and add a second cross-field fault.
    set_value(data, "dewpoint", 3, -70);
    set_value(data, "wind_dir", 5, 361);
    set_value(data, "wind_speed", 6, 999);
    set_value(data, "ceiling_hgt", 7, 77777);
    set_value(data, "ceiling_hgt", 8, 77778);
    set_value(data, "dewpoint", 9, data.get("drybulb")[9] + 0.3);
    set_value(data, "dewpoint", 10, data.get("drybulb")[10] + 0.2);  // not above by more than 0.2
    set_value(data, "glob_horiz_rad", 11, -5);
    // No analysis in the report needs albedo, so this value is abnormal without excluding a
    // record.
    set_value(data, "albedo", 13, 1.5);

    const QualityReport report = data_quality::inspect(&data);
    struct Row {
        std::string severity, category, variable;
        std::int64_t count;
        Indices indices;
    };
    std::vector<Row> rows;
    for (const QualityIssue& r : report.issues) rows.push_back({s(r.severity), s(r.category), s(r.variable), r.count, vec(r.indices)});
    // Rows are sorted by severity, from 错误 through 警告 to 提示, then by category and then by the
    // variable's label in code-point order. The exclusion rows tie on all three and stay in the
    // order in which the analyses ran.
    const std::vector<Row> expected{
        {"错误", "导入修复", "能见度", 1, {12}},
        {"错误", "物理范围", "云底高度", 1, {8}},
        {"错误", "物理范围", "全球水平辐射", 1, {11}},
        {"错误", "物理范围", "反照率", 1, {13}},
        {"错误", "物理范围", "干球温度", 1, {0}},
        {"错误", "物理范围", "本站气压", 1, {1}},
        {"错误", "物理范围", "风向", 1, {5}},
        {"错误", "跨字段矛盾", "露点温度", 1, {9}},
        {"警告", "年度覆盖", "—", 0, {}},
        {"警告", "缺失值", "相对湿度", 1, {0}},
        {"警告", "缺失值", "能见度", 1, {12}},
        {"警告", "缺失值", "风速", 1, {6}},
        {"提示", "分析排除", "—", 2, {0, 1}},      // psychrometric
        {"提示", "分析排除", "—", 2, {5, 6}},      // windrose
        {"提示", "分析排除", "—", 3, {0, 6, 11}},  // utci
        {"提示", "分析排除", "—", 1, {0}},         // design temperature
        {"提示", "分析排除", "—", 2, {0, 1}},      // design psychrometric
        {"提示", "分析排除", "—", 2, {5, 6}},      // design wind
        {"提示", "分析排除", "—", 1, {11}},        // design radiation
    };
    // Fatal on purpose, because the loop indexes both lists by the same i.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].severity, expected[i].severity);
        EXPECT_EQ(rows[i].category, expected[i].category);
        EXPECT_EQ(rows[i].variable, expected[i].variable);
        EXPECT_EQ(rows[i].count, expected[i].count);
        EXPECT_EQ(rows[i].indices, expected[i].indices);
    }

    const auto texts = [](const QualityIssue& r) {
        return std::vector<std::string>{s(r.field), s(r.first), s(r.reason), s(r.handling)};
    };
    EXPECT_THAT(texts(report.issues[0]), ElementsAre("visibility", "06月01日 13:00（EPW记录13）", "非数字原值：abc",
                                                     "已替换为该字段的 EPW 缺失编码 999"));
    // Radiation is a sum over the hour, so its time is shown as an interval: index 11 is hour 12
    // and reads 11:00–12:00. The temperature and pressure rows show a single time.
    EXPECT_THAT(texts(report.issues[2]),
                ElementsAre("glob_horiz_rad", "06月01日 11:00–12:00（EPW记录12）", "超出 EPW/Tavoline 静态校验范围 0～不限", "尚未修改"));
    EXPECT_THAT(texts(report.issues[4]),
                ElementsAre("drybulb", "06月01日 01:00（EPW记录1）", "超出 EPW/Tavoline 静态校验范围 -70～70", "尚未修改"));
    EXPECT_THAT(texts(report.issues[5]), ElementsAre("pressure", "06月01日 02:00（EPW记录2）",
                                                     "超出 EPW/Tavoline 静态校验范围 31000～120000", "尚未修改"));
    EXPECT_THAT(texts(report.issues[7]),
                ElementsAre("dewpoint", "06月01日 10:00（EPW记录10）", "露点温度高于干球温度 0.2°C 以上", "尚未修改"));
    EXPECT_THAT(texts(report.issues[8]),
                ElementsAre("", "—", "数据行数为 48，不是标准全年 8,760 或 8,784 小时", "年度统计会标注非标准覆盖"));
    EXPECT_THAT(texts(report.issues[9]), ElementsAre("rh", "06月01日 01:00（EPW记录1）",
                                                     "字段符合 EPW 缺失规则（≥999）或为非有限数值", "分析时排除；原值保留供追溯"));
    EXPECT_THAT(texts(report.issues[10]), ElementsAre("visibility", "06月01日 13:00（EPW记录13）",
                                                      "字段符合 EPW 缺失规则（≥9999；精确值 999）或为非有限数值",
                                                      "分析时排除；原值保留供追溯"));
    EXPECT_THAT(texts(report.issues[12]),
                ElementsAre("", "06月01日 01:00（EPW记录1）",
                            "焓湿图 因必要输入、物理范围或时间索引问题排除记录（干球温度、相对湿度、本站气压）",
                            "只影响该分析模块，不改写 EPW"));
    // Of the seven required fields the text names the four that have a cause in this data, so it
    // tells the user where to look.
    EXPECT_EQ(s(report.issues[14].reason),
              "室外UTCI 因必要输入、物理范围或时间索引问题排除记录（干球温度、相对湿度、风速、全球水平辐射）");

    // Record 0 (rh missing, drybulb 80) counts once in each count it touches.
    EXPECT_EQ(report.summary, (QualityReport::Summary{.total = 48,
                                                      .missing = 3,           // 0, 6, 12
                                                      .core_missing = 2,      // 0, 6
                                                      .optional_missing = 1,  // 12
                                                      .abnormal = 7,          // 0, 1, 5, 8, 9, 11, 13
                                                      .excluded = 5}));       // 0, 1, 5, 6, 11
}

TEST_F(ShortwaveFixture, RowsForShortwaveLimitsAndComponentTests) {
    set_radiation(20, 800, 0, 0);
    set_radiation(21, 0, 1367, 0);
    set_radiation(22, 0, 1368, 0);
    set_radiation(23, 0, 2000, 0);
    // Component tests at mu0 0.5 (high sun) and 0.2 (low sun).
    for (Eigen::Index i = 30; i < 36; ++i) set_sun(i, 1000, i < 34 ? 500 : 200);
    // The closure is GHI / (DHI + DNI × mu0). Here that is 92 / (50 + 100 × 0.5) = 0.92, and for
    // record 34 in low sun it is 86 / (80 + 100 × 0.2) = 0.86.
    set_radiation(30, 92, 100, 50);   // closure exactly 0.92: passes
    set_radiation(31, 91, 100, 50);   // closure 0.91: flagged
    // This ratio fails when it equals its limit, whereas the closure of exactly 0.92 above passes.
    // The two comparisons must not be made alike.
    set_radiation(32, 100, 0, 105);   // diffuse ratio exactly 1.05: flagged
    set_radiation(33, 100, 0, 104);   // 1.04: passes
    set_radiation(34, 86, 100, 80);   // low sun closure 0.86: passes
    set_radiation(35, 100, 0, 108);   // low sun diffuse ratio 1.08: passes
    // The closure here would be 0 / (500 + 684) = 0 and would fail. It is left out because the DNI
    // of 1368 already breaks its limit of 1367.
    set_radiation(36, 0, 1368, 500);  // above a physical limit: no component test

    const QualityReport report = data_quality::inspect(&data);
    const std::optional<QualityIssue> physical = find_row(report, u"BSRN物理上限"_s, u"dir_norm_rad"_s);
    ASSERT_NE(physical, std::nullopt);
    EXPECT_EQ(physical->severity, u"错误"_s);
    EXPECT_EQ(vec(physical->indices), (Indices{22, 23, 36}));
    EXPECT_EQ(s(physical->first), "06月01日 22:00–23:00（EPW记录23）");
    // The text gives the values of the first record in the row, 22, although record 23 lies much
    // further above the limit.
    EXPECT_EQ(s(physical->reason),
              "DNI上限=同期地外法向辐射Sa；首条 1368 > 动态上限 1367 Wh/m²（按1小时EPW量等效平均辐照度，BSRN v2.0参考筛查）");
    EXPECT_EQ(s(physical->handling), "依赖该字段的分析排除；原始值保留供追溯");

    const std::optional<QualityIssue> rare = find_row(report, u"BSRN极罕见范围"_s, u"glob_horiz_rad"_s);
    ASSERT_NE(rare, std::nullopt);
    EXPECT_EQ(rare->severity, u"警告"_s);
    EXPECT_EQ(vec(rare->indices), Indices{20});
    EXPECT_EQ(s(rare->reason), "超过BSRN极罕见上限但未越过物理可能上限；首条 800 > 764 Wh/m²");
    EXPECT_EQ(s(rare->handling), "保留参与分析并提示工程师复核");
    // A test that finds nothing adds no row, so the absence of the row is the result to check.
    EXPECT_EQ(find_row(report, u"BSRN物理上限"_s, u"glob_horiz_rad"_s), std::nullopt);

    const std::optional<QualityIssue> closure = find_row(report, u"BSRN分量一致性"_s, u"solar_closure"_s);
    ASSERT_NE(closure, std::nullopt);
    // Record 21 too: a direct beam of Sa and no global radiation at all.
    EXPECT_EQ(vec(closure->indices), (Indices{21, 31}));
    EXPECT_EQ(s(closure->variable), "太阳辐射三分量");
    EXPECT_EQ(s(closure->first), "06月01日 21:00–22:00（EPW记录22）");
    EXPECT_EQ(s(closure->reason), "GHI/[DHI+DNI×cos(SZA)] 超出BSRN允许偏差：高太阳±8%，低太阳±15%");
    const std::optional<QualityIssue> diffuse = find_row(report, u"BSRN分量一致性"_s, u"diffuse_ratio"_s);
    ASSERT_NE(diffuse, std::nullopt);
    EXPECT_EQ(vec(diffuse->indices), Indices{32});
    EXPECT_EQ(s(diffuse->variable), "散射/全球辐射");
    EXPECT_EQ(s(diffuse->reason), "DHI/GHI 超出BSRN上限：高太阳1.05，低太阳1.10");

    // Abnormal: 20 to 23 and 36 by the limits, 21, 31 and 32 by the component tests.
    EXPECT_EQ(report.summary.abnormal, 7);
    // Without a field the first exclusion row is found. Psychrometric and wind rose analyses
    // exclude nothing in this data, so that row belongs to the UTCI.
    const std::optional<QualityIssue> excluded = find_row(report, u"分析排除"_s);
    ASSERT_NE(excluded, std::nullopt);
    // The bracket names a field for any cause, rare ones included. GHI and DHI appear although the
    // direct radiation alone excludes records.
    EXPECT_EQ(s(excluded->reason),
              "室外UTCI 因必要输入、物理范围或时间索引问题排除记录（全球水平辐射、法向直射辐射、散射水平辐射）");
    EXPECT_EQ(vec(excluded->indices), (Indices{22, 23, 36}));
}

TEST_F(QualityFixture, RowsForTimeFaultsAndTheirOrder) {
    EPWData data = quiet_days();
    // A record with an invalid time is skipped when gaps are measured, so record 3 at hour 4 is
    // followed by record 5 at hour 6. Hour 5 is absent, and the gap is booked on record 3.
    data.hour[4] = 25;   // invalid, and a gap of one hour after record 3
    data.hour[46] = 22;  // repeats record 45
    data.day[47] = 1;    // 1 June hour 5: out of order
    data.hour[47] = 5;
    const QualityReport report = data_quality::inspect(&data);

    std::vector<std::vector<std::string>> rows;
    for (const QualityIssue& r : report.issues) {
        if (r.category == u"分析排除"_s) {
            // The seven exclusion rows all rest on the time index, so each must list the same two
            // records. They are checked here and kept out of the table below.
            EXPECT_EQ(vec(r.indices), (Indices{4, 46}));
            EXPECT_THAT(r.reason.toStdString(), ::testing::EndsWith("（时间索引）"));
            continue;
        }
        std::string indices;
        for (const auto i : r.indices) indices += std::to_string(i) + " ";
        rows.push_back({s(r.severity), s(r.category), s(r.variable), indices, s(r.first), s(r.reason), s(r.handling)});
    }
    const std::vector<std::vector<std::string>> expected{
        {"错误", "时间倒序", "—", "47 ", "06月01日 05:00（EPW记录48）", "记录顺序早于上一条记录，连续时段分析不可直接解释",
         "保留数值；连续时段结果标记为不可审计"},
        {"错误", "时间字段越界", "—", "4 ", "06月01日 25:00（EPW记录5）", "年月日时分超出EPW允许范围",
         "所有分析模块排除；原值保留供追溯"},
        {"错误", "重复小时", "—", "46 ", "06月02日 22:00（EPW记录47）", "与前序记录具有相同的月、日和EPW小时",
         "所有分析模块排除重复项；原值保留供追溯"},
        {"警告", "年度覆盖", "—", "", "—", "数据行数为 48，不是标准全年 8,760 或 8,784 小时", "年度统计会标注非标准覆盖"},
        {"警告", "时间缺口", "—", "3 ", "06月01日 04:00（EPW记录4）", "1处缺口，共缺少1个小时",
         "不补值；年度和连续时段统计显式报告缺口"},
    };
    EXPECT_EQ(rows, expected);
    // The seven exclusion rows keep their order of creation.
    std::vector<std::string> labels;
    // The analysis label is the part of the reason before its first space.
    for (const QualityIssue& r : report.issues)
        if (r.category == u"分析排除"_s) labels.push_back(s(r.reason.section(u' ', 0, 0)));
    EXPECT_THAT(labels, ElementsAre("焓湿图", "风玫瑰", "室外UTCI", "设计参数/度日（温度）", "设计参数（湿空气伴随量）",
                                    "设计参数（风）", "设计参数（太阳辐射）"));
    EXPECT_EQ(report.summary.abnormal, 0);  // time rows mark nothing abnormal
    // Records 4 and 46 are excluded. Record 47 is out of order but keeps a unique, valid time, so
    // it is not counted.
    EXPECT_EQ(report.summary.excluded, 2);
}

TEST_F(QualityFixture, ThreeMissingHoursGiveOneGapRow) {
    EpwBuilder builder = EpwBuilder::days(QDate(2001, 6, 1), 1);
    QStringList lines = builder.lines();
    // Eight header lines come before the data, so position 8 + 10 is the eleventh record. Hours 11
    // to 13 go, and hour 10 is then followed by hour 14.
    lines.remove(8 + 10, 3);  // records 11 to 13
    EPWData data = epw_io::parse(test::write_file(dir, u"gap.epw"_s, lines.join(u'\n') + u'\n'));
    const QualityReport report = data_quality::inspect(&data);
    const std::optional<QualityIssue> gap = find_row(report, u"时间缺口"_s);
    ASSERT_NE(gap, std::nullopt);
    // The count is the number of gaps, not of hours; the three hours appear in the reason alone.
    // The index is that of the last record before the gap.
    EXPECT_EQ(gap->count, 1);
    EXPECT_EQ(vec(gap->indices), Indices{9});
    EXPECT_EQ(s(gap->reason), "1处缺口，共缺少3个小时");
    EXPECT_EQ(s(gap->first), "06月01日 10:00（EPW记录10）");
}

TEST_F(QualityFixture, ImportRowsKeepTheirOrderAndSortByCodePoint) {
    EPWData data = quiet_days();
    data.import_issues.clear();
    // Import issues count records from one. Both 0 and 49 lie outside the 48 records, so their
    // rows have the count 0 and a dash for the time, while 2 and 3 map to the second and third
    // hour.
    data.import_issues.add(0, {u"𠀀x"_s, {}, {}});           // record 0: no record; a character beyond U+FFFF
    data.import_issues.add(49, {u"！x"_s, u"原因"_s, u"处理"_s});  // beyond the dataset
    data.import_issues.add(2, {u"glob_horiz_rad"_s, u"第一"_s, {}});
    data.import_issues.add(3, {u"glob_horiz_rad"_s, u"第二"_s, {}});
    // An issue without a reason is shown as 解析异常, and one without a handling text gets the note
    // about the missing code, so no cell of the row stays blank.
    const QualityReport report = data_quality::inspect(&data);
    std::vector<std::vector<std::string>> rows;
    for (const QualityIssue& r : report.issues)
        if (r.category == u"导入修复"_s)
            rows.push_back({s(r.variable), std::to_string(r.count), s(r.first), s(r.reason), s(r.handling)});
    // Code-point order puts U+FF01 before U+20000, which UTF-16 order would not; rows that
    // compare equal keep the order of the import issues.
    const std::vector<std::vector<std::string>> expected{
        {"全球水平辐射", "1", "06月01日 01:00–02:00（EPW记录2）", "第一", "已替换为字段缺失编码"},
        {"全球水平辐射", "1", "06月01日 02:00–03:00（EPW记录3）", "第二", "已替换为字段缺失编码"},
        {"！x", "0", "—", "原因", "处理"},
        {"𠀀x", "0", "—", "解析异常", "已替换为字段缺失编码"},
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(QualityFixture, RecordsWithOnlyTheirTimeColumns) {
    const EPWData data = parse(EpwBuilder::days(QDate(2001, 6, 1), 2).edit([](int, QStringList& cells) {
        // Keeps the six time columns and cuts off the 29 data columns, so the time index stays
        // valid while every data value is missing.
        cells = cells.mid(0, 6);
    }));
    ASSERT_EQ(data.import_issues.size(), std::size_t(48 * 29));
    const QualityReport report = data_quality::inspect(&data);
    // Each record lacks core and optional fields alike, so it counts in both groups but once in
    // the total. Missing values are not abnormal, hence the 0.
    EXPECT_EQ(report.summary, (QualityReport::Summary{.total = 48, .missing = 48, .core_missing = 48,
                                                      .optional_missing = 48, .abnormal = 0, .excluded = 48}));
    std::map<std::string, int> per_category;
    for (const QualityIssue& r : report.issues) ++per_category[s(r.category)];
    // Import problems get one row for each cell, 48 × 29 = 1392, while missing values are gathered
    // into one row per field.
    EXPECT_EQ(per_category, (std::map<std::string, int>{
                                {"导入修复", 48 * 29}, {"缺失值", 29}, {"年度覆盖", 1}, {"分析排除", 7}}));
    for (const QualityIssue& r : report.issues) {
        if (r.category == u"缺失值"_s) {
            EXPECT_EQ(r.indices.size(), std::size_t(48));
        }
    }
}

TEST_F(QualityFixture, RowsKeepAtMostTwoHundredIndices) {
    EPWData data = quiet_days(EpwBuilder::common_year());
    data.set("rh", 999.0);
    const QualityReport report = data_quality::inspect(&data);
    const std::optional<QualityIssue> missing = find_row(report, u"缺失值"_s, u"rh"_s);
    ASSERT_NE(missing, std::nullopt);
    // The count covers all 8760 hits even though the index list stops at the first 200, records 0
    // to 199. Code that needs the number of hits must read count, not the length of indices.
    EXPECT_EQ(missing->count, 8760);
    ASSERT_EQ(missing->indices.size(), std::size_t(200));
    EXPECT_EQ(missing->indices.back(), 199);
}

TEST_F(QualityFixture, ACleanYearHasNoRowsAndExcludesNothing) {
    const EPWData data = quiet_days(EpwBuilder::common_year());
    const QualityReport report = data_quality::inspect(&data);
    // 8760 records are a full common year, so even the coverage warning that the short datasets
    // get is absent.
    EXPECT_THAT(report.issues, IsEmpty());
    EXPECT_EQ(report.summary, (QualityReport::Summary{.total = 8760}));
}

// ---------------------------------------------------------------------------------------
// Real files: every mask and the report, against counts taken independently from the files.

struct RealFileCase {
    const char* file;
    // Needs an entry for each analysis key except timeseries: the test reads it with at(), which
    // throws for an absent key.
    std::map<std::string, std::int64_t> excluded;  // per analysis key
    std::map<RecordStatus, std::int64_t> utci_status;
    QualityReport::Summary summary;
    // Rows without a field use the first word of their reason, which for exclusion rows is the
    // analysis label.
    std::map<std::string, std::int64_t> row_counts;  // "category/field" -> count
};

class RealFileQuality : public ::testing::TestWithParam<RealFileCase> {};

TEST_P(RealFileQuality, MasksAndReport) {
    const RealFileCase& c = GetParam();
    const auto file = test::test_data_file(QString::fromUtf8(c.file));
    // The file is optional. Without it the case is reported as skipped and not as passed.
    if (!file) GTEST_SKIP() << c.file << " missing";
    const EPWData data = epw_io::parse(*file);

    for (const std::string_view key : data_quality::ANALYSIS_MODULE_KEYS) {
        // timeseries needs a variable, so it is left out here and run for each data field in the
        // next loop.
        if (key == "timeseries") continue;
        SCOPED_TRACE(key);
        const QualityMask mask = data_quality::analysis_quality(data, QString::fromLatin1(key));
        expect_consistent(mask, data.n_rows);
        EXPECT_EQ(mask.excluded_count, c.excluded.at(std::string(key)));
    }
    for (int k = 0; k < epw_io::N_DATA; ++k) {
        const QualityMask mask = data_quality::analysis_quality(data, u"timeseries"_s, epw_io::field_name(k));
        expect_consistent(mask, data.n_rows);
    }
    EXPECT_EQ(status_counts(data_quality::analysis_quality(data, u"utci"_s)), c.utci_status);

    RecordingSink sink;
    const QualityReport report = data_quality::inspect(&data, &sink);
    // The number of reports depends on the fields and analyses and not on the content, so it is 41
    // as for the generated data.
    EXPECT_EQ(sink.reports.size(), std::size_t(41));
    EXPECT_EQ(report.summary, c.summary);
    std::map<std::string, std::int64_t> row_counts;
    for (const QualityIssue& r : report.issues)
        row_counts[s(r.category) + "/" + s(r.field.isEmpty() ? r.reason.section(u' ', 0, 0) : r.field)] = r.count;
    // Comparing whole maps also proves that no further kind of row appeared.
    EXPECT_EQ(row_counts, c.row_counts);
}

// The numbers can be checked against each other. Tokyo's statuses add up to 8247 + 238 + 275 =
// 8760, and its 171 radiation exclusions equal the GHI values above the physical limit. Its UTCI
// excludes 275, fewer than 171 + 15 + 192 = 378, because one record can break several limits.
// Chicago's 8041 climate exclusions match its missing precipitation depths and have no exclusion
// row, as the report does not summarise that analysis.
INSTANTIATE_TEST_SUITE_P(
    Files, RealFileQuality,
    ::testing::Values(
        RealFileCase{"chicago.epw",
                     {{"psychrometric", 0}, {"windrose", 0}, {"utci", 0}, {"design_temperature", 0},
                      {"design_psychrometric", 0}, {"design_humidity", 0}, {"design_wind", 0},
                      {"design_radiation", 0}, {"climate_moisture", 8041}},
                     {{RecordStatus::VALID, 8760}},
                     {.total = 8760, .missing = 8760, .core_missing = 0, .optional_missing = 8760, .abnormal = 0, .excluded = 0},
                     {{"缺失值/zenith_lum", 661},
                      {"缺失值/pres_weather_obs", 8760},
                      {"缺失值/pres_weather_codes", 8760},
                      {"缺失值/albedo", 8040},
                      {"缺失值/liq_precip_depth", 8041},
                      {"缺失值/liq_precip_rate", 8041}}},
        RealFileCase{"tokyo.epw",
                     {{"psychrometric", 0}, {"windrose", 0}, {"utci", 275}, {"design_temperature", 0},
                      {"design_psychrometric", 0}, {"design_humidity", 0}, {"design_wind", 0},
                      {"design_radiation", 171}, {"climate_moisture", 0}},
                     {{RecordStatus::VALID, 8247}, {RecordStatus::SUSPECT, 238}, {RecordStatus::INVALID, 275}},
                     {.total = 8760, .missing = 8760, .core_missing = 0, .optional_missing = 8760, .abnormal = 1555, .excluded = 275},
                     {{"缺失值/zenith_lum", 912},
                      {"缺失值/pres_weather_obs", 8760},
                      {"缺失值/pres_weather_codes", 8760},
                      {"缺失值/liq_precip_rate", 5},
                      {"BSRN物理上限/glob_horiz_rad", 171},
                      {"BSRN极罕见范围/glob_horiz_rad", 251},
                      {"BSRN物理上限/dir_norm_rad", 15},
                      {"BSRN极罕见范围/dir_norm_rad", 45},
                      {"BSRN物理上限/diff_horiz_rad", 192},
                      {"BSRN极罕见范围/diff_horiz_rad", 152},
                      {"BSRN分量一致性/solar_closure", 1198},
                      {"分析排除/室外UTCI", 275},
                      {"分析排除/设计参数（太阳辐射）", 171}}}),
    [](const ::testing::TestParamInfo<RealFileCase>& info) {
        // Test names may not contain a dot, so the part before the extension is used.
        return std::string(info.param.file).substr(0, std::string(info.param.file).find('.'));
    });

TEST(RealFileQualityRows, TokyoShortwaveRowTexts) {
    TAVOLINE_REQUIRE_TEST_FILE(path, "tokyo.epw");
    const EPWData data = epw_io::parse(path);
    const QualityReport report = data_quality::inspect(&data);
    const std::optional<QualityIssue> physical = find_row(report, u"BSRN物理上限"_s, u"glob_horiz_rad"_s);
    ASSERT_NE(physical, std::nullopt);
    EXPECT_EQ(s(physical->first), "01月01日 07:00–08:00（EPW记录8）");
    // Both numbers are rounded for display; the comparison itself uses the full limit.
    EXPECT_EQ(s(physical->reason),
              "GHI上限=1.5×Sa×cos(SZA)^1.2+100；首条 110 > 动态上限 107 Wh/m²（按1小时EPW量等效平均辐照度，BSRN v2.0参考筛查）");
    const std::optional<QualityIssue> rare = find_row(report, u"BSRN极罕见范围"_s, u"diff_horiz_rad"_s);
    ASSERT_NE(rare, std::nullopt);
    EXPECT_EQ(s(rare->reason), "超过BSRN极罕见上限但未越过物理可能上限；首条 161 > 122 Wh/m²");
    // Index 80 is EPW record 81, the record whose 161 and 122 the reason quotes.
    EXPECT_EQ(rare->indices.front(), 80);
}

}  // namespace
