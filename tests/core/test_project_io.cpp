/*
 * Checks that weather data and interface state survive a project file, and that damaged or foreign
 * files are refused with the right message. A project is a ZIP with a JSON manifest and an NPZ
 * snapshot of the records, tied together by a SHA-256 digest that the manifest records and loading
 * recomputes. Tests either save and load, or save, take the container apart, alter one piece,
 * write it back and load that. Edits to hashed content need a new digest unless the refusal is
 * what is tested. The last tests compare the EPW named in a manifest with what is on disk.
 */
#include "core/project_io.h"

#include "core/errors.h"
#include "core/json_text.h"
#include "core/not_a_number.h"
#include "core/npy_io.h"
#include "crafted_archives.h"
#include "support/arrays.h"
#include "support/epw_builder.h"
#include "support/test_data.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>

#ifdef Q_OS_UNIX
#include "support/file_size_limit.h"

#include <sys/stat.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using nlohmann::json;
using test::EpwBuilder;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace pio = project_io;

using tavoline::NaN;

using tavoline::test::read_file;

// Returns the refusal's message, or an empty string when the project opens. Only ValueError is
// caught, so a failure of another type still fails the test.
QString load_error(const QString& path) {
    try {
        pio::load(path);
    } catch (const ValueError& e) {
        return e.message();
    }
    return {};
}

template <class F>
QString error_of(F&& f) {
    // Catches TavolineError rather than only ValueError, because it is used for failed writes as
    // well as refused input. An empty result means that nothing was thrown, which is how several
    // tests assert acceptance.
    try {
        f();
    } catch (const TavolineError& e) {
        return e.message();
    }
    return {};
}

using tavoline::test::same_bits;

// ---------------------------------------------------------------------------------------
// Working digest

TEST(WorkingDigest, ByteLayoutOfOneRecord) {
    // A dataset built by hand, independent of the parser, so the digest below depends only on
    // these values and on the byte layout.
    EPWData d;
    d.n_rows = 1;
    d.year = IntColumn::Constant(1, 2001);
    d.month = IntColumn::Constant(1, 1);
    d.day = IntColumn::Constant(1, 1);
    d.hour = IntColumn::Constant(1, 1);
    d.minute = IntColumn::Constant(1, 0);
    d.flags = {u"?"_s};
    d.data = DataMatrix::Zero(1, 29);
    d.data(0, 0) = 20.5;
    d.data(0, 1) = 10.0;
    d.data(0, 2) = 50.0;
    d.data(0, 3) = 101325.0;
    d.location = Location{u"北京"_s, u""_s, u"CHN"_s, u"TMY"_s, u"545110"_s, 39.8, 116.47, 8.0, 31.3};
    d.header_raw = {u"LOCATION,北京,,CHN,TMY,545110,39.80,116.47,8.0,31.3"_s,
                    u"DESIGN CONDITIONS,0"_s,
                    u"TYPICAL/EXTREME PERIODS,0"_s,
                    u"GROUND TEMPERATURES,0"_s,
                    u"HOLIDAYS/DAYLIGHT SAVINGS,No,0,0,0"_s,
                    u"COMMENTS 1, NA"_s,
                    u"COMMENTS 2, NA"_s,
                    u"DATA PERIODS,1,1,Data,Sunday,1/1,12/31"_s};
    // The digest is a literal on purpose. Loading compares a recomputed digest with the recorded
    // one, so any change to the hashed layout would make projects already saved fail their check.
    EXPECT_EQ(pio::working_sha256(d), u"55BBB025F36E17841BD4A72B3A235A950E4223EFCA440BD3FA9D77DBDFC274C2"_s);

    // No records and no location or header: only the type names and shape texts.
    QByteArray empty;
    // Each of the five time columns adds its type name and shape but no values. The data matrix
    // follows in the same way, and then an empty object each for location and header.
    for (int i = 0; i < 5; ++i) empty += "int64(0,)";
    empty += "float64(0, 29){}{}";
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(empty, QCryptographicHash::Sha256).toHex().toUpper());
    EXPECT_EQ(pio::working_sha256(EPWData()), expected);
    EPWData zero;
    // A matrix with 29 columns and no rows must hash like the default dataset, so the digest does
    // not depend on how an empty dataset came about.
    zero.data = DataMatrix(0, 29);
    EXPECT_EQ(pio::working_sha256(zero), expected);
}

// Gives every test its own folder and a parsed day of 24 records that was really read from a file
// in it, so source path and source digest exist as they would for a user's file.
class ProjectFixture : public ::testing::Test {
protected:
    // Must stay the first member: epw_path writes into this folder and day parses that file, and
    // members are initialised in the order of their declaration.
    QTemporaryDir dir;
    // One day, with one repaired cell so that it has an import issue.
    QString epw_path = EpwBuilder::days(QDate(2001, 1, 1), 1).cell(10, 6, u"abc"_s).write(dir);
    EPWData day = epw_io::parse(epw_path);

    QString path(const QString& name) const { return dir.filePath(name); }
};

using WorkingDigestChanges = ProjectFixture;

TEST_F(WorkingDigestChanges, WithEveryHashedPartAndNothingElse) {
    const QString base = pio::working_sha256(day);
    // A copy of the dataset must hash alike, so the digest depends on contents and not on the
    // object.
    EXPECT_EQ(pio::working_sha256(EPWData(day)), base);

    // Each change touches one hashed part. The zero sign matters because 0.0 and -0.0 compare
    // equal but differ in their bytes. A header line that is absent must hash differently from one
    // that is present.
    const std::pair<const char*, std::function<void(EPWData&)>> changing[] = {
        {"data cell", [](EPWData& d) { d.data(23, 28) += 0.1; }},
        {"zero sign", [](EPWData& d) { d.data(3, 4) = d.data(3, 4) == 0.0 ? -0.0 : 0.0; }},
        {"year", [](EPWData& d) { d.year[5] += 1; }},
        {"month", [](EPWData& d) { d.month[5] = 2; }},
        {"day", [](EPWData& d) { d.day[5] = 2; }},
        {"hour", [](EPWData& d) { d.hour[5] = 7; }},
        {"minute", [](EPWData& d) { d.minute[5] = 30; }},
        {"city", [](EPWData& d) { d.location->city += u'x'; }},
        {"latitude", [](EPWData& d) { d.location->latitude += 1e-9; }},
        {"header line", [](EPWData& d) { *d.header_raw.comments2 += u' '; }},
        {"absent header line", [](EPWData& d) { d.header_raw.holidays.reset(); }},
    };
    for (const auto& [name, change] : changing) {
        // A fresh copy for each entry keeps the changes from adding up, so a digest that differs
        // is due to the named change alone.
        EPWData copy = day;
        change(copy);
        EXPECT_NE(pio::working_sha256(copy), base) << name;
    }
    // These parts lie outside the digest, so the check on loading cannot notice a change in them.
    // Tests that alter flags or import issues rely on this and keep the recorded digest.
    const std::pair<const char*, std::function<void(EPWData&)>> neutral[] = {
        {"flags", [](EPWData& d) { d.flags[0] = u"X"_s; }},
        {"source file", [](EPWData& d) { d.source_file = u"/elsewhere.epw"_s; }},
        {"import issues", [](EPWData& d) { d.import_issues.clear(); }},
    };
    for (const auto& [name, change] : neutral) {
        EPWData copy = day;
        change(copy);
        EXPECT_EQ(pio::working_sha256(copy), base) << name;
    }
}

// ---------------------------------------------------------------------------------------
// Save and load

// The container's two members.
struct Container {
    json manifest;
    // Kept for checks on the exact text. write_container writes manifest and ignores these bytes,
    // so edits belong in manifest.
    QByteArray manifest_text;
    std::map<std::string, QByteArray> arrays;  // NPY bytes by member name
};

// Opens two archives, one inside the other: the project on disk, then the NPZ held in its snapshot
// member. Together with write_container it lets a test change a single part and leave the rest
// valid.
Container open_container(const QString& path) {
    npy_io::ZipReader zip = npy_io::ZipReader::open_file(path);
    Container c;
    c.manifest_text = zip.read(pio::MANIFEST_NAME, 1 << 30).data;
    c.manifest = json_text::parse(c.manifest_text.toStdString());
    npy_io::ZipReader npz = npy_io::ZipReader::open_bytes(zip.read(pio::SNAPSHOT_NAME, 1 << 30).data);
    for (const char* name : {"year", "month", "day", "hour", "minute", "flags", "data"})
        c.arrays[name] = npz.read(std::string(name) + ".npy", 1 << 30).data;
    // These two members exist only when the flag texts are too long for the fixed-width member, so
    // their status is checked and an absent one gets no entry in the map.
    for (const char* name : {"flag_text", "flag_ends"}) {
        npy_io::ZipReader::Member whole = npz.read(std::string(name) + ".npy", 1 << 30);
        if (whole.status == npy_io::ZipReader::Status::Ok) c.arrays[name] = whole.data;
    }
    return c;
}

QByteArray manifest_bytes(const json& manifest) {
    // Non-finite numbers are written as tokens, since plain JSON has no NaN and an edited manifest
    // that holds one must still be loadable.
    return QByteArray::fromStdString(json_text::dump(
        manifest, {.layout = json_text::Layout::Indented, .indent = 2, .non_finite = json_text::NonFinite::Tokens}));
}

QByteArray snapshot_bytes(const std::map<std::string, QByteArray>& arrays) {
    // The map hands out its arrays in alphabetical order, not in the order a save uses. That does
    // for loading, but tests that compare archives byte for byte must list the members themselves.
    std::vector<npy_io::ZipMember> members;
    for (const auto& [name, bytes] : arrays) members.push_back({name, bytes});
    return npy_io::npz_archive(members);
}

// Takes the members as they are, so a test can leave one out or fill it with junk.
QString write_container(const QTemporaryDir& dir, const QString& name, std::vector<npy_io::ZipMember> members) {
    return test::write_file(dir, name, npy_io::zip_archive(members));
}

// Rebuilds a complete project from its parts. The recorded digest stays as it is in the manifest,
// so an edit to hashed data makes the load fail unless the test updates the digest too.
QString write_container(const QTemporaryDir& dir, const QString& name, const Container& c) {
    return write_container(dir, name,
                           {{pio::MANIFEST_NAME, manifest_bytes(c.manifest)},
                            {pio::SNAPSHOT_NAME, snapshot_bytes(c.arrays)}});
}

using ProjectRoundTrip = ProjectFixture;

