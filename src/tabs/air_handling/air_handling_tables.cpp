/*
 * Two table views, one of air states and one of processes, are served by a single model class that
 * stores row ids and fetches everything else from the managers whenever a cell is painted. A
 * refill hands the model a new id list and the unit system; rows, headers and cell texts follow
 * from those two. Edits travel the other way: the model never stores an entry but emits it, and
 * whoever handles the signal changes the managers and refills. The column order is shared by the
 * header lists, the tooltip arrays and the text switches, so a column has to be moved in all of
 * them together. The inspector text is built apart from the model, from the same results and unit
 * converters.
 */
#include "tabs/air_handling/air_handling_tables.h"

#include "charts/hvac_report.h"
#include "tabs/air_handling/air_handling_sources.h"
#include "core/hvac_units.h"
#include "core/text_format.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QLocale>
#include <QTableView>

#include <set>

namespace tavoline::air_handling_tables {
namespace {

using text_format::qfixed_shown;

// Indexed by column number, in the order of state_headers and the cases of state_text. With too
// few entries the array would still compile, ending in null pointers.
const char16_t* const STATE_TOOLTIPS[STATE_COLUMNS] = {
    u"状态点编号", u"状态点名称（可双击编辑）", u"来源：EPW导入/自定义/计算生成", u"干球温度（可双击编辑）",
    u"相对湿度 RH（可双击编辑）", u"含湿量 d：每 kg 干空气所含水蒸气质量（g/kg）",
    u"比焓 h：单位质量干空气的焓值（kJ/kg）", u"湿球温度", u"露点温度", u"比容 v（m³/kg 干空气）"};

const char16_t* const PROCESS_TOOLTIPS[PROCESS_COLUMNS] = {
    u"过程编号", u"过程名称（可双击编辑）", u"过程类型", u"起点状态 → 终点状态（箭头指向终点）",
    u"ΔT：终点-起点 干球温差（°C）", u"ΔW：终点-起点 含湿量差（g/kg）", u"Δh：终点-起点 焓差（kJ/kg）",
    u"显热负荷（可双击编辑→反算风量）", u"潜热负荷（可双击编辑→反算风量）", u"全热负荷 = 显热+潜热",
    u"析湿/加湿量（g/s）", u"SHR 显热比 = 显热/全热", u"ε 热湿比 = Δh/ΔW（kJ/kg）",
    u"ADP 机器露点：表冷器表面饱和温度（°C）", u"BF 旁通系数（0~1）", u"风量（可双击编辑→按焓差重算负荷）"};

// setModel does not take ownership, so the model is made a child of the view and is destroyed with
// it. Whole-row selection is more than a matter of looks: the page reads the selection back as
// ranges of rows.
QTableView* create_table(QWidget* parent, const QString& name, AirTableModel* model) {
    auto* t = new QTableView(parent);
    model->setParent(t);
    t->setModel(model);
    t->setObjectName(name);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->setMaximumHeight(190);
    t->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    return t;
}

// Formats a result that may be absent, such as a bypass factor that was not computed, and shows
// the not-available mark instead of a misleading 0. A null `convert` is for dimensionless values,
// where `system` is then unused.
QString optional_fixed(const std::optional<double>& v, int decimals, double (*convert)(double, QAnyStringView),
                       const QString& system) {
    if (!v) return QString::fromUtf16(text_format::NOT_AVAILABLE);
    return qfixed_shown(convert ? convert(*v, system) : *v, decimals);
}

// A process refers to its ends by id, so the state may be gone; "?" keeps the row readable in that
// case.
QString end_name(const AirStateManager& states, std::int64_t id) {
    const AirState* s = states.get(id);
    return s ? s->name : QStringLiteral("?");
}

// The end's name, followed by why it no longer matches its source when it does not.
QString end_with_source_mark(const AirStateManager& states, std::int64_t id) {
    const AirState* s = states.get(id);
    if (s == nullptr || !air_handling_sources::is_stale(*s)) return end_name(states, id);
    // The key is tested before it is read because operator[] on a const json object must not be
    // given a missing key. A missing or non-string reason ends up as the default wording below.
    const nlohmann::json& reason = s->meta.is_object() && s->meta.contains("stale_reason") ? s->meta["stale_reason"] : nlohmann::json();
    // Both values go into one arg() call, which substitutes in a single pass; chained calls would
    // also replace a "%2" that happens to be part of a state's name.
    return QStringLiteral("%1（需同步：%2）")
        .arg(s->name, reason.is_string() ? QString::fromStdString(reason.get<std::string>()) : QStringLiteral("当前EPW已变化"));
}

QStringList state_headers(const UnitLabels& L) {
    return {QStringLiteral("ID"), QStringLiteral("名称"), QStringLiteral("来源"), QStringLiteral("干球") + L.temperature,
            QStringLiteral("RH%"), QStringLiteral("含湿量") + L.humidity_ratio, QStringLiteral("焓") + L.enthalpy, QStringLiteral("湿球") + L.temperature,
            QStringLiteral("露点") + L.temperature, QStringLiteral("比容") + L.volume};
}

QStringList process_headers(const UnitLabels& L) {
    return {QStringLiteral("ID"), QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("起→讫"),
            QStringLiteral("ΔT") + L.delta_temperature, QStringLiteral("ΔW") + L.humidity_ratio, QStringLiteral("Δh") + L.enthalpy, QStringLiteral("显热") + L.load,
            QStringLiteral("潜热") + L.load, QStringLiteral("全热") + L.load, QStringLiteral("析湿") + L.moisture, QStringLiteral("SHR"), QStringLiteral("ε ") + L.epsilon,
            QStringLiteral("ADP") + L.temperature, QStringLiteral("BF"), QStringLiteral("风量") + L.flow};
}

// Header texts carry the unit labels, so they have to be rebuilt whenever the unit system changes;
// set_rows does this in both of its branches.
QStringList headers(bool processes, const QString& system) {
    const UnitLabels L = hvac_units::labels(system);
    return processes ? process_headers(L) : state_headers(L);
}

// A process that has not been calculated is read as a default-constructed result, so callers need
// no null test. The fallback is static because a reference to it is returned.
const ProcessResult& result_of(const Process& p) {
    static const ProcessResult none;
    return p.results ? *p.results : none;
}

// Only the ids are taken from the items; the pointers are not kept, so items may be destroyed
// later without leaving the model with dangling ones.
template <typename Item>
void refill(QTableView& table, const std::vector<Item*>& items, const QString& system) {
    std::vector<std::int64_t> ids;
    ids.reserve(items.size());
    for (const Item* item : items) ids.push_back(item->id);
    model_of(table).set_rows(std::move(ids), system);
}

}  // namespace

QString source_cn(const QString& source) {
    if (source == u"EPW") return QStringLiteral("EPW时刻");
    if (source == u"DESIGN_CONDITION") return QStringLiteral("设计工况");
    if (source == u"USER_DEFINED") return QStringLiteral("用户输入");
    if (source == u"CALCULATED") return QStringLiteral("计算生成");
    if (source == u"HVAC_SYSTEM") return QStringLiteral("系统生成");
    return source;
}

// headers_ is computed from system_, which works because system_ is declared before headers_ and
// members are initialised in declaration order. Swapping the two declarations would read an
// unconstructed string.
AirTableModel::AirTableModel(const AirStateManager& states, const ProcessManager* processes, QObject* owner)
    : QAbstractTableModel(owner), states_(states), processes_(processes), headers_(headers(processes != nullptr, system_)) {}

// Takes one of two paths: an unchanged id list in the same order only announces new values, while
// a different list resets the model. Even a pure reordering counts as different, since the vectors
// are compared element by element.
void AirTableModel::set_rows(std::vector<std::int64_t> ids, const QString& system) {
    if (ids == ids_) {
        // The same rows with new values: a reset would drop the view's current cell and
        // selection, and the next key or focus would select the first row.
        if (system != system_) {
            system_ = system;
            headers_ = headers(processes_ != nullptr, system_);
            Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
        }
        // An empty table has no top-left or bottom-right cell to name, so nothing is announced for
        // it.
        if (!ids_.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        return;
    }
    // Ids, headers and the row lookup all change between begin and end of the reset, so that views
    // never see a new id list with an old lookup. The reset makes views read the headers again
    // too, which is why no header signal is sent here.
    beginResetModel();
    ids_ = std::move(ids);
    if (system != system_) {
        system_ = system;
        headers_ = headers(processes_ != nullptr, system_);
    }
    rows_.clear();
    rows_.reserve(ids_.size());
    // try_emplace leaves an existing key alone, so a repeated id keeps its first row: ids 4, 9, 4
    // give 4→0 and 9→1.
    for (std::size_t r = 0; r < ids_.size(); ++r) rows_.try_emplace(ids_[r], int(r));
    endResetModel();
}

// Accepts any row number, including the -1 that row_of returns for an unknown id.
std::optional<std::int64_t> AirTableModel::id_at(int row) const {
    if (row < 0 || row >= rowCount()) return std::nullopt;
    return ids_[std::size_t(row)];
}

int AirTableModel::row_of(std::int64_t id) const {
    const auto it = rows_.find(id);
    return it == rows_.end() ? -1 : it->second;
}

// A table has no child rows, so any valid parent reports zero, as Qt expects of flat models.
int AirTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(ids_.size()); }

int AirTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return processes_ != nullptr ? PROCESS_COLUMNS : STATE_COLUMNS;
}

