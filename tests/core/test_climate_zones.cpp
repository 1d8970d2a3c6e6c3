// Climate zones: the rule tables, the station CSV, and the real files' classification with its
// sources and precedence.

#include "core/climate_zones.h"
#include "core/errors.h"
#include "support/epw_builder.h"
#include "support/expect_error.h"
#include "support/test_data.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
namespace cz = climate_zones;

// Builds twelve monthly means in which January (index 0) and July (index 6) are chosen and the
// other ten stay at 10.0, so that a row of the table below controls just the two months it names.
std::vector<double> months(double jan, double jul) {
    std::vector<double> m(12, 10.0);
    m[0] = jan;
    m[6] = jul;
    return m;
}

TEST(ChinaZone, RulesAndFallbacks) {
    struct Case {
        double jan, jul;
        int le5, ge25;
        const char* code;
    };
    // The two rows with -5 and 25 differ in le5 alone, 120 against 60, and both give zone 2. The
    // last row has a January of 3, far from the -12 of the first row, yet also gives zone 1, with
    // le5 at 150 and a July of just 10.
    for (const Case& c : {Case{-12, 20, 0, 0, "1"}, Case{-5, 25, 120, 0, "2"}, Case{-5, 25, 60, 0, "2"},
                          Case{12, 28, 0, 150, "4"}, Case{12, 22, 0, 0, "5"}, Case{15, 24, 0, 0, "5"},
                          Case{5, 28, 30, 60, "3"}, Case{3, 10, 150, 0, "1"}}) {
        // The result is a pair: the zone code first, the Chinese name of the zone second.
        EXPECT_EQ(cz::china_zone(months(c.jan, c.jul), c.le5, c.ge25).first, QString::fromLatin1(c.code))
            << c.jan << " " << c.jul << " " << c.le5 << " " << c.ge25;
    }
    EXPECT_EQ(cz::china_zone(months(-12, 20)).second, u"严寒地区");
    // Eleven months are refused instead of being padded, since an estimate from an incomplete year
    // would look like a valid one.
    EXPECT_EQ(test::message_of<ValueError>([] { cz::china_zone(std::vector<double>(11, 1.0)); }),
              u"中国热工分区估算需要完整的12个月平均干球温度");
}

TEST(AshraeZone, ThermalNumbersLettersAndCodes) {
    struct Case {
        double hdd18, cdd10;
        int number;
    };
    // The rows sit beside the limits. An hdd18 of 3000 still gives zone 4 and 3000.001 gives 5, so
    // that bound is inclusive. With hdd18 at 2500, moving cdd10 from 2400 to 2600 changes zone 4
    // into 3.
    for (const Case& c : {Case{2500, 2600, 3}, Case{2500, 2400, 4}, Case{3000, 2400, 4}, Case{3000.001, 2400, 5},
                          Case{0, 6001, 0}, Case{5001, 100, 7}, Case{7001, 0, 8}}) {
        EXPECT_EQ(cz::ashrae_zone(c.hdd18, c.cdd10, u"a"_s).number, c.number) << c.hdd18 << " " << c.cdd10;
    }
    // The letter is upper-cased, a missing one becomes "?", and it is dropped in the cold zones,
    // which carry no moisture letter: hdd18 of 6000 lies between the rows for 7 and 8 above.
    EXPECT_EQ(cz::ashrae_zone(2500, 2400, u"a"_s).letter, u"A");
    EXPECT_EQ(cz::ashrae_zone(2500, 2400).letter, u"?");
    EXPECT_EQ(cz::ashrae_zone(6000, 0, u"A"_s).letter, u"");
    EXPECT_EQ(cz::ashrae_zone_code(7, u"A"_s), u"7");
    // The "?" marks an unknown letter in the result's fields and is not written into the code, so
    // 4 with "?" reads "4".
    EXPECT_EQ(cz::ashrae_zone_code(4, u"?"_s), u"4");
    EXPECT_EQ(test::message_of<ValueError>([] { cz::ashrae_zone(std::nan(""), 1); }), u"ASHRAE热区估算需要有效的HDD18与CDD10");

    // Case, surrounding blanks, a hyphen and the prefixes "ashrae climate zone" and "zone" are
    // removed before the code is checked. "ASHRAE 4A" is refused because "ASHRAE" alone is not one
    // of those prefixes, and the message repeats the input as it was given.
    EXPECT_EQ(cz::normalize_ashrae_zone(u"ashrae climate zone 4a"_s), u"4A");
    EXPECT_EQ(cz::normalize_ashrae_zone(u" 4-A "_s), u"4A");
    EXPECT_EQ(cz::normalize_ashrae_zone(u"Zone 7"_s), u"7");
    EXPECT_EQ(test::message_of<ValueError>([] { cz::normalize_ashrae_zone(u"ASHRAE 4A"_s); }), u"无效的ASHRAE气候区号：ASHRAE 4A");
    EXPECT_EQ(test::message_of<ValueError>([] { cz::normalize_ashrae_zone(u""_s); }), u"无效的ASHRAE气候区号：空值");
    EXPECT_EQ(cz::ashrae_zone_parts(u"3c"_s), (std::pair<int, QString>{3, u"C"_s}));
}

