#include "tabs/design/design_tab.h"

#include "ui/page_builder.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavoline {

DesignTab::DesignTab(PageHost& main) : TabPage(main) {
    auto* degree_days = new QGroupBox(QStringLiteral("度日分析 (HDD/CDD)"), this);
    base_sel = page_builder::combo(
        QStringLiteral("base_sel"),
        {QStringLiteral("10°C"), QStringLiteral("14°C"), QStringLiteral("18.3°C"), QStringLiteral("21.1°C")},
        QStringLiteral("18.3°C"), degree_days);
    (new QFormLayout(degree_days))->addRow(QStringLiteral("基准温度:"), base_sel);

    auto* conditions = new QGroupBox(QStringLiteral("当前EPW经验设计条件（非官方长期值）"), this);
    fmt_sel = page_builder::combo(QStringLiteral("fmt_sel"),
                                  {QStringLiteral("ASHRAE Fundamentals"), QStringLiteral("GB 50176-2016 (近似)")},
                                  conditions);
    (new QFormLayout(conditions))->addRow(QStringLiteral("标准:"), fmt_sel);

    btn_export = page_builder::button(QStringLiteral("btn_export"), QStringLiteral("导出设计报告 (CSV)"), this);

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    top->addWidget(degree_days, 2);
    top->addStretch(3);  // the extremes cards take this place
    root->addLayout(top);
    auto* middle = new QHBoxLayout();
    middle->addWidget(conditions, 3);
    auto* side = new QVBoxLayout();
    side->addStretch(1);  // the frequency chart and the insight text take this place
    side->addWidget(btn_export);
    middle->addLayout(side, 2);
    root->addLayout(middle);
    root->addStretch(1);
}

void DesignTab::on_data_changed() {}

SimpleControls DesignTab::simple_controls() const {
    return {{QStringLiteral("base_sel"), base_sel}, {QStringLiteral("fmt_sel"), fmt_sel}};
}

}  // namespace tavoline
