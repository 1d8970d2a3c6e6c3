// Whole-field edits and the psychrometric consistency step over small in-memory datasets.

#include "core/transforms.h"

#include "core/epw_io.h"
#include "core/errors.h"
#include "core/psychrometrics.h"
#include "support/arrays.h"
#include "support/epw_builder.h"
#include "support/expect_error.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

namespace tavoline {
namespace {

using test::arr;
using test::bools;
using test::message_of;

class EnforcePsychro : public ::testing::Test {
protected:
    // One June day of 24 records at 25 °C, 50 % and 101,325 Pa; the stored dew point is
    // deliberately wrong so that every write shows.
    void SetUp() override {
        data = epw_io::parse(test::EpwBuilder::days(QDate(2001, 6, 1), 1).write(dir));
        data.set("drybulb", 25.0);
        data.set("rh", 50.0);
        data.set("pressure", 101325.0);
        data.set("dewpoint", -30.0);
    }
    double& at(const char* field, Eigen::Index record) { return data.get(field)(record); }
    Eigen::ArrayXd column(const char* field) const { return data.get(field); }
    static double dew_point(double tdb, double p_pa, double rh) {
        return psychrometrics::from_Tdb_p_RH(tdb, p_pa / 1000.0, rh / 100.0).tdew_C;
    }

