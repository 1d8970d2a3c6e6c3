// The document is the one writer of the working data: each write keeps an undo step of the
// cells it changed, publishes one change and logs one entry, in that order, even when the
// publication fails; a write given up leaves no trace.

#include "core/weather_document.h"

#include "core/epw_fields.h"
#include "core/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tavoline {
namespace {

// What the window would do with the document's news, and what it saw at each moment.
struct Listener : DocumentListener {
    // Records the change and the log length before it may throw, so a publication made to fail
    // still counts as seen. It reads the log through `document`, which must be set before the
    // first publication.
    void data_published(const WeatherDataChange& change) override {
        published.push_back(change);
        log_size_when_published.push_back(document->change_log().size());
        if (fail) throw TavolineError(QStringLiteral("“概览”页无法刷新"));
    }
    void entry_logged() override { ++logged; }
    void dirty_changed() override { ++dirty_turns; }
    bool tracks_changes() const override { return tracking; }
    QString log_time() const override { return QStringLiteral("2026-03-01T14:05:09+08:00"); }

    // Filled in after construction, because the document needs its listener first. It may stay
    // null for a document that never publishes, such as the dataless one in the refusal test.
    const WeatherDocument* document = nullptr;
    std::vector<WeatherDataChange> published;
    std::vector<std::size_t> log_size_when_published;
    int logged = 0;
    int dirty_turns = 0;
    bool tracking = true;
    bool fail = false;
};

// Cell (r, f) holds r * 100 + f, so row 2, field 3 is 203. With fewer than a hundred fields no two
// cells are equal, and a value put back in the wrong place shows up.
std::shared_ptr<EPWData> small_year(Eigen::Index rows = 48) {
    auto data = std::make_shared<EPWData>();
    data->n_rows = rows;
    data->data = DataMatrix::Zero(rows, epw_io::N_DATA);
    for (Eigen::Index r = 0; r < rows; ++r) {
        for (int f = 0; f < epw_io::N_DATA; ++f) data->data(r, f) = double(r * 100 + f);
    }
    return data;
}

// Compares bytes rather than numbers: 0.0 == -0.0 holds for doubles, but their sign bits differ,
// and an undo must give back the exact one. Only the total cell count is checked before the
// memcmp, not the row and column counts.
bool same_bits(const DataMatrix& a, const DataMatrix& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), std::size_t(a.size()) * sizeof(double)) == 0;
}

const int DRYBULB = epw_io::require_field_index(QStringLiteral("drybulb"));
const int DEWPOINT = epw_io::require_field_index(QStringLiteral("dewpoint"));
const int RH = epw_io::require_field_index(QStringLiteral("rh"));

// Fills in the action alone. The blank time matters: log() stamps it with the listener's
// log_time(), while replace() keeps it blank.
ChangeLogEntry entry(const QString& action) { return {{}, action, {}, 0, {}, {}, {}}; }

// The listener is declared before the document because members are built in that order and the
// document's constructor takes it; it is also destroyed after the document. Loading the year in
// SetUp publishes nothing, so tests start at revision 0 with an empty log and a clean flag.
struct WeatherDocumentTest : ::testing::Test {
    void SetUp() override {
        listener.document = &document;
        document.replace(small_year(), {}, false);
    }
    const DataMatrix& data() const { return document.data()->data; }

    Listener listener;
    WeatherDocument document{listener};
};

