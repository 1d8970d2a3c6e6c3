// The GUI thread's time for actions a user waits on in the window with a whole year open and
// every page built: switching the theme at two window sizes, one cell edited in the data
// editor, and a structured paste of the year with 28 fields (applied) or all 29 (refused).
// CPU time of the GUI thread, in milliseconds, from the action to the window being idle again,
// timers the action started included. The year is chicago.epw when TAVOLINE_TEST_DATA names
// the real files, otherwise a synthetic year of the same length.

#include "smoke.h"
#include "window_benchmark.h"

#include "tabs/editor/editor_clipboard_plan.h"
#include "tabs/editor/editor_shared.h"
#include "tabs/editor/editor_table.h"

#include "support/find_named.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <numeric>
#include <stdexcept>

namespace {

using namespace tavoline;
using bench::cpu_ms;
using bench::settle;
using bench::window_with_every_page;
using bench::year_file;

// The GUI thread's time for a change and all the work it sets off.
template <class Change>
double answered_ms(const MainWindow& window, Change&& change) {
    const double start = cpu_ms();
    change();
    settle(window);
    return cpu_ms() - start;
}

// At a window size, with the page of the given index in sight: the wind rose, and the comfort
// page, the one with the most widgets.
void BM_ThemeSwitch(benchmark::State& state) {
    QTemporaryDir dir;
    int boxes = 0;
    auto window = window_with_every_page(year_file(dir), QSize(int(state.range(0)), int(state.range(1))), boxes);
    window->tabs->setCurrentIndex(int(state.range(2)));
    settle(*window);
    double ms = 0.0;
    for (auto _ : state) ms += answered_ms(*window, [&] { window->toggle_theme(); });
    state.counters["switch_ms"] = ms / double(state.iterations());
    if (window->theme_mode != PageHost::Theme::dark) window->toggle_theme();
    settle(*window);
}
BENCHMARK(BM_ThemeSwitch)
    ->ArgNames({"width", "height", "page"})
    ->Args({1366, 768, 1})
    ->Args({1920, 1080, 1})
    ->Args({1366, 768, 3})
    ->Args({1920, 1080, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavoline::bench::iterations(4));

// Prompts that confirm every question and count the warnings.
class ConfirmingPrompts final : public Prompts {
public:
    int warnings = 0;
    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon icon, const QString&, const QString&,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
        if (icon == QMessageBox::Warning) ++warnings;
        return icon == QMessageBox::Question ? QMessageBox::Yes : QMessageBox::Ok;
    }
    QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString save_file_name(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

struct EditorWindow {
    explicit EditorWindow(const QString& path) {
        window = window_with_every_page(path, QSize(1366, 768), boxes);
        editor = static_cast<EditorTab*>(window->editor);
        auto owned = std::make_unique<ConfirmingPrompts>();
        prompts = owned.get();
        editor->set_prompts(std::move(owned));
        window->tabs->setCurrentWidget(editor);
        settle(*window);
    }
    int boxes = 0;
    std::unique_ptr<MainWindow> window;
    EditorTab* editor = nullptr;
    ConfirmingPrompts* prompts = nullptr;
};

// One wind-speed cell typed in, as the view's delegate commits it; the value changes every time.
void BM_OneCellEdit(benchmark::State& state) {
    QTemporaryDir dir;
    EditorWindow w(year_file(dir));
    const int column = bench::edit_column(*w.editor, QStringLiteral("wind_speed"));
    settle(*w.window);
    EPWTableModel& model = *w.editor->model();
    double ms = 0.0;
    int row = 0;
    for (auto _ : state) {
        const QString value = QString::number(1 + row % 7) + QStringLiteral(".5");
        ms += answered_ms(*w.window, [&] { model.setData(model.index(row, column), value); });
        row += 97;
    }
    state.counters["edit_ms"] = ms / double(state.iterations());
}
BENCHMARK(BM_OneCellEdit)->Unit(benchmark::kMillisecond)->Iterations(tavoline::bench::iterations(6));

// Every record with the fields given, each value that of the hour before (valid values, nearly
// all of them changes: a cell that keeps its value is no change), pasted over the data.
void paste_year(benchmark::State& state, bool with_dewpoint) {
    QTemporaryDir dir;
    EditorWindow w(year_file(dir));
    test::find_named<QCheckBox>(*w.editor, "chk_allow_missing_paste")->setChecked(true);
    QStringList fields;
    for (int k = 0; k < epw_io::N_DATA; ++k) {
        if (with_dewpoint || epw_io::field_name(k) != u"dewpoint") fields << epw_io::field_name(k);
    }
    std::vector<Eigen::Index> records(std::size_t(w.window->epw->n_rows));
    std::iota(records.begin(), records.end(), Eigen::Index(0));
    double ms = 0.0;
    for (auto _ : state) {
        const EPWData& now = *w.window->epw;
        EPWData shifted = now;
        const Eigen::Index n = shifted.n_rows;
        for (int f = 0; f < epw_io::N_DATA; ++f) {
            const editor_shared::FieldRules rules(epw_io::field_name(f));
            for (Eigen::Index r = 0; r < n; ++r) {
                // A value the paste would refuse in another hour (one the reader takes as missing) stays.
                const double before = now.data((r + n - 1) % n, f);
                if (rules.validate(before).ok) shifted.data(r, f) = before;
            }
        }
        // The table of other values carries no digest of the data it came from: its marker line goes.
        const QString table = editor_clipboard::structured_table(shifted, records, fields);
        QGuiApplication::clipboard()->setText(table.section(u'\n', 1));
        const int warnings = w.prompts->warnings;
        const std::int64_t revision = w.window->data_revision;
        ms += answered_ms(*w.window, [&] { w.editor->_paste(); });
        const bool refused = w.prompts->warnings > warnings;
        if (refused != with_dewpoint || (w.window->data_revision > revision) == with_dewpoint)
            throw std::runtime_error("the paste did not end as expected");
    }
    state.counters["paste_ms"] = ms / double(state.iterations());
}

void BM_StructuredPasteOfAYear28Fields(benchmark::State& state) { paste_year(state, false); }
BENCHMARK(BM_StructuredPasteOfAYear28Fields)->Unit(benchmark::kMillisecond)->Iterations(tavoline::bench::iterations(3));

// Relative humidity and dew point together: refused.
void BM_StructuredPasteOfAYear29FieldsRefused(benchmark::State& state) { paste_year(state, true); }
BENCHMARK(BM_StructuredPasteOfAYear29FieldsRefused)->Unit(benchmark::kMillisecond)->Iterations(tavoline::bench::iterations(3));

}  // namespace

TAVOLINE_WINDOW_BENCHMARK_MAIN()