    QTemporaryDir dir;
    EPWData data;
};

TEST_F(EnforcePsychro, KeepRhRewritesEveryDewPointOfAValidFile) {
    at("drybulb", 3) = -5.0;  // a frost point
    at("rh", 3) = 80.0;
    at("pressure", 7) = 85000.0;
    const Eigen::ArrayXd rh_before = column("rh");

    EXPECT_EQ(transforms::enforce_psychro(data), 24);

    const Eigen::ArrayXd dew = column("dewpoint");
    EXPECT_NEAR(dew(0), 13.864, 2e-3);
    EXPECT_DOUBLE_EQ(dew(3), dew_point(-5.0, 101325.0, 80.0));
    EXPECT_DOUBLE_EQ(dew(7), dew_point(25.0, 85000.0, 50.0));
    EXPECT_TRUE((column("rh") == rh_before).all());
}

// Outside strict mode each record below is skipped or written on its own, and the count
// says how many were written.
TEST_F(EnforcePsychro, KeepRhWritesOnlyUsableRecords) {
    struct Case {
        const char* what;
        const char* field;
        double value;
        bool written;
    };
    const Case cases[] = {
        {"RH above 100 %", "rh", 101.0, false},
        {"RH exactly 100 %", "rh", 100.0, true},
        {"RH below 0 %", "rh", -1.0, false},
        {"RH missing (999)", "rh", 999.0, false},
        {"pressure at the lower bound", "pressure", 50000.0, false},
        {"one pascal above the lower bound", "pressure", 50001.0, true},
        {"pressure at the upper bound", "pressure", 120000.0, false},
        {"pressure missing (999999)", "pressure", 999999.0, false},
        {"dry bulb missing (99.9)", "drybulb", 99.9, false},
        // The engine finds no dew point of dry air: the stored value stays, never NaN.
        {"RH 0 %", "rh", 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        at(c.field, 5) = c.value;
        EXPECT_EQ(transforms::enforce_psychro(data), c.written ? 24 : 23);
        EXPECT_TRUE(column("dewpoint").isFinite().all());
        EXPECT_EQ(at("dewpoint", 5) != -30.0, c.written);
        EXPECT_NE(at("dewpoint", 4), -30.0);
        EXPECT_EQ(transforms::rh_base_usable(data)(5), c.written || c.value == 0.0);
    }
}

TEST_F(EnforcePsychro, StrictRefusalNamesTheFirstFiveRecordsAndWritesNothing) {
    for (const Eigen::Index record : {2, 4, 6, 8, 10, 12, 14}) at("rh", record) = 101.0;
    at("rh", 1) = 999.0;  // missing: no candidate, so never reported
    const DataMatrix before = data.data;
    // Every record the refusal stands for, not only the five it names.
    EXPECT_EQ(transforms::psychro_refused(data, u"rh").count(), 7);
    EXPECT_TRUE(transforms::psychro_refused(data, u"rh")(14));

    EXPECT_EQ(message_of<ValueError>([&] { transforms::enforce_psychro(data, u"rh", std::nullopt, true); }),
              QStringLiteral("相对湿度、干球温度或气压无效（EPW记录：3, 5, 7, 9, 11）"));
    EXPECT_TRUE((data.data == before).all());

    // A mask that leaves the invalid records out lets the strict step through.
    BoolMask first_two = BoolMask::Constant(24, false);
    first_two.head(2) = true;
    EXPECT_EQ(transforms::enforce_psychro(data, u"rh", first_two, true), 1);  // record 2 is missing
    EXPECT_NE(at("dewpoint", 0), -30.0);
    EXPECT_EQ(at("dewpoint", 2), -30.0);
}

TEST_F(EnforcePsychro, KeepDewPointAllowsTwoHundredthsAboveTheDryBulb) {
    data.set("dewpoint", 10.0);
    at("dewpoint", 0) = 25.02;
    at("dewpoint", 1) = 25.03;
    const Eigen::ArrayXd dew_before = column("dewpoint");

    EXPECT_EQ(message_of<ValueError>([&] { transforms::enforce_psychro(data, u"dewpoint", std::nullopt, true); }),
              QStringLiteral("露点高于干球温度，或干球温度/气压无效（EPW记录：2）"));
    EXPECT_TRUE((column("rh") == 50.0).all());

    const std::int64_t written = transforms::enforce_psychro(data, u"dewpoint");
    const Eigen::ArrayXd rh = column("rh");
    EXPECT_EQ(rh(1), 50.0);  // invalid: skipped
    EXPECT_NEAR(rh(5), 100.0 * psychrometrics::from_Tdb_p_Tdew(25.0, 101.325, 10.0).RH_fraction, 1e-12);
    EXPECT_NEAR(rh(5), 38.8, 0.1);
    EXPECT_TRUE(rh.isFinite().all());
    // Record 1 is valid; whatever the engine makes of a dew point above the dry bulb, the
    // count is of the records actually written.
    EXPECT_EQ(written, 22 + (rh(0) != 50.0 ? 1 : 0));
    EXPECT_TRUE((column("dewpoint") == dew_before).all());
}

TEST_F(EnforcePsychro, ArgumentRefusalsComeFirstAndChangeNothing) {
    for (const Eigen::Index record : {0, 1}) at("rh", record) = 101.0;
    const DataMatrix before = data.data;
    EXPECT_EQ(message_of<ValueError>([&] { transforms::enforce_psychro(data, u"wind", BoolMask::Constant(23, true), true); }),
              QStringLiteral("psychrometric mask length does not match EPW rows"));
    EXPECT_EQ(message_of<ValueError>([&] { transforms::enforce_psychro(data, u"wind", std::nullopt, true); }),
              QStringLiteral("keep must be 'rh' or 'dewpoint'"));
    EXPECT_TRUE((data.data == before).all());
}

TEST(ApplyByCondition, ChangesOnlyMaskedValuesAndOnlyForKnownModes) {
    const Eigen::ArrayXd values = arr({1.0, 2.0, 999.0, -4.0});
    const BoolMask mask = bools({true, false, true, false});
    struct Case {
        const char* mode;
        double amount;
        Eigen::ArrayXd expected;
    };
    const Case cases[] = {
        {"offset", 1.5, arr({2.5, 2.0, 1000.5, -4.0})},
        {"scale", 2.0, arr({2.0, 2.0, 1998.0, -4.0})},
        {"Offset", 1.5, values},
        {"set", 1.5, values},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(test::values_of(transforms::apply_by_condition(values, mask, QLatin1String(c.mode), c.amount)),
                  test::values_of(c.expected));
    }
    EXPECT_THROW(transforms::apply_by_condition(values, bools({true}), u"offset", 1.0), ValueError);
}

}  // namespace
}  // namespace tavoline
