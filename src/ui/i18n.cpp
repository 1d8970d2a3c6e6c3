/*
 * Looks up shared interface words in a fixed table, in whichever of two languages is current. The
 * language is one process-wide value that set_language changes and tr reads on each call, so a
 * switch affects later lookups but not strings already handed out.
 */
#include "ui/i18n.h"

#include <algorithm>

namespace tavoline::i18n {

// The key is the first column and need not equal the Chinese text: "打开 EPW" shows as "打开 EPW
// 气象文件…". A new row needs STRING_COUNT raised with it, or the array does not compile. Of two rows
// with the same key, tr finds the first.
const std::array<StringEntry, STRING_COUNT> STRINGS{{
    {u"提示", u"提示", u"Info"},
    {u"完成", u"完成", u"Done"},
    {u"取消", u"取消", u"Cancel"},
    {u"关闭", u"关闭", u"Close"},
    {u"确定", u"确定", u"OK"},
    {u"是", u"是", u"Yes"},
    {u"否", u"否", u"No"},
    {u"保存", u"保存", u"Save"},
    {u"打开", u"打开", u"Open"},
    {u"错误", u"错误", u"Error"},
    {u"确认", u"确认", u"Confirm"},
    {u"文件", u"文件", u"File"},
    {u"设置", u"设置", u"Settings"},
    {u"视图", u"视图", u"View"},
    {u"帮助", u"帮助", u"Help"},
    {u"打开 EPW", u"打开 EPW 气象文件…", u"Open EPW Weather File…"},
    {u"重新加载", u"重新加载", u"Reload"},
    {u"退出", u"退出", u"Quit"},
    {u"切换主题", u"切换 深/浅 主题", u"Toggle Dark/Light Theme"},
    {u"语言", u"语言 / Language", u"Language / 语言"},
    {u"关于", u"关于 Tavoline 栖岚", u"About Tavoline"},
    {u"概览", u"概览 / 气候分区", u"Overview / Climate Zones"},
    {u"风玫瑰", u"风玫瑰", u"Wind Rose"},
    {u"焓湿图", u"焓湿图", u"Psychrometric"},
    {u"时序统计", u"时序统计", u"Time Series"},
    {u"数据编辑", u"数据编辑", u"Data Edit"},
    {u"设计参数", u"设计参数", u"Design"},
    {u"导出", u"导出", u"Export"},
    {u"语言已切换", u"语言已切换为中文。重启后界面语言全部生效。",
     u"Language switched to English. Restart for full effect."},
    {u"关于文本",
     u"Tavoline 栖岚 — 气象数据包（EPW）分析与编辑\n\n"
     u"集成风玫瑰、焓湿图、时序统计、批量编辑、设计参数与气候分区等模块。\n"
     u"全部算法依据公开标准独立实现（ASHRAE Handbook - Fundamentals、GB 50176、ASHRAE 169）。\n"
     u"独立的桌面程序，EPW 无损导入与导出。",
     u"Tavoline — EPW Weather File Analysis & Editing\n\n"
     u"Integrated modules: wind rose, psychrometric chart, time-series statistics, bulk editing, "
     u"design conditions and climate zones.\n"
     u"Every algorithm is implemented independently on public standards (ASHRAE Handbook - "
     u"Fundamentals, GB 50176, ASHRAE 169).\n"
     u"A standalone desktop program with lossless EPW import and export."},
}};

namespace {
// A local static is built on first use, so the language can be asked for while other static
// objects are still being initialised.
QString& current_language() {
    static QString lang = QStringLiteral("zh");
    return lang;
}
}  // namespace

void set_language(const QString& lang) {
    // The match is exact: "EN" or "zh_CN" leaves the present language in place.
    if (lang == u"zh" || lang == u"en") current_language() = lang;
}

QString get_language() { return current_language(); }

QString tr(const QString& key) {
    const auto it = std::find_if(STRINGS.begin(), STRINGS.end(),
                                 [&](const StringEntry& e) { return e.key == key; });
    if (it == STRINGS.end()) return key;
    const QStringView text = current_language() == u"en" ? it->en : it->zh;
    // A row whose text for the current language is empty also falls back to the key, so a gap in
    // the table shows a word instead of a blank.
    return text.isEmpty() ? key : text.toString();
}

}  // namespace tavoline::i18n
