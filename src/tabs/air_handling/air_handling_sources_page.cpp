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

struct DesignPoint {
    double db;
    double w_gkg;
    std::int64_t hours = 0;  // behind the point's humidity
};

// A point that matches its source again loses every mark of having left it.
void clear_stale(AirState& s) {
    for (const char* key : {"source_stale", "stale_reason", "moved_by_hand"}) s.meta.erase(key);
}

}  // namespace

struct AirHandlingTab::SourceCache {
    SourceCache(std::shared_ptr<const EPWData> dataset, double pressure_kPa) : data(std::move(dataset)), p_kPa(pressure_kPa) {}
    std::shared_ptr<const EPWData> data;
    double p_kPa = hvac_process::P_DEFAULT;
    std::optional<DesignPoint> summer, winter;
    std::optional<Eigen::ArrayXd> tdb, rh;

    // Dry bulb and humidity ratio (g/kg) of a design point at the cache's pressure, NaN where the
    // data give none; computed once per cache. Summer: the 0.4 % dry bulb with its mean
    // coincident wet bulb, both at the cache's pressure (the design result's wet bulbs stand at
    // each record's station pressure, which may contradict it). Winter: the 99.6 % dry bulb with
    // the mean humidity ratio of its hours; their mean coincident wet bulb belongs to colder
    // hours and beside the design dry bulb reads as nearly dry air.
    DesignPoint design_point(bool is_summer) {
        std::optional<DesignPoint>& point = is_summer ? summer : winter;
        if (point) return *point;
        if (is_summer) {
            const auto c = design_conditions::cooling_design_wet_bulb(*data, 0.4, p_kPa);
            point = DesignPoint{c.drybulb_c, 1000.0 * psychrometrics::humidity_ratio(c.drybulb_c, c.wet_bulb_c, p_kPa), c.hours};
        } else {
            const auto h = design_conditions::heating_design_humidity(*data, 99.6, p_kPa);
            point = DesignPoint{h.drybulb_c, h.humidity_ratio_gkg, h.hours};
        }
        return *point;
    }
    void load_columns() {
        if (tdb) return;
        tdb = epw_io::clean_values(u"drybulb", data->get(u"drybulb"));
        rh = epw_io::clean_values(u"rh", data->get(u"rh"));
    }
};

namespace {

using page_builder::guarded_slot;

struct DesignSeason {
    QString name;
    const char* method;
    const char* season;
    QString missing;  // the refusal when the data give no dry bulb or humidity
};

DesignSeason design_season(bool summer) {
    if (summer) {
        return {QStringLiteral("夏季设计点 0.4%"), "当前EPW逐时重算：制冷0.4%干球/伴随湿球", "summer",
                QStringLiteral("该设计点缺少有效干球温度或伴随湿球温度；请在数据质量中心检查温度、相对湿度与本站气压。")};
    }
    return {QStringLiteral("冬季设计点 99.6%"), "当前EPW逐时重算：采暖99.6%干球/同批小时平均含湿量", "winter",
            QStringLiteral("该设计点缺少有效干球温度或伴随含湿量；请在数据质量中心检查温度、相对湿度与本站气压。")};
}

// What the winter point's humidity rests on, for its provenance.
QString winter_humidity_basis(std::int64_t hours) {
    return QStringLiteral("含湿量取干球温度不高于采暖99.6%设计干球的 %1 个有效小时按各自干球与相对湿度算得的平均值；"
                          "伴随平均湿球属于更冷的小时，不用于此点").arg(hours);
}

// The provenance of a design point's method and, for the winter point, of its humidity.
nlohmann::json design_method(const DesignSeason& season, const DesignPoint& point) {
    nlohmann::json meta = {{"method", season.method}};
    if (season.season == std::string_view("winter")) meta["humidity_basis"] = winter_humidity_basis(point.hours).toStdString();
    return meta;
}

std::string utf8(const QString& text) { return text.toStdString(); }

QString sync_time_now() {
    // Microsecond precision in the text, as the provenance records it.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("000+00:00");
}

// What a refused import leaves in place.
QString kept_notice(const QString* kept_path) {
    if (kept_path == nullptr) return {};
    return QStringLiteral("\n已保留此前导入的 %1，未作任何更改。").arg(QFileInfo(*kept_path).fileName());
}

std::optional<std::int64_t> integer_of(const nlohmann::json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) return std::int64_t(value.get<std::uint64_t>());
    return std::nullopt;
}

}  // namespace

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
    connect(cb_month, &QComboBox::currentIndexChanged, this, guarded_slot(this, [this] { _refresh_import_days(); }));
    _update_design_tooltips();
}