TEST_F(WeatherDocumentTest, AWriteKeepsWhatItChangedPublishesOnceThenLogsAndUndoesExactly) {
    auto year = small_year();
    // The generated value here would be 500 + DRYBULB. A plain zero is needed so that writing -0.0
    // below changes the bits of the cell but not its number.
    year->data(5, DRYBULB) = 0.0;
    document.replace(year, {}, false);
    const DataMatrix original = data();
    // A typed dry bulb whose consistency step also writes the dew point: the block named is
    // 1 record × three fields, of which RH stays as it was.
    WeatherDocument::Edit edit = document.begin_edit({5}, {DRYBULB, DEWPOINT, RH});
    EXPECT_TRUE(document.editing());
    edit.data().data(5, DRYBULB) = -0.0;
    edit.data().data(5, DEWPOINT) = 1.5;
    // The caller names only the dry bulb; commit finds the dew point by itself, by comparing the
    // cells with those kept when the edit began.
    const auto change = edit.commit({QStringLiteral("drybulb")}, std::vector<std::int64_t>{5},
                                    QStringLiteral("已编辑 1 个单元格"), [&] { return entry(QStringLiteral("编辑单元格")); });
    EXPECT_FALSE(document.editing());

    ASSERT_EQ(document.undo_stack().size(), 1U);
    const EditorUndoSnapshot& step = document.undo_stack().back();
    // Two cells kept, not the file and not the named RH.
    EXPECT_EQ(step.bytes(), 2 * sizeof(double) + 1 * sizeof(Eigen::Index) + 2 * sizeof(int));
    // The log length is taken before the edit's own entry is added, hence 0 and not 1.
    EXPECT_EQ(step.log_length(), 0U);

    // One change, naming the field the consistency step wrote too; published before the log.
    ASSERT_EQ(listener.published.size(), 1U);
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(*change, listener.published[0]);
    EXPECT_EQ(change->fields(), (QStringList{QStringLiteral("dewpoint"), QStringLiteral("drybulb")}));
    EXPECT_EQ(change->row_indices(), std::vector<std::int64_t>{5});
    // A size of 0 seen from inside the callback is what proves the order; had the entry been
    // logged first, it would be 1.
    EXPECT_EQ(listener.log_size_when_published, std::vector<std::size_t>{0});
    EXPECT_EQ(document.revision(), 1);
    EXPECT_EQ(document.change_log().size(), 1U);
    EXPECT_EQ(document.change_log()[0].action, QStringLiteral("编辑单元格"));
    EXPECT_EQ(document.change_log()[0].time, QStringLiteral("2026-03-01T14:05:09+08:00"));
    EXPECT_EQ(listener.logged, 1);
    EXPECT_TRUE(document.dirty());
    EXPECT_EQ(listener.dirty_turns, 1);

    // An undo is a write of its own: it publishes, raises the revision to 2 and adds a second log
    // entry instead of removing the first. It leaves no step behind, so the next undo finds an
    // empty stack and returns false.
    ASSERT_TRUE(document.undo(QStringLiteral("撤销EPW修改"), entry(QStringLiteral("撤销"))));
    EXPECT_TRUE(same_bits(data(), original));
    EXPECT_TRUE(document.undo_stack().empty());
    ASSERT_EQ(listener.published.size(), 2U);
    // The -0 is a zero like the one it replaced: only the dew point is reported as changed back.
    EXPECT_EQ(listener.published[1].fields(), QStringList{QStringLiteral("dewpoint")});
    EXPECT_EQ(listener.published[1].row_indices(), std::vector<std::int64_t>{5});
    EXPECT_EQ(listener.published[1].revision(), 2);
    EXPECT_EQ(document.change_log().size(), 2U);
    EXPECT_EQ(listener.dirty_turns, 1);  // already dirty
    EXPECT_FALSE(document.undo(QStringLiteral("撤销EPW修改"), entry(QStringLiteral("撤销"))));
    EXPECT_EQ(listener.published.size(), 2U);
}