// Puts a UTF-8 byte order mark in front of the text, so the loader has to skip it before it can
// recognise the first header name. An empty text still makes a file of three bytes with no header.
// Calls with the same directory reuse the name zones.csv.
QString write(const QTemporaryDir& dir, const QString& text) { return test::write_file(dir, u"zones.csv"_s, "\xEF\xBB\xBF" + text.toUtf8()); }

TEST(StationCsv, HeadersAliasesAndRefusals) {
    QTemporaryDir dir;
    // The header mixes case, an alias for wmo, blanks after the commas and Chinese column names.
    // Of the four lines below it, one is blank and one has no zone; both are passed over without
    // an error. The last has a doubled quote and a quoted comma.
    const auto entries = cz::load_station_zone_csv(write(dir, u"Station_ID, LAT, Lon, ASHRAE区号, 来源, 版本\r\n"
                                                              u"725300,41.98,-87.92,5a,list,169-2021\r\n"
                                                              u"\r\n"
                                                              u",10,20,,skipped,row\r\n"
                                                              u"\"4\"\"7\",,,4-C,\"a, b\",x\r\n"_s));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].wmo, u"725300");
    EXPECT_EQ(entries[0].zone, u"5A");
    EXPECT_EQ(entries[0].latitude, 41.98);
    EXPECT_EQ(entries[0].line, 2);
    EXPECT_EQ(entries[1].wmo, u"4\"7");
    EXPECT_EQ(entries[1].source, u"a, b");
    EXPECT_EQ(entries[1].line, 5);

    struct Case {
        QString text, message;
    };
    // A row needs a WMO number or coordinates, and both source and edition. A row without a zone
    // is skipped, so a file with no other rows ends in the message about having no usable records,
    // not in one about a line.
    const Case cases[] = {
        {u"zone,source\r\n4A,x\r\n"_s, u"CSV第2行必须提供WMO或经纬度"_s},
        {u"wmo,zone,source\r\n1,4A,x\r\n"_s, u"CSV第2行必须提供source/edition来源字段"_s},
        {u"wmo,lat,lon,zone,source,edition\r\n1,north,2,4A,x,y\r\n"_s, u"CSV第2行经纬度不是数字"_s},
        {u"wmo,zone,source,edition\r\n1,9Z,x,y\r\n"_s, u"CSV第2行：无效的ASHRAE气候区号：9Z"_s},
        {u"wmo,zone\r\n1,\r\n"_s, u"CSV中没有可用的站点区号记录"_s},
        {QString(), u"CSV缺少表头"_s},
        // An open quote swallows the rest of the file: the quote is named, not a field it hid.
        {u"wmo,zone,source,edition\r\n\"1,4A,x,y\r\n2,4A,x,y\r\n"_s, u"CSV第2行的引号没有闭合：以双引号开始的字段缺少结束的双引号"_s},
        {u"wmo,zone,source,edition\r\n1,4A,x,y\r\n2,4A,\"x\r\n"_s, u"CSV第3行的引号没有闭合：以双引号开始的字段缺少结束的双引号"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::message_of<ValueError>([&] { cz::load_station_zone_csv(write(dir, c.text)); }), c.message) << c.message.toStdString();
    // The optional arguments are the size limit in bytes and the record limit. A second record
    // over a limit of 1 refuses the file; it is not cut down to the first record.
    EXPECT_EQ(test::message_of<ValueError>([&] { cz::load_station_zone_csv(write(dir, u"wmo,zone,source,edition\n1,4A,x,y\n2,4A,x,y\n"_s), 1000, 1); }),
              u"CSV记录数超过1行限制");
    // The byte order mark and "wmo\n" make 7 bytes, over the limit of 3.
    EXPECT_EQ(test::message_of<ValueError>([&] { cz::load_station_zone_csv(write(dir, u"wmo\n"_s), 3); }), u"站点区号CSV超过10 MB限制");
    EXPECT_EQ(test::message_of<ValueError>([&] { cz::load_station_zone_csv(dir.filePath(u"none.csv"_s)); }), u"站点区号CSV不存在");

    // What exists but is no regular file is called what it is, and is never read from.
    const QString fifo = dir.filePath(u"pipe.csv"_s);
    // Opening a pipe for reading waits until something writes to it, so a loader that opened this
    // path would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(u"zero.csv"_s);
    // /dev/zero never ends, so reading it up to end of file would not stop. The link also shows
    // that the check looks at the target, not at the link itself.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    // A path that exists gives FileError, while the missing file above gives ValueError. The
    // message must name the path and must not claim that the file does not exist.
    for (const QString& path : {fifo, zero, dir.path()}) {
        const QString message = test::message_of<FileError>([&] { cz::load_station_zone_csv(path); });
        EXPECT_TRUE(message.startsWith(u"无法读取站点区号CSV："_s + path)) << message.toStdString();
        EXPECT_FALSE(message.contains(u"不存在"_s)) << message.toStdString();
    }
}