TEST_F(ProjectRoundTrip, FullYearComesBackBitForBitWithItsDigest) {
    // The year goes into a folder of its own, because the builder would otherwise write over the
    // fixture's test.epw, and the listing at the end expects exactly that file and the project.
    QTemporaryDir year_dir;
    const QString source = EpwBuilder::common_year().cell(100, 7, u"x"_s).write(year_dir);
    EPWData year = epw_io::parse(source);
    // Negative zero equals zero in a comparison, so only a comparison of bits shows whether its
    // sign survived.
    year.data(0, 0) = -0.0;
    year.data(1, 5) = std::nan("0x7");  // NaN payloads are data too
    const json state = {{"main", {{"theme", "dark"}, {"active_tab", 3}}},
                        {"psychrometric", {{"custom_kpa", NaN}, {"label", "北京 · 全年"}}}};
    const json change_log = json::array({{{"time", "2026-03-01T14:05:09+08:00"}, {"action", "批量修改"}, {"affected", 24}}});
    const json analysis = {{"working_sha256", "X"}, {"comfort_and_strategy", json::object()}};

    const pio::SaveResult saved = pio::save(path(u"p.tvl"_s), &year,
                                            {.state = state,
                                             .change_log = change_log,
                                             .analysis_snapshot = analysis,
                                             .app_version = u"2026.100"_s,
                                             .app_build = u"v2026_100_21"_s});
    EXPECT_EQ(saved.path, path(u"p.tvl"_s));
    // Read before loading, so that the check at the end can show that loading left the file
    // untouched.
    const QByteArray file = read_file(saved.path);

    const ProjectLoadResult loaded = pio::load(saved.path);
    const EPWData& back = *loaded.epw;
    EXPECT_EQ(loaded.working_sha256, pio::working_sha256(year));
    EXPECT_EQ(loaded.manifest["working_data"]["sha256"], loaded.working_sha256.toStdString());
    EXPECT_EQ(loaded.loaded_schema_version, 2);
    EXPECT_FALSE(loaded.migrated);
    EXPECT_EQ(back.n_rows, 8760);
    // Bits are compared because == would miss a lost sign of zero and would report every NaN as
    // different.
    EXPECT_TRUE(same_bits(back.data, year.data));
    for (const char* name : {"year", "month", "day", "hour", "minute"})
        EXPECT_TRUE((back.get_time(QString::fromLatin1(name)) == year.get_time(QString::fromLatin1(name))).all()) << name;
    EXPECT_EQ(back.flags, year.flags);
    EXPECT_EQ(back.location, year.location);
    EXPECT_EQ(back.header_raw, year.header_raw);
    EXPECT_EQ(back.import_issues, year.import_issues);
    // The one unreadable cell of the source gives exactly one issue. Without this check two empty
    // lists would pass as equal.
    ASSERT_EQ(back.import_issues.size(), 1u);
    EXPECT_EQ(back.source_file, source);
    EXPECT_EQ(back.year0, year.year0);
    EXPECT_FALSE(back.leap);

    // The sections come back as they were given; NaN is written as its token.
    EXPECT_EQ(loaded.manifest["change_log"], change_log);
    EXPECT_TRUE(std::isnan(loaded.manifest["state"]["psychrometric"]["custom_kpa"].get<double>()));
    EXPECT_EQ(loaded.manifest["state"]["psychrometric"]["label"], "北京 · 全年");
    EXPECT_EQ(loaded.manifest["analysis_snapshot"], analysis);
    // Loading supplies an empty history although the file has none, as the manifest returned by
    // the save shows further down. Callers can read the key either way.
    EXPECT_EQ(loaded.manifest["schema_history"], json::array());
    const json& m = saved.manifest;
    EXPECT_EQ(m["format"], "Tavoline Project");
    EXPECT_EQ(m["application"], json({{"version", "2026.100"}, {"build", "v2026_100_21"}}));
    EXPECT_EQ(m["autosave"], false);
    EXPECT_EQ(m["privacy"], json({{"source_path_policy", "full"}, {"stores_full_source_path", true}}));
    // The digest is taken from the source file's bytes, while working_data holds the digest of the
    // records, which were changed after parsing.
    EXPECT_EQ(m["source_epw"]["sha256"], pio::sha256_file_upper(source)->toStdString());
    EXPECT_EQ(m["source_epw"]["filename"], "test.epw");
    EXPECT_EQ(m["working_data"]["rows"], 8760);
    EXPECT_EQ(m["working_data"]["coverage"], "普通全年（365天 / 8,760小时）");
    EXPECT_EQ(m["working_data"]["snapshot"], "epw_snapshot.npz");
    EXPECT_FALSE(m.contains("schema_history"));

    const Container c = open_container(saved.path);
    const std::string text = c.manifest_text.toStdString();
    // Keys are sorted, so analysis_snapshot comes first; an empty object stays on one line, and
    // Chinese text is written as it is instead of as escapes.
    EXPECT_THAT(text, StartsWith("{\n  \"analysis_snapshot\": {\n    \"comfort_and_strategy\": {},"));
    EXPECT_THAT(text, HasSubstr("\"custom_kpa\": NaN,"));
    EXPECT_THAT(text, HasSubstr("\"label\": \"北京 · 全年\""));
    // Columns of 64-bit integers in memory are stored narrower, the year in four bytes and the
    // minute in two. That is why saving has to refuse values outside those ranges.
    EXPECT_TRUE(c.arrays.at("year").contains("'descr': '<i4'"));
    EXPECT_TRUE(c.arrays.at("minute").contains("'descr': '<i2'"));
    EXPECT_TRUE(c.arrays.at("data").contains("'descr': '<f8', 'fortran_order': False, 'shape': (8760, 29), }"));

    // Loading writes nothing.
    EXPECT_EQ(read_file(saved.path), file);
    EXPECT_THAT(QDir(dir.path()).entryList(QDir::Files), ::testing::UnorderedElementsAre(u"test.epw"_s, u"p.tvl"_s));
}

TEST_F(ProjectRoundTrip, RealWeatherFile) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const EPWData data = epw_io::parse(chicago);
    // The bare name gains the .tvl suffix on saving, so the load has to use the returned path.
    const ProjectLoadResult loaded = pio::load(pio::save(path(u"c"_s), &data).path);
    EXPECT_EQ(loaded.working_sha256, pio::working_sha256(data));
    EXPECT_TRUE(same_bits(loaded.epw->data, data.data));
    EXPECT_EQ(loaded.epw->flags, data.flags);
    EXPECT_EQ(loaded.epw->header_raw, data.header_raw);
}

// Values of a file that carries more decimals than its fields' formats, the cells of the
// fields most often written so.
EPWData decimal_source(const QTemporaryDir& dir) {
    return epw_io::parse(EpwBuilder::common_year()
                             .edit([](int record, QStringList& cells) {
                                 // Gives each record its own two decimals: record 5 gets .05,
                                 // record 96 gets .96 and record 97 starts again at .00. Cells
                                 // count the five time fields and the flags first, so cell 8 is
                                 // data column 2.
                                 const QString hundredths = u".%1"_s.arg(record % 97, 2, 10, QChar(u'0'));
                                 // A humidity of 100 stays whole, since any added decimals would
                                 // push it above 100.
                                 if (cells[8].toInt() < 100) cells[8] += hundredths;  // rh
                                 cells[13] += hundredths;                              // glob_horiz_rad
                                 if (record == 3) cells[20] = u"-999.9"_s;             // wind_dir
                             })
                             .write(dir, u"decimal.epw"_s));
}

// The EPW written from a dataset, as bytes.
QByteArray written_epw(const QTemporaryDir& dir, const EPWData& data) {
    // Every call writes the same file again and returns its bytes, so results can be compared
    // without keeping several files.
    const QString out = dir.filePath(u"written.epw"_s);
    epw_io::write(out, data);
    return read_file(out);
}

// Whatever made the source's cells exact (their decimals) stays with the project: the file
// written from a reopened project is the file written from the source. A project without them,
// as written before they were kept, still opens and writes its fields' formats.
TEST_F(ProjectRoundTrip, KeepsTheDecimalsOfTheSourcesCells) {
    const EPWData data = decimal_source(dir);
    // Without decimals in the source the comparisons below would hold for a project that forgot
    // them, so the test stops here.
    ASSERT_FALSE(data.source_decimals.empty());
    const ProjectLoadResult loaded = pio::load(pio::save(path(u"p.tvl"_s), &data).path);
    EXPECT_EQ(loaded.epw->source_decimals, data.source_decimals);
    EXPECT_EQ(loaded.working_sha256, pio::working_sha256(data));
    // Written straight from the parsed source with no project between, this is what the reopened
    // project must reproduce.
    const QByteArray direct = written_epw(dir, data);
    EXPECT_EQ(written_epw(dir, *loaded.epw), direct);
    EXPECT_TRUE(direct.contains(",-999.9,")) << "the wind direction as the source wrote it";

    // Clearing the decimals gives a project that holds none. Its values still load bit for bit,
    // but the EPW written from it differs, because the fields' formats then decide how many digits
    // are written.
    EPWData older = data;
    older.source_decimals.clear();
    const ProjectLoadResult old_project = pio::load(pio::save(path(u"old.tvl"_s), &older).path);
    EXPECT_TRUE(old_project.epw->source_decimals.empty());
    EXPECT_TRUE(same_bits(old_project.epw->data, data.data));
    EXPECT_NE(written_epw(dir, *old_project.epw), direct);
}

// Real years through a project: every value the source held comes back in the file written
// from the reopened project. Recorded beside it: how many values the fields' formats alone
// would round, which a project that forgot the source's decimals wrote.
TEST_F(ProjectRoundTrip, RealYearsKeepEveryValueThroughAProject) {
    int files = 0;
    for (const QString& name : {u"tokyo.epw"_s, u"chicago.epw"_s}) {
        const std::optional<QString> file = test::test_data_file(name);
        // A file that is not available is passed over, and the test counts as skipped only when
        // neither was found.
        if (!file) continue;
        ++files;
        const EPWData data = epw_io::parse(*file);
        const ProjectLoadResult loaded = pio::load(pio::save(path(u"real.tvl"_s), &data).path);
        // Writes the dataset as EPW, parses it again and counts the cells that differ from the
        // source. NaN differs from itself, so an expected count of 0 also means that no cell is
        // NaN.
        const auto changed = [&](const EPWData& from) {
            const QString out = path(u"real.epw"_s);
            epw_io::write(out, from);
            return (epw_io::parse(out).data != data.data).count();
        };
        EXPECT_EQ(changed(*loaded.epw), 0) << name.toStdString();
        // Prints each value with the decimals of its field's format alone and counts those that do
        // not read back equal. The number is recorded with the test result and not asserted.
        qsizetype by_formats = 0;
        for (Eigen::Index r = 0; r < data.n_rows; ++r)
            for (int k = 0; k < epw_io::N_DATA; ++k)
                by_formats += std::stod(epw_io::cell_text(data.data(r, k), epw_io::decimals(epw_io::FIELDS[k].format))) !=
                              data.data(r, k);
        RecordProperty(name.toStdString() + "_values_rounded_by_the_field_formats", int(by_formats));
    }
    if (files == 0) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set";
}

