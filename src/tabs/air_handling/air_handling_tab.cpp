#include "tabs/air_handling/air_handling_tab.h"

#include "ui/page_builder.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavoline {
namespace {

struct ButtonSpec {
    const char* name;
    const char16_t* text;
    const char16_t* tip;
};

// Buttons of the state and process panels, in their panels' order.
constexpr ButtonSpec STATE_BUTTONS[] = {
    {"btn_import_hour", u"导入", u"导入所选 月/日/时 的 EPW 状态点"},
    {"btn_design_s", u"夏季设计点", nullptr},
    {"btn_design_w", u"冬季设计点", nullptr},
    {"btn_add_state", u"添加自定义点", u"按给定 干球温度/相对湿度 添加自定义状态点"},
    {"btn_copy_state", u"复制选中点", nullptr},
    {"btn_del_state", u"删除选中点", nullptr},
    {"btn_clear_all", u"一键清除所有点和过程", u"删除全部状态点与过程，ID 重新从 1 计数"},
    {"btn_state_up", u"上移", nullptr},
    {"btn_state_down", u"下移", nullptr},
    {"btn_import_ddy", u"导入 DDY", nullptr},
    {"btn_import_stat", u"导入 STAT", nullptr},
    {"btn_add_design_condition", u"添加所选 DDY 设计工况点", nullptr},
};

constexpr ButtonSpec PROCESS_BUTTONS[] = {
    {"btn_apply_template", u"按选中状态点生成系统",
     u"先选室外/新风点；全空气模板再按 Ctrl 选择回风点。\n生成的混风、盘管出风和送风点保留模板与上游来源。"},
    {"btn_create_proc", u"连接选中两点 → 创建过程",
     u"状态点表按住 Ctrl 依次点选两行：\n先点选 = 起点（如室外新风），后点选 = 终点（如室内目标），\n"
     u"箭头指向终点（与选中顺序一致，与 ID 无关）。\n若方向反了，删除后按相反顺序重选即可。\n"
     u"类型为「自动识别」时按 ΔT/ΔW 判断。"},
    {"btn_mix", u"混合两选中点",
     u"状态表按住 Ctrl 选两行（先选新风，后选回风），\n弹出对话框分别输入两股风量，按质量流量杠杆定律生成混合点。\n"
     u"混合点风量 = 两股风量之和。"},
    {"btn_del_proc", u"删除选中过程", nullptr},
    {"btn_copy_proc", u"复制过程", nullptr},
    {"btn_proc_up", u"上移", nullptr},
    {"btn_proc_down", u"下移", nullptr},
};

}  // namespace

AirHandlingTab::AirHandlingTab(PageHost& main) : TabPage(main) {
    const auto panel = [this](QGroupBox* group, QTableWidget* table, const auto& specs) {
        auto* layout = new QVBoxLayout(group);
        auto* grid = new QGridLayout();
        int i = 0;
        for (const ButtonSpec& button_spec : specs) {
            QPushButton* b = page_builder::button(QString::fromLatin1(button_spec.name), QString::fromUtf16(button_spec.text), group);
            if (button_spec.tip) b->setToolTip(QString::fromUtf16(button_spec.tip));
            buttons[b->objectName()] = b;
            grid->addWidget(b, i / 3, i % 3);
            ++i;
        }
        layout->addLayout(grid);
        layout->addWidget(table, 1);
    };

    tbl_state = page_builder::named<QTableWidget>(QStringLiteral("tbl_state"), this);
    tbl_proc = page_builder::named<QTableWidget>(QStringLiteral("tbl_proc"), this);
    auto* states = new QGroupBox(this);
    auto* processes = new QGroupBox(this);
    panel(states, tbl_state, STATE_BUTTONS);
    panel(processes, tbl_proc, PROCESS_BUTTONS);
    buttons.at(QStringLiteral("btn_add_design_condition"))->setEnabled(false);  // until a DDY day is chosen

    auto* root = new QHBoxLayout(this);
    root->addWidget(states, 1);
    root->addWidget(processes, 1);
}

void AirHandlingTab::on_data_changed() {}

DirtyTrackedWidgets AirHandlingTab::dirty_tracked_widgets() const {
    return {tab_page::tracked_inputs(*this),
            tab_page::named_children<QAbstractButton>(
                *this, {"btn_import_hour", "btn_design_s", "btn_design_w", "btn_add_state", "btn_copy_state",
                        "btn_del_state", "btn_clear_all", "btn_create_proc", "btn_mix", "btn_del_proc",
                        "btn_import_ddy", "btn_import_stat", "btn_add_design_condition", "btn_apply_template",
                        "btn_copy_proc", "btn_state_up", "btn_state_down", "btn_proc_up", "btn_proc_down"}),
            {tbl_state, tbl_proc}};
}

nlohmann::json AirHandlingTab::project_state() const { return nlohmann::json::object(); }

void AirHandlingTab::restore_project_state(const nlohmann::json& /*state*/) {}

}  // namespace tavoline
