// The control column of the air-handling page: seven groups of named controls.

#include "tabs/air_handling/air_handling_tab.h"

#include "core/air_process.h"
#include "tabs/air_handling/air_handling_chart.h"
#include "core/hvac_templates.h"
#include "ui/page_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace tavoline {
namespace {

namespace pb = page_builder;

// Returns a label owned by the parent it is given; callers only have to place it in a layout.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color:#8b94a3; font-size:10px; font-weight:bold; margin-top:4px;"));
    return l;
}

// Takes its colour from the style sheet rather than the palette, so a theme change has to be made
// here as well.
QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#2a3140; margin:2px 0px;"));
    return line;
}

// A note that wraps, in the muted colour at a given size.
QLabel* note(const QString& name, const QString& text, const char* colour, int px, QWidget* parent) {
    // The object name may be empty, as for the note under the template button; such a label cannot
    // be looked up by name.
    auto* l = pb::named<QLabel>(name, text, parent);
    l->setWordWrap(true);
    // Plain text keeps a "<" or "&" in a file name or message as typed instead of reading it as
    // markup.
    l->setTextFormat(Qt::PlainText);
    // The two arg() calls run one after the other, each filling the lowest placeholder left:
    // "#8b94a3" and 9 give "color:#8b94a3; font-size:9px;". A colour containing a % sign would
    // upset the second call.
    l->setStyleSheet(QStringLiteral("color:%1; font-size:%2px;").arg(QLatin1String(colour)).arg(px));
    return l;
}

// The layout comes back without a parent, so each caller has to pass it to addLayout(), which
// takes ownership. Widgets keep the order of the list, and none of them gets a stretch; a caller
// that wants one adds that widget itself afterwards.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, int spacing = -1) {
    auto* h = new QHBoxLayout();
    // A negative spacing means "leave it to the style"; 0 is a real value and packs the widgets
    // edge to edge.
    if (spacing >= 0) h->setSpacing(spacing);
    for (QWidget* w : widgets) h->addWidget(w);
    return h;
}

// Both ends are included: numbers(1, 12) gives "1" to "12", twelve items. A start above the end
// gives an empty list.
QStringList numbers(int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i) out << QString::number(i);
    return out;
}

}  // namespace

