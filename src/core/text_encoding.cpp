#include "core/text_encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace tavoline::text_encoding {
namespace {

const char* converter_name(Encoding encoding) {
    switch (encoding) {
    case Encoding::Gb18030: return "GB18030";
    case Encoding::Windows1252: return "windows-1252";
    case Encoding::Utf8: break;
    }
    return "UTF-8";
}

std::optional<QString> decode_strictly(QByteArrayView bytes, Encoding encoding) {
    QStringDecoder decoder(converter_name(encoding), QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Latin text has lone non-ASCII bytes between ASCII ones ("f\xFCr"); Chinese text in
// GB 18030 has them in pairs. Both may be valid GB 18030, so the runs decide.
bool high_bytes_come_in_pairs(QByteArrayView bytes) {
    qsizetype run = 0;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ++run;
            continue;
        }
        if (run % 2 != 0) return false;
        run = 0;
    }
    return run % 2 == 0;
}

bool is_ascii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

QString name(Encoding encoding) { return QString::fromLatin1(converter_name(encoding)); }

std::optional<Encoding> from_name(QStringView name) {
    for (const Encoding e : {Encoding::Utf8, Encoding::Gb18030, Encoding::Windows1252})
        if (name.compare(QLatin1StringView(converter_name(e)), Qt::CaseInsensitive) == 0) return e;
    return std::nullopt;
}

Decoded decode(QByteArrayView bytes, Bom bom) {
    if (std::optional<QString> text = decode_strictly(bytes, Encoding::Utf8)) {
        if (bom == Bom::Strip && text->startsWith(QChar(0xFEFF))) text->remove(0, 1);
        return {std::move(*text), Encoding::Utf8};
    }
    if (high_bytes_come_in_pairs(bytes))
        if (std::optional<QString> text = decode_strictly(bytes, Encoding::Gb18030))
            return {std::move(*text), Encoding::Gb18030};
    // Windows-1252 as Qt reads it maps every byte, the five undefined ones to C1 controls.
    if (std::optional<QString> text = decode_strictly(bytes, Encoding::Windows1252))
        return {std::move(*text), Encoding::Windows1252};
    return {QString::fromUtf8(bytes), Encoding::Utf8};
}

std::optional<QByteArray> encode(QStringView text, Encoding encoding) {
    if (is_ascii(text)) return text.toLatin1();
    QStringEncoder encoder(converter_name(encoding));
    QByteArray bytes = encoder.encode(text);
    // Converters may substitute a character they cannot hold without reporting it; reading
    // the bytes back is the check that holds for all of them.
    if (encoder.hasError() || decode_strictly(bytes, encoding) != text) return std::nullopt;
    return bytes;
}

}  // namespace tavoline::text_encoding
