// Where the page's states come from and how they stay tied to it: EPW hours, design points of
// the working data, DDY design days and the STAT report; a data change marks data-derived
// states stale instead of moving them, and a confirmed sync updates them in place.

#include "tabs/air_handling/air_handling_tab.h"

#include "charts/psychro_chart.h"
#include "core/design_conditions.h"
#include "core/epw_fields.h"
#include "core/errors.h"
#include "core/hvac_process.h"
#include "core/psychrometrics.h"
#include "core/station_pressure.h"
#include "core/text_format.h"
#include "core/time_model.h"
#include "tabs/air_handling/air_handling_sources.h"
#include "ui/page_builder.h"
#include "ui/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>
#include <cmath>
#include <set>

namespace tavoline {

namespace as = air_handling_sources;

namespace {

using page_builder::guarded_slot;

std::string utf8(const QString& text) { return text.toStdString(); }

// Qt supplies milliseconds and the literal pads them with three zeros and the UTC offset, so a
// time ending in 07.123 is written as 07.123000+00:00.
QString sync_time_now() {
    // Microsecond precision in the text, as the provenance records it.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("000+00:00");
}

// What a refused import leaves in place.
QString kept_notice(const QString* kept_path) {
    // Null means that nothing of this kind was imported before, so the error text has nothing to
    // reassure the user about.
    if (kept_path == nullptr) return {};
    return QStringLiteral("\n已保留此前导入的 %1，未作任何更改。").arg(QFileInfo(*kept_path).fileName());
}

}  // namespace

// Wires the source buttons to their handlers. The buttons and cb_month must exist by now, because
// they are looked up and dereferenced here.
void AirHandlingTab::connect_source_controls() {
    const auto on_click = [this](const char* name, auto handler) {
        connect(buttons.at(QString::fromLatin1(name)), &QPushButton::clicked, this, guarded_slot(this, handler));
    };
    on_click("btn_import_hour", [this] { _import_epw_hour(); });
    on_click("btn_design_s", [this] { _import_design(true); });
    on_click("btn_design_w", [this] { _import_design(false); });
    on_click("btn_import_ddy", [this] { _choose_ddy(); });
    on_click("btn_import_stat", [this] { _choose_stat(); });
    on_click("btn_add_design_condition", [this] { _add_selected_design_condition(); });
    on_click("btn_sync_selected_source", [this] { _sync_selected_epw_states(); });
    on_click("btn_sync_all_sources", [this] { _sync_all_epw_states(); });
    // The day list depends on the month, so each change of month rebuilds it.
    connect(cb_month, &QComboBox::currentIndexChanged, this, guarded_slot(this, [this] { _refresh_import_days(); }));
    _update_design_tooltips();
}

// Returns null without data. Otherwise the cached sources are reused while they belong to the same
// dataset and revision, and are built anew when either differs. The object is owned by sources_,
// so the raw pointer should be used at once and not kept across a data change.
as::WorkingDataSources* AirHandlingTab::data_sources() {
    if (!main.epw) return nullptr;
    if (!sources_ || !sources_->of(main.epw, main.data_revision)) {
        sources_ = std::make_shared<as::WorkingDataSources>(main.epw, main.data_revision, station_pressure::data_pressure(*main.epw).kpa);
    }
    return sources_.get();
}

// Brings the page in line with a loaded, edited or removed dataset. The sources are dropped first,
// so that nothing below can read values cached from the earlier data; the model then gets the new
// ones, and only after that is its stale count read for the notice.
void AirHandlingTab::on_data_changed() {
    sources_.reset();  // whatever changed, the sources are read again
    if (main.epw) {
        chk_projection->setText(QStringLiteral("全年 %1 小时投影背景").arg(text_format::qgrouped(main.epw->n_rows)));
        _update_design_tooltips();
        _refresh_import_days();
        // A DDY file stays imported across a data change, but its differences were measured
        // against the earlier data and have to be worked out again.
        if (_ddy_bundle) _ddy_comparison = _compare_ddy_to_current();
    } else {
        chk_projection->setText(QStringLiteral("全年逐时投影背景"));
    }
    // The call to data_sources() is what fills sources_ after the reset above, so it must run
    // before sources_ is handed over. Without data the model gets null.
    model_.follow_data(data_sources() != nullptr ? sources_ : nullptr);
    _show_data_notice(model_.stale_count());
}

// Combines up to two notices, a contradiction in the data's pressure and the number of stale
// points, one per line. Without data neither applies.
void AirHandlingTab::_show_data_notice(int stale) {
    QStringList notes;
    if (main.epw) {
        if (const auto pressure = station_pressure::data_pressure(*main.epw); pressure.check.contradicts)
            notes << pressure.check.notice + QStringLiteral("；本页已采用该值。");
    }
    if (main.epw && stale > 0) {
        notes << QStringLiteral("当前EPW已修改：%1个从EPW导入的状态点保留原值并标记为“需同步”；人工点、计算点及DDY/STAT设计点未被改动。").arg(stale);
    }
    // A notice of the previous file or model must not stay beside one that has none.
    if (!notes.isEmpty() || _data_notice_shown) hint(notes.join(u'\n'));
    // Remembered so that the next call without notes clears this notice once; after that, calls
    // without notes leave the hint alone, whoever set it.
    _data_notice_shown = !notes.isEmpty();
}

void AirHandlingTab::_update_design_tooltips() {
    // With data loaded the tooltip gives the number of hourly records, so it has to be refreshed
    // whenever the data change.
    const QString first = main.epw ? QStringLiteral("数据来源：当前 EPW 文件全年 %1 个逐时状态。").arg(text_format::qgrouped(main.epw->n_rows))
                                   : QStringLiteral("数据来源：当前 EPW 文件全年逐时干球温度。");
    buttons.at(QStringLiteral("btn_design_s"))->setToolTip(first + QStringLiteral("\n方法：按当前EPW逐时重算制冷 0.4% 干球温度及其伴随平均湿球温度。"));
    buttons.at(QStringLiteral("btn_design_w"))->setToolTip(first + QStringLiteral("\n方法：按当前EPW逐时重算采暖 99.6% 干球温度；湿度取不高于该干球温度的各小时的平均含湿量（其伴随平均湿球属于更冷的小时，不用于此点）。"));
}

// ---- EPW hours

void AirHandlingTab::_refresh_import_days() {
    // The combo index starts at 0 and months at 1, so index 0 asks for January.
    const std::vector<int> days = as::import_days(main.epw.get(), cb_month->currentIndex() + 1);
    // Read before clear(), which would lose it.
    const QVariant shown = cb_day->currentData();
    // Clearing and refilling would otherwise emit a change signal for each intermediate selection.
    const QSignalBlocker block(cb_day);
    cb_day->clear();
    for (const int d : days) cb_day->addItem(QString::number(d), d);
    // The chosen day survives a change of month when the new list has it. With 31 selected in
    // January, a switch to April finds no 31 and falls back to the first entry; an empty list
    // selects nothing.
    const int again = shown.isValid() ? cb_day->findData(shown) : -1;
    cb_day->setCurrentIndex(again >= 0 ? again : (days.empty() ? -1 : 0));
}

void AirHandlingTab::_import_epw_hour() {
    if (!main.epw) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("请先加载 EPW 文件。"));
        return;
    }
    const EPWData& d = *main.epw;
    const int month = cb_month->currentIndex() + 1;
    const QVariant chosen_day = cb_day->currentData();
    const int day = chosen_day.toInt();
    const int bucket = cb_hour->currentIndex();
    // An empty day list has no valid current data, and toInt() would give 0 for it, so the search
    // is skipped and the message below appears.
    if (chosen_day.isValid() && bucket >= 0) {
        for (Eigen::Index i = 0; i < d.n_rows; ++i) {
            // The hour combo counts from 0 and the data from 1, so the first entry matches hour 1
            // and the last of 24 would match hour 24. If several rows carry the same month, day
            // and hour, the first one is taken.
            if (d.month(i) == month && d.day(i) == day && d.hour(i) == bucket + 1) {
                _create_epw_state(i, month, day, bucket);
                return;
            }
        }
    }
    prompts().message(this, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("该时刻无数据（日期可能不存在）。"));
}