TEST_F(WeatherDocumentTest, AFailedPublicationIsLoggedAsMadeAndStaysUndoable) {
    listener.fail = true;
    WeatherDocument::Edit edit = document.begin_edit({0, 1, 2}, {DRYBULB});
    for (Eigen::Index r = 0; r < 3; ++r) edit.data().data(r, DRYBULB) += 1.0;
    // The exception reaches the caller only after the entry is logged and the edit is closed. That
    // is why the undo below is accepted although `edit` is still in scope, and why its destructor
    // does not roll the rows back.
    EXPECT_THROW(edit.commit({QStringLiteral("drybulb")}, std::vector<std::int64_t>{0, 1, 2}, QStringLiteral("已变换 3 行"),
                             [&] { return entry(QStringLiteral("批量加/乘")); }),
                 TavolineError);
    EXPECT_EQ(document.change_log().size(), 1U);
    EXPECT_EQ(document.undo_stack().size(), 1U);
    EXPECT_EQ(document.revision(), 1);
    EXPECT_EQ(data()(1, DRYBULB), 100.0 + DRYBULB + 1.0);

    // So does its undo.
    EXPECT_THROW(document.undo(QStringLiteral("撤销EPW修改"), entry(QStringLiteral("撤销"))), TavolineError);
    EXPECT_EQ(document.change_log().size(), 2U);
    EXPECT_EQ(data()(1, DRYBULB), 100.0 + DRYBULB);
    EXPECT_TRUE(document.undo_stack().empty());

    // And a bare publication, which logs nothing of its own.
    EXPECT_THROW(document.publish(QStringList{QStringLiteral("wind_dir")}, std::nullopt, {}), TavolineError);
    EXPECT_EQ(document.revision(), 3);
    EXPECT_EQ(document.change_log().size(), 2U);
}

TEST_F(WeatherDocumentTest, AWriteGivenUpPutsTheCellsBackAndLeavesNoTrace) {
    // A real copy, although data() returns a reference; a reference would follow the edit and make
    // the comparisons below meaningless.
    const DataMatrix original = data();
    {
        WeatherDocument::Edit edit = document.begin_edit({3, 4}, {DRYBULB, RH});
        edit.data().data(3, RH) = 250.0;
        // Shown as before while a question waits, and back again.
        edit.before().swap_block(edit.data().data);
        EXPECT_TRUE(same_bits(data(), original));
        edit.before().swap_block(edit.data().data);
        EXPECT_EQ(data()(3, RH), 250.0);
        // The refused call must leave the open edit alone: the block's end still has to restore
        // row 3 when the destructor runs without a commit.
        EXPECT_THROW(document.begin_edit({0}, {DRYBULB}), StateError);  // one at a time
    }
    EXPECT_TRUE(same_bits(data(), original));
    EXPECT_FALSE(document.editing());
    {
        WeatherDocument::Edit edit = document.begin_edit({3}, {RH});
        edit.data().data(3, RH) = 250.0;
        // Cancel restores at once. Checking again after the block shows that the destructor does
        // not act a second time, which with a swap would bring the 250 back.
        edit.cancel();
        EXPECT_TRUE(same_bits(data(), original));
    }
    EXPECT_TRUE(same_bits(data(), original));
    EXPECT_TRUE(listener.published.empty());
    EXPECT_TRUE(document.change_log().empty());
    EXPECT_TRUE(document.undo_stack().empty());
    EXPECT_EQ(document.revision(), 0);
    EXPECT_FALSE(document.dirty());
}

TEST_F(WeatherDocumentTest, KeepsTheNewestThirtyStepsAndUndoesThemNewestFirst) {
    // Three more than the stack holds. Each edit takes its own row, so the fixture's 48 rows must
    // cover MAX_UNDO + 3.
    const int edits = int(WeatherDocument::MAX_UNDO) + 3;
    for (int i = 0; i < edits; ++i) {
        WeatherDocument::Edit edit = document.begin_edit({Eigen::Index(i)}, {DRYBULB});
        edit.data().data(i, DRYBULB) = -1.0;
        edit.commit({QStringLiteral("drybulb")}, std::vector<std::int64_t>{i}, {}, [] { return entry(QStringLiteral("编辑单元格")); });
    }
    EXPECT_EQ(document.undo_stack().size(), WeatherDocument::MAX_UNDO);
    // Edit i found i entries in the log, so a front step with length 3 belongs to the fourth edit.
    EXPECT_EQ(document.undo_stack().front().log_length(), 3U);  // the three oldest went
    while (document.undo(QStringLiteral("撤销EPW修改"), entry(QStringLiteral("撤销")))) {
    }
    // Rows 0 to 2 lost their steps and stay at -1; row 3 is back at 300 + DRYBULB. With thirty
    // steps that makes 33 edits and 30 undos, so 63 revisions and 63 entries, which must fit
    // within MAX_CHANGE_LOG.
    for (int i = 0; i < edits; ++i) EXPECT_EQ(data()(i, DRYBULB), i < 3 ? -1.0 : 100.0 * i + DRYBULB) << i;
    EXPECT_EQ(document.revision(), edits + std::int64_t(WeatherDocument::MAX_UNDO));
    EXPECT_EQ(document.change_log().size(), std::size_t(edits) + WeatherDocument::MAX_UNDO);
}