// The container's manifest is deflated at the default level, byte for byte as before; the
// snapshot, deflated already member by member, is stored as it is, so that no reader of
// earlier files meets anything new.
TEST_F(ProjectRoundTrip, ContainerDeflatesItsManifestAndStoresTheFastSnapshot) {
    const EPWData year = epw_io::parse(EpwBuilder::common_year().write(dir, u"year.epw"_s));
    const QString saved = pio::save(path(u"p.tvl"_s), &year).path;
    const QByteArray file = read_file(saved);
    npy_io::ZipReader zip = npy_io::ZipReader::open_file(saved);
    const QByteArray manifest = zip.read(pio::MANIFEST_NAME, 1 << 30).data;
    const QByteArray snapshot = zip.read(pio::SNAPSHOT_NAME, 1 << 30).data;
    // Rebuilding the archive from its own members must give the same bytes, so nothing but the two
    // members and their methods goes into the file.
    EXPECT_EQ(file, npy_io::zip_archive({{pio::MANIFEST_NAME, manifest}, {pio::SNAPSHOT_NAME, snapshot, npy_io::STORED}}));

    // The same members with both deflated serve as the reference for the manifest, whose packed
    // bytes must not depend on how the snapshot is stored.
    const QByteArray all_deflated = npy_io::zip_archive({{pio::MANIFEST_NAME, manifest}, {pio::SNAPSHOT_NAME, snapshot}});
    const test::RawMember packed = test::raw_member(file, pio::MANIFEST_NAME);
    // In a ZIP, method 8 is deflate and method 0, expected for the snapshot below, means stored.
    EXPECT_EQ(packed.method, 8);
    EXPECT_EQ(packed.bytes, test::raw_member(all_deflated, pio::MANIFEST_NAME).bytes);
    // The manifest's local header and data lead the file exactly as they did.
    const qsizetype manifest_end = file.indexOf(packed.bytes) + packed.bytes.size();
    EXPECT_EQ(file.left(manifest_end), all_deflated.left(manifest_end));
    const test::RawMember stored = test::raw_member(file, pio::SNAPSHOT_NAME);
    EXPECT_EQ(stored.method, 0);
    EXPECT_EQ(stored.bytes, snapshot);
    EXPECT_TRUE(same_bits(pio::load(saved).epw->data, year.data));

    const Container c = open_container(saved);
    // The members are listed in the order the save writes them, because the archive is compared
    // byte for byte and the map in Container is sorted by name.
    std::vector<npy_io::ZipMember> members;
    for (const char* name : {"year", "month", "day", "hour", "minute", "flags", "data"})
        members.push_back({name, c.arrays.at(name)});
    // The second argument is the deflate level: 1 is the fast one, and the outer archive does not
    // deflate the result again.
    EXPECT_EQ(snapshot, npy_io::npz_archive(members, 1));
    EXPECT_LT(snapshot.size(), c.arrays.at("data").size() / 2);  // deflated, not stored
}

// A save after an edit writes, byte for byte, the file that a writer seeing the records for the
// first time makes of them, and it reads back to the same records and digest.
TEST_F(ProjectRoundTrip, ASaveAfterAnEditIsTheFileAFreshWriterMakes) {
    EPWData year = epw_io::parse(EpwBuilder::common_year().write(dir, u"year.epw"_s));
    // The first save gives the writer a chance to keep something from these records. The edit that
    // follows must then show fully in the second save.
    pio::save(path(u"p.tvl"_s), &year);
    year.data(4000, 6) += 1.0;
    year.flags[4000] = u"?0?0"_s;
    const QString saved = pio::save(path(u"p.tvl"_s), &year).path;

    std::vector<npy_io::ZipMember> members;
    // The pointers follow the order of TIME_FIELDS, since the loop takes each member's name and
    // width from the entry of the same index.
    const IntColumn* times[] = {&year.year, &year.month, &year.day, &year.hour, &year.minute};
    for (std::size_t k = 0; k < 5; ++k)
        members.push_back({std::string(epw_io::TIME_FIELDS[k].name), npy_io::npy_ints(*times[k], epw_io::TIME_FIELDS[k].bytes)});
    members.push_back({"flags", npy_io::npy_texts(year.flags)});
    members.push_back({"data", npy_io::npy_matrix(year.data)});
    // The expected archive has no member for source decimals, so the comparison holds only for a
    // dataset without any.
    ASSERT_TRUE(year.source_decimals.empty());
    npy_io::ZipReader zip = npy_io::ZipReader::open_file(saved);
    // The manifest is taken from the saved file itself, which limits the comparison to the
    // snapshot and the layout of the container.
    const QByteArray manifest = zip.read(pio::MANIFEST_NAME, 1 << 30).data;
    EXPECT_EQ(read_file(saved), npy_io::zip_archive({{pio::MANIFEST_NAME, manifest},
                                                     {pio::SNAPSHOT_NAME, npy_io::npz_archive(members, 1), npy_io::STORED}}));
    const ProjectLoadResult loaded = pio::load(saved);
    EXPECT_TRUE(same_bits(loaded.epw->data, year.data));
    EXPECT_EQ(loaded.epw->flags, year.flags);
    EXPECT_EQ(loaded.working_sha256, pio::working_sha256(year));
}

// One long flag text in a year would make the fixed-width member 8,760 × 8,000 × 4 bytes. The
// snapshot keeps every text whole beside that member cut to fit (never inside a surrogate
// pair), which a reader of the fixed-width member alone still opens; whole texts that do not
// match their ends are damage.
TEST_F(ProjectRoundTrip, LongFlagTextsAreKeptWholeBesideAFixedWidthMemberCutToFit) {
    EPWData year = epw_io::parse(EpwBuilder::common_year().write(dir, u"year.epw"_s));
    // 8,000 characters are far more than the fixed-width member can give each text.
    year.flags[100] = QString(8000, u'L');
    // Each face lies outside the basic plane and takes two UTF-16 units, so the text has 1,000
    // characters in 2,000 units. A cut made by units could split a pair.
    QString faces;
    for (int i = 0; i < 1000; ++i) faces += u"\U0001F600"_s;
    year.flags[200] = faces;
    const QString saved = pio::save(path(u"long.tvl"_s), &year).path;
    EXPECT_EQ(pio::load(saved).epw->flags, year.flags);

    Container c = open_container(saved);
    ASSERT_TRUE(c.arrays.contains("flag_text") && c.arrays.contains("flag_ends"));
    // The fixed-width member is held to 32 MiB at four bytes a character: 33,554,432 / (4 x 8,760)
    // leaves 957 characters for each text.
    const qsizetype width = 32 * 1024 * 1024 / (4 * 8760);
    EXPECT_EQ(npy_io::parse_npy(c.arrays.at("flags"), 1 << 30).itemsize, 4 * width);
    QStringList cut = year.flags;
    cut[100] = QString(width, u'L');
    // The cut counts characters: 957 faces are 1,914 UTF-16 units, so the last pair stays whole.
    cut[200] = faces.left(2 * width);
    // Without the two extra members the loader has only the fixed-width one, as a reader that
    // knows nothing of them would. The digest still holds with shortened texts because flags are
    // not hashed.
    Container older = c;
    older.arrays.erase("flag_text");
    older.arrays.erase("flag_ends");
    EXPECT_EQ(pio::load(write_container(dir, u"older.tvl"_s, older)).epw->flags, cut);

    // Ordinary flags keep the fixed-width member alone, as before.
    year.flags[100] = year.flags[0];
    year.flags[200] = year.flags[0];
    EXPECT_FALSE(open_container(pio::save(path(u"short.tvl"_s), &year).path).arrays.contains("flag_text"));

    // Each entry is the position in the joined text at which a record's flag ends, so valid ends
    // do not decrease and do not pass the end of the text.
    const npy_io::NpyArray ends = npy_io::parse_npy(c.arrays.at("flag_ends"), 1 << 30);
    IntColumn shifted = *npy_io::to_int64(ends);
    shifted[8759] += 1;  // beyond the text
    IntColumn back = *npy_io::to_int64(ends);
    back[50] = back[49] - 1;  // before the text's previous end
    // The first three damages break the ends themselves: too far, going back, or one fewer than
    // the 8,760 records. The last two remove one member of the pair, since either is useless
    // without the other.
    const std::pair<const char*, std::function<void(Container&)>> damages[] = {
        {"ends beyond the text", [&](Container& d) { d.arrays["flag_ends"] = npy_io::npy_ints(shifted, 8); }},
        {"ends going back", [&](Container& d) { d.arrays["flag_ends"] = npy_io::npy_ints(back, 8); }},
        {"ends one short", [&](Container& d) { d.arrays["flag_ends"] = npy_io::npy_ints(shifted.head(8759), 8); }},
        {"text without ends", [&](Container& d) { d.arrays.erase("flag_ends"); }},
        {"ends without text", [&](Container& d) { d.arrays.erase("flag_text"); }},
    };
    for (const auto& [name, damage] : damages) {
        Container d = c;
        damage(d);
        // Every damage must give this same message, so that text cut at wrong places is not taken
        // for flags.
        EXPECT_EQ(error_of([&] { pio::load(write_container(dir, u"damaged.tvl"_s, d)); }),
                  u"项目中的 EPW 工作快照已损坏：数组 flag_text 与 flag_ends 不相符"_s)
            << name;
    }
}