TEST(StationCsv, MatchByWmoThenNearestWithin25Km) {
    const auto entry = [](QString wmo, std::optional<double> lat, std::optional<double> lon, QString zone) {
        StationZoneEntry e;
        e.wmo = std::move(wmo);
        e.latitude = lat;
        e.longitude = lon;
        e.zone = std::move(zone);
        return e;
    };
    Location site;
    site.wmo = u"725300"_s;
    site.latitude = 40.0;
    site.longitude = 116.0;
    // Two rows for one station are no conflict as long as they name the same zone.
    const auto same = cz::match_station_zone({entry(u"725300"_s, {}, {}, u"4A"_s), entry(u"725300"_s, {}, {}, u"4A"_s)}, site);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->match_method, u"WMO_EXACT");
    EXPECT_EQ(test::message_of<ValueError>([&] {
                  // The blank before the second number is trimmed, so both rows mean the same
                  // station with different zones. Choosing either would be arbitrary, and the call
                  // refuses.
                  cz::match_station_zone({entry(u"725300"_s, {}, {}, u"4A"_s), entry(u" 725300"_s, {}, {}, u"5A"_s)}, site);
              }),
              u"CSV中同一WMO对应多个区号：725300");

    // 1° of latitude is 111.195 km on this sphere.
    const double per_km = 1.0 / (6371.0088 * std::numbers::pi / 180.0);
    site.wmo = u"0725300"_s;  // leading zeros count: no exact match
    // Both entries lie on the site's meridian, so the distance depends on latitude alone: 24.9 km
    // is about 0.2239 degrees to the north, and the other entry is 24.95 km to the south. The
    // nearer one wins although the two differ by just 50 m.
    const std::vector<StationZoneEntry> near = {entry(u"725300"_s, 40.0 + 24.9 * per_km, 116.0, u"3A"_s),
                                                entry({}, 40.0 - 24.95 * per_km, 116.0, u"5A"_s)};
    const auto hit = cz::match_station_zone(near, site);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->zone, u"3A");
    EXPECT_EQ(hit->match_method, u"COORDINATE_NEAREST");
    EXPECT_NEAR(*hit->distance_km, 24.9, 1e-6);
    // At 25.1 km the entry is past the 25 km radius, and the result is empty rather than the
    // nearest station at any distance.
    EXPECT_FALSE(cz::match_station_zone({entry({}, 40.0 + 25.1 * per_km, 116.0, u"3A"_s)}, site));
}

