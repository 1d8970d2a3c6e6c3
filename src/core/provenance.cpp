/*
 * Computes SHA-256 digests as lower-case hex by feeding one running hash piece by piece. Files go
 * through it in chunks, with the path overload opening the file and turning read errors into
 * either empty text or a FileError. Arrays are first wrapped as type name, shape and borrowed
 * bytes, then hashed in that order. The analysis fingerprint chains a data digest, record indices
 * and JSON settings the same way. Text and separators are hashed too, so changing any formatting
 * here changes the digests.
 */
#include "core/provenance.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "core/json_text.h"
#include "core/sha256.h"


#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>

namespace tavoline::provenance {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the digests hash the in-memory bytes as little-endian values");

// ASCII with replacement: one "?" per non-ASCII code point.
QByteArray ascii_replaced(const QString& text) {
    QByteArray out;
    // Going through UCS-4 makes a surrogate pair count once: an emoji gives one "?", not two.
    for (const char32_t cp : text.toUcs4()) out += cp < 0x80 ? char(cp) : '?';
    return out;
}

QByteArray shape_list(const std::vector<std::int64_t>& shape) {
    QByteArray out = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) out += ", ";
        out += QByteArray::number(shape[i]);
    }
    return out + ']';
}

QString lower_hex(Sha256& hash) {
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

QString sha256_lower(file_io::RegularFile& file, qint64 chunk_size) {
    Sha256 hash;
    // At least one byte, because a zero-length buffer would end the loop below at once and give
    // the digest of empty input. The chunk size does not affect the digest.
    QByteArray chunk(std::max<qint64>(chunk_size, 1), Qt::Uninitialized);
    while (const qint64 n = file.read(chunk.data(), chunk.size())) hash.add(QByteArrayView(chunk.constData(), n));
    return lower_hex(hash);
}

QString sha256_file_lower(const QString& path, qint64 chunk_size) {
    if (path.isEmpty()) return {};
    try {
        file_io::RegularFile file(path);
        return sha256_lower(file, chunk_size);
    } catch (const file_io::ReadError& e) {
        // These two refusals mean there is no file to hash; others, including a failure midway
        // through reading, become a FileError.
        if (e.refusal() == file_io::ReadRefusal::Missing || e.refusal() == file_io::ReadRefusal::NotRegular) return {};
        throw FileError(QStringLiteral("无法读取文件：%1（%2）").arg(path, e.message()));
    }
}

ArrayBytes::ArrayBytes(std::string dtype_name, std::vector<std::int64_t> shape_, QByteArrayView bytes_)
    : dtype(std::move(dtype_name)), shape(std::move(shape_)), bytes(bytes_) {}

ArrayBytes::ArrayBytes(const IntColumn& column)
    : ArrayBytes("int64", {std::int64_t(column.size())},
                 QByteArrayView(reinterpret_cast<const char*>(column.data()),
                                qsizetype(column.size() * sizeof(std::int64_t)))) {}

ArrayBytes::ArrayBytes(const Eigen::ArrayXd& column)
    : ArrayBytes("float64", {std::int64_t(column.size())},
                 QByteArrayView(reinterpret_cast<const char*>(column.data()),
                                qsizetype(column.size() * sizeof(double)))) {}

// For 8760 records of 29 columns the view spans 8760 * 29 * 8 = 2,032,320 bytes, and the matrix
// must outlive it.
ArrayBytes::ArrayBytes(const DataMatrix& data)
    : ArrayBytes("float64", {std::int64_t(data.rows()), std::int64_t(data.cols())},
                 QByteArrayView(reinterpret_cast<const char*>(data.data()),
                                qsizetype(data.size() * sizeof(double)))) {}

QString sha256_arrays(std::span<const ArrayBytes> arrays) {
    Sha256 hash;
    for (const ArrayBytes& array : arrays) {
        // Type and shape keep arrays with identical bytes apart, such as int64 zeros and float64
        // zeros.
        hash.add(ascii_replaced(QString::fromUtf8(array.dtype)));
        hash.add(shape_list(array.shape));
        hash.add(array.bytes);
    }
    return lower_hex(hash);
}

QString sha256_arrays(std::initializer_list<ArrayBytes> arrays) {
    return sha256_arrays(std::span<const ArrayBytes>(arrays.begin(), arrays.size()));
}

QString analysis_fingerprint(const QString& data_digest, std::span<const std::int64_t> indices,
                             const nlohmann::json& settings, const nlohmann::json& scenarios) {
    Sha256 hash;
    hash.add(ascii_replaced(data_digest));
    // Indices are hashed in the order given, so the same selection in another order gives another
    // fingerprint.
    hash.add(QByteArrayView(reinterpret_cast<const char*>(indices.data()),
                                qsizetype(indices.size_bytes())));
    // The json object sorts its keys, so "scenarios" is written before "settings" whatever the
    // order here.
    const nlohmann::json record = {{"settings", settings}, {"scenarios", scenarios}};
    hash.add(QByteArray::fromStdString(json_text::dump(
        record, {.layout = json_text::Layout::Compact, .non_finite = json_text::NonFinite::Tokens})));
    return lower_hex(hash);
}

}  // namespace tavoline::provenance