void AirHandlingTab::on_data_changed() {
    int stale = 0;
    if (main.epw) {
        model_.set_pressure(station_pressure::data_pressure(*main.epw).kpa);
        stale = _mark_epw_source_states(main.epw);
        chk_projection->setText(QStringLiteral("全年 %1 小时投影背景").arg(text_format::qgrouped(main.epw->n_rows)));
        _update_design_tooltips();
        _refresh_import_days();
        if (_ddy_bundle) _ddy_comparison = _compare_ddy_to_current();
    } else {
        model_.set_pressure(hvac_process::P_DEFAULT);
        chk_projection->setText(QStringLiteral("全年逐时投影背景"));
    }
    model_.commit({AirChange::Structure, {}, {}});
    _show_data_notice(stale);
}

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
    _data_notice_shown = !notes.isEmpty();
}

int AirHandlingTab::stale_source_count() const {
    const std::vector<AirState*> states = sm.all();
    return int(std::count_if(states.begin(), states.end(), [](const AirState* s) { return as::is_syncable_source(*s) && as::is_stale(*s); }));
}

void AirHandlingTab::_update_design_tooltips() {
    const QString first = main.epw ? QStringLiteral("数据来源：当前 EPW 文件全年 %1 个逐时状态。").arg(text_format::qgrouped(main.epw->n_rows))
                                   : QStringLiteral("数据来源：当前 EPW 文件全年逐时干球温度。");
    buttons.at(QStringLiteral("btn_design_s"))->setToolTip(first + QStringLiteral("\n方法：按当前EPW逐时重算制冷 0.4% 干球温度及其伴随平均湿球温度。"));
    buttons.at(QStringLiteral("btn_design_w"))->setToolTip(first + QStringLiteral("\n方法：按当前EPW逐时重算采暖 99.6% 干球温度；湿度取不高于该干球温度的各小时的平均含湿量（其伴随平均湿球属于更冷的小时，不用于此点）。"));
}

// ---- EPW hours

void AirHandlingTab::_refresh_import_days() {
    const std::vector<int> days = as::import_days(main.epw.get(), cb_month->currentIndex() + 1);
    const QVariant shown = cb_day->currentData();
    const QSignalBlocker block(cb_day);
    cb_day->clear();
    for (const int d : days) cb_day->addItem(QString::number(d), d);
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
    if (chosen_day.isValid() && bucket >= 0) {
        for (Eigen::Index i = 0; i < d.n_rows; ++i) {
            if (d.month(i) == month && d.day(i) == day && d.hour(i) == bucket + 1) {
                _create_epw_state(i, month, day, bucket);
                return;
            }
        }
    }
    prompts().message(this, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("该时刻无数据（日期可能不存在）。"));
}

bool AirHandlingTab::import_epw_source_index(Eigen::Index record, bool switch_tab) {
    if (!main.epw || record < 0 || record >= main.epw->n_rows) return false;
    const EPWData& d = *main.epw;
    if (_create_epw_state(record, int(d.month(record)), int(d.day(record)), time_model::hour_bucket(d.hour(record))) == nullptr) {
        return false;
    }
    if (switch_tab) tab_page::show_page(main, this);
    return true;
}