// Values are held in SI and converted only here, on their way to the screen. The bare case numbers
// 5 to 9 are the read-only columns without an enum name; relative humidity is a percentage in both
// unit systems and skips conversion.
QString AirTableModel::state_text(const AirState& s, int column) const {
    namespace u = hvac_units;
    const QString& system = system_;
    switch (column) {
    case S_ID: return QString::number(s.id);
    case S_NAME: return s.name;
    case S_SOURCE: return source_cn(s.source) + (air_handling_sources::is_stale(s) ? QStringLiteral("（需同步）") : QString());
    case S_TDB: return qfixed_shown(u::temperature(s.dry_bulb, system), 1);
    case S_RH: return qfixed_shown(s.relative_humidity, 1);
    case 5: return qfixed_shown(u::humidity_ratio(s.humidity_ratio, system), 2);
    case 6: return qfixed_shown(u::enthalpy(s.enthalpy, system), 2);
    case 7: return qfixed_shown(u::temperature(s.wet_bulb, system), 1);
    case 8: return qfixed_shown(u::temperature(s.dew_point, system), 1);
    case 9: return qfixed_shown(u::volume(s.specific_volume, system), 3);
    default: return {};
    }
}

// Differences use the delta converters, because a temperature scale's offset must not be applied
// to a difference, whereas ADP is an actual temperature and uses the plain one. The air flow is
// read from the process itself, not from its results, so it is shown even before a calculation.
QString AirTableModel::process_text(const Process& p, int column) const {
    namespace u = hvac_units;
    const ProcessResult& res = result_of(p);
    const QString& system = system_;
    switch (column) {
    case P_ID: return QString::number(p.id);
    case P_NAME: return p.name;
    case 2: return air_process::proc_type_cn(p.type);
    case 3: return end_name(states_, p.from_id) + QStringLiteral("→") + end_name(states_, p.to_id);
    case 4: return qfixed_shown(u::delta_temperature(res.delta_T, system), 2);
    case 5: return qfixed_shown(u::humidity_ratio(res.delta_W, system), 2);
    case 6: return qfixed_shown(u::delta_enthalpy(res.delta_H, system), 2);
    case P_SENSIBLE: return qfixed_shown(u::load(res.q_sens_kw, system), 2);
    case P_LATENT: return qfixed_shown(u::load(res.q_lat_kw, system), 2);
    case 9: return qfixed_shown(u::load(res.q_total_kw, system), 2);
    case 10: return qfixed_shown(u::moisture(res.moisture_gs, system), 2);
    case 11: return optional_fixed(res.shr, 2, nullptr, system);
    // ε is an enthalpy difference per unit of moisture, so it goes through the enthalpy-difference
    // converter and is shown without decimals.
    case 12: return optional_fixed(res.epsilon, 0, &u::delta_enthalpy, system);
    case 13: return optional_fixed(res.adp_C, 1, &u::temperature, system);
    case 14: return optional_fixed(res.bypass, 3, nullptr, system);
    case P_FLOW: return qfixed_shown(u::flow(p.air_flow_m3h, system), 0);
    default: return {};
    }
}