// Adds the state for a record chosen by its index, without the page's date controls. False means
// that there are no data, the index is out of range or the model refused the state, and in those
// cases the page is not switched either.
bool AirHandlingTab::import_epw_source_index(Eigen::Index record, bool switch_tab) {
    if (!main.epw || record < 0 || record >= main.epw->n_rows) return false;
    const EPWData& d = *main.epw;
    if (!_create_epw_state(record, int(d.month(record)), int(d.day(record)), time_model::hour_bucket(d.hour(record)))) return false;
    if (switch_tab) tab_page::show_page(main, this);
    return true;
}

// Both callers have checked that data are loaded and that the record exists; data_sources() would
// return null without data, and hour() does not check the index.
bool AirHandlingTab::_create_epw_state(Eigen::Index record, int month, int day, int hour) {
    const auto [tdb, rh] = data_sources()->hour(record);
    NewAirState n;
    n.tdb = tdb;
    n.rh = rh;
    n.source = QStringLiteral("EPW");
    n.pressure_kpa = model_.pressure_kpa();
    // source_index is what a later sync uses to find the record again, and it is stored as an
    // integer because expected() accepts no other type. The source_ values keep what the record
    // held at import.
    n.meta = {{"source_index", std::int64_t(record)},
              {"month", month},
              {"day", day},
              {"hour", hour},
              {"origin", as::ORIGIN_EPW_HOUR},
              {"source_tdb", tdb},
              {"source_rh", rh},
              {"source_pressure_kPa", model_.pressure_kpa()},
              {"source_revision", main.data_revision}};
    // The name gives the state's stamp, the EPW hour; meta keeps the hour's bucket as stored projects hold it.
    n.name = QStringLiteral("EPW_%1月%2日%3时").arg(month).arg(day).arg(main.epw->hour(record), 2, 10, QLatin1Char('0'));
    // A refusal by the model is shown to the user and reported as false, so that
    // import_epw_source_index does not switch to the page for a state that was not added.
    try {
        model_.add_state(n);
    } catch (const ValueError& e) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("提示"), e.message());
        return false;
    }
    return true;
}

