#include "core/record_encoder.h"

#include "core/epw_io.h"
#include "core/errors.h"
#include "core/npy_io.h"
#include "core/zip_writer.h"
#include "support/epw_builder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using test::EpwBuilder;

// The snapshot as the archive holds it.
QByteArray npz_of(const RecordEncoder::Encoded& encoded) {
    return zip_writer::joined(zip_writer::archive(encoded.snapshot));
}

class RecordEncoderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    EPWData year = epw_io::parse(EpwBuilder::common_year().write(dir, u"year.epw"_s));
    std::string location = R"({"city": "Chicago"})";
    std::string header = R"({"location": "LOCATION,Chicago"})";

    // What an encoder that never saw other records makes of the year now.
    RecordEncoder::Encoded fresh() { return RecordEncoder().encode(year, location, header); }
};

// The record whose data bytes reach across the edge between the data member's first and
// second chunk.
Eigen::Index record_at_chunk_edge() {
    const auto header = std::uint64_t(npy_io::npy_header("<f8", {8760, epw_io::N_DATA}).size());
    return Eigen::Index((zip_writer::CHUNK_BYTES - header) / (epw_io::N_DATA * sizeof(double)));
}

// One encoder that follows the year through edit after edit gives, after each, the digest and
// the snapshot bytes that a fresh encoder gives, whether the edit reached it through a save
// or first through a digest alone (which takes the records in but deflates nothing).
TEST_F(RecordEncoderTest, FollowingEditsGivesWhatAFreshEncoderGives) {
    RecordEncoder kept;
    const RecordEncoder::Encoded first = kept.encode(year, location, header);
    EXPECT_EQ(npz_of(first), npz_of(fresh()));

    const Eigen::Index edge = record_at_chunk_edge();
    const std::pair<const char*, std::function<void(EPWData&)>> edits[] = {
        {"first record", [](EPWData& d) { d.data(0, 6) += 1.0; }},
        {"middle record", [](EPWData& d) { d.data(4380, 21) = 7.5; }},
        {"last record", [](EPWData& d) { d.data(8759, 28) = 3.0; }},
        {"record at a chunk edge", [edge](EPWData& d) { d.data(edge, 0) = -d.data(edge, 0) - 1.0; }},
        {"first and last record", [](EPWData& d) { d.data(0, 1) += 0.5, d.data(8759, 1) += 0.5; }},
        {"zero sign", [](EPWData& d) { d.data(100, 4) = -0.0; }},
        {"time column", [](EPWData& d) { d.hour[3000] = 7; }},
        {"flag text", [](EPWData& d) { d.flags[5000] = u"?9?9?9"_s; }},
        {"wider flag text", [](EPWData& d) { d.flags[6000] += u"更长的说明文字"_s; }},
        {"source decimals", [](EPWData& d) { d.source_decimals.assign(std::size_t(8760) * epw_io::N_DATA, 0), d.source_decimals[77] = 2; }},
        {"fewer records", [](EPWData& d) {
             d.n_rows = 8000;
             for (IntColumn* c : {&d.year, &d.month, &d.day, &d.hour, &d.minute}) c->conservativeResize(8000);
             d.data.conservativeResize(8000, epw_io::N_DATA);
             d.flags.resize(8000);
             d.source_decimals.resize(std::size_t(8000) * epw_io::N_DATA);
         }},
    };
    bool digest_first = false;
    for (const auto& [name, edit] : edits) {
        edit(year);
        const RecordEncoder::Encoded expected = fresh();
        if ((digest_first = !digest_first)) {
            EXPECT_EQ(kept.digest(year, location, header), expected.digest) << name;
        }
        const RecordEncoder::Encoded made = kept.encode(year, location, header);
        EXPECT_EQ(made.digest, expected.digest) << name;
        EXPECT_EQ(npz_of(made), npz_of(expected)) << name;
    }
    // The texts that end the digest change it alone.
    location = R"({"city": "Chicago", "wmo": "725300"})";
    const RecordEncoder::Encoded expected = fresh();
    EXPECT_EQ(kept.digest(year, location, header), expected.digest);
    EXPECT_EQ(npz_of(kept.encode(year, location, header)), npz_of(expected));
}

// The members are those the reader takes, every value as it was, and each CRC checked.
TEST_F(RecordEncoderTest, SnapshotReadsBackWithEveryChecksum) {
    year.data(1234, 5) = 42.25;
    const QByteArray npz = npz_of(RecordEncoder().encode(year, location, header));
    npy_io::NpzReader reader(npz, 1 << 30, 1 << 30);
    for (const char* name : {"year", "month", "day", "hour", "minute", "flags", "data"})
        ASSERT_TRUE(reader.header(name).has_value()) << name;
    EXPECT_TRUE((*reader.int64_values("hour") == year.hour).all());
    EXPECT_EQ(reader.texts("flags"), year.flags);
    const DataMatrix data = reader.matrix("data");
    EXPECT_EQ(std::memcmp(data.data(), year.data.data(), std::size_t(year.data.size()) * sizeof(double)), 0);
}

// A refused save takes the records in all the same: what changed with them is still deflated
// again by the next save.
TEST_F(RecordEncoderTest, ARefusedSnapshotKeepsTheEncoderInStep) {
    RecordEncoder kept;
    kept.encode(year, location, header);
    year.data(2000, 3) += 1.0;
    year.month[9] = 40000;
    EXPECT_THROW(kept.encode(year, location, header), ValueError);
    year.month[9] = 1;
    EXPECT_EQ(npz_of(kept.encode(year, location, header)), npz_of(fresh()));
}

}  // namespace