// The row must already be in range, which data() checks. The item is looked up again for every
// role, so one deleted since the last refill yields blank cells rather than a stale pointer.
QVariant AirTableModel::cell(int row, int column, int role) const {
    const std::int64_t id = ids_[std::size_t(row)];
    if (role == Qt::UserRole) return column == 0 ? QVariant(qint64(id)) : QVariant();
    if (processes_ != nullptr) {
        const Process* p = processes_->get(id);
        if (p == nullptr) return {};
        const ProcessResult& res = result_of(*p);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return process_text(*p, column);
        case Qt::ToolTipRole: return res.warning.toHtmlEscaped();
        case Qt::BackgroundRole:
            // The order sets the priority: an invalid result gets the red background even when it
            // also has warnings, and the amber one is left for valid results with issues or a
            // warning.
            if (!res.valid) return QBrush(QColor(QStringLiteral("#5b2630")));
            if (!res.validation_issues.empty() || !res.warning.isEmpty()) return QBrush(QColor(QStringLiteral("#594522")));
            return {};
        default: return {};
        }
    }
    const AirState* s = states_.get(id);
    if (s == nullptr) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return state_text(*s, column);
    // Plain text in the tooltip: names and provenance come from users and files.
    case Qt::ToolTipRole:
        // The callback lets the report name other states by id; an empty optional tells it that
        // the id has no state.
        return hvac_report::source_detail(*s, [this](std::int64_t id) -> std::optional<QString> {
                   const AirState* up = states_.get(id);
                   return up ? std::optional<QString>(up->name) : std::nullopt;
               }).toHtmlEscaped();
    case Qt::ForegroundRole:
        if (column == S_SOURCE && air_handling_sources::is_stale(*s)) return QBrush(QColor(QString::fromLatin1(STALE_COLOR)));
        return {};
    default: return {};
    }
}