TEST_F(ProjectRoundTrip, KeepsTheFileEncodingAndTheByteOrderMark) {
    struct Case {
        const char* name;
        QByteArray bytes;
        text_encoding::Encoding encoding;
    };
    // Chinese text in the sixth header line makes the two encodings differ in their bytes; plain
    // ASCII would look the same in both.
    const EpwBuilder gb = EpwBuilder::days(QDate(2001, 1, 1), 1).header(5, u"COMMENTS 1,中国标准气象数据"_s);
    QStringEncoder to_gb("GB18030");
    const Case cases[] = {
        {"GB 18030", to_gb.encode(gb.text()), text_encoding::Encoding::Gb18030},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + EpwBuilder::days(QDate(2001, 1, 1), 1).bytes(),
         text_encoding::Encoding::Utf8},
    };
    for (const Case& c : cases) {
        const QString source = test::write_file(dir, u"source.epw"_s, c.bytes);
        const EPWData read = epw_io::parse(source);
        // If the parser did not recognise the encoding, the checks after it would say nothing
        // about the project, so the test stops.
        ASSERT_EQ(read.encoding, c.encoding) << c.name;
        const pio::SaveResult saved = pio::save(path(u"p.tvl"_s), &read);
        EXPECT_EQ(saved.manifest["epw_metadata"]["text_encoding"], text_encoding::name(c.encoding).toStdString());

        const ProjectLoadResult loaded = pio::load(saved.path);
        EXPECT_EQ(loaded.epw->encoding, c.encoding) << c.name;
        EXPECT_EQ(loaded.epw->header_raw, read.header_raw) << c.name;
        EXPECT_EQ(loaded.working_sha256, pio::working_sha256(read)) << c.name;
        const QString out = path(u"out.epw"_s);
        epw_io::write(out, *loaded.epw);
        // The EPW written from the reopened project must equal the source byte for byte, which
        // covers the encoding and, in the second case, the three bytes of the mark.
        EXPECT_EQ(read_file(out), c.bytes) << c.name;
    }

    // Projects without the entry hold UTF-8; the encoding is no part of the digest.
    EPWData gb_read = epw_io::parse(test::write_file(dir, u"gb.epw"_s, to_gb.encode(gb.text())));
    const QString digest = pio::working_sha256(gb_read);
    // Only the encoding changes while the decoded texts stay as they are, so the digest, which is
    // taken over the texts, must not move.
    gb_read.encoding = text_encoding::Encoding::Utf8;
    EXPECT_EQ(pio::working_sha256(gb_read), digest);
    Container c = open_container(pio::save(path(u"old.tvl"_s), &day).path);
    c.manifest["epw_metadata"].erase("text_encoding");
    EXPECT_EQ(pio::load(write_container(dir, u"old.tvl"_s, c)).epw->encoding, text_encoding::Encoding::Utf8);
}

TEST_F(ProjectRoundTrip, ZeroRecords) {
    EPWData empty;
    // The matrix is given its 29 columns explicitly, and the check below expects them back even
    // though there is no row.
    empty.data = DataMatrix(0, 29);
    const ProjectLoadResult loaded = pio::load(pio::save(path(u"e.tvl"_s), &empty).path);
    EXPECT_EQ(loaded.epw->n_rows, 0);
    // With no first record there is no first year, so year0 stays empty instead of taking a number
    // such as 0.
    EXPECT_EQ(loaded.epw->year0, std::nullopt);
    EXPECT_EQ(loaded.epw->data.cols(), 29);
    EXPECT_EQ(loaded.epw->location, std::nullopt);
    EXPECT_EQ(loaded.working_sha256, pio::working_sha256(empty));
}

using ProjectSave = ProjectFixture;

TEST_F(ProjectSave, NamesTheTargetWithTheTvlSuffix) {
    // Only the last suffix is replaced, so a.b.txt becomes a.b.tvl. An existing suffix counts in
    // any case, so A.TVL is left alone. Nobody creates sub/dir beforehand, so the save has to make
    // missing folders.
    const std::pair<const char*, const char*> names[] = {
        {"a", "a.tvl"}, {"a.txt", "a.tvl"}, {"A.TVL", "A.TVL"}, {"a.b.txt", "a.b.tvl"}, {"sub/dir/x", "sub/dir/x.tvl"}};
    for (const auto& [given, written] : names) {
        const pio::SaveResult r = pio::save(path(QString::fromLatin1(given)), &day);
        EXPECT_EQ(r.path, path(QString::fromLatin1(written))) << given;
        EXPECT_TRUE(QFileInfo(r.path).isFile()) << given;
    }
}


// An autosave saves one dataset object again and again; whatever changed in it since, told to
// anyone or not, is what the next save holds, and an unchanged one is written byte for byte
// as before.
TEST_F(ProjectSave, EachSaveOfTheSameDatasetHoldsItAsItIsThen) {
    EPWData d = day;
    // One entry for each data cell, so that the source decimals have something to save and can be
    // changed like the other parts.
    d.source_decimals.assign(std::size_t(d.n_rows) * 29, 0);
    d.source_decimals[7] = 3;
    const QString target = path(u"again.tvl"_s);
    pio::save(target, &d);
    const QByteArray first = read_file(target);
    pio::save(target, &d);
    // Two saves without a change must give identical files, so nothing such as the time of saving
    // may enter them.
    EXPECT_EQ(read_file(target), first);

    // The entries include changes that an ordinary comparison would miss: the sign of a zero, and
    // one NaN replaced by another with a different payload. A writer that looks for changes by
    // value would keep stale bytes for both.
    const std::pair<const char*, std::function<void(EPWData&)>> changes[] = {
        {"data cell", [](EPWData& x) { x.data(23, 28) += 0.1; }},
        {"zero sign", [](EPWData& x) { x.data(3, 4) = x.data(3, 4) == 0.0 ? -0.0 : 0.0; }},
        {"NaN payload", [](EPWData& x) { x.data(4, 4) = std::nan(std::isnan(x.data(4, 4)) ? "0x9" : "0x7"); }},
        {"hour", [](EPWData& x) { x.hour[5] = x.hour[5] == 7 ? 8 : 7; }},
        {"flag", [](EPWData& x) { x.flags[2] += u'x'; }},
        {"source decimals", [](EPWData& x) { ++x.source_decimals[40]; }},
        {"city", [](EPWData& x) { x.location->city += u'x'; }},
    };
    for (const auto& [name, change] : changes) {
        // All changes go to the same object and add up, so each save has to pick up the latest one
        // on top of those already written.
        change(d);
        const json manifest = pio::save(target, &d).manifest;
        const ProjectLoadResult loaded = pio::load(target);
        // The digest covers neither flags nor source decimals, so those are compared on their own
        // below; a stale copy of them would pass this check.
        EXPECT_EQ(manifest["working_data"]["sha256"], pio::working_sha256(d).toStdString()) << name;
        EXPECT_EQ(loaded.working_sha256, pio::working_sha256(d)) << name;
        EXPECT_TRUE(same_bits(loaded.epw->data, d.data)) << name;
        EXPECT_TRUE((loaded.epw->hour == d.hour).all()) << name;
        EXPECT_EQ(loaded.epw->flags, d.flags) << name;
        EXPECT_EQ(loaded.epw->source_decimals, d.source_decimals) << name;
        EXPECT_EQ(loaded.epw->location, d.location) << name;
    }
}
TEST_F(ProjectSave, RecordsTheSourceByPolicy) {
    // The policy name is accepted in any case and recorded in lower case. It blanks both places
    // that hold the full path but keeps the file name and the digest, so the source can still be
    // identified.
    const json hidden = pio::save(path(u"f"_s), &day, {.path_policy = u"FileName"_s}).manifest;
    EXPECT_EQ(hidden["source_epw"]["path"], "");
    EXPECT_EQ(hidden["epw_metadata"]["source_file"], "");
    EXPECT_EQ(hidden["source_epw"]["filename"], "test.epw");
    EXPECT_EQ(hidden["source_epw"]["sha256"], pio::sha256_file_upper(epw_path)->toStdString());
    EXPECT_EQ(hidden["privacy"], json({{"source_path_policy", "filename"}, {"stores_full_source_path", false}}));
    EXPECT_EQ(pio::load(path(u"f.tvl"_s)).epw->source_file, QString());

    // A digest handed in is recorded as given, so the named file is not needed; ABC could not have
    // been computed from any file.
    const json given = pio::save(path(u"g"_s), &day,
                                 {.source_path = u"/data/other.epw"_s, .source_sha256 = u"ABC"_s, .autosave = true})
                           .manifest;
    EXPECT_EQ(given["source_epw"], json({{"path", "/data/other.epw"}, {"sha256", "ABC"}, {"filename", "other.epw"}}));
    EXPECT_EQ(given["autosave"], true);

    // A dataset without a source gets a null digest, which differs from an empty text and shows
    // that none was taken.
    EPWData unsourced = day;
    unsourced.source_file.clear();
    const json none = pio::save(path(u"n"_s), &unsourced).manifest;
    EXPECT_EQ(none["source_epw"], json({{"path", ""}, {"sha256", nullptr}, {"filename", ""}}));

    // The message shows the name in lower case, as the policy was compared.
    EXPECT_EQ(error_of([&] { pio::save(path(u"u"_s), &day, {.path_policy = u"Hidden"_s}); }),
              u"未知项目路径隐私策略：hidden"_s);
    EXPECT_EQ(error_of([&] { pio::save(path(u"x"_s), nullptr); }), u"没有可保存的 EPW 工作数据"_s);
}

