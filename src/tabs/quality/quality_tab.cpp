#include "tabs/quality/quality_tab.h"

#include "core/text_format.h"
#include "ui/page_builder.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>

namespace tavoline {
namespace {

namespace pb = page_builder;
using pb::named;

struct CardSpec {
    const char* key;
    const char16_t* title;
    const char* accent;
};

constexpr std::array<CardSpec, 5> CARDS{{
    {"total", u"EPW记录", "#2d7ff9"},
    {"core_missing", u"核心字段缺失记录", "#e3a23b"},
    {"abnormal", u"含异常值的记录", "#e15b64"},
    {"excluded", u"被分析模块排除", "#8b6fd6"},
    {"changes", u"本项目变更", "#27a87d"},
}};

const QString PROVENANCE_STYLE = QStringLiteral(
    "background: %1; border: 1px solid %2; border-radius: 6px; padding: 7px; color: %3;"
    " font-family: Consolas, \"Microsoft YaHei\";");

QTableWidget* table(const QString& name, const QStringList& headers, const QList<int>& stretched, QWidget* parent) {
    auto* t = named<QTableWidget>(name, 0, int(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    for (int c = 0; c < headers.size(); ++c) {
        t->horizontalHeader()->setSectionResizeMode(
            c, stretched.contains(c) ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    return t;
}

}  // namespace

QualityTab::QualityTab(PageHost& main) : TabPage(main) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 8, 10, 10);
    root->setSpacing(7);

    auto* head = new QHBoxLayout();
    auto* head_text = new QVBoxLayout();
    head_text->addWidget(named<QLabel>(QStringLiteral("title"), QStringLiteral("数据质量中心"), this));
    auto* sub = named<QLabel>(
        QStringLiteral("sub"),
        QStringLiteral("统一查看 EPW 缺失规则、BSRN动态辐射检查、跨字段矛盾、分析排除记录与编辑变更。"), this);
    sub->setWordWrap(true);
    head_text->addWidget(sub);
    head->addLayout(head_text, 1);
    btn_refresh = pb::button(QStringLiteral("btn_refresh"), QStringLiteral("重新检测"), this);
    btn_export = pb::button(QStringLiteral("btn_export"), QStringLiteral("导出质量报告 CSV"), this);
    head->addWidget(btn_refresh);
    head->addWidget(btn_export);
    root->addLayout(head);

    provenance = named<QLabel>(QStringLiteral("provenance"), QStringLiteral("尚未载入数据。"), this);
    provenance->setWordWrap(true);
    provenance->setTextFormat(Qt::PlainText);
    provenance->setTextInteractionFlags(Qt::TextSelectableByMouse);
    provenance->setStyleSheet(PROVENANCE_STYLE.arg(QStringLiteral("#151a24"), QStringLiteral("#384258"),
                                                   QStringLiteral("#8fbce8")));
    root->addWidget(provenance);

    auto* card_grid = new QGridLayout();
    card_grid->setSpacing(7);
    int column = 0;
    for (const CardSpec& card_spec : CARDS) {
        auto* frame = new QFrame(this);
        frame->setProperty("qualityCard", true);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(12, 8, 12, 8);
        auto* title = new QLabel(QString::fromUtf16(card_spec.title), frame);
        title->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(QLatin1String(pb::colours::MUTED_TEXT)));
        auto* value = new QLabel(QString::fromUtf16(text_format::NOT_AVAILABLE), frame);
        value->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: 700;").arg(QLatin1String(card_spec.accent)));
        layout->addWidget(title);
        layout->addWidget(value);
        value->setObjectName(QStringLiteral("card_") + QLatin1String(card_spec.key));
        cards[QString::fromLatin1(card_spec.key)] = value;
        card_grid->addWidget(frame, 0, column++);
    }
    root->addLayout(card_grid);

    tabs = named<QTabWidget>(QStringLiteral("tabs"), this);
    auto* issues = new QWidget();
    auto* issues_layout = new QVBoxLayout(issues);
    issues_layout->setContentsMargins(0, 5, 0, 0);
    issue_note = named<QLabel>(QStringLiteral("muted"), QStringLiteral("尚未载入 EPW。"), issues);
    issue_note->setWordWrap(true);
    issue_table = table(QStringLiteral("issue_table"),
                        {QStringLiteral("级别"), QStringLiteral("类别"), QStringLiteral("变量"), QStringLiteral("记录数"),
                         QStringLiteral("首条位置"), QStringLiteral("原因/判据"), QStringLiteral("当前处理"),
                         QStringLiteral("记录索引")},
                        {5, 6}, issues);
    issue_table->setAlternatingRowColors(true);
    issues_layout->addWidget(issue_note);
    issues_layout->addWidget(issue_table, 1);
    tabs->addTab(issues, QStringLiteral("数据问题"));

    auto* changes = new QWidget();
    auto* changes_layout = new QVBoxLayout(changes);
    changes_layout->setContentsMargins(0, 5, 0, 0);
    auto* note_row = new QHBoxLayout();
    auto* change_note = named<QLabel>(
        QStringLiteral("muted"), QStringLiteral("变更记录随 .tvl 项目保存；撤销不会删除历史，而会追加一条可追溯记录。"), changes);
    note_row->addWidget(change_note, 1);
    btn_editor = pb::button(QStringLiteral("btn_editor"), QStringLiteral("前往数据编辑"), changes);
    note_row->addWidget(btn_editor);
    change_table = table(QStringLiteral("change_table"),
                         {QStringLiteral("时间"), QStringLiteral("操作"), QStringLiteral("字段"), QStringLiteral("影响记录"),
                          QStringLiteral("变更前"), QStringLiteral("变更后"), QStringLiteral("说明")},
                         {6}, changes);
    changes_layout->addLayout(note_row);
    changes_layout->addWidget(change_table, 1);
    tabs->addTab(changes, QStringLiteral("变更记录"));
    root->addWidget(tabs, 1);

    connect(btn_editor, &QPushButton::clicked, this, [this] {
        tab_page::show_page(this->main, this->main.editor);
    });
}

void QualityTab::on_data_changed() { refresh_report(); }

void QualityTab::refresh_report() {
    // The inspection, its issue rows and the working-data digest join this page with the
    // data-quality subsystem; what the window already knows is shown now.
    if (!main.epw) {
        provenance->setText(QStringLiteral("尚未载入数据。"));
        issue_note->setText(QStringLiteral("尚未载入 EPW。"));
    } else {
        provenance->setText(
            QStringLiteral("项目：%1\n源EPW：%2")
                .arg(main.project_path.isEmpty() ? QStringLiteral("尚未保存为 .tvl") : main.project_path,
                     main.file_path.isEmpty() ? QStringLiteral("项目内嵌快照（无外部路径）") : main.file_path));
        issue_note->clear();
        cards.at(QStringLiteral("total"))->setText(text_format::qgrouped(main.epw->n_rows));
    }
    refresh_change_log();
}

void QualityTab::refresh_change_log() {
    const auto& log = main.change_log;
    change_table->setRowCount(int(log.size()));
    int row = 0;
    for (auto it = log.rbegin(); it != log.rend(); ++it, ++row) {
        const QString cells[] = {it->time,   it->action, it->field, QString::number(it->affected),
                                 it->before, it->after,  it->note};
        for (int c = 0; c < 7; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setToolTip(cells[c]);
            change_table->setItem(row, c, item);
        }
    }
    cards.at(QStringLiteral("changes"))->setText(text_format::qgrouped(std::int64_t(log.size())));
}

void QualityTab::on_theme_changed() {
    const bool light = main.theme_mode == u"light";
    const QString card_bg = light ? QStringLiteral("#ffffff") : QStringLiteral("#242a39");
    const QString border = light ? QStringLiteral("#d3dae6") : QStringLiteral("#3b4558");
    const QString prov_bg = light ? QStringLiteral("#f4f8fc") : QStringLiteral("#151a24");
    const QString prov_text = light ? QStringLiteral("#315a7d") : QStringLiteral("#8fbce8");
    setStyleSheet(QStringLiteral("QFrame[qualityCard=\"true\"] { background: %1; border: 1px solid %2;"
                                 " border-radius: 8px; }")
                      .arg(card_bg, border));
    provenance->setStyleSheet(PROVENANCE_STYLE.arg(prov_bg, border, prov_text));
}

}  // namespace tavoline