QVariant AirTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    return cell(index.row(), index.column(), role);
}

// The section is checked before it indexes the tooltip arrays. Vertical headers go to the base
// class, which supplies the row numbers.
QVariant AirTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::ToolTipRole) return QString::fromUtf16((processes_ != nullptr ? PROCESS_TOOLTIPS : STATE_TOOLTIPS)[section]);
    if (role != Qt::DisplayRole) return {};
    return headers_.at(section);
}

// The editable columns are the ones the page's edit handlers act on. A column added here without a
// branch there would accept typing and then drop it.
Qt::ItemFlags AirTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const int c = index.column();
    const bool editable = processes_ != nullptr ? (c == P_NAME || c == P_SENSIBLE || c == P_LATENT || c == P_FLOW)
                                                : (c == S_NAME || c == S_TDB || c == S_RH);
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return editable ? base | Qt::ItemIsEditable : base;
}

// Hands the entry to the page instead of storing it. The return value says that the entry was
// passed on, not that it was accepted: an unparseable number also returns true, and the cell then
// shows the old value again.
bool AirTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    const QString text = value.toString();
    // Compares with the rounded text on display. A dry bulb of 23.46 appears as 23.5, and closing
    // the editor untouched would otherwise overwrite it with 23.5.
    if (text == data(index, Qt::EditRole).toString()) return false;
    // Copied before the signal, since a handler may refill the table while it runs and the index
    // should not be relied on afterwards.
    const int row = index.row(), column = index.column();
    Q_EMIT edited(row, column, text);
    // Told once the page has refilled the rows, which an edit keeps.
    if (row < rowCount()) Q_EMIT dataChanged(this->index(row, column), this->index(row, column));
    return true;
}

// The null process manager is what makes this a state table. The model keeps a reference to
// `states`, which must outlive the table.
QTableView* create_state_table(QWidget* parent, const AirStateManager& states) {
    return create_table(parent, QStringLiteral("tbl_state"), new AirTableModel(states, nullptr, nullptr));
}

QTableView* create_process_table(QWidget* parent, const ProcessManager& processes) {
    return create_table(parent, QStringLiteral("tbl_proc"), new AirTableModel(processes.states(), &processes, nullptr));
}

// The cast is unchecked, so this is valid only for tables made by the two create functions;
// putting a proxy model in between would break every function that relies on it.
AirTableModel& model_of(const QTableView& table) { return *static_cast<AirTableModel*>(table.model()); }

void populate_state_table(QTableView& t, const std::vector<AirState*>& states, const QString& system) {
    refill(t, states, system);
}

void populate_process_table(QTableView& t, const std::vector<Process*>& processes, const QString& system) {
    refill(t, processes, system);
}

std::optional<std::int64_t> row_id(const QTableView& table, int row) { return model_of(table).id_at(row); }

int row_of(const QTableView& table, std::int64_t id) { return model_of(table).row_of(id); }

