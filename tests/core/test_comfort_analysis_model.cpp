// The comfort page's analysis state without any widget: each road through it, and the notes
// the page shows at the end of it.

#include "core/comfort_analysis_model.h"

#include "core/epw_io.h"
#include "support/epw_builder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using Model = ComfortAnalysisModel;

// Both datasets come from the same file and hold equal values, but they are separate objects. A
// test can therefore swap one for the other to play a newly opened file without changing a number
// in it.
class ComfortModelRoads : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests use first and
        // second without checking them.
        ASSERT_TRUE(dir.isValid());
        // Three days of 24 hourly records give the 72 hours that APPLIED_RESULT expects.
        const QString path = test::EpwBuilder::days(QDate(2001, 7, 1), 3).write(dir);
        first = std::make_shared<const EPWData>(epw_io::parse(path));
        second = std::make_shared<const EPWData>(epw_io::parse(path));
    }

    // The mask admits every row whatever the period, so here the period is only text. Passing 7月
    // instead of 全年 changes the identity of the inputs and leaves the records to be analysed the
    // same.
    ComfortBasis basis(const std::shared_ptr<const EPWData>& data, const QString& period = QStringLiteral("全年")) const {
        ComfortBasis b;
        b.epw = data;
        b.period = period;
        b.mask = BoolMask::Constant(data->n_rows, true);
        b.pressure_kpa = 100.0;
        b.pressure_source = QStringLiteral("EPW全年中位压力");
        return b;
    }
    // Calculates on the calling thread and hands the result back without telling the model. The
    // test decides when, and with which present basis, that result is delivered.
    static std::shared_ptr<const ComfortResult> computed(const AnalysisRequest& request) {
        return comfort_calculation::calculate_analysis_request(request);
    }
    // A background run of the request due for `present`, started and left running.
    static AnalysisRequest started(Model& model, const ComfortBasis& present, bool force = false) {
        std::optional<AnalysisRequest> request = model.request(present, force);
        EXPECT_TRUE(request);
        // start means no other run held the model. The caller must end the run itself through
        // run_succeeded, run_cancelled or run_discarded, or the model stays in its running state.
        EXPECT_EQ(model.submit(*request), Model::Submitted::start);
        return *request;
    }
    // A project's restore of its UTCI assumptions (other than those held unless `same`), and
    // its recalculation at once on this thread.
    static void restored_and_recalculated(Model& model, const ComfortBasis& present, bool same = false) {
        UtciSettings project = model.applied_utci();
        if (!same) project.assumptions.albedo = 0.3;
        // The same settings go in as both UTCI arguments and the scenarios are handed back as they
        // were, so nothing is pending after the restore and the titles can read 已应用.
        model.load_inputs(model.edited_specs(), model.applied_specs(), project, project, Model::InputsFrom::project);
        const std::optional<AnalysisRequest> now = model.request(present, true);
        ASSERT_TRUE(now);
        // accept takes the result without submit or run_succeeded, so it can land while a
        // background run is still open. The project roads depend on that overlap.
        ASSERT_TRUE(model.accept(computed(*now), *now, present, false));
    }
    // A whole background run with `present` at its start and its end.
    static void analysed(Model& model, const ComfortBasis& present) {
        // The request is forced because an unforced one comes back empty when a result for the
        // same inputs is already held.
        const AnalysisRequest request = started(model, present, true);
        model.run_succeeded(computed(request), present);
    }

    QTemporaryDir dir;
    std::shared_ptr<const EPWData> first;
    std::shared_ptr<const EPWData> second;
};

// 100.000 is the pressure_kpa of 100.0 from basis() printed to three decimals, with
// pressure_source in the brackets. The two must change together.
const QString APPLIED_RESULT = QStringLiteral("有效 72 小时 · 排除 0 · 参考压力 100.000 kPa（EPW全年中位压力）");
const QString PMV_APPLIED = QStringLiteral("室内PMV人工设定工况 · 3套 · 已应用");

