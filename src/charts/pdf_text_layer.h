#pragma once
// What a reader copies from a PDF: each embedded font's ToUnicode map names the character of
// every glyph. QPdfWriter builds that map from the font's character map and names a glyph by
// the lowest character that maps to it, so a CJK face's ideograph whose glyph a radical shares
// reads back as the radical ("⼩时" for "小时", "⻛速" for "风速"). This pass names such glyphs by
// the ideograph.

#include <QByteArray>

namespace tavoline::pdf_text_layer {

// `pdf` with its ToUnicode maps mended, everything else kept. FileError when the document
// cannot be read or written.
QByteArray mend(const QByteArray& pdf);

}  // namespace tavoline::pdf_text_layer
