/*
 * Checks the SHA-256 wrapper along three paths: one-shot hashing, incremental adding and reading a
 * file. The first is held to fixed digests and then serves as the reference for the second, while
 * the file path is held to its own fixed digest. Digests are compared as lowercase hex or raw
 * bytes.
 */
#include "core/sha256.h"

#include "core/provenance.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using tavoline::Sha256;

QByteArray hex(QByteArrayView bytes) { return Sha256::hash(bytes).toHex(); }

TEST(Sha256, KnownDigests) {
    struct Case {
        QByteArray input;
        QByteArray digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the padding needs a second block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {QByteArray(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(c.input), c.digest) << c.input.left(60).toStdString();
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    QByteArray bytes;
    // The narrowing to char wraps modulo 256, and since 37 is odd, the bytes take every value once
    // per 256.
    for (int i = 0; i < 1000; ++i) bytes += char(i * 37);
    const QByteArray whole = Sha256::hash(bytes);
    // SHA-256 works in 64-byte blocks, so 63, 64 and 65 leave a block one byte short, exactly full
    // and one byte over.
    for (const qsizetype cut : {qsizetype(0), qsizetype(1), qsizetype(63), qsizetype(64), qsizetype(65), qsizetype(999)}) {
        Sha256 sha;
        sha.add(QByteArrayView(bytes).first(cut));
        sha.add(QByteArrayView());
        sha.add(QByteArrayView(bytes).sliced(cut));
        EXPECT_EQ(sha.result(), whole) << cut;
    }
}

TEST(Sha256, RealFileDigestInAnyChunkSize) {
    TAVOLINE_REQUIRE_TEST_FILE(path, "chicago.epw");
    const QString expected = u"3cc3dc0c7bcc93e7203e8d9aab657d384315f5a0c86cdede23f792d437a0309f"_s;
    for (const qint64 chunk : {qint64(1000), qint64(1) << 20})
        EXPECT_EQ(tavoline::provenance::sha256_file_lower(path, chunk), expected) << chunk;
}

}  // namespace
