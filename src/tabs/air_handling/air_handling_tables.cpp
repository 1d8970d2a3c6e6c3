#include "tabs/air_handling/air_handling_tables.h"

#include "charts/hvac_report.h"
#include "tabs/air_handling/air_handling_sources.h"
#include "core/hvac_units.h"
#include "core/text_format.h"
#include "ui/table_fill.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QLocale>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>
#include <set>
#include <unordered_map>

namespace tavoline::air_handling_tables {
namespace {

using text_format::qfixed_shown;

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

QTableWidget* create_table(QWidget* parent, const QString& name, int columns, const char16_t* const* tips) {
    auto* t = new QTableWidget(0, columns, parent);
    t->setObjectName(name);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->setMaximumHeight(190);
    t->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    for (int c = 0; c < columns; ++c) {
        auto* header = new QTableWidgetItem(QString());
        header->setToolTip(QString::fromUtf16(tips[c]));
        t->setHorizontalHeaderItem(c, header);
    }
    return t;
}

void set_headers(QTableWidget& t, const QStringList& labels, const char16_t* const* tips) {
    for (int c = 0; c < labels.size(); ++c) {
        QTableWidgetItem* h = t.horizontalHeaderItem(c);
        if (h == nullptr) t.setHorizontalHeaderItem(c, h = new QTableWidgetItem());
        h->setText(labels[c]);
        h->setToolTip(QString::fromUtf16(tips[c]));
    }
}

// One text cell; only the listed columns stay editable.
QTableWidgetItem* cell(const QString& text, bool editable) {
    auto* item = new QTableWidgetItem(text);
    if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QString optional_fixed(const std::optional<double>& v, int decimals, double (*convert)(double, QAnyStringView),
                       const QString& system) {
    if (!v) return QString::fromUtf16(text_format::NOT_AVAILABLE);
    return qfixed_shown(convert ? convert(*v, system) : *v, decimals);
}

QString end_name(const AirStateManager& states, std::int64_t id) {
    const AirState* s = states.get(id);
    return s ? s->name : QStringLiteral("?");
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

QTableWidget* create_state_table(QWidget* parent) {
    return create_table(parent, QStringLiteral("tbl_state"), STATE_COLUMNS, STATE_TOOLTIPS);
}

QTableWidget* create_process_table(QWidget* parent) {
    return create_table(parent, QStringLiteral("tbl_proc"), PROCESS_COLUMNS, PROCESS_TOOLTIPS);
}

void populate_state_table(QTableWidget& t, const std::vector<AirState*>& states, const QString& system) {
    namespace u = hvac_units;
    const QSignalBlocker block(t);
    const UnitLabels L = u::labels(system);
    set_headers(t,
                {QStringLiteral("ID"), QStringLiteral("名称"), QStringLiteral("来源"), QStringLiteral("干球") + L.temperature,
                 QStringLiteral("RH%"), QStringLiteral("含湿量") + L.humidity_ratio, QStringLiteral("焓") + L.enthalpy, QStringLiteral("湿球") + L.temperature,
                 QStringLiteral("露点") + L.temperature, QStringLiteral("比容") + L.volume},
                STATE_TOOLTIPS);
    table_fill::fill(t, int(states.size()), [&](int r) {
        const AirState& s = *states[std::size_t(r)];
        const bool stale = air_handling_sources::is_stale(s);
        auto* id = cell(QString::number(s.id), false);
        id->setData(Qt::UserRole, qint64(s.id));
        auto* source = cell(source_cn(s.source) + (stale ? QStringLiteral("（需同步）") : QString()), false);
        if (stale) source->setForeground(QBrush(QColor(QString::fromLatin1(STALE_COLOR))));
        table_fill::Row row = {
            id,
            cell(s.name, true),
            source,
            cell(qfixed_shown(u::temperature(s.dry_bulb, system), 1), true),
            cell(qfixed_shown(s.relative_humidity, 1), true),
            cell(qfixed_shown(u::humidity_ratio(s.humidity_ratio, system), 2), false),
            cell(qfixed_shown(u::enthalpy(s.enthalpy, system), 2), false),
            cell(qfixed_shown(u::temperature(s.wet_bulb, system), 1), false),
            cell(qfixed_shown(u::temperature(s.dew_point, system), 1), false),
            cell(qfixed_shown(u::volume(s.specific_volume, system), 3), false),
        };
        // Plain text in the tooltip: names and provenance come from users and files.
        const QString tip = hvac_report::source_detail(s).toHtmlEscaped();
        for (QTableWidgetItem* item : row) item->setToolTip(tip);
        return row;
    });
}

void populate_process_table(QTableWidget& t, const std::vector<Process*>& processes, const AirStateManager& states,
                            const QString& system) {
    namespace u = hvac_units;
    const QSignalBlocker block(t);
    const UnitLabels L = u::labels(system);
    set_headers(t,
                {QStringLiteral("ID"), QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("起→讫"),
                 QStringLiteral("ΔT") + L.delta_temperature, QStringLiteral("ΔW") + L.humidity_ratio, QStringLiteral("Δh") + L.enthalpy, QStringLiteral("显热") + L.load,
                 QStringLiteral("潜热") + L.load, QStringLiteral("全热") + L.load, QStringLiteral("析湿") + L.moisture, QStringLiteral("SHR"), QStringLiteral("ε ") + L.epsilon,
                 QStringLiteral("ADP") + L.temperature, QStringLiteral("BF"), QStringLiteral("风量") + L.flow},
                PROCESS_TOOLTIPS);
    table_fill::fill(t, int(processes.size()), [&](int r) {
        const Process& p = *processes[std::size_t(r)];
        const ProcessResult res = p.results.value_or(ProcessResult{});
        auto* id = cell(QString::number(p.id), false);
        id->setData(Qt::UserRole, qint64(p.id));
        table_fill::Row row = {
            id,
            cell(p.name, true),
            cell(air_process::proc_type_cn(p.type), false),
            cell(end_name(states, p.from_id) + QStringLiteral("→") + end_name(states, p.to_id), false),
            cell(qfixed_shown(u::delta_temperature(res.delta_T, system), 2), false),
            cell(qfixed_shown(u::humidity_ratio(res.delta_W, system), 2), false),
            cell(qfixed_shown(u::delta_enthalpy(res.delta_H, system), 2), false),
            cell(qfixed_shown(u::load(res.q_sens_kw, system), 2), true),
            cell(qfixed_shown(u::load(res.q_lat_kw, system), 2), true),
            cell(qfixed_shown(u::load(res.q_total_kw, system), 2), false),
            cell(qfixed_shown(u::moisture(res.moisture_gs, system), 2), false),
            cell(optional_fixed(res.shr, 2, nullptr, system), false),
            cell(optional_fixed(res.epsilon, 0, &u::delta_enthalpy, system), false),
            cell(optional_fixed(res.adp_C, 1, &u::temperature, system), false),
            cell(optional_fixed(res.bypass, 3, nullptr, system), false),
            cell(qfixed_shown(u::flow(p.air_flow_m3h, system), 0), true),
        };
        const bool has_error = !res.valid;
        const bool has_finding = has_error || !res.validation_issues.empty() || !res.warning.isEmpty();
        for (QTableWidgetItem* item : row) {
            if (has_error) {
                item->setBackground(QBrush(QColor(QStringLiteral("#5b2630"))));
            } else if (has_finding) {
                item->setBackground(QBrush(QColor(QStringLiteral("#594522"))));
            }
            item->setToolTip(res.warning.toHtmlEscaped());
        }
        return row;
    });
}

std::optional<std::int64_t> row_id(const QTableWidget& table, int row) {
    const QTableWidgetItem* item = table.item(row, 0);
    if (item == nullptr) return std::nullopt;
    bool ok = false;
    const qlonglong id = item->text().toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(id) : std::nullopt;
}

namespace {

// The rows of a table by the id in their column 0, built when first asked after the rows
// changed: a restored selection of thousands of states is found in one pass over the table
// rather than one pass per state. It watches the model, so fills, inserted or removed rows and
// sorting all reach it; and every row it answers is checked against the table, so that even
// rows moved with the model's signals blocked are never answered wrongly.
class IdRows final : public QObject {
public:
    explicit IdRows(const QTableWidget& table) : QObject(const_cast<QTableWidget*>(&table)), table_(table) {
        setObjectName(QStringLiteral("id_rows"));
        const QAbstractItemModel* model = table.model();
        const auto stale = [this] { built_ = false; };
        connect(model, &QAbstractItemModel::rowsInserted, this, stale);
        connect(model, &QAbstractItemModel::rowsRemoved, this, stale);
        connect(model, &QAbstractItemModel::rowsMoved, this, stale);
        connect(model, &QAbstractItemModel::modelReset, this, stale);
        connect(model, &QAbstractItemModel::layoutChanged, this, stale);
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from) {
            if (from.column() == 0) built_ = false;
        });
    }

    static IdRows& of(const QTableWidget& table) {
        auto* rows = table.findChild<IdRows*>(QStringLiteral("id_rows"), Qt::FindDirectChildrenOnly);
        return rows != nullptr ? *rows : *new IdRows(table);
    }

    int row(std::int64_t id) {
        if (!built_) build();
        auto it = rows_.find(id);
        if (it != rows_.end() && row_id(table_, it->second) == id) return it->second;
        if (it == rows_.end() && table_.rowCount() == counted_) return -1;
        build();
        it = rows_.find(id);
        return it == rows_.end() ? -1 : it->second;
    }

private:
    void build() {
        rows_.clear();
        counted_ = table_.rowCount();
        for (int r = 0; r < counted_; ++r) {
            if (const auto id = row_id(table_, r)) rows_.try_emplace(*id, r);  // the first row of an id, as a scan finds it
        }
        built_ = true;
    }

    const QTableWidget& table_;
    std::unordered_map<std::int64_t, int> rows_;
    int counted_ = 0;
    bool built_ = false;
};

}  // namespace

int row_of(const QTableWidget& table, std::int64_t id) { return IdRows::of(table).row(id); }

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

QString inspector_html(const Process* process, const AirStateManager& states, const QString& system) {
    namespace u = hvac_units;
    if (process == nullptr) {
        return QStringLiteral("未选中过程<br><span style='color:#8b94a3'>提示：ADP（机器露点）与 BF（旁通系数）仅在"
                              "「冷却除湿」类型且出风点位于 进风→ADP 连线上时计算；其余类型该两项显示为 —。</span>");
    }
    const UnitLabels L = u::labels(system);
    const ProcessResult r = process->results.value_or(ProcessResult{});
    const QString sp = QStringLiteral("\u3000");
    const QString dash = QString::fromUtf16(text_format::NOT_AVAILABLE);
    const auto num = [](double v, int d, const QString& unit) { return qfixed_shown(v, d) + QLatin1Char(' ') + unit; };
    QStringList lines;
    lines << QStringLiteral("<b>") + process->name.toHtmlEscaped() + QStringLiteral("</b>") + sp + air_process::proc_type_cn(process->type);
    lines << end_name(states, process->from_id).toHtmlEscaped() + QStringLiteral(" → ") + end_name(states, process->to_id).toHtmlEscaped();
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
    lines << QStringLiteral("风量 ") + num(u::flow(process->air_flow_m3h, system), 0, L.flow) + QStringLiteral("（") +
                 qfixed_shown(process->mass_flow_kgs, 2) + QStringLiteral(" kg/s）");
    lines << QStringLiteral("<i>") + r.note.toHtmlEscaped() + QStringLiteral("</i>");
    if (!r.warning.isEmpty()) lines << QStringLiteral("<span style='color:#ffb74d'>") + r.warning.toHtmlEscaped() + QStringLiteral("</span>");
    return lines.join(QStringLiteral("<br>"));
}

}  // namespace tavoline::air_handling_tables