// ---- design points of the working data

void AirHandlingTab::_import_design(bool summer) {
    if (!main.epw) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("请先加载 EPW 文件。"));
        return;
    }
    // The season supplies the name, the method text and the refusal message, so the summer and
    // winter imports share the code below.
    const as::DesignSeason season = as::design_season(summer);
    try {
        const as::DesignPoint point = data_sources()->design_point(summer);
        // A design point carries NaN where the data give no value. It is stopped here with a
        // message that tells the user what to check.
        if (!std::isfinite(point.db) || !std::isfinite(point.w_gkg)) throw ValueError(season.missing);
        NewAirState n;
        n.tdb = point.db;
        n.w_gkg = point.w_gkg;
        n.name = season.name;
        n.source = QStringLiteral("DESIGN_CONDITION");
        n.pressure_kpa = model_.pressure_kpa();
        // The method fields come first because this assignment replaces the whole object; the
        // identifying fields are merged in afterwards.
        n.meta = as::design_method(season, point);
        // origin and design_season together make the point syncable: is_syncable_source looks for
        // this origin, and expected() picks the design point by the season.
        n.meta.update({{"origin", as::ORIGIN_DESIGN},
                       {"condition_name", utf8(season.name)},
                       {"design_season", season.season},
                       {"source_revision", main.data_revision}});
        // The lambda holds season by reference, a local of this function, so it must not be called
        // after the function has returned.
        model_.add_state(n, [&season](const AirState&) {
            return QStringLiteral("已添加 %1；该点是单年EPW重算值，不等同于长期站点设计条件。").arg(season.name);
        });
    } catch (const TavolineError& e) {
        prompts().message(this, QMessageBox::Warning, QStringLiteral("设计工况计算失败"), e.message());
    }
}

