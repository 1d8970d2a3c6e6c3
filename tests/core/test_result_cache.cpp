#include "core/result_cache.h"

#include "core/errors.h"
#include "core/not_a_number.h"
#include "core/project_io.h"
#include "support/epw_builder.h"

#include <QDate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using nlohmann::json;
namespace rc = result_cache;

using tavoline::NaN;

TEST(CanonicalJson, SortedCompactWithNullForNonFinite) {
    const json v = {{"b", 1}, {"a", json::array({NaN, 2.5})}};
    EXPECT_EQ(rc::canonical_json(v), R"({"a":[null,2.5],"b":1})");
    EXPECT_EQ(rc::fingerprint(v), u"6B997A052102649AAB4F24D00BF7999E5FBE69110F67BC81F56D0D4B77DD70A6"_s);
    EXPECT_EQ(rc::canonical_json(json{{"3", "栖岚"}, {"x", 2.0}, {"y", -0.0}, {"z", 1e-05}}),
              R"({"3":"栖岚","x":2.0,"y":-0.0,"z":1e-05})");
    EXPECT_EQ(rc::canonical_json(nlohmann::ordered_json{{"z", 1}, {"a", 2}}), R"({"a":2,"z":1})");
    EXPECT_THROW(rc::canonical_json(json::binary({1, 2})), TypeError);

    const json nested = {{"k", json::array({1, json{{"inf", -std::numeric_limits<double>::infinity()}}})}};
    EXPECT_EQ(rc::json_value(nested), json({{"k", json::array({1, json{{"inf", nullptr}}})}}));
}

// A small dataset held as the window and the background jobs hold theirs.
std::shared_ptr<EPWData> small_dataset(const QTemporaryDir& dir) {
    return std::make_shared<EPWData>(epw_io::parse(test::EpwBuilder::days(QDate(2001, 1, 1), 1).write(dir)));
}

class WeatherResultCache : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<EPWData> data = small_dataset(dir);
    int calls = 0;

    json cached(const char* key, const json& parameters = nullptr) {
        return rc::weather_result(
            data, key, [this] { return json{{"call", ++calls}, {"values", json::array({1.5, 2.5})}}; },
            parameters);
    }
};

TEST_F(WeatherResultCache, ComputesOncePerKeyParametersAndData) {
    EXPECT_EQ(cached("design")["call"], 1);
    EXPECT_EQ(cached("design")["call"], 1);
    EXPECT_EQ(cached("degree_days", {{"base", 18.0}})["call"], 2);
    EXPECT_EQ(cached("degree_days", {{"base", 18.0}})["call"], 2);
    EXPECT_EQ(cached("degree_days", {{"base", 10.0}})["call"], 3);
    // null parameters are the empty mapping
    EXPECT_EQ(cached("design", json::object())["call"], 1);

    // An edit changes the digest: every older entry of the dataset goes.
    data->data(0, 0) += 0.5;
    rc::note_edit(*data);
    EXPECT_EQ(cached("design")["call"], 4);
    EXPECT_EQ(cached("degree_days", {{"base", 18.0}})["call"], 5);

    // Equal content in another dataset object is another dataset.
    auto twin = std::make_shared<EPWData>(*data);
    EXPECT_EQ(rc::weather_result(twin, "design", [] { return 0; }), 0);
}

TEST_F(WeatherResultCache, HashesTheDataAgainOnlyAfterAnEdit) {
    EXPECT_EQ(cached("design")["call"], 1);
    const QString digest = rc::working_digest(data);
    EXPECT_EQ(digest, project_io::working_sha256(*data));

    // A change nobody announced is not looked for: a lookup on unedited data hashes nothing.
    data->data(0, 0) += 0.5;
    EXPECT_EQ(cached("design")["call"], 1);
    EXPECT_EQ(rc::working_digest(data), digest);

    rc::note_edit(*data);
    EXPECT_EQ(rc::working_digest(data), project_io::working_sha256(*data));
    EXPECT_NE(rc::working_digest(data), digest);
    EXPECT_EQ(cached("design")["call"], 2);

    // An edit that leaves the content as it was keeps what was stored for it.
    rc::note_edit(*data);
    EXPECT_EQ(cached("design")["call"], 2);
}

TEST_F(WeatherResultCache, HandsOutPrivateCopies) {
    json first = cached("design");
    first["values"][0] = 99.0;
    EXPECT_EQ(cached("design")["values"][0], 1.5);
}

TEST_F(WeatherResultCache, KeepsTheNewest32StoredEvenWhenOldOnesAreHit) {
    for (int i = 0; i < 33; ++i) {
        cached("k", {{"i", i}});
        if (i == 20) {
            EXPECT_EQ(cached("k", {{"i", 0}})["call"], 1);  // a hit renews nothing
        }
    }
    ASSERT_EQ(calls, 33);
    EXPECT_EQ(cached("k", {{"i", 1}})["call"], 2);   // the second stored is still served
    EXPECT_EQ(cached("k", {{"i", 32}})["call"], 33);
    EXPECT_EQ(cached("k", {{"i", 0}})["call"], 34);  // the first stored is gone
}

TEST_F(WeatherResultCache, DataChangedDuringCalculationFailsAndStoresNothing) {
    const auto editing = [this] {
        ++calls;
        data->data(1, 1) = double(calls);
        rc::note_edit(*data);  // as the window notes every edit it commits
        return json(calls);
    };
    try {
        rc::weather_result(data, "design", editing);
        ADD_FAILURE() << "no failure";
    } catch (const ValueError& e) {
        EXPECT_EQ(e.message(), u"计算期间气象数据发生变化，请重新分析"_s);
    }
    EXPECT_EQ(cached("design")["call"], 2);  // computed again

    // A failure of the calculation passes through and stores nothing either.
    EXPECT_THROW(rc::weather_result(data, "other", []() -> json { throw KeyError(u"x"_s); }), KeyError);
    EXPECT_EQ(cached("other")["call"], 3);
}

TEST_F(WeatherResultCache, HoldsDatasetsWeaklyAndNeverLocksAcrossACalculation) {
    // A calculation that asks the cache for another result (as the design conditions ask for
    // the degree days) needs the lock to be free meanwhile.
    const json outer = rc::weather_result(data, "design", [this] { return json{{"inner", cached("degree_days")}}; });
    EXPECT_EQ(outer["inner"]["call"], 1);

    const std::size_t before = rc::cached_dataset_count();
    std::weak_ptr<EPWData> watch = data;
    data.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(rc::cached_dataset_count(), before - 1);
}

TEST_F(WeatherResultCache, BackgroundJobsShareTheCacheSafely) {
    // Each job works on its own immutable snapshot, as background jobs do.
    std::vector<std::thread> jobs;
    std::vector<json> results(4);
    for (int t = 0; t < 4; ++t)
        jobs.emplace_back([&, t] {
            const auto snapshot = epw_io::immutable_snapshot(data);
            for (int i = 0; i < 20; ++i)
                results[std::size_t(t)] = rc::weather_result(snapshot, "design", [i] { return json(i % 3); },
                                                              {{"i", i % 3}});
        });
    for (auto& job : jobs) job.join();
    for (const json& r : results) EXPECT_EQ(r, json(19 % 3));
}

}  // namespace