TEST_F(ProjectSave, RefusesProjectsThatCouldNotBeOpenedAgain) {
    const QString target = path(u"keep.tvl"_s);
    pio::save(target, &day);
    // These bytes are the reference for every case: a refused save must leave the existing project
    // exactly as it was.
    const QByteArray before = read_file(target);

    // Each case spoils the dataset or the options in one way. 2147483648 is one more than the
    // largest four-byte integer, and -40000 is below the two-byte minimum of -32768; both would
    // come back as other numbers if they were simply cut to size.
    const std::pair<std::function<void(EPWData&, pio::SaveOptions&)>, const char*> cases[] = {
        {[](EPWData& d, pio::SaveOptions&) { d.year[3] = 2147483648LL; },
         "时间列“年”第 4 条记录的值 2147483648 超出项目快照可保存的范围"},
        {[](EPWData& d, pio::SaveOptions&) { d.minute[0] = -40000; },
         "时间列“分”第 1 条记录的值 -40000 超出项目快照可保存的范围"},
        {[](EPWData& d, pio::SaveOptions&) { d.flags.removeLast(); }, "EPW 工作数据的各列长度不一致，无法保存"},
        {[](EPWData&, pio::SaveOptions& o) { o.state = {{"big", std::string(pio::MAX_MANIFEST_BYTES, 'x')}}; },
         "项目内容异常过大：project.json"},
        {[](EPWData&, pio::SaveOptions& o) {
             // Each pass wraps the state in one more object. After as many passes as the limit
             // allows, the manifest around the state makes the nesting too deep.
             for (int i = 0; i < pio::MAX_MANIFEST_DEPTH; ++i) o.state = json{{"k", o.state}};
         },
         "项目状态嵌套层数超过上限 512 层"},
        {[](EPWData& d, pio::SaveOptions&) {
             // Whole flag texts beyond the snapshot's limit: 270 MB of UTF-16.
             d.flags[5] = QString(135'000'000, u'F');
         },
         "项目内容异常过大：epw_snapshot.npz"},
        {[](EPWData& d, pio::SaveOptions&) {
             // The manifest can outgrow its limit through the dataset as well as through the
             // options: here 150,000 import issues do it.
             const ImportIssues::Texts texts = d.import_issues.texts(d.import_issues[0]);
             for (int i = 0; i < 150'000; ++i) d.import_issues.add(1, texts);
         },
         "项目内容异常过大：project.json"},
        {[](EPWData&, pio::SaveOptions& o) {
             o.state = {{"values", json::array()}};
             // Resizing fills the array with nulls up to the limit, and the manifest's own values
             // then bring the total above it.
             o.state["values"].get_ref<nlohmann::ordered_json::array_t&>().resize(pio::MAX_MANIFEST_VALUES);
         },
         "项目内容异常过大：project.json"},
        {[](EPWData&, pio::SaveOptions& o) { o.state = json::array(); }, "项目清单中的界面状态结构无效"},
        {[](EPWData&, pio::SaveOptions& o) { o.change_log = json::object(); }, "项目清单中的变更记录结构无效"},
    };
    for (const auto& [change, message] : cases) {
        // Copy and options are new for each case, so one spoiled field cannot cause the refusal
        // expected of the next.
        EPWData copy = day;
        pio::SaveOptions options;
        change(copy, options);
        EXPECT_EQ(error_of([&] { pio::save(target, &copy, options); }), QString::fromUtf8(message));
        EXPECT_EQ(read_file(target), before) << message;
    }
    EXPECT_FALSE(QFileInfo::exists(target + u".tmp"_s));
}

TEST_F(ProjectSave, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const QString target = path(u"old.tvl"_s);
    pio::save(target, &day);
    const QByteArray before = read_file(target);

    // What the user keeps under the name of a temporary file is none of the save's: the save
    // goes through a hidden file of its own and leaves these as they were.
    ASSERT_TRUE(QDir().mkpath(target + u".tmp/blocked"_s));
    const QString users = path(u"old.tvl.tmp.keep"_s);
    ASSERT_TRUE(QFile::copy(target, users));
    pio::save(target, &day);
    EXPECT_TRUE(QFileInfo(target + u".tmp/blocked"_s).isDir());
    EXPECT_EQ(read_file(users), before);
    // Both are removed again because the check further down expects no file with tmp in its name,
    // and these would be taken for leftovers.
    ASSERT_TRUE(QDir(target + u".tmp"_s).removeRecursively());
    ASSERT_TRUE(QFile::remove(users));

#ifdef Q_OS_UNIX
    // The disk fills up halfway.
    QString message;
    {
        // Half the size of the finished project is enough for the write to begin and too little
        // for it to end. The block ends the limit before the checks, so that later saves are not
        // affected.
        const test::FileSizeLimit full_disk(before.size() / 2);
        ASSERT_TRUE(full_disk.active());
        message = error_of([&] { pio::save(target, &day); });
    }
    EXPECT_THAT(message.toStdString(), StartsWith(u"无法写入项目文件：%1（磁盘空间不足"_s.arg(target).toStdString()));
    EXPECT_EQ(read_file(target), before);
    // Nothing but the project is left beside it, hidden or not.
    const QDir beside(QFileInfo(target).path());
    // Listing with and without hidden files must give the same names, which shows that the hidden
    // temporary is gone after the failure.
    EXPECT_EQ(beside.entryList(QDir::Files | QDir::Hidden), beside.entryList(QDir::Files));
    EXPECT_TRUE(beside.entryList(QDir::Files).filter(u"tmp"_s).isEmpty());
#endif

    // The target is a folder: refused before anything is written.
    const QString folder = path(u"taken.tvl"_s);
    ASSERT_TRUE(QDir().mkpath(folder + u"/inside"_s));
    // Nothing can be renamed over a folder, so it is refused with a reason of its own, and what it
    // contains stays in place.
    EXPECT_EQ(error_of([&] { pio::save(folder, &day); }), u"无法写入项目文件：%1（该路径是文件夹）"_s.arg(folder));
    EXPECT_FALSE(QFileInfo::exists(folder + u".tmp"_s));
    EXPECT_TRUE(QFileInfo(folder + u"/inside"_s).isDir());
}

// ---------------------------------------------------------------------------------------
// Refusals of the reader, each from a crafted container

using ProjectLoad = ProjectFixture;

TEST_F(ProjectLoad, RefusesEveryDamagedOrForeignContainer) {
    const QString base_path = pio::save(path(u"base.tvl"_s), &day).path;
    const Container base = open_container(base_path);
    const QByteArray base_file = read_file(base_path);
    // Packed once for the cases that spoil only the manifest or the outer archive, so that the
    // snapshot cannot be the cause of their refusal.
    const QByteArray snapshot = snapshot_bytes(base.arrays);

    // Edits a copy of the manifest and leaves the snapshot valid. The recorded digest stays too,
    // so a case that expects a message about structure also shows that this check comes before the
    // digest is compared.
    const auto with_manifest = [&](const std::function<void(json&)>& edit) {
        Container c = base;
        edit(c.manifest);
        return write_container(dir, u"case.tvl"_s, c);
    };
    // Replaces one array and keeps the manifest, so the refusal must come from that array or,
    // where its form is valid, from the digest.
    const auto with_array = [&](const char* name, const QByteArray& npy) {
        Container c = base;
        c.arrays[name] = npy;
        return write_container(dir, u"case.tvl"_s, c);
    };
    const auto with_members = [&](std::vector<npy_io::ZipMember> members) {
        return write_container(dir, u"case.tvl"_s, std::move(members));
    };
    // The common end of an NPY header for one value in each of the day's 24 records; a case puts
    // its element type in front.
    const std::string header_end = "'fortran_order': False, 'shape': (24,), }\n";

    struct Case {
        const char* name;
        // A function rather than a path, because most cases write the same case.tvl. Each file is
        // made just before it is loaded, so none is replaced by a later one first.
        std::function<QString()> make;
        const char* message;
        // Set where only the beginning of the message is certain, for instance because the JSON
        // parser adds its own details.
        bool prefix = false;
    };
    const Case cases[] = {
        {"no such file", [&] { return path(u"absent.tvl"_s); }, "无法读取 .tvl 项目：文件不存在"},
        {"a folder", [&] { return dir.path(); }, "无法读取 .tvl 项目：不是普通文件"},
        {"no archive", [&] { return test::write_file(dir, u"case.tvl"_s, QByteArray("hello")); },
         "无法读取 .tvl 项目：不是 ZIP 文件"},
        {"truncated", [&] { return test::write_file(dir, u"case.tvl"_s, base_file.left(base_file.size() / 2)); },
         "无法读取 .tvl 项目：", true},
        {"no manifest", [&] { return with_members({{pio::SNAPSHOT_NAME, snapshot}}); }, "项目缺少必要内容：project.json"},
        {"no snapshot", [&] { return with_members({{pio::MANIFEST_NAME, base.manifest_text}}); },
         "项目缺少必要内容：epw_snapshot.npz"},
        {"manifest too large",
         [&] {
             // Two braces and MAX_MANIFEST_BYTES - 1 spaces are one byte more than allowed. The
             // text is valid JSON, so only its size can be the reason.
             return with_members({{pio::MANIFEST_NAME, "{}" + QByteArray(qsizetype(pio::MAX_MANIFEST_BYTES) - 1, ' ')},
                                  {pio::SNAPSHOT_NAME, snapshot}});
         },
         "项目内容异常过大：project.json"},
        {"snapshot claims too much",
         [&] {
             // Only the size declared in the archive is raised; the member itself stays small. The
             // refusal therefore has to come from the declared size.
             return test::write_file(dir, u"case.tvl"_s,
                                     test::with_declared_size(base_file, pio::SNAPSHOT_NAME,
                                                              std::uint32_t(pio::MAX_SNAPSHOT_BYTES + 1)));
         },
         "项目内容异常过大：epw_snapshot.npz"},
        {"two manifests",
         [&] {
             // Readers differ on which one they take; libzip would refuse to add the second.
             QByteArray archive = npy_io::zip_archive({{pio::MANIFEST_NAME, base.manifest_text},
                                                       {"project.jsoX", "{}"},
                                                       {pio::SNAPSHOT_NAME, snapshot}});
             // The false name has the same length as the real one, so replacing it moves no offset
             // and the archive stays readable apart from the duplicate.
             archive.replace("project.jsoX", pio::MANIFEST_NAME);
             return test::write_file(dir, u"case.tvl"_s, archive);
         },
         "无法读取 .tvl 项目：ZIP 中有重名的成员：project.json"},
        {"two snapshot members of one name",
         [&] {
             // The same exchange of equally long names inside the snapshot, where the duplicate
             // would leave open which array is the year.
             QByteArray npz = npy_io::npz_archive({{"year", base.arrays.at("year")}, {"yeaX", base.arrays.at("data")}});
             npz.replace("yeaX.npy", "year.npy");
             return with_members({{pio::MANIFEST_NAME, base.manifest_text}, {pio::SNAPSHOT_NAME, npz}});
         },
         "项目中的 EPW 工作快照已损坏：ZIP 中有重名的成员：year.npy"},
        {"size recorded as 0xFFFFFFFF",
         [&] {
             // In a 32-bit size field this value announces that the real size is in a ZIP64
             // record. There is none here, so the entry contradicts itself.
             return test::write_file(dir, u"case.tvl"_s,
                                     test::with_declared_size(base_file, pio::MANIFEST_NAME, 0xFFFFFFFFu));
         },
         "无法读取 .tvl 项目：ZIP 目录记录已损坏"},
        {"no json", [&] { return with_members({{pio::MANIFEST_NAME, "{\"format\": "}, {pio::SNAPSHOT_NAME, snapshot}}); },
         "无法读取 .tvl 项目：JSON 解析失败", true},
        {"no utf-8", [&] { return with_members({{pio::MANIFEST_NAME, "\"\xff\""}, {pio::SNAPSHOT_NAME, snapshot}}); },
         "无法读取 .tvl 项目：JSON 解析失败", true},
        {"nested to overflow the stack",
         [&] {
             // The parser must stop long before the 200,000 brackets end. The text before them has
             // 10 characters and its object is level 1, so the 512th bracket opens level 513, at
             // column 10 + 512 = 522.
             return with_members({{pio::MANIFEST_NAME, "{\"state\": " + QByteArray(200000, '[')},
                                  {pio::SNAPSHOT_NAME, snapshot}});
         },
         "无法读取 .tvl 项目：JSON 解析失败：第 1 行第 522 列：嵌套层数超过上限 512 层"},
        {"a member of more values than any project holds, in a few bytes each",
         [&] {
             QByteArray text = "{\"state\": {\"x\": [";
             // The outer object, the state and the list count as three values, so element 999,998
             // is value 1,000,001. It begins after 17 characters and 999,997 elements of three
             // each, at column 17 + 2,999,991 + 1 = 3,000,009.
             for (std::size_t i = 0; i < pio::MAX_MANIFEST_VALUES; ++i) text += "{},";
             return with_members({{pio::MANIFEST_NAME, text + "{}]}}"}, {pio::SNAPSHOT_NAME, snapshot}});
         },
         "无法读取 .tvl 项目：JSON 解析失败：第 1 行第 3000009 列：元素数量超过上限 1000000 个"},
        {"manifest a list", [&] { return with_members({{pio::MANIFEST_NAME, "[]"}, {pio::SNAPSHOT_NAME, snapshot}}); },
         "项目清单结构无效：project.json 必须为对象"},
        {"other format", [&] { return with_manifest([](json& m) { m["format"] = "Tavoline project"; }); },
         "不是有效的 Tavoline 项目文件"},
        {"source not object", [&] { return with_manifest([](json& m) { m["source_epw"] = json::array(); }); },
         "项目清单中的源 EPW 信息结构无效"},
        {"working data not object", [&] { return with_manifest([](json& m) { m["working_data"] = "x"; }); },
         "项目清单中的工作数据结构无效"},
        {"metadata not object", [&] { return with_manifest([](json& m) { m["epw_metadata"] = 1; }); },
         "项目清单中的EPW 元数据结构无效"},
        {"state not object", [&] { return with_manifest([](json& m) { m["state"] = json::array(); }); },
         "项目清单中的界面状态结构无效"},
        {"analysis null", [&] { return with_manifest([](json& m) { m["analysis_snapshot"] = nullptr; }); },
         "项目清单中的分析摘要结构无效"},
        {"change log not list", [&] { return with_manifest([](json& m) { m["change_log"] = json::object(); }); },
         "项目清单中的变更记录结构无效"},
        {"snapshot member missing",
         [&] {
             Container c = base;
             // With flags gone the other arrays are still intact, so an incomplete set of names
             // alone must be enough for a refusal.
             c.arrays.erase("flags");
             return write_container(dir, u"case.tvl"_s, c);
         },
         "项目中的 EPW 工作快照已损坏：项目的 EPW 快照字段不完整"},
        {"snapshot no archive",
         [&] { return with_members({{pio::MANIFEST_NAME, base.manifest_text}, {pio::SNAPSHOT_NAME, "junk"}}); },
         "项目中的 EPW 工作快照已损坏：不是 ZIP 文件"},
        {"object array", [&] { return with_array("data", test::raw_npy("{'descr': '|O', " + header_end, "x")); },
         "项目中的 EPW 工作快照已损坏：数组 data：不允许对象数组"},
        {"claims many elements",
         [&] {
             // The header promises four billion rows but only 64 bytes follow. The shape has to be
             // judged before memory is reserved for it.
             return with_array("data", test::raw_npy("{'descr': '<f8', 'fortran_order': False, 'shape': "
                                                     "(4000000000, 29), }\n",
                                                     QByteArray(64, '\0')));
         },
         "项目中的 EPW 工作快照已损坏：数组 data：数组元素过多"},
        {"1-byte data of more records than any dataset",
         [&] {
             // All promised bytes are present, so only the number of records is wrong, by one. In
             // memory each of these single bytes would become an eight-byte number.
             const qsizetype n = epw_io::MAX_RECORDS + 1;
             return with_array("data", test::raw_npy("{'descr': '|i1', 'fortran_order': False, 'shape': (" +
                                                         std::to_string(n) + ", 29), }\n",
                                                     QByteArray(n * 29, '\1')));
         },
         "项目中的 EPW 工作快照已损坏：数组 data：数组元素过多"},
        {"fractional hour",
         [&] {
             // The first 23 hours are zero and whole; the last one, 1.5, has no integer value, and
             // cutting it to 1 would alter the data without notice.
             return with_array("hour", test::raw_npy("{'descr': '<f8', " + header_end,
                                                     QByteArray(23 * 8, '\0') + test::raw_values<double>({1.5})));
         },
         "项目中的 EPW 工作快照已损坏：数组 hour 无法转换为整数"},
        {"data damaged past their header",
         [&] {
             std::vector<npy_io::ZipMember> members;
             // Stored members keep the array's bytes readable inside the archive, so the test can
             // find them and damage them there. The names need .npy because zip_archive takes them
             // as they are.
             for (const auto& [name, bytes] : base.arrays) members.push_back({name + ".npy", bytes, npy_io::STORED});
             QByteArray npz = npy_io::zip_archive(members);
             const QByteArray& data = base.arrays.at("data");
             // Points into the last number of the data, well behind the NPY header. The array
             // still looks right in type and shape, and only the checksum can reveal the changed
             // byte.
             const qsizetype at = npz.indexOf(data) + data.size() - 8;
             npz[at] = char(npz[at] ^ 0x55);
             return with_members({{pio::MANIFEST_NAME, base.manifest_text}, {pio::SNAPSHOT_NAME, npz}});
         },
         "项目中的 EPW 工作快照已损坏：CRC 校验失败"},
        {"numbers as flags", [&] { return with_array("flags", base.arrays.at("hour")); },
         "项目中的 EPW 工作快照已损坏：数组 flags 不是文本"},
        {"28 columns", [&] { return with_array("data", npy_io::npy_matrix(DataMatrix::Zero(24, 28))); },
         "项目中的 EPW 工作快照尺寸不正确"},
        {"flags one short",
         [&] {
             // 23 flags against 24 records: the array is valid by itself and wrong only beside the
             // others.
             QStringList flags = day.flags;
             flags.removeLast();
             return with_array("flags", npy_io::npy_texts(flags));
         },
         "项目中的逐时索引长度不一致"},
        {"location not object",
         [&] { return with_manifest([](json& m) { m["epw_metadata"]["location"] = json::array(); }); },
         "项目清单中的站点信息结构无效"},
        {"header not object", [&] { return with_manifest([](json& m) { m["epw_metadata"]["header_raw"] = "x"; }); },
         "项目清单中的 EPW 表头结构无效"},
        {"digest mismatch",
         [&] { return with_manifest([](json& m) { m["working_data"]["sha256"] = std::string(64, '0'); }); },
         "项目工作数据校验失败，文件可能已损坏"},
        {"data changed under its digest",
         [&] {
             // Type and shape stay right and one temperature moves by a degree, so nothing but the
             // digest can detect it.
             DataMatrix changed = day.data;
             changed(7, 0) += 1.0;
             return with_array("data", npy_io::npy_matrix(changed));
         },
         "项目工作数据校验失败，文件可能已损坏"},
        {"city changed under its digest",
         [&] { return with_manifest([](json& m) { m["epw_metadata"]["location"]["city"] = "别处"; }); },
         "项目工作数据校验失败，文件可能已损坏"},
    };
    for (const Case& c : cases) {
        // An accepted file would give an empty message, which fails both comparisons below, so no
        // case can pass by opening.
        const QString message = load_error(c.make());
        if (c.prefix)
            EXPECT_THAT(message.toStdString(), StartsWith(c.message)) << c.name;
        else
            EXPECT_EQ(message.toStdString(), c.message) << c.name;
    }
}

TEST_F(ProjectLoad, SchemaVersionsAndMigration) {
    const Container base = open_container(pio::save(path(u"base.tvl"_s), &day).path);
    // Edits to the schema version, the history and foreign keys are outside the digest, so these
    // projects load as long as the version is accepted.
    const auto load_with = [&](const std::function<void(json&)>& edit) {
        Container c = base;
        edit(c.manifest);
        return pio::load(write_container(dir, u"case.tvl"_s, c));
    };
    const auto version = [&](const json& v) {
        return error_of([&] { load_with([&](json& m) { m["schema_version"] = v; }); });
    };
    // Text is accepted if it is a whole number, even with spaces, a sign or a full-width digit,
    // and a fractional number is cut down, so 2.9 counts as 2.
    for (const json& accepted : {json(2), json("2"), json(" +2 "), json("２"), json(2.9)})
        EXPECT_EQ(version(accepted), QString()) << accepted.dump();
    // By the same cut 0.5 becomes 0, which is no version. The text 2.0 is not a whole number in
    // writing, and true is not taken for 1.
    for (const json& invalid : {json(0), json(-1), json(0.5), json("2.0"), json("two"), json(true), json(nullptr),
                                json(NaN), json::array({2})})
        EXPECT_EQ(version(invalid), u"项目结构版本缺失或无效"_s) << invalid.dump();
    // Values beyond 64-bit integers must count as newer: 1e300 and 2 to the power 63 would
    // otherwise risk turning negative or undefined in a conversion.
    for (const json& newer : {json(3), json("3"), json(1e300), json(std::uint64_t(1) << 63)})
        EXPECT_EQ(version(newer), u"项目由更高版本 Tavoline 创建，请升级软件后打开"_s) << newer.dump();
    EXPECT_EQ(error_of([&] { load_with([](json& m) { m.erase("schema_version"); }); }), u"项目结构版本缺失或无效"_s);

    // A version-1 manifest without privacy gains the "full" record and one history entry.
    const ProjectLoadResult v1 = load_with([](json& m) {
        m["schema_version"] = 1;
        m.erase("privacy");
    });
    EXPECT_TRUE(v1.migrated);
    EXPECT_EQ(v1.loaded_schema_version, 1);
    EXPECT_EQ(v1.manifest["schema_version"], 2);
    EXPECT_EQ(v1.manifest["privacy"], json({{"source_path_policy", "full"},
                                            {"stores_full_source_path", true},
                                            {"note", "由v1项目迁移；保留原有完整源路径行为"}}));
    EXPECT_EQ(v1.manifest["schema_history"],
              json::array({{{"from", 1}, {"to", 2}, {"migration_id", "TVL_V1_TO_V2_PATH_PRIVACY_AND_PROVENANCE"}}}));

    // An existing privacy record and history are kept; only the named keys change.
    const ProjectLoadResult kept = load_with([](json& m) {
        // The version is given as text this time, and the migration must run all the same.
        m["schema_version"] = "1";
        m["schema_history"] = json::array({"earlier"});
        m["extra"] = {{"k", 1}};
    });
    EXPECT_EQ(kept.manifest["privacy"], base.manifest["privacy"]);
    // The migration appends its entry, so what was recorded before keeps its place at the front.
    EXPECT_EQ(kept.manifest["schema_history"].size(), 2u);
    EXPECT_EQ(kept.manifest["schema_history"][0], "earlier");
    EXPECT_EQ(kept.manifest["extra"], json({{"k", 1}}));

    // Without a recorded digest the check is skipped.
    for (const json& none : {json(nullptr), json("")})
        EXPECT_EQ(error_of([&] { load_with([&](json& m) { m["working_data"]["sha256"] = none; }); }), QString());
    // A manifest with no working_data at all is treated like one without a digest: there is
    // nothing to compare, so the project opens.
    EXPECT_EQ(error_of([&] { load_with([](json& m) { m.erase("working_data"); }); }), QString());
}

TEST_F(ProjectLoad, ReadsForeignValuesThroughTypedAccessorsButVerifiesTheRawRecord) {
    Container c = open_container(pio::save(path(u"base.tvl"_s), &day).path);
    // A reference into the manifest, so the changes below go into the container, and the digest is
    // later computed from the very same values.
    json& meta = c.manifest["epw_metadata"];
    // Each entry has a type that the fields do not expect: a station number as a number, a
    // latitude as text, a null time zone, and a key that no field takes.
    meta["location"] = {{"city", "Zürich"},     {"wmo", 66600},   {"latitude", "47.38"}, {"longitude", 8},
                        {"timezone", nullptr}, {"extra", {1, 2}}};
    meta["header_raw"]["comments1"] = 5;
    meta["import_issues"] = json::array({"junk", {{"record", "12"}, {"line", 20.0}, {"field", "rh"}}});
    // The digest as a writer of this manifest computed it: over the raw records.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    {
        // Each column is hashed as its type and shape, then its raw 64-bit values, in the order
        // year, month, day, hour, minute. The order is part of the digest.
        for (const IntColumn* col : {&day.year, &day.month, &day.day, &day.hour, &day.minute}) {
            hash.addData("int64(24,)");
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(col->data()), 24 * 8));
        }
        hash.addData("float64(24, 29)");
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(day.data.data()), 24 * 29 * 8));
        // The digest needs this exact JSON layout; the indented text of the manifest would hash to
        // something else.
        const json_text::WriteOptions spaced{.layout = json_text::Layout::Spaced,
                                             .non_finite = json_text::NonFinite::Tokens};
        // Hashed as the manifest holds it, including the extra key. If loading hashed the
        // converted location instead, 66600 as text and the dropped key would give another digest
        // and the project would be refused.
        hash.addData(QByteArray::fromStdString(json_text::dump(meta["location"], spaced)));
        hash.addData(QByteArray::fromStdString(json_text::dump(meta["header_raw"], spaced)));
    }
    c.manifest["working_data"]["sha256"] = hash.result().toHex().toUpper().toStdString();

    const ProjectLoadResult r = pio::load(write_container(dir, u"foreign.tvl"_s, c));
    const Location& l = *r.epw->location;
    EXPECT_EQ(l.city, u"Zürich"_s);
    EXPECT_EQ(l.wmo, u"66600"_s);
    EXPECT_EQ(l.latitude, 47.38);
    EXPECT_EQ(l.longitude, 8.0);
    // Null becomes NaN and not 0, which would be a real time zone.
    EXPECT_TRUE(std::isnan(l.timezone));
    EXPECT_EQ(l.state, QString());
    // A header line that is not text counts as absent, while the lines beside it are still read.
    EXPECT_EQ(r.epw->header_raw.comments1, std::nullopt);
    EXPECT_EQ(r.epw->header_raw.location, day.header_raw.location);
    ASSERT_EQ(r.epw->import_issues.size(), 1u);
    EXPECT_EQ(r.epw->import_issues[0].record, 12);
    EXPECT_EQ(r.epw->import_issues[0].line(), 20);
    EXPECT_EQ(r.epw->import_issues.field_text(r.epw->import_issues[0]), u"rh"_s);
}

