// What the overview says of a station it cannot show as the file gives it, in the real window
// on a real year: a location number that is none or out of range is named in its row's tooltip,
// and a companion STAT report beside the EPW that cannot be read (a folder, a FIFO, random
// bytes) is named once among the ASHRAE rows.

#include "main/main_window.h"

#include "tabs/overview/overview_tab.h"
#include "tabs/overview/overview_widgets.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <functional>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;

// The text of the station file with its location line's parts 7 to 10 replaced.
QByteArray with_location_numbers(const QString& path, const QStringList& numbers) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    const qsizetype end = bytes.indexOf('\n');
    QList<QByteArray> parts = bytes.left(end).trimmed().split(',');
    for (qsizetype i = 0; i < numbers.size(); ++i) parts[6 + i] = numbers[i].toUtf8();
    return parts.join(',') + bytes.mid(end);
}

QString write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The tooltip of the row whose key is `key`.
QString row_tip(const KeyValuePanel& panel, const QString& key) {
    for (const QLabel* label : panel.findChildren<QLabel*>())
        if (label->text() == key) return label->toolTip();
    ADD_FAILURE() << "no row " << key.toStdString();
    return {};
}

class StationWordsTest : public test::IsolatedSettings {
protected:
    QTemporaryDir dir;
};

TEST_F(StationWordsTest, ALocationNumberThatCannotStandIsNamedInItsRow) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const QString epw = write(dir.filePath(u"bad_location.epw"_s),
                              with_location_numbers(chicago, {u"nan"_s, u"1e999"_s, u"30"_s, u"190"_s}));
    MainWindow window;
    test::script(window);
    window.load_file(epw);
    ASSERT_TRUE(window.epw);
    const auto& panel = *find_named<KeyValuePanel>(*window.overview, "file_panel");
    EXPECT_EQ(panel.row(5), std::make_pair(u"纬度"_s, u"—"_s));
    EXPECT_EQ(panel.row(6), std::make_pair(u"经度"_s, u"—"_s));
    EXPECT_EQ(row_tip(panel, u"纬度"_s), u"EPW 位置行的纬度“nan”不是有限数值，无法显示"_s);
    EXPECT_EQ(row_tip(panel, u"经度"_s), u"EPW 位置行的经度“1e999”不是有限数值，无法显示"_s);
    EXPECT_EQ(row_tip(panel, u"时区"_s), u"EPW 位置行的时区 30.0 超出 -12.0 – 14.0 的范围，请核对站点信息"_s);
    EXPECT_EQ(panel.row(7).second, u"30.0 h"_s);  // shown as the file has it
    EXPECT_EQ(row_tip(panel, u"海拔"_s), u""_s);

    // A good file after it leaves no word behind.
    window.load_file(chicago);
    EXPECT_EQ(row_tip(panel, u"纬度"_s), u""_s);
    EXPECT_EQ(row_tip(panel, u"时区"_s), u""_s);
}

TEST_F(StationWordsTest, AnUnreadableCompanionStatIsNamedOnce) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    QFile source(chicago);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    struct Case {
        const char* kind;
        std::function<void(const QString&)> make;
        QString reason;  // the row's text begins with it
    };
    const Case cases[] = {
        {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }, u"配套STAT读取失败："_s},
        {"fifo", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         u"配套STAT读取失败："_s},
        {"random bytes",
         [](const QString& p) {
             QByteArray noise;
             for (int i = 0; i < 4096; ++i) noise.append(char((i * 7919 + 13) % 256));
             write(p, noise);
         },
         u"配套STAT"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QTemporaryDir folder;
        const QString epw = write(folder.filePath(u"station.epw"_s), bytes);
        const QString stat = folder.filePath(u"station.stat"_s);
        c.make(stat);
        MainWindow window;
        auto& prompts = test::script(window);
        window.load_file(epw);
        ASSERT_TRUE(window.epw);
        const auto& panel = *find_named<KeyValuePanel>(*window.overview, "us_panel");
        int named = 0;
        for (int r = 0; r < panel.row_count(); ++r) {
            if (panel.row(r).first != u"配套STAT"_s) continue;
            ++named;
            EXPECT_TRUE(panel.row(r).second.startsWith(c.reason)) << panel.row(r).second.toStdString();
            if (c.reason == u"配套STAT读取失败："_s) {
                EXPECT_TRUE(panel.row(r).second.contains(u"station.stat"_s));
            }
        }
        EXPECT_EQ(named, 1);
        EXPECT_TRUE(prompts.boxes.empty()) << "a notice, no box";
    }
}

}  // namespace
}  // namespace tavoline
