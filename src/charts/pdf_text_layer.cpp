#include "charts/pdf_text_layer.h"

#include "charts/plot/style.h"
#include "charts/qpdf_edit.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QRawFont>
#include <QString>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavoline::pdf_text_layer {
namespace {

// The CJK radicals (supplement and Kangxi), which share their glyphs with ideographs, and the
// unified ideographs of the basic block.
constexpr char16_t RADICALS_FIRST = 0x2E80, RADICALS_LAST = 0x2FDF;
constexpr char16_t IDEOGRAPHS_FIRST = 0x4E00, IDEOGRAPHS_LAST = 0x9FFF;

bool radical(char16_t c) { return c >= RADICALS_FIRST && c <= RADICALS_LAST; }

// The ideograph whose glyph each radical shares in the first chart font that has both: the
// simplified radicals (⻛ for 风, ⻓ for 长) have no decomposition that would name it.
const std::unordered_map<char16_t, char16_t>& shared_glyph_ideographs() {
    static const std::unordered_map<char16_t, char16_t> table = [] {
        std::unordered_map<char16_t, char16_t> out;
        // Fonts need the GUI application.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return out;
        const auto glyph = [](const QRawFont& font, char16_t c) {
            const QList<quint32> glyphs = font.glyphIndexesForString(QString(QChar(c)));
            return glyphs.isEmpty() ? quint32(0) : glyphs.front();
        };
        for (const QString& family : plot::plot_defaults().font_families) {
            QFont font(family);
            const QRawFont raw = QRawFont::fromFont(font);
            if (!raw.isValid()) continue;
            std::unordered_map<quint32, char16_t> radicals;  // glyph -> radical
            for (char16_t c = RADICALS_FIRST; c <= RADICALS_LAST; ++c)
                if (const quint32 g = glyph(raw, c)) radicals.emplace(g, c);
            for (char16_t c = IDEOGRAPHS_FIRST; c <= IDEOGRAPHS_LAST && !radicals.empty(); ++c) {
                const auto it = radicals.find(glyph(raw, c));
                if (it == radicals.end()) continue;
                out.emplace(it->second, c);
                radicals.erase(it);
            }
            if (!out.empty()) break;
        }
        return out;
    }();
    return table;
}

// A <XXXX> destination of one character: a radical as the ideograph that shares its glyph, or
// as its compatibility decomposition; anything else as it is.
std::string mended_destination(const std::string& hex) {
    if (hex.size() != 4) return hex;
    bool ok = false;
    const auto code = char16_t(QString::fromStdString(hex).toUShort(&ok, 16));
    if (!ok || !radical(code)) return hex;
    char16_t ideograph = 0;
    const auto& shared = shared_glyph_ideographs();
    if (const auto it = shared.find(code); it != shared.end()) {
        ideograph = it->second;
    } else {
        const QString decomposed = QString(QChar(code)).normalized(QString::NormalizationForm_KC);
        if (decomposed.size() == 1 && !radical(decomposed[0].unicode())) ideograph = decomposed[0].unicode();
    }
    if (ideograph == 0) return hex;
    return QStringLiteral("%1").arg(ideograph, 4, 16, QLatin1Char('0')).toUpper().toStdString();
}

// One mapping line, "<src> <dst>" or "<first> <last> <dst>" or "<first> <last> [<dst> …]",
// with its destinations mended. A range of several codes onto consecutive characters from one
// destination stays as it is.
std::string mended_mapping(const std::string& line, bool range, bool& changed) {
    std::vector<std::pair<std::size_t, std::size_t>> tokens;  // offset and length inside <>
    for (std::size_t open = line.find('<'); open != std::string::npos; open = line.find('<', open + 1)) {
        const std::size_t close = line.find('>', open);
        if (close == std::string::npos) break;
        tokens.emplace_back(open + 1, close - open - 1);
    }
    const std::size_t sources = range ? 2 : 1;
    if (tokens.size() <= sources) return line;
    const auto token = [&](std::size_t i) { return line.substr(tokens[i].first, tokens[i].second); };
    if (range && line.find('[') == std::string::npos && token(0) != token(1)) return line;
    std::string out;
    std::size_t from = 0;
    for (std::size_t i = sources; i < tokens.size(); ++i) {
        const std::string fixed = mended_destination(token(i));
        if (fixed != token(i)) changed = true;
        out += line.substr(from, tokens[i].first - from) + fixed;
        from = tokens[i].first + tokens[i].second;
    }
    return out + line.substr(from);
}

// The CMap text with every destination of its bfchar and bfrange sections mended; the sources
// (the glyph codes) are kept. Each mapping is one line, as the writer puts it.
std::string mended_cmap(const std::string& cmap, bool& changed) {
    std::string out;
    out.reserve(cmap.size());
    enum class Section { None, Char, Range } section = Section::None;
    std::size_t at = 0;
    while (at < cmap.size()) {
        std::size_t end = cmap.find('\n', at);
        if (end == std::string::npos) end = cmap.size();
        std::string line = cmap.substr(at, end - at);
        if (line.find("beginbfchar") != std::string::npos) section = Section::Char;
        else if (line.find("beginbfrange") != std::string::npos) section = Section::Range;
        else if (line.find("endbf") != std::string::npos) section = Section::None;
        else if (section != Section::None) line = mended_mapping(line, section == Section::Range, changed);
        out += line;
        if (end < cmap.size()) out += '\n';
        at = end + 1;
    }
    return out;
}

}  // namespace

QByteArray mend(const QByteArray& pdf) {
    return qpdf_edit::edit(pdf, QStringLiteral("无法写入 PDF 文字层：%1"), [](QPDF& doc) {
        bool changed = false;
        for (QPDFObjectHandle object : doc.getAllObjects()) {
            if (!object.isDictionary() || !object.getKey("/ToUnicode").isStream()) continue;
            QPDFObjectHandle map = object.getKey("/ToUnicode");
            const std::shared_ptr<Buffer> data = map.getStreamData();
            const std::string cmap(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
            bool mended = false;
            const std::string fixed = mended_cmap(cmap, mended);
            if (!mended) continue;
            map.replaceStreamData(fixed, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
            changed = true;
        }
        return changed;
    });
}

}  // namespace tavoline::pdf_text_layer