TEST(StationCsv, TemplateNeutralisesFormulaLikeWmo) {
    QTemporaryDir dir;
    Location site;
    // A spreadsheet evaluates a cell that starts with "=" as a formula, so such text needs an
    // apostrophe in front to stay text.
    site.wmo = u"=HYPERLINK(\"x\")"_s;
    site.latitude = 41.98;
    site.longitude = -87.92;
    const QString path = cz::write_station_zone_csv_template(dir.filePath(u"ashrae_station_zones"_s), site);
    EXPECT_TRUE(path.endsWith(u"ashrae_station_zones.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The apostrophe goes inside the quoted field and the inner quotes are doubled. The longitude
    // keeps its leading minus without an apostrophe, because it is a number. The three empty
    // fields at the end are zone, source and edition, left for the user to fill in.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBFwmo,latitude,longitude,zone,source,edition\r\n"
                                      "\"'=HYPERLINK(\"\"x\"\")\",41.98,-87.92,,,\r\n"));
    EXPECT_EQ(test::message_of<ValueError>([] { cz::write_station_zone_csv_template(u" "_s); }), u"未指定CSV模板路径");
}

TEST(MoistureScreening, PrecipitationCoverageAndHalfYears) {
    QTemporaryDir dir;
    EPWData data = epw_io::parse(test::EpwBuilder::common_year().write(dir));
    // A year of zeros may mean a desert or a column nobody filled in, so no letter is derived from
    // it.
    data.set("liq_precip_depth", 0.0);
    EXPECT_EQ(cz::moisture_subtype_from_epw(data, 4)["reason"], "液态降水全年为0，无法区分真实无降水与源数据未提供");

    Eigen::ArrayXd rain = Eigen::ArrayXd::Constant(data.n_rows, 0.1);
    // Marks 0.06 * 8760 = 525.6, cut to 525, plus 1 = 526 hours with the missing value 999. That
    // leaves 8234 of 8760 valid hours, about 94.0 percent, just under the required 95.
    for (Eigen::Index i = 0; i < Eigen::Index(0.06 * double(data.n_rows)) + 1; ++i) rain[i] = 999.0;
    data.set("liq_precip_depth", rain);
    EXPECT_EQ(cz::moisture_subtype_from_epw(data, 4)["reason"], "液态降水有效覆盖不足95%");
    // Zone 8 has no moisture letter, so the answer is not_applicable even with the incomplete rain
    // data still in place.
    EXPECT_EQ(cz::moisture_subtype_from_epw(data, 8)["status"], "not_applicable");

    // Marine temperatures with rain only from April to September: summer-dry in the south only.
    Eigen::ArrayXd temp(data.n_rows);
    // Sets each row of both columns, which also removes the 999 values left in rain by the
    // previous step.
    for (Eigen::Index i = 0; i < data.n_rows; ++i) {
        const auto m = data.month[i];
        temp[i] = m >= 5 && m <= 9 ? 15.0 : 5.0;
        rain[i] = m >= 4 && m <= 9 ? 1.0 : 0.0;
    }
    data.set("drybulb", temp);
    data.set("liq_precip_depth", rain);
    data.location->latitude = -33.9;
    // South of the equator April to September is the cool half of the year, so this rain falls in
    // winter and the summer is dry, which gives C. With the latitude's sign changed below, the
    // same rain falls in summer and the answer is A.
    const auto south = cz::moisture_subtype_from_epw(data, 4);
    EXPECT_EQ(south["subtype"], "C");
    EXPECT_EQ(south["status"], "screened");
    EXPECT_EQ(cz::moisture_subtype_from_epw(data, 2)["subtype"], "A");  // not marine outside 3 to 5
    data.location->latitude = 33.9;
    EXPECT_EQ(cz::moisture_subtype_from_epw(data, 4)["subtype"], "A");
}