// Whatever number a manifest gives an issue's record, the issue names a record of the data
// or none (0), so that its line, derived from it, stays in range when the project is saved.
TEST_F(ProjectLoad, ImportIssuesNameARecordOfTheDataOrNone) {
    Container c = open_container(pio::save(path(u"base.tvl"_s), &day).path);
    // The two ends of the data, the values next to them, the extremes of both 64-bit types, a
    // number far beyond them, and a number given as text.
    const json records[] = {1,     24,    0, -1, 25, std::numeric_limits<std::int64_t>::max(),
                            std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max(),
                            1e300, "12"};
    // With 24 records only 1 to 24 name one, so 25 and everything outside become 0. The text 12 is
    // read as a number and lies in the range.
    const std::int64_t named[] = {1, 24, 0, 0, 0, 0, 0, 0, 0, 12};
    json& issues = c.manifest["epw_metadata"]["import_issues"];
    // The fixture's one real issue serves as the pattern, so the entries differ in their record
    // and in nothing else.
    const json model = issues.at(0);
    issues = json::array();
    for (const json& record : records) {
        json issue = model;
        issue["record"] = record;
        issues.push_back(issue);
    }
    const ProjectLoadResult r = pio::load(write_container(dir, u"records.tvl"_s, c));
    ASSERT_EQ(r.epw->import_issues.size(), std::size(records));
    for (std::size_t i = 0; i < std::size(records); ++i) EXPECT_EQ(r.epw->import_issues[i].record, named[i]) << i;

    // Saving again derives each line from its record, so a number let through on loading would
    // show here as a wrong or overflowing line.
    const json saved = pio::save(path(u"again.tvl"_s), r.epw.get()).manifest["epw_metadata"]["import_issues"];
    for (std::size_t i = 0; i < std::size(records); ++i) {
        EXPECT_EQ(saved[i]["record"], named[i]);
        EXPECT_EQ(saved[i]["line"], named[i] + 8);
    }
}