// Example: order 7, 2 with 2, 5, 3 selected first loses 7, then gains 3 and 5, giving 2, 3, 5. The
// set supplies both the ascending order and the removal of duplicates.
void update_click_order(std::vector<std::int64_t>& order, std::vector<std::int64_t> selected) {
    const std::set<std::int64_t> now(selected.begin(), selected.end());
    std::erase_if(order, [&](std::int64_t id) { return !now.contains(id); });
    const std::set<std::int64_t> kept(order.begin(), order.end());
    for (const std::int64_t id : now) {  // ascending
        if (!kept.contains(id)) order.push_back(id);
    }
}

std::optional<double> parse_number(const QString& text) {
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// Builds one line per group of values and joins them with line breaks; without a process it
// returns a hint instead. Missing optional values show the same mark as in the table.
QString inspector_html(const Process* process, const AirStateManager& states, const QString& system) {
    namespace u = hvac_units;
    if (process == nullptr) {
        return QStringLiteral("未选中过程<br><span style='color:#8b94a3'>提示：ADP（机器露点）与 BF（旁通系数）仅在"
                              "「冷却除湿」类型且出风点位于 进风→ADP 连线上时计算；其余类型该两项显示为 —。</span>");
    }
    const UnitLabels L = u::labels(system);
    // An uncalculated process is shown with default results rather than left out.
    const ProcessResult r = process->results.value_or(ProcessResult{});
    const QString sp = QStringLiteral("\u3000");
    const QString dash = QString::fromUtf16(text_format::NOT_AVAILABLE);
    const auto num = [](double v, int d, const QString& unit) { return qfixed_shown(v, d) + QLatin1Char(' ') + unit; };
    QStringList lines;
    lines << QStringLiteral("<b>") + process->name.toHtmlEscaped() + QStringLiteral("</b>") + sp + air_process::proc_type_cn(process->type);
    // Escaping is applied to the finished text, so the stale reason is covered as well as the
    // state's name.
    lines << end_with_source_mark(states, process->from_id).toHtmlEscaped() + QStringLiteral(" → ") +
                 end_with_source_mark(states, process->to_id).toHtmlEscaped();
    lines << QStringLiteral("ΔT ") + num(u::delta_temperature(r.delta_T, system), 2, L.delta_temperature) + sp + QStringLiteral("ΔW ") +
                 num(u::humidity_ratio(r.delta_W, system), 2, L.humidity_ratio) + sp + QStringLiteral("Δh ") +
                 num(u::delta_enthalpy(r.delta_H, system), 2, L.enthalpy);
    lines << QStringLiteral("显热 ") + num(u::load(r.q_sens_kw, system), 2, L.load) + sp + QStringLiteral("潜热 ") +
                 num(u::load(r.q_lat_kw, system), 2, L.load) + sp + QStringLiteral("全热 ") +
                 num(u::load(r.q_total_kw, system), 2, L.load);
    lines << QStringLiteral("析湿/加湿 ") + num(u::moisture(r.moisture_gs, system), 2, L.moisture) + sp + QStringLiteral("SHR ") +
                 (r.shr ? qfixed_shown(*r.shr, 2) : dash) + sp + QStringLiteral("ε ") +
                 (r.epsilon ? num(u::delta_enthalpy(*r.epsilon, system), 0, L.epsilon) : dash);
    lines << QStringLiteral("ADP ") + (r.adp_C ? qfixed_shown(u::temperature(*r.adp_C, system), 1) + L.temperature : dash) + sp + QStringLiteral("BF ") +
                 (r.bypass ? qfixed_shown(*r.bypass, 3) : dash);
    // The mass flow stays in kg/s whatever unit system is chosen; only the volume flow is
    // converted.
    lines << QStringLiteral("风量 ") + num(u::flow(process->air_flow_m3h, system), 0, L.flow) + QStringLiteral("（") +
                 qfixed_shown(process->mass_flow_kgs, 2) + QStringLiteral(" kg/s）");
    lines << QStringLiteral("<i>") + r.note.toHtmlEscaped() + QStringLiteral("</i>");
    if (!r.warning.isEmpty()) lines << QStringLiteral("<span style='color:#ffb74d'>") + r.warning.toHtmlEscaped() + QStringLiteral("</span>");
    return lines.join(QStringLiteral("<br>"));
}

}  // namespace tavoline::air_handling_tables
