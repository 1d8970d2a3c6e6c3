/*
 * Reads workbook members as text and picks values out with regular expressions instead of an XML
 * parser, so only markup of the expected shape is found. sheet_cells loads the shared strings
 * before the sheet, because cells refer to them by position.
 */
#include "support/xlsx_cells.h"

#include <QRegularExpression>

namespace tavoline::test {

namespace {

constexpr std::uint64_t MEMBER_LIMIT = 1 << 26;

QString member_text(npy_io::ZipReader& zip, const std::string& name) {
    return QString::fromUtf8(zip.read(name, MEMBER_LIMIT).data);
}

// Undoes the escapes the workbook writer puts into text.
QString unescaped(QString text) {
    // The ampersand comes last: "&amp;lt;" must end as "&lt;", and undoing it first would turn it
    // into "<".
    return text.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

}  // namespace

QString sheet_xml(npy_io::ZipReader& zip, int sheet) {
    // The number goes straight into the member name; it is not looked up through the workbook's
    // sheet list.
    return member_text(zip, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet).toStdString());
}

std::map<QString, QString> sheet_cells(npy_io::ZipReader& zip, int sheet) {
    QStringList shared;
    const QString strings = member_text(zip, "xl/sharedStrings.xml");
    static const QRegularExpression si(QStringLiteral("<si><t[^>]*>([^<]*)</t></si>"));
    for (auto it = si.globalMatch(strings); it.hasNext();) shared << unescaped(it.next().captured(1));
    const QString xml = sheet_xml(zip, sheet);
    std::map<QString, QString> cells;
    // A workbook written row by row keeps its texts in the cells themselves (inline strings).
    static const QRegularExpression c(
        QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"([^>]*)>(?:<v>([^<]*)</v>|<is><t[^>]*>([^<]*)</t></is>)?</c>"));
    for (auto it = c.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        // A group that took no part in the match starts at -1, so an inline string counts as one
        // even when its text is empty.
        if (m.capturedStart(4) >= 0)
            cells[m.captured(1)] = unescaped(m.captured(4));
        else
            cells[m.captured(1)] = m.captured(2).contains(QStringLiteral("t=\"s\"")) ? shared.value(m.captured(3).toInt())
                                                                                     : m.captured(3);
    }
    return cells;
}

QStringList sheet_names(npy_io::ZipReader& zip) {
    QStringList names;
    // The pattern needs name as the first attribute of the sheet element.
    static const QRegularExpression sheet(QStringLiteral("<sheet name=\"([^\"]*)\""));
    for (auto it = sheet.globalMatch(member_text(zip, "xl/workbook.xml")); it.hasNext();)
        names << unescaped(it.next().captured(1));
    return names;
}

}  // namespace tavoline::test