TEST_F(ComfortModelRoads, EachRoadEndsWithNotesThatAgreeWithItsResult) {
    struct Road {
        const char* name;
        std::function<void(Model&)> drive;
        bool has_result;
        ComfortNotes notes;
    };
    // The second file arrives while its page is on show: a run starts on the old inputs, then
    // the project's inputs (the same as those, or others) are restored and recalculated at once.
    const auto second_project = [&](bool same_inputs) {
        // same_inputs is captured by value because the parameter is gone by the time the returned
        // lambda runs in the loop below. What is captured by reference lives until the test ends.
        return [&, same_inputs](Model& m) {
            m.data_changed(true);
            analysed(m, basis(first));
            m.data_changed(true);
            // This request goes through unforced because data_changed has just dropped the first
            // file's result. It carries the UTCI settings applied before the restore.
            const AnalysisRequest early = started(m, basis(second));
            restored_and_recalculated(m, basis(second), same_inputs);
            // The early result arrives last, after the recalculation was accepted. If it were
            // taken, utci_note would read 分析完成 instead of the text in RESTORED, and that
            // difference is what these roads detect.
            m.run_succeeded(computed(early), basis(second));
        };
    };
    const ComfortNotes RESTORED{u"焓湿图当前范围：全年"_s, APPLIED_RESULT, u"UTCI室外辐射情景 · 已应用"_s,
                                u"参数已应用；UTCI与连续风险时段使用此设置。"_s, PMV_APPLIED};
    const Road roads[] = {
        {"analysis",
         [&](Model& m) {
             m.data_changed(true);
             analysed(m, basis(first));
         },
         true,
         {u"焓湿图当前范围：全年"_s, APPLIED_RESULT, u"UTCI室外辐射情景 · 已应用"_s,
          u"分析完成；UTCI、遮阳改善与连续风险时段已更新。"_s, PMV_APPLIED}},
        {"period change during a run",
         [&](Model& m) {
             m.data_changed(true);
             const AnalysisRequest request = started(m, basis(first));
             // The request was built for 全年 but the basis present at the end says 7月, so the
             // result is dropped. The range label follows the basis given here, not the one in the
             // request.
             m.run_succeeded(computed(request), basis(first, QStringLiteral("7月")));
         },
         false,
         {u"焓湿图当前范围：7月"_s, u"计算期间数据或筛选范围发生变化，本次旧结果已丢弃；请重新分析。"_s,
          u"UTCI室外辐射情景 · 待重新分析"_s, u"输入已变化，本次旧结果未应用。"_s, PMV_APPLIED}},
        {"data edit after an analysis",
         [&](Model& m) {
             m.data_changed(true);
             analysed(m, basis(first));
             // New data removes the result without starting a run. The UTCI title stays 已应用,
             // because the settings themselves were not touched.
             m.data_changed(true);
         },
         false,
         {u"已载入数据 · 进入本页后同步焓湿图范围"_s, u"分析结果尚未计算。"_s, u"UTCI室外辐射情景 · 已应用"_s,
          u"参数已应用"_s, PMV_APPLIED}},
        {"project load after another project", second_project(false), true, RESTORED},
        // The early run fits the restored inputs, but the recalculation has overtaken it.
        {"project of the inputs held load after another project", second_project(true), true, RESTORED},
        {"project load while the window stops the old run",
         [&](Model& m) {
             m.data_changed(true);
             started(m, basis(first));
             // Abandoning a run does not free its place: the submit two steps later still gets
             // waits, and the place is freed by run_discarded.
             m.abandon_run();
             m.data_changed(true);
             EXPECT_EQ(m.submit(*m.request(basis(second), false)), Model::Submitted::waits);
             restored_and_recalculated(m, basis(second));
             m.run_discarded();
             // The request that waited would only repeat the result on show.
             EXPECT_FALSE(m.start_waiting());
         },
         true, RESTORED},
        {"cancel",
         [&](Model& m) {
             m.data_changed(true);
             analysed(m, basis(first));
             // The basis equals that of the result on show, so only a forced request can start
             // this second run.
             started(m, basis(first), true);
             // Asking for cancellation changes the note while the run goes on. The run ends with
             // run_cancelled, and the result from analysed() survives both steps.
             m.cancel_requested();
             EXPECT_EQ(m.notes().utci_note, u"已请求取消；正在结束当前计算阶段，原有结果不会被覆盖。"_s);
             m.run_cancelled();
         },
         true,
         {u"焓湿图当前范围：全年"_s, APPLIED_RESULT, u"UTCI室外辐射情景 · 待重新分析"_s,
          u"分析已取消；上一次完整结果仍保留，可修改参数后重新分析。"_s, PMV_APPLIED}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // A fresh model for each road keeps results, notes and open runs from leaking into the
        // next one.
        Model model;
        road.drive(model);
        const ComfortNotes notes = model.notes();
        EXPECT_EQ(model.result() != nullptr, road.has_result);
        EXPECT_EQ(notes.range_label, road.notes.range_label);
        EXPECT_EQ(notes.range_detail, road.notes.range_detail);
        EXPECT_EQ(notes.utci_title, road.notes.utci_title);
        EXPECT_EQ(notes.utci_note, road.notes.utci_note);
        EXPECT_EQ(notes.pmv_title, road.notes.pmv_title);
        // A road that leaves its run open fails here even when its notes are right.
        EXPECT_FALSE(model.running());
    }
}

TEST_F(ComfortModelRoads, PendingInputsAreNamedUntilApplied) {
    Model model;
    model.data_changed(true);
    int changes = 0;
    QObject::connect(&model, &Model::changed, &model, [&changes] { ++changes; });

    ScenarioSpecs edited = model.edited_specs();
    // A changed name alone is enough to make the scenarios pending; the numbers in them stay
    // equal.
    edited.front().second.name = QStringLiteral("冬季办公");
    model.set_edited_specs(edited);
    UtciSettings draft = model.applied_utci();
    draft.assumptions.albedo = 0.35;
    model.set_draft_utci(draft);
    EXPECT_EQ(model.notes().pmv_title, u"室内PMV人工设定工况 · 待应用"_s);
    EXPECT_EQ(model.notes().utci_title, u"UTCI室外辐射情景 · 待应用"_s);
    EXPECT_EQ(model.notes().utci_note, u"参数已修改；当前图表仍使用上一次已应用设置。"_s);
    // Two setters ran and each emitted changed once. The reads of notes() in between must not
    // emit.
    EXPECT_EQ(changes, 2);

    // An edit taken back leaves nothing pending.
    model.set_edited_specs(model.applied_specs());
    EXPECT_EQ(model.notes().pmv_title, PMV_APPLIED);

    // Moves the draft albedo of 0.35 into the applied settings. Requests are built from the
    // applied set, so the value then travels through the request into the result.
    model.apply_utci();
    const AnalysisRequest request = started(model, basis(first));
    EXPECT_EQ(request.utci_settings.assumptions.albedo, 0.35);
    EXPECT_EQ(model.notes().utci_title, u"UTCI室外辐射情景 · 正在分析"_s);
    model.run_succeeded(computed(request), basis(first));
    EXPECT_EQ(model.notes().utci_title, u"UTCI室外辐射情景 · 已应用"_s);
    EXPECT_EQ(model.result()->utci_settings.assumptions.albedo, 0.35);
}

TEST_F(ComfortModelRoads, AnUnchangedRequestReusesTheResultAndOtherInputsWaitForTheRun) {
    Model model;
    model.data_changed(true);
    analysed(model, basis(first));
    EXPECT_FALSE(model.request(basis(first), false));
    EXPECT_FALSE(model.snapshot(basis(first)).empty());
    // Another period makes the snapshot stand for inputs no longer held.
    EXPECT_TRUE(model.snapshot(basis(first, QStringLiteral("7月"))).empty());

    const AnalysisRequest running = started(model, basis(first), true);
    EXPECT_EQ(model.submit(running), Model::Submitted::joined);
    // The held result still fits this basis, yet the snapshot is empty while a run is under way.
    EXPECT_TRUE(model.snapshot(basis(first)).empty());
    const std::optional<AnalysisRequest> other = model.request(basis(first, QStringLiteral("7月")), true);
    ASSERT_TRUE(other);
    EXPECT_EQ(model.submit(*other), Model::Submitted::waits);
    // The run stopped for the newer inputs says nothing; they run next.
    model.run_cancelled();
    // In the cancel road the same call leaves 待重新分析. Here a newer request is waiting, so the stop
    // is not presented as a cancellation by the user.
    EXPECT_EQ(model.notes().utci_title, u"UTCI室外辐射情景 · 已应用"_s);
    const std::optional<AnalysisRequest> next = model.start_waiting();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->period, u"7月"_s);
}