// Builds the whole column in page order and returns it, parented to the tab. The controls that are
// needed later are kept in members, and the push buttons in the map named buttons, under their
// object names. Initial check marks are read from model_, so the model has to exist before this
// runs.
QWidget* AirHandlingTab::build_air_handling_control_panel() {
    auto* column = pb::named<QWidget>(QStringLiteral("air_control_column"), this);
    auto* column_layout = new QVBoxLayout(column);
    column_layout->setContentsMargins(0, 0, 0, 0);
    column_layout->setSpacing(4);
    QScrollArea* scroll = pb::control_scroll(QStringLiteral("air_controls"), column, 366);
    // Stretch 1 hands all spare height to the scroll area, so the hint below it keeps just the
    // height of its text.
    column_layout->addWidget(scroll, 1);
    // The outcome of every workflow, beneath the scrolled controls: wherever the column is
    // scrolled and however low the window, the user reads what the last button did.
    proc_hint = note(QStringLiteral("proc_hint"), {}, "#7a8597", 10, column);
    // The same 366 as given to control_scroll() above, so change the two together. With a fixed
    // width a long message wraps and grows downward instead of widening the column.
    proc_hint->setFixedWidth(366);
    proc_hint->setContentsMargins(6, 0, 6, 2);
    column_layout->addWidget(proc_hint);
    QWidget* inner = scroll->widget();
    // A fixed width makes the wrapping notes inside grow in height; otherwise a long text could
    // push the groups wider than the column.
    inner->setFixedWidth(352);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(4, 4, 4, 4);
    // Adds a titled box to the column and returns the layout inside it. The order of calls is the
    // order on the page. Each section gets the box back through parentWidget() of that layout and
    // uses it as the parent of its controls.
    const auto group = [&](const QString& title) {
        auto* g = new QGroupBox(title, inner);
        col->addWidget(g);
        return new QVBoxLayout(g);
    };
    // Every push button of the column is made here, so each one ends up in the map under its
    // object name. Names have to be unique: a second button with the same name would replace the
    // first in the map while both stay on the page. Without a tip no tooltip is set.
    const auto button = [&](const char* name, const QString& text, QWidget* parent, const QString& tip = {}) {
        QPushButton* b = pb::button(QString::fromLatin1(name), text, parent);
        if (!tip.isEmpty()) b->setToolTip(tip);
        buttons[b->objectName()] = b;
        return b;
    };

    // ---- 状态点管理
    QVBoxLayout* g1 = group(QStringLiteral("状态点管理"));
    QWidget* p1 = g1->parentWidget();
    g1->addWidget(caption(QStringLiteral("焓湿图抓取"), p1));
    chk_pick = pb::check(QStringLiteral("chk_pick"), QStringLiteral("图上取点模式（点击图面创建点）"), false, p1);
    chk_pick->setToolTip(QStringLiteral("勾选后在焓湿图上点击任意位置即创建自定义状态点"));
    g1->addWidget(chk_pick);
    g1->addWidget(separator(p1));
    g1->addWidget(caption(QStringLiteral("EPW 导入"), p1));
    cb_month = pb::combo(QStringLiteral("cb_month"), numbers(1, 12), p1);
    cb_day = pb::combo(QStringLiteral("cb_day"), numbers(1, 31), p1);
    // Labels run from "01:00" to "24:00": arg(h, 2, 10, '0') pads to two digits in base 10, so h =
    // 7 gives "07:00" at index 6.
    QStringList hours;
    // A state is read at its EPW stamp: item i is the record of hour i + 1, observed at its end.
    for (int h = 1; h <= 24; ++h) hours << QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
    cb_hour = pb::combo(QStringLiteral("cb_hour"), hours, p1);
    // Sixteen pixels, centred, is meant for a single character between two boxes; a longer unit
    // text would be cut.
    const auto unit_label = [&](const char* name, const QString& text) {
        auto* l = pb::named<QLabel>(QString::fromLatin1(name), text, p1);
        l->setFixedWidth(16);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    // Index 0 carries 1 and, for the day, index 30 carries 31. The hour box is left out of this
    // loop, so its items hold no data and the hour follows from the index.
    for (QComboBox* c : {cb_month, cb_day})
        for (int i = 0; i < c->count(); ++i) c->setItemData(i, i + 1);  // each carries its number
    // Never narrower than the widths that hold "12", "31" and "23:00" whole beside the arrow:
    // on a screen whose sheet pads the box, the contents' hint alone left "01:" of an hour.
    for (const auto& [c, least] : {std::pair{cb_month, 48}, std::pair{cb_day, 48}, std::pair{cb_hour, 78}}) c->setMinimumWidth(least);
    for (QComboBox* c : {cb_month, cb_day, cb_hour}) {
        // As wide as the widest item ("12", "31", "23:00") with the slim arrow below.
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // Narrow boxes keep their digits whole: little inner spacing and a slim arrow.
        c->setStyleSheet(QStringLiteral("QComboBox{padding:4px 2px 4px 6px;}"
                                        "QComboBox::drop-down{width:16px; border:none;}"));
    }
    QPushButton* import_hour = button("btn_import_hour", QStringLiteral("导入"), p1, QStringLiteral("导入所选 月/日/时 的 EPW 状态点"));
    import_hour->setMinimumWidth(60);
    // The tight spacing of 3 lets the row fit the fixed inner width. The least widths add up to 48
    // + 16 + 48 + 16 + 78 + 16 + 60 = 282, and six gaps of 3 bring that to 300 of the 352 pixels,
    // before the margins.
    auto* import_row = row({cb_month, unit_label("lbl_import_month", QStringLiteral("月")), cb_day,
                            unit_label("lbl_import_day", QStringLiteral("日")), cb_hour,
                            unit_label("lbl_import_hour", QStringLiteral("时"))},
                           3);
    // Added outside row() because it alone takes a stretch: the button fills whatever the boxes
    // leave over.
    import_row->addWidget(import_hour, 1);
    g1->addLayout(import_row);
    g1->addLayout(row({button("btn_design_s", QStringLiteral("夏季设计点"), p1),
                       button("btn_design_w", QStringLiteral("冬季设计点"), p1)}));
    g1->addWidget(separator(p1));
    g1->addWidget(caption(QStringLiteral("自定义点"), p1));
    // Starts at 26 °C. The limits are the chart's own constants, so the box and the chart keep
    // agreeing when those are changed.
    ed_new_t = pb::double_spin(QStringLiteral("ed_new_t"),
                               {air_handling_chart::INPUT_T_LO, air_handling_chart::VIEW_T_HI, 26.0, 1.0, 2,
                                QStringLiteral(" °C")},
                               p1);
    // Humidity runs from 1 to 100 %, so completely dry air cannot be entered here.
    ed_new_rh = pb::double_spin(QStringLiteral("ed_new_rh"), {1.0, 100.0, 60.0, 1.0, 2, QStringLiteral(" %")}, p1);
    ed_new_t->setAlignment(Qt::AlignRight);
    ed_new_rh->setAlignment(Qt::AlignRight);
    ed_new_t->setMinimumWidth(96);
    ed_new_rh->setMinimumWidth(88);
    auto* t_label = new QLabel(QStringLiteral("干球"), p1);
    t_label->setToolTip(QStringLiteral("干球温度（°C）"));
    auto* rh_label = new QLabel(QStringLiteral("相对湿度"), p1);
    rh_label->setToolTip(QStringLiteral("第二个参数是相对湿度 RH（%），不是湿球温度"));
    auto* custom_row = new QHBoxLayout();
    custom_row->setSpacing(6);
    custom_row->addWidget(t_label);
    // Both boxes have stretch 1 and so share the spare width equally, while the labels keep their
    // own size.
    custom_row->addWidget(ed_new_t, 1);
    custom_row->addWidget(rh_label);
    custom_row->addWidget(ed_new_rh, 1);
    g1->addLayout(custom_row);
    g1->addWidget(button("btn_add_state", QStringLiteral("添加自定义点"), p1, QStringLiteral("按给定 干球温度/相对湿度 添加自定义状态点")));
    g1->addWidget(separator(p1));
    g1->addWidget(caption(QStringLiteral("点操作"), p1));
    g1->addLayout(row({button("btn_copy_state", QStringLiteral("复制选中点"), p1),
                       button("btn_del_state", QStringLiteral("删除选中点"), p1)}));
    QPushButton* sync_one = button("btn_sync_selected_source", QStringLiteral("同步选中EPW点"), p1,
                                   QStringLiteral("仅在选中的EPW来源点因当前气象数据修改而失效时可用"));
    QPushButton* sync_all = button("btn_sync_all_sources", QStringLiteral("同步全部需同步点"), p1,
                                   QStringLiteral("同步全部标记为“需同步”的当前EPW来源点"));
    // Both sync buttons start disabled, since a sync has nothing to do before some EPW point is
    // marked as stale.
    sync_one->setEnabled(false);
    sync_all->setEnabled(false);
    g1->addLayout(row({sync_one, sync_all}));
    g1->addWidget(button("btn_clear_all", QStringLiteral("一键清除所有点和过程"), p1, QStringLiteral("删除全部状态点与过程，ID 重新从 1 计数")));
    // The check mark starts from the model's view options, so the box and the chart agree from the
    // first display.
    chk_labels = pb::check(QStringLiteral("chk_labels"), QStringLiteral("显示详细标签（默认仅缩写）"), model_.view().labels, p1);
    g1->addWidget(chk_labels);
    auto* move_row = row({button("btn_state_up", QStringLiteral("上移"), p1), button("btn_state_down", QStringLiteral("下移"), p1)});
    move_row->addWidget(button("btn_locate_chart", QStringLiteral("在焓湿图定位"), p1), 1);
    g1->addLayout(move_row);

    // ---- 设计工况文件
    QVBoxLayout* g2 = group(QStringLiteral("设计工况文件（EnergyPlus）"));
    QWidget* p2 = g2->parentWidget();
    g2->addLayout(row({button("btn_import_ddy", QStringLiteral("导入 DDY"), p2), button("btn_import_stat", QStringLiteral("导入 STAT"), p2)}));
    cb_design_condition = pb::combo(QStringLiteral("cb_design_condition"), {}, p2);
    cb_design_condition->setToolTip(QStringLiteral("选择 DDY 中的设计日；无效/日程型湿度条件不会创建状态点"));
    g2->addWidget(cb_design_condition);
    // The returned pointer is used only to disable the button, which needs a chosen design day
    // before it makes sense.
    button("btn_add_design_condition", QStringLiteral("添加所选 DDY 设计工况点"), p2)->setEnabled(false);
    // Fetched back from the map, which works because the lambda has just stored the button under
    // this very name; the two strings have to stay the same.
    g2->addWidget(buttons.at(QStringLiteral("btn_add_design_condition")));
    lbl_aux_status = note(QStringLiteral("lbl_aux_status"), QStringLiteral("尚未导入 DDY / STAT"), "#8b94a3", 9, p2);
    g2->addWidget(lbl_aux_status);

    // ---- 视图
    QVBoxLayout* g3 = group(QStringLiteral("视图"));
    QWidget* p3 = g3->parentWidget();
    // A copy of the options as they stand now; later changes in the model do not reach it.
    const AirViewOptions view = model_.view();
    chk_projection = pb::check(QStringLiteral("chk_projection"), QStringLiteral("全年逐时投影背景"), view.projection, p3);
    chk_fit_view = pb::check(QStringLiteral("chk_fit_view"), QStringLiteral("视野随数据范围自适应"), view.fit, p3);
    chk_fit_view->setToolTip(QStringLiteral("勾选：视野自动缩放以包含数据/状态点；不勾选：始终显示完整焓湿图"));
    g3->addWidget(chk_projection);
    g3->addWidget(chk_fit_view);
    cb_units = pb::combo(QStringLiteral("cb_units"), {}, p3);
    // The codes "SI" and "IP" travel as item data, apart from the text shown. The first item added
    // to an empty box becomes current, so the box starts at SI.
    cb_units->addItem(QStringLiteral("SI 公制"), QStringLiteral("SI"));
    cb_units->addItem(QStringLiteral("IP 英制"), QStringLiteral("IP"));
    cb_units->setToolTip(QStringLiteral("内部始终按 SI 精度计算；这里只切换输入、表格和计算书显示单位。\n焓湿图坐标继续使用行业常用 °C / g·kg⁻¹。"));
    g3->addLayout(row({new QLabel(QStringLiteral("表格/计算书单位:"), p3), cb_units}));

    // ---- 空气处理系统模板
    QVBoxLayout* g4 = group(QStringLiteral("空气处理系统模板"));
    QWidget* p4 = g4->parentWidget();
    cb_template = pb::combo(QStringLiteral("cb_template"), {}, p4);
    // The label is shown and the key is stored as item data, so labels can be reworded without
    // changing what identifies a template.
    for (const auto& [key, label] : hvac_templates::TEMPLATES) cb_template->addItem(QString::fromUtf16(label), QString::fromUtf16(key));
    g4->addWidget(cb_template);
    g4->addWidget(button("btn_apply_template", QStringLiteral("按选中状态点生成系统"), p4,
                         QStringLiteral("先选室外/新风点；全空气模板再按 Ctrl 选择回风点。\n生成的混风、盘管出风和送风点保留模板与上游来源。")));
    g4->addWidget(note({}, QStringLiteral("模板是可编辑的计算起点，不替代建筑负荷、盘管选型或控制仿真。"), "#8b94a3", 9, p4));

    // ---- 过程参数
    QVBoxLayout* g5 = group(QStringLiteral("过程参数"));
    QWidget* p5 = g5->parentWidget();
    cb_ptype = pb::combo(QStringLiteral("cb_ptype"), {}, p5);
    // An invalid QVariant stands for "no type chosen" and so stays distinct from the code strings
    // of the items below.
    cb_ptype->addItem(QStringLiteral("自动识别（建议）"), QVariant());
    // The items come from the list of kinds itself, so a kind added there appears here without
    // another edit.
    for (const char16_t* code : air_process::PROC_TYPES) {
        const QString c = QString::fromUtf16(code);
        cb_ptype->addItem(air_process::proc_type_cn(c), c);
    }
    cb_ptype->setToolTip(QStringLiteral(
        "过程类型决定计算方法：\n· 冷却除湿：表冷器模型，输出 ADP（机器露点）/BF（旁通系数）；\n"
        "  只有此类型且出风点位于 进风→ADP 连线上时 ADP/BF 才有数值。\n· 显热加热/冷却：等含湿量，仅显热负荷（SHR=1）。\n"
        "· 加湿/除湿：按 ΔT 细分（蒸汽/绝热喷淋/化学除湿等），仅潜热。\n· 再热：冷却除湿后再加热，等含湿量显热。\n"
        "· 混合：杠杆定律，支路无负荷。\n· 自动识别：按两点 ΔT/ΔW 推荐类型。"));
    g5->addLayout(row({new QLabel(QStringLiteral("类型:"), p5), cb_ptype}));
    sp_flow = pb::double_spin(QStringLiteral("sp_flow"), {0.0, 1'000'000.0, 3600.0, 1.0, 0, QStringLiteral(" m³/h")}, p5);
    // Qt shows this text whenever the value equals the minimum, so it stands for 0 only because
    // the range starts at 0. With a higher lower limit the text would move to that limit.
    sp_flow->setSpecialValueText(QStringLiteral("自动（1 kg/s）"));
    sp_flow->setAlignment(Qt::AlignRight);
    sp_flow->setMinimumWidth(110);
    sp_flow->setToolTip(QStringLiteral("可选，默认 3600 m³/h；改为 0 显示「自动」=按 1 kg/s 干空气算比负荷。\n改风量或负荷（显热/潜热）在过程表中实时双向联动。"));
    auto* flow_label = new QLabel(QStringLiteral("风量:"), p5);
    flow_label->setToolTip(QStringLiteral("可选。仅当需要计算过程负荷（kW）时填写。\n留 0 时按 1 kg/s 干空气计算（表内数值即为比负荷）。\n混合过程的风量在「混合两选中点」弹窗中分别设置。"));
    g5->addLayout(row({flow_label, sp_flow}));
    g5->addWidget(button("btn_create_proc", QStringLiteral("连接选中两点 → 创建过程"), p5,
                         QStringLiteral("状态点表按住 Ctrl 依次点选两行：\n先点选 = 起点（如室外新风），后点选 = 终点（如室内目标），\n"
                                        "箭头指向终点（与选中顺序一致，与 ID 无关）。\n若方向反了，删除后按相反顺序重选即可。\n"
                                        "类型为「自动识别」时按 ΔT/ΔW 判断。")));
    g5->addLayout(row({button("btn_mix", QStringLiteral("混合两选中点"), p5,
                              QStringLiteral("状态表按住 Ctrl 选两行（先选新风，后选回风），\n弹出对话框分别输入两股风量，按质量流量杠杆定律生成混合点。\n"
                                             "混合点风量 = 两股风量之和。")),
                       button("btn_del_proc", QStringLiteral("删除选中过程"), p5)}));
    g5->addLayout(row({button("btn_copy_proc", QStringLiteral("复制过程"), p5), button("btn_proc_up", QStringLiteral("上移"), p5),
                       button("btn_proc_down", QStringLiteral("下移"), p5)}));
    cb_ls = pb::combo(QStringLiteral("cb_ls"), {}, p5);
    // The key is a view with its own length and is converted with that length, since a view need
    // not end in a null character; the label is converted as a null-terminated string.
    for (const auto& [key, label] : air_handling_chart::LINE_STYLES) {
        cb_ls->addItem(QString::fromUtf16(label), QString::fromUtf16(key.data(), qsizetype(key.size())));
    }
    cb_ls->setToolTip(QStringLiteral("过程线线型：自动=按过程类型配色线型；其余强制统一"));
    // The limits are the ones the model clamps a restored width to, so a width from a project file
    // always lies inside the range of this box.
    sp_lw = pb::double_spin(QStringLiteral("sp_lw"), {LINE_WIDTH_MIN, LINE_WIDTH_MAX, AirViewOptions{}.line_width, 0.3, 2, {}}, p5);
    sp_lw->setMinimumWidth(72);
    sp_lw->setToolTip(QStringLiteral("过程线宽（磅）"));
    chk_arrow = pb::check(QStringLiteral("chk_arrow"), QStringLiteral("箭头"), model_.view().arrow, p5);
    chk_arrow->setToolTip(QStringLiteral("是否显示方向箭头（指向终点/出风点）"));
    g5->addLayout(row({new QLabel(QStringLiteral("线型"), p5), cb_ls, new QLabel(QStringLiteral("粗细"), p5), sp_lw, chk_arrow}, 4));

    // ---- 工程校验与计算书
    QVBoxLayout* g6 = group(QStringLiteral("工程校验与计算书"));
    QWidget* p6 = g6->parentWidget();
    lbl_validation = note(QStringLiteral("lbl_validation"), QStringLiteral("尚未校验"), "#8b94a3", 10, p6);
    g6->addWidget(lbl_validation);
    g6->addLayout(row({button("btn_validate", QStringLiteral("校验系统"), p6), button("btn_export_calc", QStringLiteral("导出计算书"), p6)}));

    // ---- 过程属性
    QVBoxLayout* g7 = group(QStringLiteral("过程属性"));
    // Rich text, unlike the notes above: names of points or processes have to be escaped before
    // they are put in here, or characters such as "<" are read as markup.
    ins_proc = pb::named<QLabel>(QStringLiteral("ins_proc"), g7->parentWidget());
    ins_proc->setTextFormat(Qt::RichText);
    ins_proc->setWordWrap(true);
    ins_proc->setText(QStringLiteral("未选中过程"));
    g7->addWidget(ins_proc);
    // Takes up the height left below the last group, so the boxes stay at the top of a tall window
    // instead of spreading out.
    col->addStretch(1);
    return column;
}

}  // namespace tavoline
