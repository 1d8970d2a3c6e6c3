/*
 * Builds by hand the byte stream that each digest should cover, hashes it with Qt's SHA-256 and
 * compares. raw gives the memory bytes of numbers and lower_sha256 the lower-case hex text, so the
 * expected values don't depend on the code under test, and one published value for "abc" checks
 * the hash itself. The streams are a file's content, a list of arrays with type and shape, and an
 * analysis fingerprint. A change of order, separator or number spelling alters the digest and
 * fails a test.
 */
#include "core/provenance.h"

#include "support/epw_builder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using provenance::ArrayBytes;

QString lower_sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

template <class T>
QByteArray raw(const T* data, std::size_t count) {
    // Copies the bytes in storage order and native byte order, so a matrix enters as it lies in
    // memory.
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(count * sizeof(T)));
}

TEST(ProvenanceFileDigest, HashesRegularFilesInChunksAndNothingElse) {
    QTemporaryDir dir;
    QByteArray content;
    for (int i = 0; i < 5000; ++i) content += QByteArray::number(i) + ',';
    const QString path = test::write_file(dir, u"data.bin"_s, content);

    const QString digest = provenance::sha256_file_lower(path);
    EXPECT_EQ(digest, lower_sha256(content));
    // The content is 23890 bytes long, which 7 does not divide, so a short last chunk is covered
    // too.
    EXPECT_EQ(provenance::sha256_file_lower(path, 7), digest);  // chunking does not matter
    EXPECT_EQ(provenance::sha256_file_lower(test::write_file(dir, u"abc"_s, QByteArray("abc"))),
              u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);

    // An unusable path gives an empty string, which can't be mistaken for the 64-digit digest of
    // an empty file.
    EXPECT_EQ(provenance::sha256_file_lower(QString()), QString());
    EXPECT_EQ(provenance::sha256_file_lower(dir.filePath(u"absent"_s)), QString());
    EXPECT_EQ(provenance::sha256_file_lower(dir.path()), QString());
#ifdef Q_OS_UNIX
    // A FIFO named by outside input is never opened: opening it would block until a writer came.
    const QString fifo = dir.filePath(u"pipe"_s);
    // Must be an assertion: if the FIFO were not created, the next check would pass merely because
    // the path is absent.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(provenance::sha256_file_lower(fifo), QString());
#endif
}

TEST(ProvenanceArrays, HashTypeShapeListAndRawBytesInOrder) {
    IntColumn year(3);
    year << 2001, 2001, 2002;
    DataMatrix data(2, 29);
    for (Eigen::Index i = 0; i < data.size(); ++i) data.data()[i] = double(i) / 7.0;
    data(1, 3) = std::numeric_limits<double>::quiet_NaN();

    const QByteArray expected = "int64[3]" + raw(year.data(), 3) + "float64[2, 29]" + raw(data.data(), 58) +
                                "int64[]" + raw(year.data(), 1);
    const std::int64_t one = year[0];
    const QString digest = provenance::sha256_arrays(
        {ArrayBytes(year), ArrayBytes(data), ArrayBytes("int64", {}, QByteArrayView(raw(&one, 1)))});
    // The expected stream has no separator between arrays, and a single value has the empty shape
    // "[]".
    EXPECT_EQ(digest, lower_sha256(expected));
    EXPECT_EQ(digest, digest.toLower());
    EXPECT_EQ(digest.size(), 64);

    // A non-ASCII type name enters as "?" per character; order matters.
    EXPECT_EQ(provenance::sha256_arrays({ArrayBytes("int64\u00e9", {1}, QByteArrayView("x"))}),
              lower_sha256("int64?[1]x"));
    EXPECT_NE(provenance::sha256_arrays({ArrayBytes(data), ArrayBytes(year)}), digest);
}

TEST(ProvenanceAnalysisFingerprint, HashesDigestIndicesAndSortedJsonWithTokens) {
    const std::int64_t indices[] = {0, 5, -1};
    const nlohmann::json settings = {{"z", 1}, {"a", std::numeric_limits<double>::quiet_NaN()}};
    const nlohmann::json scenarios = nlohmann::json::array({{{"名", "办公"}, {"t", 2.0}}});
    // The three parts follow each other directly. Keys come out sorted, 2.0 keeps its decimal
    // point, NaN is a bare token and non-ASCII text stays UTF-8.
    const QByteArray expected = QByteArray("AB?C") + raw(indices, 3) +
                                QByteArray(R"({"scenarios":[{"t":2.0,"名":"办公"}],"settings":{"a":NaN,"z":1}})");
    EXPECT_EQ(provenance::analysis_fingerprint(u"AB栖C"_s, indices, settings, scenarios), lower_sha256(expected));
}

}  // namespace