AirState* AirHandlingTab::_create_epw_state(Eigen::Index record, int month, int day, int hour) {
    SourceCache cache(main.epw, model_.pressure_kpa());
    cache.load_columns();
    const double tdb = (*cache.tdb)(record);
    const double rh = (*cache.rh)(record);
    nlohmann::json meta = nlohmann::json::object();
    meta["source_index"] = std::int64_t(record);
    meta["month"] = month;
    meta["day"] = day;
    meta["hour"] = hour;
    meta["origin"] = as::ORIGIN_EPW_HOUR;
    meta["source_tdb"] = tdb;
    meta["source_rh"] = rh;
    meta["source_pressure_kPa"] = model_.pressure_kpa();
    meta["source_revision"] = main.data_revision;
    // The name gives the state's stamp, the EPW hour; meta keeps the hour's bucket as stored projects hold it.
    const QString name =
        QStringLiteral("EPW_%1月%2日%3时").arg(month).arg(day).arg(main.epw->hour(record), 2, 10, QLatin1Char('0'));
    AirState* made = nullptr;
    try {
        made = &sm.create_from_TRH(tdb, rh, name, QStringLiteral("EPW"), model_.pressure_kpa(), 0.0, meta);
    } catch (const ValueError& e) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("提示"), e.message());
        return nullptr;
    }
    model_.commit({AirChange::Structure, {}, {}}, std::vector<std::int64_t>{made->id});
    return made;
}

// ---- design points of the working data

void AirHandlingTab::_import_design(bool summer) {
    if (!main.epw) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("请先加载 EPW 文件。"));
        return;
    }
    const DesignSeason season = design_season(summer);
    AirState* made = nullptr;
    try {
        SourceCache cache(main.epw, model_.pressure_kpa());
        const DesignPoint point = cache.design_point(summer);
        if (!std::isfinite(point.db) || !std::isfinite(point.w_gkg)) throw ValueError(season.missing);
        nlohmann::json meta = design_method(season, point);
        meta.update({{"origin", as::ORIGIN_DESIGN},
                     {"condition_name", utf8(season.name)},
                     {"design_season", season.season},
                     {"source_revision", main.data_revision}});
        made = &sm.create(point.db, point.w_gkg, season.name, QStringLiteral("DESIGN_CONDITION"), model_.pressure_kpa(), 0.0, meta);
    } catch (const TavolineError& e) {
        prompts().message(this, QMessageBox::Warning, QStringLiteral("设计工况计算失败"), e.message());
        return;
    }
    model_.commit({AirChange::Structure, {}, QStringLiteral("已添加 %1；该点是单年EPW重算值，不等同于长期站点设计条件。").arg(season.name)},
                  std::vector<std::int64_t>{made->id});
}

// ---- staleness and sync