TEST(Classify, RefusesWithoutMonthsOrCompleteDays) {
    QTemporaryDir dir;
    EPWData data = epw_io::parse(test::EpwBuilder::common_year().write(dir));
    // Takes a copy of the column, so nothing in data changes until it is set again.
    Eigen::ArrayXd t = data.get("drybulb");
    for (Eigen::Index i = 0; i < data.n_rows; ++i)
        if (data.month[i] == 3) t[i] = 99.9;
    data.set("drybulb", t);
    EXPECT_EQ(test::message_of<ValueError>([&] { cz::classify(data); }), u"气候分区需要12个月均有有效干球温度记录");
    // Writes the whole column again, so March is back. Now 99.9 stands at hour 5 of each day:
    // every month has valid hours, but no day has all 24, and the second refusal is reached.
    for (Eigen::Index i = 0; i < data.n_rows; ++i)
        t[i] = data.hour[i] == 5 ? 99.9 : 10.0;
    data.set("drybulb", t);
    EXPECT_EQ(test::message_of<ValueError>([&] { cz::classify(data); }), u"气候分区没有完整的24小时日平均温度样本");
}

// A STAT beside the file gives its zone only when it describes the file's station (WMO 999001 at
// 40.00 N 75.00 W, 100 m); otherwise the estimate stays, and the record says why.
TEST(Classify, CompanionStatOfAnotherStationIsNotAdopted) {
    QTemporaryDir dir;
    const QString epw = test::EpwBuilder::common_year().write(dir, u"site.epw"_s);
    const EPWData data = epw_io::parse(epw);
    // Appended to the report in each case, so the zone offered is the same 6A and the verdict
    // depends on the station lines alone.
    const QString zone_line = u" - Climate type \"6A\" (ASHRAE Standard 196-2006 Climate Zone)**"_s;
    struct Case {
        const char* what;
        QStringList lines;
        const char* status;
        const char16_t* reason;  // the start of it
    };
    // The site is at 40.00 N, so 40° 1' is one minute of latitude away, about 1.9 km. An elevation
    // of 110 m differs from the site's by 10 m and is accepted; 900 m differs by 800 m and marks
    // another station in spite of the short distance. With a foreign WMO number and no
    // coordinates, the number alone decides.
    const Case cases[] = {
        {"same WMO", {u" WMO Station 999001"_s}, "matched", nullptr},
        {"same place, no WMO", {u"      {N 40° 1'} {W  75° 0'} {GMT -5.0 Hours}"_s, u" Elevation --   110m above sea level"_s},
         "matched", nullptr},
        {"another WMO far away", {u" WMO Station 477150"_s, u"      {N 36° 10'} {E 140° 25'} {GMT +9.0 Hours}"_s},
         "other_station", u"配套STAT属于其他站点：WMO 477150（与当前EPW站点相距 "},
        {"another WMO, no place", {u" WMO Station 477150"_s}, "other_station",
         u"配套STAT属于其他站点：WMO 477150（当前EPW为 WMO 999001）"},
        {"near but much higher", {u"      {N 40° 1'} {W  75° 0'}"_s, u" Elevation --   900m above sea level"_s},
         "other_station", u"配套STAT属于其他站点：海拔 900 m（与当前EPW站点相距 1.9 km，海拔相差 800 m）"},
        {"no station at all", {}, "station_unknown", u"配套STAT未注明可比对的WMO站号或坐标"},
    };
    for (const Case& c : cases) {
        // Each case overwrites site.stat, which shares its base name with the EPW file. Latin-1
        // stores the degree sign as one byte, which is not valid UTF-8, so the reader must cope
        // with that encoding.
        test::write_file(dir, u"site.stat"_s, (QStringList(c.lines) << zone_line).join(u"\r\n"_s).toLatin1());
        const auto result = cz::classify(data, std::nullopt, epw);
        EXPECT_EQ(result["companion_stat"]["status"], c.status) << c.what;
        if (c.reason) {
            // When the report is turned down, the entire ashrae record equals the estimate, not
            // just its zone.
            EXPECT_EQ(result["ashrae"], result["ashrae_estimate"]) << c.what;
            const QString reason = QString::fromStdString(result["companion_stat"]["reason"].get<std::string>());
            EXPECT_TRUE(reason.startsWith(QString::fromUtf16(c.reason))) << c.what << ": " << reason.toStdString();
        } else {
            EXPECT_EQ(result["ashrae"]["zone"], "6A") << c.what;
        }
    }
}

