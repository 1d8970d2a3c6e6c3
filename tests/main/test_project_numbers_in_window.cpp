// Numbers a project file feeds the window, at the ends of what a JSON integer or real can
// hold: the project opens, or is refused with its message, and what opens saves again into a
// project that opens, with no arithmetic fault on the way (the sanitizer build halts on one).

#include "main/main_window.h"

#include "core/json_text.h"
#include "core/npy_io.h"
#include "core/project_io.h"
#include "tabs/air_handling/air_handling_tab.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace tavoline {
namespace {

using nlohmann::json;
using test::EpwBuilder;

// The place of a number in the manifest, every list index read as any index.
using Pattern = std::vector<std::string>;
constexpr char ANY_INDEX[] = "[]";

void collect_numbers(const json& value, Pattern& at, std::set<Pattern>& found) {
    if (value.is_number()) {
        found.insert(at);
    } else if (value.is_object()) {
        for (const auto& [key, child] : value.items()) {
            at.push_back(key);
            collect_numbers(child, at, found);
            at.pop_back();
        }
    } else if (value.is_array()) {
        at.push_back(ANY_INDEX);
        for (const json& child : value) collect_numbers(child, at, found);
        at.pop_back();
    }
}

// Every number at `pattern` becomes `number`.
void set_numbers(json& value, const Pattern& pattern, std::size_t depth, const json& number) {
    if (depth == pattern.size()) {
        if (value.is_number()) value = number;
        return;
    }
    if (pattern[depth] == ANY_INDEX) {
        if (value.is_array())
            for (json& child : value) set_numbers(child, pattern, depth + 1, number);
    } else if (value.is_object() && value.contains(pattern[depth])) {
        set_numbers(value[pattern[depth]], pattern, depth + 1, number);
    }
}

std::string text_of(const Pattern& pattern) {
    std::string out;
    for (const std::string& part : pattern) out += '/' + part;
    return out;
}

class ProjectNumbersTest : public test::IsolatedSettings {
protected:
    QTemporaryDir dir;
};

TEST_F(ProjectNumbersTest, EveryNumberOfAProjectAtTheExtremesLoadsAndSavesCleanly) {
    // A week with a repaired cell (an import issue) and two air states taken from its hours.
    const QString source = EpwBuilder::days(QDate(2001, 7, 1), 7).cell(10, 6, QStringLiteral("abc")).write(dir);
    const QString saved = dir.filePath(QStringLiteral("saved.tvl"));
    {
        MainWindow maker;
        test::script(maker);
        maker.load_file(source);
        auto* air = dynamic_cast<AirHandlingTab*>(maker.air_handling);
        ASSERT_NE(air, nullptr);
        ASSERT_TRUE(air->import_epw_source_index(30, false));
        ASSERT_TRUE(air->import_epw_source_index(100, false));
        ASSERT_TRUE(maker.session().save_to(saved));
    }
    npy_io::ZipReader container = npy_io::ZipReader::open_file(saved);
    json manifest = json_text::parse(container.read(project_io::MANIFEST_NAME, 1 << 30).data.toStdString());
    const QByteArray snapshot = container.read(project_io::SNAPSHOT_NAME, 1 << 30).data;
    // Without the stored digest the station's numbers reach the window too.
    manifest["working_data"].erase("sha256");
    ASSERT_FALSE(manifest["epw_metadata"]["import_issues"].empty());

    Pattern at;
    std::set<Pattern> patterns;
    collect_numbers(manifest, at, patterns);
    const json extremes[] = {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                             std::numeric_limits<std::uint64_t>::max(), 1e300, -1e300};

    MainWindow window;
    test::script(window).answers.clear();
    const QString doctored = dir.filePath(QStringLiteral("doctored.tvl"));
    const QString again = dir.filePath(QStringLiteral("again.tvl"));
    // Each place takes one extreme, the next place the next one: every place meets an end of
    // the range and every extreme many places, at one load each.
    std::size_t turn = 0;
    for (const Pattern& pattern : patterns) {
        {
            const json& number = extremes[turn++ % std::size(extremes)];
            SCOPED_TRACE(text_of(pattern) + " = " + number.dump());
            json changed = manifest;
            set_numbers(changed, pattern, 0, number);
            const std::string text = json_text::dump(changed, {.layout = json_text::Layout::Indented, .indent = 2});
            QFile file(doctored);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(npy_io::zip_archive({{project_io::MANIFEST_NAME, QByteArray::fromStdString(text)},
                                            {project_io::SNAPSHOT_NAME, snapshot, npy_io::STORED}}));
            file.close();

            const json result = window.load_project(doctored, false);
            if (!result["ok"].get<bool>()) {
                EXPECT_FALSE(result["error"].get<std::string>().empty());
                continue;
            }
            ASSERT_TRUE(window.session().save_to(again));
            const json resaved = project_io::load(again).manifest;
            // An issue names a record of the data, or none, and its line follows from it.
            for (const json& issue : resaved["epw_metadata"]["import_issues"]) {
                const std::int64_t record = issue["record"];
                EXPECT_TRUE(record >= 0 && record <= window.epw->n_rows) << record;
                EXPECT_EQ(issue["line"], record + 8);
            }
        }
    }
}

}  // namespace
}  // namespace tavoline