AirHandlingTab::ExpectedSource AirHandlingTab::_expected_source_state(const AirState& state, SourceCache& cache) const {
    ExpectedSource out;
    const EPWData& d = *cache.data;
    const nlohmann::json& meta = state.meta;
    if (state.source == u"EPW") {
        const auto index = meta.is_object() && meta.contains("source_index") ? integer_of(meta["source_index"]) : std::nullopt;
        if (!index) throw ValueError(QStringLiteral("缺少EPW记录索引，无法核对来源"));
        if (*index < 0 || *index >= d.n_rows) throw ValueError(QStringLiteral("原EPW记录已不存在"));
        cache.load_columns();
        const double tdb = (*cache.tdb)(*index), rh = (*cache.rh)(*index);
        const MoistAirState st = hvac_process::state_from_TRH(tdb, rh, cache.p_kPa);
        if (!st.valid) throw ValueError(st.reason.isEmpty() ? QStringLiteral("无效湿空气状态") : st.reason);
        out.tdb = st.Tdb;
        out.w_gkg = st.W_gkg;
        out.updates = {{"source_index", *index},
                       {"month", int(d.month(*index))},
                       {"day", int(d.day(*index))},
                       {"hour", time_model::hour_bucket(d.hour(*index))},
                       {"source_tdb", tdb},
                       {"source_rh", rh},
                       {"source_pressure_kPa", cache.p_kPa}};
        return out;
    }
    if (as::is_syncable_source(state)) {
        const bool summer = as::meta_equals(meta, "design_season", "summer");
        if (!summer && !as::meta_equals(meta, "design_season", "winter"))
            throw ValueError(QStringLiteral("缺少有效的设计季节标记"));
        const DesignPoint point = cache.design_point(summer);
        const MoistAirState st = hvac_process::state_from_TW(point.db, point.w_gkg, cache.p_kPa);
        if (!st.valid) throw ValueError(st.reason.isEmpty() ? QStringLiteral("无效设计空气状态") : st.reason);
        out.tdb = st.Tdb;
        out.w_gkg = st.W_gkg;
        // A point made before its humidity rested on the hours' humidity ratio takes the new method on sync.
        out.updates = design_method(design_season(summer), point);
        out.updates.update({{"source_tdb", point.db}, {"source_w_gkg", point.w_gkg}, {"source_pressure_kPa", cache.p_kPa}});
        return out;
    }
    throw ValueError(QStringLiteral("该状态点不属于当前EPW来源"));
}

void AirHandlingTab::_mark_moved_by_hand(std::int64_t id) {
    AirState* s = sm.get(id);
    if (s == nullptr || !as::is_syncable_source(*s)) return;
    if (!s->meta.is_object()) s->meta = nlohmann::json::object();
    // Moved back onto its source it is its source again; without data it cannot be told.
    bool differs = true;
    if (main.epw) {
        try {
            SourceCache cache(main.epw, model_.pressure_kpa());
            const ExpectedSource e = _expected_source_state(*s, cache);
            differs = as::deviates(*s, e.tdb, e.w_gkg, cache.p_kPa);
        } catch (const TavolineError&) {
            // a source that cannot be recomputed: the point is the hand's, as moved
        }
    }
    if (!differs) {
        clear_stale(*s);
        return;
    }
    s->meta["source_stale"] = true;
    s->meta["moved_by_hand"] = true;
    s->meta["stale_reason"] = as::MOVED_BY_HAND_REASON;
}

int AirHandlingTab::_mark_epw_source_states(const std::shared_ptr<const EPWData>& data) {
    SourceCache cache(data, model_.pressure_kpa());
    int stale = 0;
    for (AirState* s : sm.all()) {
        if (!as::is_syncable_source(*s)) continue;
        if (!s->meta.is_object()) s->meta = nlohmann::json::object();
        bool differs = false;
        try {
            const ExpectedSource e = _expected_source_state(*s, cache);
            differs = as::deviates(*s, e.tdb, e.w_gkg, cache.p_kPa);
        } catch (const TavolineError& e) {
            differs = true;
            s->meta["stale_reason"] = utf8(QStringLiteral("当前EPW来源无法复算：%1").arg(e.message()));
        }
        if (!differs) {
            clear_stale(*s);
            continue;
        }
        s->meta["source_stale"] = true;
        if (!s->meta.contains("stale_reason")) {
            s->meta["stale_reason"] = s->source == u"EPW" ? "原EPW温湿度或参考压力已变化" : "当前EPW重算设计点已经变化";
        }
        ++stale;
    }
    return stale;
}