// A report beside the file that cannot give a zone says why; a huge one is refused by its size
// before a byte of it is read (real reports hold under 100 KB).
TEST(Classify, CompanionStatThatGivesNoZoneSaysWhy) {
    QTemporaryDir dir;
    const QString epw = test::EpwBuilder::common_year().write(dir, u"site.epw"_s);
    const EPWData data = epw_io::parse(epw);
    const QString stat = dir.filePath(u"site.stat"_s);

    // The WMO number matches, so the station check is not what stops this report: zone 6 needs a
    // letter, and "6" alone is not a complete code.
    test::write_file(dir, u"site.stat"_s, QByteArray(" WMO Station 999001\r\n - Climate type \"6\" (no zone)\r\n"));
    auto result = cz::classify(data, std::nullopt, epw);
    EXPECT_EQ(result["companion_stat"]["status"], "not_found");
    EXPECT_EQ(result["companion_stat"]["reason"], "配套STAT未识别到完整ASHRAE气候区号");
    EXPECT_EQ(result["ashrae"], result["ashrae_estimate"]);

    {
        // The block closes the file before classify looks at it. Its 64 MiB are far over the 4 MB
        // limit named in the message.
        QFile huge(stat);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(huge.resize(qint64(64) << 20));  // sparse: nothing to write, nothing read
    }
    result = cz::classify(data, std::nullopt, epw);
    EXPECT_EQ(result["companion_stat"]["status"], "unreadable");
    EXPECT_EQ(result["companion_stat"]["reason"], (u"配套STAT读取失败：文件超过 4 MB 上限："_s + stat).toStdString());
    EXPECT_EQ(result["ashrae"], result["ashrae_estimate"]);
}