TEST_F(ComfortModelRoads, APeriodWithoutRecordsAndAnInvalidStoredScenarioSayWhy) {
    Model model;
    model.data_changed(true);
    ComfortBasis empty = basis(first, QStringLiteral("2月"));
    // With no row admitted even a forced request yields nothing. The period label is still
    // updated, so the user sees which period was empty.
    empty.mask.setConstant(false);
    EXPECT_FALSE(model.request(empty, true));
    EXPECT_TRUE(model.no_valid_record());
    EXPECT_EQ(model.notes().range_label, u"焓湿图当前范围：2月"_s);
    EXPECT_EQ(model.notes().range_detail, u"所选时段没有可用于人体热环境分析的有效记录。"_s);

    ScenarioSpecs stored = model.applied_specs();
    stored.front().second.months.clear();
    // The same invalid scenarios are loaded as both edited and applied sets, yet the title below
    // must read 待应用. Equality of the two sets is not enough for 已应用.
    model.load_inputs(stored, stored, model.applied_utci(), model.applied_utci(), Model::InputsFrom::settings);
    EXPECT_FALSE(model.request(basis(first), true));
    EXPECT_EQ(model.notes().range_detail, u"参数待检查：供暖工况没有设置月份或精确日期段"_s);
    EXPECT_EQ(model.notes().pmv_title, u"室内PMV人工设定工况 · 待应用"_s);

    model.data_changed(false);
    EXPECT_EQ(model.notes().range_label, u"尚未载入 EPW"_s);
    EXPECT_EQ(model.notes().range_detail, u"请先打开气象文件。"_s);
}

}  // namespace
}  // namespace tavoline