AirHandlingTab::SyncCounts AirHandlingTab::_sync_epw_source_states(const std::vector<AirState*>& states) {
    SyncCounts counts;
    if (!main.epw) return counts;
    SourceCache cache(main.epw, station_pressure::data_pressure(*main.epw).kpa);
    std::vector<std::int64_t> updated;
    std::set<std::int64_t> processes;
    for (AirState* s : states) {
        if (!as::is_syncable_source(*s) || !as::is_stale(*s)) continue;
        const AirState before = *s;
        try {
            const ExpectedSource e = _expected_source_state(*s, cache);
            s->pressure_kPa = cache.p_kPa;
            s->set_TW(e.tdb, e.w_gkg);
            s->mass_flow_kgs = s->air_flow_m3h > 0.0 ? s->air_flow_m3h / 3600.0 / s->specific_volume : 0.0;
            for (const auto& [key, value] : e.updates.items()) s->meta[key] = value;
            s->meta["source_revision"] = main.data_revision;
            s->meta["source_synced_at"] = utf8(sync_time_now());
            clear_stale(*s);
        } catch (const TavolineError& e) {
            *s = before;  // a refused re-solve must not leave the new pressure behind
            s->meta["source_stale"] = true;
            s->meta["stale_reason"] = utf8(QStringLiteral("同步失败：%1").arg(e.message()));
            ++counts.failed;
            continue;
        }
        ++counts.updated;
        updated.push_back(s->id);
        for (const Process* proc : pm.processes_of(s->id)) processes.insert(proc->id);
    }
    // Mixes downstream follow their inlets; the processes counted are the ones the question
    // named, those of the points synced.
    if (!updated.empty()) counts.followed = pm.balance();
    counts.processes = int(processes.size());
    return counts;
}

std::vector<AirState*> AirHandlingTab::_selected_source_states() {
    std::vector<AirState*> out;
    for (const std::int64_t id : model_.selection()) {
        if (AirState* s = sm.get(id)) out.push_back(s);
    }
    return out;
}