TEST(Classify, RealFilesWithSourcesAndPrecedence) {
    struct Case {
        const char* epw;
        const char* china;
        const char* stat_zone;
    };
    // tokyo.stat describes another station (TOKYO HYAKURI, WMO 477150, about 80 km away).
    for (const Case& c : {Case{"chicago.epw", "2", "5A"}, Case{"tokyo.epw", "3", nullptr}}) {
        const auto path = test::test_data_file(QString::fromLatin1(c.epw));
        if (!path) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
        // Points the raster setting at a path that does not exist, so the geographic screening
        // reports KOPPEN_DATA_UNAVAILABLE on any machine, whether or not a raster is installed
        // there.
        qputenv("TAVOLINE_KOPPEN_RASTER", "/nonexistent/koppen.tif");
        const EPWData data = epw_io::parse(*path);

        // Without the path of the EPW file there is no folder to search, so companion_stat stays
        // null and the zone is the estimate.
        const auto estimate = cz::classify(data);
        EXPECT_EQ(estimate["china"]["code"], c.china) << c.epw;
        EXPECT_EQ(estimate["ashrae"], estimate["ashrae_estimate"]) << c.epw;
        EXPECT_TRUE(estimate["companion_stat"].is_null());
        EXPECT_EQ(estimate["geographic_screening"]["method"], "KOPPEN_DATA_UNAVAILABLE");
        EXPECT_EQ(estimate["ashrae"]["result_type"], "TAVOLINE_INFERENCE");
        EXPECT_EQ(estimate["_quality"]["degree_days"]["valid_days"], 365) << c.epw;

        // The same data with its path: now the STAT beside the file is considered, and its zone
        // replaces the estimate if the station matches.
        const auto stat = cz::classify(data, std::nullopt, *path);
        if (c.stat_zone) {
            EXPECT_EQ(stat["companion_stat"]["status"], "matched") << c.epw;
            EXPECT_EQ(stat["ashrae"]["zone"], c.stat_zone) << c.epw;
            EXPECT_EQ(stat["ashrae"]["method"], "COMPANION_ENERGYPLUS_STAT");
            EXPECT_EQ(stat["ashrae"]["confidence"], "source_report");
        } else {
            EXPECT_EQ(stat["companion_stat"]["status"], "other_station") << c.epw;
            EXPECT_EQ(stat["ashrae"], estimate["ashrae"]) << c.epw;
            const QString reason = QString::fromStdString(stat["companion_stat"]["reason"].get<std::string>());
            EXPECT_TRUE(reason.startsWith(u"配套STAT属于其他站点：TOKYO HYAKURI - JPN，WMO 477150"_s)) << reason.toStdString();
            EXPECT_TRUE(reason.endsWith(u"未采用其区号，按当前EPW推定"_s)) << reason.toStdString();
        }
        EXPECT_EQ(stat["ashrae_estimate"], estimate["ashrae_estimate"]);

        // A zone given by the user outranks the STAT, even a matching one such as Chicago's 5A.
        // The estimate is still reported next to it, so the two can be compared.
        const auto user = cz::classify(data, AshraeZoneOverride{u"4C"_s, u"csv"_s, u"list"_s, u"2021"_s, {}}, *path);
        EXPECT_EQ(user["ashrae"]["zone"], "4C");
        EXPECT_EQ(user["ashrae"]["method"], "USER_SUPPLIED_CSV");
        EXPECT_EQ(user["ashrae"]["user_supplied"], true);
        EXPECT_EQ(user["ashrae"]["confidence"], "user_supplied");
        EXPECT_EQ(user["ashrae"]["match_method"], "MANUAL");
        EXPECT_EQ(user["ashrae_estimate"], estimate["ashrae_estimate"]);
        // An invalid zone from the user is an error; it does not fall back to the STAT or the
        // estimate.
        EXPECT_EQ(test::message_of<ValueError>([&] { cz::classify(data, AshraeZoneOverride{u"9Z"_s, {}, {}, {}, {}}); }),
                  u"无效的ASHRAE气候区号：9Z");
        std::printf("%s: china %s, estimate %s (%s), hdd18 %.0f, cdd10 %.0f\n", c.epw,
                    estimate["china"]["code"].get<std::string>().c_str(), estimate["ashrae"]["zone"].get<std::string>().c_str(),
                    estimate["ashrae"]["method"].get<std::string>().c_str(), estimate["hdd18"].get<double>(),
                    estimate["cdd10"].get<double>());
    }
    // Environment variables belong to the whole process, so the setting is removed before other
    // tests run.
    qunsetenv("TAVOLINE_KOPPEN_RASTER");
}

}  // namespace
}  // namespace tavoline