// ---- sync

void AirHandlingTab::_confirm_and_sync(const std::vector<std::int64_t>& ids, const QString& scope) {
    // What a sync updates: stale source points, and mixes held by hand, which it puts back onto
    // their inlets. The question and the status count the same points and processes.
    const SyncPlan plan = model_.plan_sync(ids);
    // The buttons are refreshed too, since an empty plan means that there is nothing for them to
    // offer.
    if (plan.empty()) {
        hint(QStringLiteral("没有可同步的当前EPW来源状态点。"));
        _update_source_sync_actions();
        return;
    }
    // Only a sync that reaches into processes asks first, because it changes results beyond the
    // points themselves. Points without linked processes are updated straight away.
    if (plan.processes > 0) {
        const QString question = QStringLiteral("%1将更新 %2 个状态点，并重新计算直接关联的 %3 个空气处理过程。\n状态点ID和过程连接关系保持不变。是否继续？")
                                     .arg(scope)
                                     .arg(plan.points())
                                     .arg(plan.processes);
        // No is the default button, and any answer other than Yes leaves the model untouched.
        if (prompts().message(this, QMessageBox::Question, QStringLiteral("同步EPW来源状态点"), question,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
    }
    // Records which data revision the updated points now match and when they were synced.
    const nlohmann::json stamp = {{"source_revision", main.data_revision}, {"source_synced_at", utf8(sync_time_now())}};
    // A plan may be carried out without a point changing; the project then stays unmodified.
    if (model_.sync(plan, stamp).updated > 0) main.mark_project_dirty();
}

// Shares everything with the sync of all points except the ids; points in the selection that need
// no sync are left for the plan to sort out.
void AirHandlingTab::_sync_selected_epw_states() {
    _confirm_and_sync(model_.selection(), QStringLiteral("同步选中点"));
}

void AirHandlingTab::_sync_all_epw_states() { _confirm_and_sync(model_.state_ids(), QStringLiteral("同步全部需同步点")); }

void AirHandlingTab::_update_source_sync_actions() {
    // The same question is put to the model for the selection and for the whole page, so one
    // button can be disabled while the other stays enabled. Call this again after a change of
    // selection or of stale marks.
    const int selected = model_.needing_sync(model_.selection());
    const int every_count = model_.needing_sync(model_.state_ids());
    QPushButton* one = buttons.at(QStringLiteral("btn_sync_selected_source"));
    QPushButton* every = buttons.at(QStringLiteral("btn_sync_all_sources"));
    one->setEnabled(selected > 0);
    every->setEnabled(every_count > 0);
    one->setToolTip(QStringLiteral("将选中的 %1 个需同步状态点更新为当前EPW数值；直接关联过程会重新计算。").arg(selected));
    every->setToolTip(QStringLiteral("将全部 %1 个需同步状态点更新为当前EPW数值；DDY/STAT与人工点不受影响。").arg(every_count));
}

// ---- DDY and STAT

void AirHandlingTab::_choose_ddy() {
    const QString path = prompts().open_file_name(this, QStringLiteral("导入 EnergyPlus DDY"), {},
                                                  QStringLiteral("EnergyPlus DDY (*.ddy);;All Files (*)"));
    // An empty path means that the dialog was cancelled, which is not an error and leaves the
    // earlier import in place.
    if (!path.isEmpty()) import_ddy_from(path, true);
}

void AirHandlingTab::_choose_stat() {
    const QString path = prompts().open_file_name(this, QStringLiteral("导入 EnergyPlus STAT"), {},
                                                  QStringLiteral("EnergyPlus STAT (*.stat);;All Files (*)"));
    if (!path.isEmpty()) import_stat_from(path, true);
}

// Parses into a local bundle and replaces the stored one only after the check, so a refused file
// leaves the previous import, its list and its comparison as they were. With interactive false a
// failure shows no message and is visible only as nullopt.
std::optional<DdyBundle> AirHandlingTab::import_ddy_from(const QString& path, bool interactive) {
    try {
        DdyBundle bundle = weather_aux::parse_ddy(path);
        // Any text parses; one without a design day is no DDY and must not replace one that is.
        if (bundle.conditions.empty()) {
            throw ValueError(QStringLiteral("所选文件中没有任何设计日（SizingPeriod:DesignDay），不是 DDY 设计日文件：%1%2")
                                 .arg(QFileInfo(path).fileName(), kept_notice(_ddy_bundle ? &_ddy_bundle->path : nullptr)));
        }
        // From here on the old bundle is gone, and the controls filled from it must be rebuilt
        // before they are used again.
        _ddy_bundle = std::move(bundle);
    } catch (const TavolineError& e) {
        if (interactive) prompts().message(this, QMessageBox::Critical, QStringLiteral("DDY导入失败"), e.message());
        return std::nullopt;
    }
    // This writes a fresh status line, and the comparison then appends its segment to that text.
    // In the reverse order the segment would be overwritten.
    _populate_ddy_controls();
    _ddy_comparison = _compare_ddy_to_current();
    main.mark_project_dirty();
    return _ddy_bundle;
}

// Follows the same pattern as the DDY import: parse, check, then replace. A STAT report adds no
// entries to the design condition list; it only changes the status text.
std::optional<StatBundle> AirHandlingTab::import_stat_from(const QString& path, bool interactive) {
    try {
        StatBundle bundle = weather_aux::parse_stat(path);
        // As with DDY, a file can parse without an error and still be something else, so the
        // bundle itself is asked whether it is a report.
        if (!bundle.is_report()) {
            throw ValueError(QStringLiteral("所选文件中没有 STAT 气候报告的站点信息（Location / WMO Station），不是 STAT 文件：%1%2")
                                 .arg(QFileInfo(path).fileName(), kept_notice(_stat_bundle ? &_stat_bundle->path : nullptr)));
        }
        _stat_bundle = std::move(bundle);
    } catch (const TavolineError& e) {
        if (interactive) prompts().message(this, QMessageBox::Critical, QStringLiteral("STAT导入失败"), e.message());
        return std::nullopt;
    }
    // Rewrites the label from the bundles alone, which drops the comparison segment from the DDY
    // line.
    _show_aux_status();
    // The DDY line keeps its comparison.
    _ddy_comparison = _compare_ddy_to_current();
    main.mark_project_dirty();
    return _stat_bundle;
}

void AirHandlingTab::_show_aux_status() { lbl_aux_status->setText(as::aux_status(_ddy_bundle, _stat_bundle, main.epw.get())); }

void AirHandlingTab::_populate_ddy_controls() {
    QPushButton* add = buttons.at(QStringLiteral("btn_add_design_condition"));
    // Keeps the refill from emitting index changes while the list is only partly built.
    const QSignalBlocker block(cb_design_condition);
    cb_design_condition->clear();
    // Without a bundle the list stays empty and adding is disabled; the status text is not touched
    // on this path.
    if (!_ddy_bundle) {
        add->setEnabled(false);
        return;
    }
    // The cast gives null if the combo does not use a standard item model. Unusable entries then
    // cannot be greyed out, but they still carry their suffix and are refused when added.
    auto* model = qobject_cast<QStandardItemModel*>(cb_design_condition->model());
    bool any = false;
    for (std::size_t i = 0; i < _ddy_bundle->conditions.size(); ++i) {
        const DesignDayCondition& c = _ddy_bundle->conditions[i];
        // Each item stores its position in conditions. Unusable days are listed as well, so item
        // row and condition index stay equal.
        cb_design_condition->addItem(c.valid() ? c.name : c.name + QStringLiteral("（不可用）"), int(i));
        if (!c.valid() && model != nullptr) model->item(int(i))->setEnabled(false);
        any = any || c.valid();
    }
    // The first item shown is one that can be added.
    for (std::size_t i = 0; i < _ddy_bundle->conditions.size(); ++i) {
        if (_ddy_bundle->conditions[i].valid()) {
            cb_design_condition->setCurrentIndex(int(i));
            break;
        }
    }
    _show_aux_status();
    // With no valid design day the entries remain visible, but there is nothing to add.
    add->setEnabled(any);
}

// Returns the rows for the caller to store and, as a side effect, writes their summary into the
// status label. The label must already hold the current DDY line, because only its segment is
// replaced here.
std::vector<DdyComparisonRow> AirHandlingTab::_compare_ddy_to_current() {
    _ddy_comparison.clear();
    // Without a DDY file or data there is nothing to compare, and the label is left as it is.
    if (!_ddy_bundle || !main.epw) return {};
    std::vector<DdyComparisonRow> rows;
    QString segment;
    try {
        const DesignResult design = design_conditions::compute_design(main.epw);
        // The lookup gives nullopt for a key that the design result does not contain, so a missing
        // value is never passed on as a number.
        rows = weather_aux::compare_ddy_to_epw(_ddy_bundle->conditions, [&design](const QString& key) -> std::optional<double> {
            const std::string k = key.toStdString();
            if (!design.contains(k)) return std::nullopt;
            return design.value(k);
        });
        segment = as::comparison_segment(rows);
    } catch (const TavolineError& e) {
        // Rows from a failed comparison are discarded, and the reason takes the place of the
        // segment, so the status line shows why there are no differences.
        rows.clear();
        segment = QStringLiteral(" · EPW对照失败：%1").arg(e.message());
    }
    lbl_aux_status->setText(as::with_comparison_segment(lbl_aux_status->text(), segment));
    return rows;
}

void AirHandlingTab::_add_selected_design_condition() {
    if (!_ddy_bundle || cb_design_condition->count() == 0) return;
    // The item data is the index into conditions set when the list was filled. It is checked
    // against the present bundle before use.
    const int index = cb_design_condition->currentData().toInt();
    if (index < 0 || std::size_t(index) >= _ddy_bundle->conditions.size()) return;
    const DesignDayCondition& c = _ddy_bundle->conditions[std::size_t(index)];
    // Must come before c.state is dereferenced below.
    if (!c.valid()) return;
    // The DDY origin keeps this point out of is_syncable_source, so a change of the weather data
    // cannot make it a sync candidate. The path and hash record which file it came from.
    const nlohmann::json meta = {{"origin", as::ORIGIN_DDY},
                                 {"condition_name", utf8(c.name)},
                                 {"humidity_type", utf8(c.humidity_type)},
                                 {"category", utf8(c.category)},
                                 {"file", utf8(_ddy_bundle->path)},
                                 {"sha256", utf8(_ddy_bundle->sha256)}};
    NewAirState n;
    n.tdb = c.state->tdb_c;
    n.w_gkg = c.state->w_gkg;
    n.name = c.name;
    n.source = QStringLiteral("DESIGN_CONDITION");
    // The design day brings its own pressure, unlike the points made from the working data, which
    // take the page's.
    n.pressure_kpa = c.pressure_kpa;
    n.meta = meta;
    try {
        // c refers into _ddy_bundle, so the bundle must not be replaced before the status text has
        // been built.
        model_.add_state(n, [&c](const AirState&) { return QStringLiteral("已添加 DDY 设计工况：%1。").arg(c.name); });
    } catch (const ValueError& e) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("提示"), e.message());
    }
}

}  // namespace tavoline