void AirHandlingTab::_confirm_and_sync_source_states(const std::vector<AirState*>& states, const QString& scope) {
    // What a sync updates: stale source points, and mixes held by hand, which it puts back onto
    // their inlets. The question and the status count the same points and processes.
    std::vector<AirState*> candidates;
    std::vector<std::int64_t> held;
    std::set<std::int64_t> processes;
    for (AirState* s : states) {
        const bool source = as::is_syncable_source(*s) && as::is_stale(*s);
        if (source) candidates.push_back(s);
        if (air_process::is_held_mix(*s)) held.push_back(s->id);
        if (!source && !air_process::is_held_mix(*s)) continue;
        for (const Process* proc : pm.processes_of(s->id)) processes.insert(proc->id);
    }
    if (candidates.empty() && held.empty()) {
        hint(QStringLiteral("没有可同步的当前EPW来源状态点。"));
        _update_source_sync_actions();
        return;
    }
    const std::size_t points = candidates.size() + held.size();
    if (!processes.empty()) {
        const QString question = QStringLiteral("%1将更新 %2 个状态点，并重新计算直接关联的 %3 个空气处理过程。\n状态点ID和过程连接关系保持不变。是否继续？")
                                     .arg(scope)
                                     .arg(points)
                                     .arg(processes.size());
        if (prompts().message(this, QMessageBox::Question, QStringLiteral("同步EPW来源状态点"), question,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
    }
    SyncCounts counts = _sync_epw_source_states(candidates);
    const std::vector<std::int64_t> resolved = model_.resolve_mixes(held);
    counts.updated += int(resolved.size());
    // The processes of the points updated, as the question counted them (a failed point keeps its own).
    std::set<std::int64_t> recomputed;
    for (const AirState* s : candidates) {
        if (as::is_stale(*s)) continue;
        for (const Process* proc : pm.processes_of(s->id)) recomputed.insert(proc->id);
    }
    for (const std::int64_t id : resolved) {
        for (const Process* proc : pm.processes_of(id)) recomputed.insert(proc->id);
    }
    counts.processes = int(recomputed.size());
    if (counts.updated > 0) main.mark_project_dirty();
    QStringList followed;
    for (const std::int64_t id : counts.followed) {
        if (std::find(held.begin(), held.end(), id) != held.end()) continue;
        if (const AirState* s = sm.get(id)) followed << s->name;
    }
    const QString failed = counts.failed > 0 ? QStringLiteral("；%1 个点同步失败，请查看来源提示").arg(counts.failed) : QString();
    const QString mixes = followed.isEmpty() ? QString() : QStringLiteral("；混合点 %1 随入口重新求解").arg(followed.join(QStringLiteral("、")));
    model_.commit({AirChange::Structure, {},
                   QStringLiteral("EPW来源同步完成：更新 %1 个状态点，重算 %2 个关联过程%3%4。")
                       .arg(counts.updated).arg(counts.processes).arg(failed, mixes)});
}

void AirHandlingTab::_sync_selected_epw_states() {
    _confirm_and_sync_source_states(_selected_source_states(), QStringLiteral("同步选中点"));
}

void AirHandlingTab::_sync_all_epw_states() { _confirm_and_sync_source_states(sm.all(), QStringLiteral("同步全部需同步点")); }

void AirHandlingTab::_update_source_sync_actions() {
    // A mix held by hand is synced back onto its inlets, as a stale source point onto its source.
    const auto needs_sync = [](const AirState* s) {
        return (as::is_syncable_source(*s) && as::is_stale(*s)) || air_process::is_held_mix(*s);
    };
    int selected = 0, all = 0;
    for (const AirState* s : sm.all()) all += needs_sync(s) ? 1 : 0;
    for (const AirState* s : _selected_source_states()) selected += needs_sync(s) ? 1 : 0;
    QPushButton* one = buttons.at(QStringLiteral("btn_sync_selected_source"));
    QPushButton* every = buttons.at(QStringLiteral("btn_sync_all_sources"));
    one->setEnabled(selected > 0);
    every->setEnabled(all > 0);
    one->setToolTip(QStringLiteral("将选中的 %1 个需同步状态点更新为当前EPW数值；直接关联过程会重新计算。").arg(selected));
    every->setToolTip(QStringLiteral("将全部 %1 个需同步状态点更新为当前EPW数值；DDY/STAT与人工点不受影响。").arg(all));
}

// ---- DDY and STAT

void AirHandlingTab::_choose_ddy() {
    const QString path = prompts().open_file_name(this, QStringLiteral("导入 EnergyPlus DDY"), {},
                                                  QStringLiteral("EnergyPlus DDY (*.ddy);;All Files (*)"));
    if (!path.isEmpty()) import_ddy_from(path, true);
}

void AirHandlingTab::_choose_stat() {
    const QString path = prompts().open_file_name(this, QStringLiteral("导入 EnergyPlus STAT"), {},
                                                  QStringLiteral("EnergyPlus STAT (*.stat);;All Files (*)"));
    if (!path.isEmpty()) import_stat_from(path, true);
}

std::optional<DdyBundle> AirHandlingTab::import_ddy_from(const QString& path, bool interactive) {
    try {
        DdyBundle bundle = weather_aux::parse_ddy(path);
        // Any text parses; one without a design day is no DDY and must not replace one that is.
        if (bundle.conditions.empty()) {
            throw ValueError(QStringLiteral("所选文件中没有任何设计日（SizingPeriod:DesignDay），不是 DDY 设计日文件：%1%2")
                                 .arg(QFileInfo(path).fileName(), kept_notice(_ddy_bundle ? &_ddy_bundle->path : nullptr)));
        }
        _ddy_bundle = std::move(bundle);
    } catch (const TavolineError& e) {
        if (interactive) prompts().message(this, QMessageBox::Critical, QStringLiteral("DDY导入失败"), e.message());
        return std::nullopt;
    }
    _populate_ddy_controls();
    _ddy_comparison = _compare_ddy_to_current();
    main.mark_project_dirty();
    return _ddy_bundle;
}

std::optional<StatBundle> AirHandlingTab::import_stat_from(const QString& path, bool interactive) {
    try {
        StatBundle bundle = weather_aux::parse_stat(path);
        if (!bundle.is_report()) {
            throw ValueError(QStringLiteral("所选文件中没有 STAT 气候报告的站点信息（Location / WMO Station），不是 STAT 文件：%1%2")
                                 .arg(QFileInfo(path).fileName(), kept_notice(_stat_bundle ? &_stat_bundle->path : nullptr)));
        }
        _stat_bundle = std::move(bundle);
    } catch (const TavolineError& e) {
        if (interactive) prompts().message(this, QMessageBox::Critical, QStringLiteral("STAT导入失败"), e.message());
        return std::nullopt;
    }
    _show_aux_status();
    // The DDY line keeps its comparison.
    _ddy_comparison = _compare_ddy_to_current();
    main.mark_project_dirty();
    return _stat_bundle;
}

void AirHandlingTab::_show_aux_status() { lbl_aux_status->setText(as::aux_status(_ddy_bundle, _stat_bundle, main.epw.get())); }

void AirHandlingTab::_populate_ddy_controls() {
    QPushButton* add = buttons.at(QStringLiteral("btn_add_design_condition"));
    const QSignalBlocker block(cb_design_condition);
    cb_design_condition->clear();
    if (!_ddy_bundle) {
        add->setEnabled(false);
        return;
    }
    auto* model = qobject_cast<QStandardItemModel*>(cb_design_condition->model());
    bool any = false;
    for (std::size_t i = 0; i < _ddy_bundle->conditions.size(); ++i) {
        const DesignDayCondition& c = _ddy_bundle->conditions[i];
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
    add->setEnabled(any);
}

std::vector<DdyComparisonRow> AirHandlingTab::_compare_ddy_to_current() {
    _ddy_comparison.clear();
    if (!_ddy_bundle || !main.epw) return {};
    std::vector<DdyComparisonRow> rows;
    QString segment;
    try {
        const DesignResult design = design_conditions::compute_design(main.epw);
        rows = weather_aux::compare_ddy_to_epw(_ddy_bundle->conditions, [&design](const QString& key) -> std::optional<double> {
            const std::string k = key.toStdString();
            if (!design.contains(k)) return std::nullopt;
            return design.value(k);
        });
        segment = as::comparison_segment(rows);
    } catch (const TavolineError& e) {
        rows.clear();
        segment = QStringLiteral(" · EPW对照失败：%1").arg(e.message());
    }
    lbl_aux_status->setText(as::with_comparison_segment(lbl_aux_status->text(), segment));
    return rows;
}

void AirHandlingTab::_add_selected_design_condition() {
    if (!_ddy_bundle || cb_design_condition->count() == 0) return;
    const int index = cb_design_condition->currentData().toInt();
    if (index < 0 || std::size_t(index) >= _ddy_bundle->conditions.size()) return;
    const DesignDayCondition& c = _ddy_bundle->conditions[std::size_t(index)];
    if (!c.valid()) return;
    const nlohmann::json meta = {{"origin", as::ORIGIN_DDY},
                                 {"condition_name", utf8(c.name)},
                                 {"humidity_type", utf8(c.humidity_type)},
                                 {"category", utf8(c.category)},
                                 {"file", utf8(_ddy_bundle->path)},
                                 {"sha256", utf8(_ddy_bundle->sha256)}};
    AirState* made = nullptr;
    try {
        made = &sm.create(c.state->tdb_c, c.state->w_gkg, c.name, QStringLiteral("DESIGN_CONDITION"), c.pressure_kpa, 0.0, meta);
    } catch (const ValueError& e) {
        prompts().message(this, QMessageBox::Information, QStringLiteral("提示"), e.message());
        return;
    }
    model_.commit({AirChange::Structure, {}, QStringLiteral("已添加 DDY 设计工况：%1。").arg(c.name)},
                  std::vector<std::int64_t>{made->id});
}

}  // namespace tavoline
