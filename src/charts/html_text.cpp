/*
 * Replaces five markup characters by their entities in one pass over the text, so the ampersand
 * that starts an inserted entity is never itself escaped; everything else is copied unchanged.
 */
#include "charts/html_text.h"

namespace tavoline::html_text {

QString escape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\'': out += QStringLiteral("&#x27;"); break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace tavoline::html_text
