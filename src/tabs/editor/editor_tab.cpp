#include "tabs/editor/editor_tab.h"

#include "core/text_format.h"
#include "ui/page_builder.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tavoline {

EditorTab::EditorTab(PageHost& main) : TabPage(main) {
    auto* column = new QWidget(this);
    column->setFixedWidth(320);
    auto* controls = new QVBoxLayout(column);
    controls->setContentsMargins(4, 4, 4, 4);
    auto* filter = new QGroupBox(QStringLiteral("日期筛选"), column);
    auto* filter_layout = new QVBoxLayout(filter);
    rb_all = page_builder::radio(QStringLiteral("rb_all"), QStringLiteral("全部（未加载）"), filter);
    rb_month_f = page_builder::radio(QStringLiteral("rb_month_f"), QStringLiteral("按月筛选"), filter);
    rb_day_f = page_builder::radio(QStringLiteral("rb_day_f"), QStringLiteral("按日筛选"), filter);
    auto* group = page_builder::named<QButtonGroup>(QStringLiteral("_fg"), this);
    int id = 0;
    for (QRadioButton* rb : {rb_all, rb_month_f, rb_day_f}) {
        group->addButton(rb, id++);
        filter_layout->addWidget(rb);
    }
    rb_all->setChecked(true);
    controls->addWidget(filter);
    controls->addStretch(1);

    auto* root = new QHBoxLayout(this);
    root->addWidget(column);
    root->addStretch(1);  // the table group takes this place
}

void EditorTab::on_data_changed() {
    if (!main.epw) return;
    rb_all->setText(QStringLiteral("全部（%1 行）").arg(text_format::qgrouped(main.epw->n_rows)));
    if (main.epw->instance_id() != shown_instance_) {
        undo_stack_.clear();
        shown_instance_ = main.epw->instance_id();
    }
}

nlohmann::json EditorTab::project_state() const { return nlohmann::json::object(); }

void EditorTab::restore_project_state(const nlohmann::json& /*state*/) {}

void EditorTab::_snapshot() {
    if (!main.epw) return;  // callers only push while data is loaded
    undo_stack_.push_back({main.epw->data, main.change_log.size()});
    while (undo_stack_.size() > MAX_UNDO) undo_stack_.pop_front();
}

bool EditorTab::_revert_snapshot() {
    if (undo_stack_.empty() || !main.epw) return false;
    main.epw->data = std::move(undo_stack_.back().data);
    undo_stack_.pop_back();
    return true;
}

}  // namespace tavoline