TEST_F(ProjectLoad, AcceptsOtherArrayLayoutsOfTheSameValues) {
    Container c = open_container(pio::save(path(u"base.tvl"_s), &day).path);
    // Same values, other element types, byte order and storage order: the digest still holds.
    QByteArray year_i8;
    // The year is stored in eight bytes a value instead of the four that a save writes.
    for (Eigen::Index i = 0; i < 24; ++i) year_i8 += test::raw_values<std::int64_t>({day.year[i]});
    c.arrays["year"] = test::raw_npy("{'descr': '<i8', 'fortran_order': False, 'shape': (24,), }\n", year_i8);
    QByteArray data_be_f;
    // Columns run in the outer loop because the header declares Fortran order, and the second
    // argument writes each number with its highest byte first. Read without regard to either, the
    // values would be wrong and the digest would not match.
    for (int col = 0; col < 29; ++col)
        for (Eigen::Index row = 0; row < 24; ++row) data_be_f += test::raw_values<double>({day.data(row, col)}, true);
    c.arrays["data"] = test::raw_npy("{'descr': '>f8', 'fortran_order': True, 'shape': (24, 29), }\n", data_be_f);
    const ProjectLoadResult r = pio::load(write_container(dir, u"layouts.tvl"_s, c));
    EXPECT_TRUE(same_bits(r.epw->data, day.data));
    EXPECT_TRUE((r.epw->year == day.year).all());
}

// A small dataset whose every value fits a 1-byte integer, saved; the projects of the same
// values with the snapshot's columns stored otherwise.
class NarrowColumnsFixture : public ProjectFixture {
protected:
    // Year 101 and data from -128 to 127 fit a signed byte, and all wider types used below hold
    // them exactly. The 696 cells run through all 256 byte values at least twice, so a mistake in
    // sign or width shows.
    EPWData small = [] {
        EPWData d;
        d.n_rows = 24;
        d.year = IntColumn::Constant(24, 101);
        d.month = IntColumn::Constant(24, 2);
        d.day = IntColumn::Constant(24, 29);
        d.hour = IntColumn::LinSpaced(24, 1, 24);
        d.minute = IntColumn::Constant(24, 0);
        d.data = DataMatrix::NullaryExpr(24, 29, [](Eigen::Index i, Eigen::Index j) { return double((i * 29 + j) % 256 - 128); });
        for (int i = 0; i < 24; ++i) d.flags.push_back(i < 12 ? u"?9?9"_s : u"A7*_"_s);
        return d;
    }();
    // Declared after small and the inherited folder, both of which it needs. The file it writes,
    // small.tvl, is also used by the tests as the project in its usual widths.
    Container base = open_container(pio::save(path(u"small.tvl"_s), &small).path);

    // Every value of the matrix, in C order, as the element type T gives it.
    template <class T>
    static QByteArray stored_as(const DataMatrix& values) {
        QByteArray out;
        // Goes through the matrix in memory order, which is C order only as long as DataMatrix is
        // stored by rows; the arrays written from this declare that order.
        for (Eigen::Index i = 0; i < values.size(); ++i) out += test::raw_values<T>({T(values.data()[i])});
        return out;
    }
    template <class T>
    static QByteArray column_as(const char* descr, const IntColumn& values) {
        QByteArray out;
        // Narrows each value to T, so the caller must choose a type that can hold the whole column
        // and a descriptor that matches it.
        for (const std::int64_t v : values) out += test::raw_values<T>({T(v)});
        return npy_io::npy_array(descr, {values.size()}, out);
    }

    // The project with the hours stored as T under `descr`, the last one `last`.
    template <class T>
    QString with_last_hour(const char* descr, T last) {
        Container c = base;
        QByteArray stored;
        // The first 23 hours keep their true values, so whether the column is accepted depends on
        // the last one.
        for (Eigen::Index i = 0; i < 23; ++i) stored += test::raw_values<T>({T(small.hour[i])});
        c.arrays["hour"] = npy_io::npy_array(descr, {24}, stored + test::raw_values<T>({last}));
        return write_container(dir, u"case.tvl"_s, c);
    }

    // The project with each time column and the data stored as T under `descr`.
    template <class T>
    QString stored_in(const char* descr, const QString& name) {
        // Manifest and flags come from the project as saved. Its digest is kept as well, so the
        // load succeeds only if every column is widened back to the same values.
        Container c = base;
        for (const auto& [member, column] : {std::pair{"year", &small.year}, {"month", &small.month},
                                             {"day", &small.day}, {"hour", &small.hour}, {"minute", &small.minute}})
            c.arrays[member] = column_as<T>(descr, *column);
        c.arrays["data"] = npy_io::npy_array(descr, {24, 29}, stored_as<T>(small.data));
        return write_container(dir, name, c);
    }
};

using ProjectSnapshotWidths = NarrowColumnsFixture;