TEST_F(WeatherDocumentTest, AnotherDatasetEmptiesTheUndoAndTakesItsLogAndFlagWithoutPublishing) {
    WeatherDocument::Edit edit = document.begin_edit({0}, {DRYBULB});
    edit.data().data(0, DRYBULB) = 9.0;
    edit.commit({QStringLiteral("drybulb")}, std::vector<std::int64_t>{0}, {}, [] { return entry(QStringLiteral("编辑单元格")); });
    const auto first = document.data();

    const std::vector<ChangeLogEntry> saved{entry(QStringLiteral("批量修改")), entry(QStringLiteral("撤销"))};
    const auto previous = document.replace(small_year(24), saved, true);
    // Compares pointers, not contents: replace() hands back the very dataset it displaced.
    EXPECT_EQ(previous, first);
    EXPECT_NE(document.data(), first);
    EXPECT_EQ(document.change_log(), saved);  // as saved, times included
    EXPECT_TRUE(document.undo_stack().empty());
    EXPECT_TRUE(document.dirty());
    EXPECT_EQ(document.revision(), 1);  // never reset
    EXPECT_EQ(listener.published.size(), 1U);

    document.set_dirty(false);
    listener.tracking = false;  // a load restoring pages
    // mark_dirty() returns true only when it turns a clean document dirty. It refuses while the
    // listener is not tracking, and log() then leaves the flag alone too; once tracking is on, the
    // second call finds the flag already set.
    EXPECT_FALSE(document.mark_dirty());
    document.log(entry(QStringLiteral("恢复时的记录")));
    EXPECT_FALSE(document.dirty());
    listener.tracking = true;
    EXPECT_TRUE(document.mark_dirty());
    EXPECT_FALSE(document.mark_dirty());
}

// A road that reaches the document at the wrong moment is refused in words a user can act on:
// the window shows the text as it stands.
TEST_F(WeatherDocumentTest, EveryRefusalAtTheWrongMomentSaysWhatToDoInChinese) {
    // Returns the message of a StateError, or an empty text if nothing was thrown. Any other
    // exception passes through and fails the test.
    const auto refusal = [](const std::function<void()>& road) -> QString {
        try {
            road();
        } catch (const StateError& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    };
    Listener bare;
    WeatherDocument empty(bare);
    // An optional keeps the cancelled edit alive past its cancel, so that the roads below can call
    // into an object that exists but is closed.
    std::optional<WeatherDocument::Edit> closed;
    closed.emplace(document.begin_edit({0}, {DRYBULB}));
    closed->cancel();
    const std::vector<std::pair<const char*, std::function<void()>>> roads = {
        {"an edit without data", [&] { empty.begin_edit({0}, {DRYBULB}); }},
        {"a write through a closed edit", [&] { closed->data(); }},
        {"a closed edit committed", [&] { closed->commit({}, std::nullopt, {}, [] { return entry({}); }); }},
        {"an edit while one is open", [&] {
             // The open edit is destroyed while the refusal unwinds, before refusal() catches it,
             // so each road leaves the document with no edit open for the next.
             WeatherDocument::Edit open = document.begin_edit({0}, {DRYBULB});
             document.begin_edit({1}, {DRYBULB});
         }},
        {"an undo while an edit is open", [&] {
             WeatherDocument::Edit open = document.begin_edit({0}, {DRYBULB});
             document.undo({}, entry({}));
         }},
        {"a load while an edit is open", [&] {
             WeatherDocument::Edit open = document.begin_edit({0}, {DRYBULB});
             document.replace(small_year(), {}, false);
         }},
    };
    for (const auto& [name, road] : roads) {
        const QString text = refusal(road);
        ASSERT_FALSE(text.isEmpty()) << name << ": not refused";
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Han; }))
            << name << ": " << text.toStdString();
        // 请 means "please" and stands for an instruction to the user; the Han check alone would
        // accept a message that only states the problem.
        EXPECT_TRUE(text.contains(u"请")) << name << " says nothing to do: " << text.toStdString();
        EXPECT_FALSE(document.editing()) << name;
    }
}

