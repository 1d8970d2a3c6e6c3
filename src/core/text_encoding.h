#pragma once
// The text encodings weather files come in, recognised from their bytes, and the encoding
// back into them. A file is read and written in one encoding so that its bytes survive a
// round trip unchanged.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace tavoline::text_encoding {

enum class Encoding : unsigned char { Utf8, Gb18030, Windows1252 };

// "UTF-8", "GB18030" or "windows-1252": the name Qt's converters take and project files record.
QString name(Encoding encoding);
// The encoding of such a name (letter case ignored); none for any other text.
std::optional<Encoding> from_name(QStringView name);

struct Decoded {
    QString text;
    Encoding encoding = Encoding::Utf8;
};

// What becomes of a UTF-8 byte-order mark: EPW files keep it in their first header line so
// that a written file gets it back; the companion files drop it.
enum class Bom : unsigned char { Keep, Strip };

// The bytes read as UTF-8 when they are valid UTF-8, else as GB 18030 when that reads them and
// they look like Chinese text, else as Windows-1252, which reads any byte. A kept byte-order
// mark stands at the start of the text as U+FEFF.
Decoded decode(QByteArrayView bytes, Bom bom = Bom::Keep);

// The text in `encoding`; none when the encoding cannot hold one of its characters.
std::optional<QByteArray> encode(QStringView text, Encoding encoding);

}  // namespace tavoline::text_encoding