TEST_F(ProjectSnapshotWidths, ColumnsStoredInAnyWidthLoadToTheSameDataset) {
    const QString digest = pio::working_sha256(small);
    // Every project has a file name of its own, because all of them are written before the first
    // one is loaded.
    const std::pair<const char*, QString> projects[] = {
        {"saved", path(u"small.tvl"_s)},
        {"1-byte", stored_in<std::int8_t>("|i1", u"i1.tvl"_s)},
        {"2-byte", stored_in<std::int16_t>("<i2", u"i2.tvl"_s)},
        {"4-byte", stored_in<std::int32_t>("<i4", u"i4.tvl"_s)},
        {"8-byte", stored_in<std::int64_t>("<i8", u"i8.tvl"_s)},
        {"float32", stored_in<float>("<f4", u"f4.tvl"_s)},
    };
    for (const auto& [name, project] : projects) {
        const ProjectLoadResult loaded = pio::load(project);
        const EPWData& back = *loaded.epw;
        // The digest is taken from the widened columns, so it must not depend on the type in which
        // they were stored.
        EXPECT_EQ(loaded.working_sha256, digest) << name;
        EXPECT_TRUE(same_bits(back.data, small.data)) << name;
        for (const char* column : {"year", "month", "day", "hour", "minute"})
            EXPECT_TRUE((back.get_time(QString::fromLatin1(column)) == small.get_time(QString::fromLatin1(column))).all())
                << name << " " << column;
        EXPECT_EQ(back.flags, small.flags) << name;
        // Year 101 is not a leap year by the calendar, so the answer comes from the day found in
        // the records.
        EXPECT_TRUE(back.leap) << name;  // 29 February
    }

    // Flags as 1-byte text come back as the same texts.
    Container c = base;
    QByteArray flags;
    // The texts are joined without separators, which works because each flag has exactly the four
    // single-byte characters that S4 declares.
    for (const QString& flag : small.flags) flags += flag.toLatin1();
    c.arrays["flags"] = npy_io::npy_array("|S4", {24}, flags);
    EXPECT_EQ(pio::load(write_container(dir, u"s4.tvl"_s, c)).epw->flags, small.flags);
}

// A time column whose stored values are no whole numbers within 64 bits is refused as
// before, whatever its type; the refusal names the column.
TEST_F(ProjectSnapshotWidths, TimeValuesThatDoNotFitTheirColumnAreRefused) {
    const std::pair<const char*, QString> cases[] = {
        {"a half in float32", with_last_hour<float>("<f4", 1.5f)},
        {"NaN in float32", with_last_hour<float>("<f4", std::numeric_limits<float>::quiet_NaN())},
        {"2^63 in float64", with_last_hour<double>("<f8", 0x1p63)},
        {"2^63 as an unsigned 8-byte integer", with_last_hour<std::uint64_t>("<u8", std::uint64_t(1) << 63)},
    };
    for (const auto& [name, project] : cases)
        EXPECT_EQ(load_error(project), u"项目中的 EPW 工作快照已损坏：数组 hour 无法转换为整数"_s) << name;
    Container text = base;
    // Each text is a digit that could be read as a number, but a text column is refused by its
    // type.
    text.arrays["hour"] = npy_io::npy_array("|S1", {24}, QByteArray(24, '1'));
    EXPECT_EQ(load_error(write_container(dir, u"case.tvl"_s, text)), u"项目中的 EPW 工作快照已损坏：数组 hour 无法转换为整数"_s);
    // The same element types holding the whole hours are read.
    EXPECT_EQ(load_error(with_last_hour<float>("<f4", 24.0f)), QString());
    // 24 is the true last hour, so the digest matches as well: an unsigned type is no reason for a
    // refusal if its values fit.
    EXPECT_EQ(load_error(with_last_hour<std::uint64_t>("<u8", 24)), QString());
}

// ---------------------------------------------------------------------------------------
// Source status

TEST_F(ProjectFixture, SourceStatusComparesTheRecordedSourceWithTheDisk) {
    const QString digest = *pio::sha256_file_upper(epw_path);
    EXPECT_EQ(digest, digest.toUpper());
    // A manifest with nothing but a source entry is enough, so the source can be judged without
    // saving or loading a project.
    const auto status = [](const json& source) { return pio::source_status(json{{"source_epw", source}}); };

    const SourceStatus match = status({{"path", epw_path.toStdString()}, {"sha256", digest.toStdString()}});
    EXPECT_EQ(match.status(), u"match"_s);
    EXPECT_EQ(match.actual, digest);
    // Without a recorded digest there is nothing to compare, so a file that exists counts as a
    // match.
    EXPECT_EQ(status({{"path", epw_path.toStdString()}, {"sha256", nullptr}}).status(), u"match"_s);

    const SourceStatus untracked = pio::source_status(json::object());
    EXPECT_EQ(untracked.status(), u"untracked"_s);
    EXPECT_EQ(untracked.actual, std::nullopt);
    // An empty path names no file, but the recorded digest is still reported.
    EXPECT_EQ(status({{"path", ""}, {"sha256", "X"}}).expected, u"X"_s);

    QFile file(epw_path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // One more byte is enough for another digest. No size is recorded in this entry, so the
    // difference has to be found by reading the contents.
    file.write("\n");
    file.close();
    const SourceStatus changed = status({{"path", epw_path.toStdString()}, {"sha256", digest.toStdString()}});
    EXPECT_EQ(changed.status(), u"changed"_s);
    EXPECT_EQ(changed.expected, digest);
    EXPECT_NE(changed.actual, digest);

    ASSERT_TRUE(QFile::remove(epw_path));
    // For a missing file there is no actual digest, so the field stays empty and is not filled
    // with the expected one.
    const SourceStatus missing = status({{"path", epw_path.toStdString()}, {"sha256", digest.toStdString()}});
    EXPECT_EQ(missing.status(), u"missing"_s);
    EXPECT_EQ(missing.actual, std::nullopt);
    EXPECT_EQ(pio::sha256_file_upper(QString()), std::nullopt);
}

// Something at the recorded path that is no file whose bytes can be compared: judged at once,
// never read in full and never a failure of the load.
TEST_F(ProjectFixture, SourceStatusTellsWhatStandsAtThePathWhenItCannotBeCompared) {
    const QString fifo = path(u"pipe.epw"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = path(u"huge.epw"_s);
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Setting the length without writing makes a file one byte over the limit that takes up
        // almost no disk space.
        ASSERT_TRUE(file.resize(epw_io::MAX_FILE_BYTES + 1));  // sparse
    }
    struct Case {
        const char* name;
        QString path;
        SourceState state;
        SourceVerdict verdict;
        QString reason;
    };
    // State tells what the user needs to know and verdict why no digest could be compared. Only
    // the read error has a reason text, since only there does the system report a cause.
    const Case cases[] = {
        // Opening a FIFO for reading would block until a writer came.
        {"FIFO", fifo, SourceState::Unreadable, SourceVerdict::NotRegular, {}},
        {"folder", dir.path(), SourceState::Unreadable, SourceVerdict::NotRegular, {}},
        // Reading its first bytes fails with EIO, as a read from a dropped share does.
        {"I/O error", u"/proc/self/mem"_s, SourceState::Unreadable, SourceVerdict::ReadFailed, u"磁盘读写错误"_s},
        // One byte beyond any EPW: another file, whatever the project recorded about the size.
        {"larger than any EPW", huge, SourceState::Changed, SourceVerdict::TooLarge, {}},
        {"gone", path(u"gone.epw"_s), SourceState::Missing, SourceVerdict::None, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // AB is no real digest. If one of these sources were hashed after all, actual would be set
        // and the check for an empty one would fail.
        const SourceStatus s = pio::source_status(json{{"source_epw", {{"path", c.path.toStdString()}, {"sha256", "AB"}}}});
        EXPECT_EQ(s.state, c.state);
        EXPECT_EQ(s.verdict, c.verdict);
        EXPECT_EQ(s.reason, c.reason);
        EXPECT_EQ(s.actual, std::nullopt);
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.expected, u"AB"_s);
    }
    EXPECT_EQ(pio::source_status(json{{"source_epw", {{"path", fifo.toStdString()}}}}).status(), u"unreadable"_s);
    // Nor does a save read what no EPW can be: such a source gets no digest.
    pio::SaveOptions options;
    options.source_path = huge;
    // The save itself succeeds: a source that cannot be hashed costs the project its source digest
    // and nothing else.
    EXPECT_TRUE(pio::save(path(u"p.tvl"_s), &day, options).manifest["source_epw"]["sha256"].is_null());
    EXPECT_EQ(pio::source_digest(huge), std::nullopt);
}

// A project records its source's size: a file of another size is changed at once and never
// read, however large; one of the recorded size is still compared by its digest.
TEST_F(ProjectFixture, RecordedSourceSizeTellsAnotherFileWithoutReadingIt) {
    const qint64 size = QFileInfo(epw_path).size();
    const json source = pio::save(path(u"p.tvl"_s), &day).manifest["source_epw"];
    EXPECT_EQ(source["size_bytes"], size);
    // Looks at the disk again on every call while the recorded entry stays the same, so the three
    // states below differ only in the file.
    const auto status = [&] { return pio::source_status(json{{"source_epw", source}}); };
    const SourceStatus match = status();
    EXPECT_EQ(match.state, SourceState::Match);
    EXPECT_EQ(match.expected_size, size);
    EXPECT_EQ(match.actual_size, size);

    {
        QFile file(epw_path);
        // Opening for reading and writing keeps the contents. Writing alone would empty the file,
        // and its size would no longer match.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(size - 2));
        file.write("x");  // same size, other bytes
    }
    const SourceStatus same_size = status();
    EXPECT_EQ(same_size.state, SourceState::Changed);
    // Equal sizes prove nothing, so the contents had to be read, and the digest that was found is
    // reported.
    EXPECT_TRUE(same_size.actual);  // hashed

    {
        QFile file(epw_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 20 GiB that take almost no space on disk. Hashing them would take a long time, so the
        // size has to settle the matter first.
        ASSERT_TRUE(file.resize(qint64(20) << 30));  // sparse
    }
    const SourceStatus other_size = status();
    EXPECT_EQ(other_size.state, SourceState::Changed);
    EXPECT_EQ(other_size.actual, std::nullopt);  // no digest was taken
    EXPECT_EQ(other_size.actual_size, qint64(20) << 30);
    EXPECT_EQ(other_size.expected, QString::fromStdString(source["sha256"].get<std::string>()));

    // A digest handed in is recorded with the size handed with it, or with none.
    pio::SaveOptions options;
    // The digest comes from the caller and may belong to another moment than the file on disk.
    // Adding the size found there could pair two values that do not belong together, so none is
    // recorded.
    options.source_sha256 = u"AB"_s;
    EXPECT_FALSE(pio::save(path(u"q.tvl"_s), &day, options).manifest["source_epw"].contains("size_bytes"));
    options.source_size = 7;
    EXPECT_EQ(pio::save(path(u"q.tvl"_s), &day, options).manifest["source_epw"]["size_bytes"], 7);
}

}  // namespace