// Putting the source's values back also puts back how it spelt them; its undo gives back the
// spellings the edit replaced, and so does giving the edit up.
TEST_F(WeatherDocumentTest, AnEditOfTheSourceTextsIsUndoneWithThem) {
    auto data = small_year(4);
    // One entry for each of the 4 × N_DATA cells, all zero but one, so a restored list can be told
    // from one merely refilled with zeros.
    data->source_decimals.assign(std::size_t(4 * epw_io::N_DATA), 0);
    data->source_decimals[std::size_t(DRYBULB)] = 5;
    data->weather_code_texts = {QStringLiteral("092999999"), {}, {}, {}};
    document.replace(data, {}, false);
    const auto write = [&](WeatherDocument::Edit& edit) {
        edit.data().data(0, DRYBULB) = 12.5;
        edit.data().source_decimals.clear();
        edit.data().weather_code_texts = {{}, {}, {}, {}};
    };
    {
        // This mode makes the edit keep the source texts beside the cells; here the edit is
        // dropped without a commit, and the destructor must put back both.
        WeatherDocument::Edit dropped = document.begin_edit({0}, {DRYBULB}, WeatherDocument::Writes::cells_and_source_texts);
        write(dropped);
    }
    EXPECT_EQ(document.data()->source_decimals[std::size_t(DRYBULB)], 5);
    EXPECT_EQ(document.data()->weather_code_texts.front(), QStringLiteral("092999999"));

    WeatherDocument::Edit edit = document.begin_edit({0}, {DRYBULB}, WeatherDocument::Writes::cells_and_source_texts);
    write(edit);
    edit.commit({QStringLiteral("drybulb")}, std::vector<std::int64_t>{0}, {}, [] { return entry(QStringLiteral("重置")); });
    // Confirms that the commit kept the cleared list, so the size and the 5 found after the undo
    // can only come from the undo step.
    EXPECT_TRUE(document.data()->source_decimals.empty());
    ASSERT_TRUE(document.undo({}, entry(QStringLiteral("撤销"))));
    EXPECT_EQ(document.data()->data(0, DRYBULB), 0.0 + DRYBULB);
    ASSERT_EQ(document.data()->source_decimals.size(), std::size_t(4 * epw_io::N_DATA));
    EXPECT_EQ(document.data()->source_decimals[std::size_t(DRYBULB)], 5);
    EXPECT_EQ(document.data()->weather_code_texts.front(), QStringLiteral("092999999"));
}

// Uses no fixture, since SetUp would load a year. With no data, publish() returns nothing and
// leaves the revision at 0.
TEST(WeatherDocument, WithoutDataItLogsButMarksAndPublishesNothing) {
    Listener listener;
    WeatherDocument document(listener);
    listener.document = &document;
    EXPECT_FALSE(document.publish(QStringList{QStringLiteral("drybulb")}, std::nullopt, {}).has_value());
    EXPECT_THROW(document.begin_edit({0}, {DRYBULB}), StateError);
    // Entries are named 0 to MAX_CHANGE_LOG + 1; the two oldest are dropped, so the front one is
    // "2". Logging does not set the dirty flag here, even though the listener is tracking.
    for (std::size_t i = 0; i < WeatherDocument::MAX_CHANGE_LOG + 2; ++i) document.log(entry(QString::number(i)));
    EXPECT_EQ(document.change_log().size(), WeatherDocument::MAX_CHANGE_LOG);
    EXPECT_EQ(document.change_log().front().action, QStringLiteral("2"));
    EXPECT_FALSE(document.dirty());
    EXPECT_EQ(document.revision(), 0);
    EXPECT_TRUE(listener.published.empty());
}

}  // namespace
}  // namespace tavoline
