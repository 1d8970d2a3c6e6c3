#include "tabs/export/export_tab.h"

#include "ui/page_builder.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavoline {

ExportTab::ExportTab(PageHost& main) : TabPage(main) {
    auto* epw_group = new QGroupBox(QStringLiteral("导出 EPW（格式化 + 自动往返校验）"), this);
    auto* layout = new QVBoxLayout(epw_group);
    chk = page_builder::check(QStringLiteral("chk"), QStringLiteral("导出前自动校验往返一致性（推荐）"), true, epw_group);
    btn = page_builder::button(QStringLiteral("btn"), QStringLiteral("选择保存位置并导出 EPW"), epw_group);
    auto* note = new QLabel(QStringLiteral("保留常见源数据精度后写出，并校验表头、时间字段、标志串与逐时数值。"), epw_group);
    note->setWordWrap(true);
    layout->addWidget(chk);
    layout->addWidget(btn);
    layout->addWidget(note);

    auto* root = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    row->addWidget(epw_group, 1);
    row->addStretch(1);
    root->addLayout(row);
    root->addStretch(1);
}

void ExportTab::on_data_changed() {}

SimpleControls ExportTab::simple_controls() const { return {{QStringLiteral("chk"), chk}}; }

}  // namespace tavoline
