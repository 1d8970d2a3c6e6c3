/*
 * Shows the state of a job in two ways: a strip with message, bar and button that a page drives,
 * and a dialog that counts the steps of a loop. The strip keeps its state in these widgets alone,
 * so a new task has to start with begin(), which enables the button again. A click on the button
 * just emits cancel_requested; the page answers with cancelling(), then with cancelled() once the
 * job has stopped.
 */
#include "ui/task_progress.h"

#include "core/text_format.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavoline {

// Looks at the disk when called, so it has to be asked before anything else creates or removes the
// target.
QString untouched_target_text(const QString& target) {
    return QFileInfo::exists(target) ? QStringLiteral("现有目标文件保持不变") : QStringLiteral("未创建目标文件");
}

TaskProgressPanel::TaskProgressPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("taskProgressPanel"));
    label = new QLabel(QStringLiteral("准备任务…"), this);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);  // messages may carry paths
    progress = new QProgressBar(this);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(true);
    progress->setMinimumWidth(180);
    progress->setMaximumWidth(300);
    cancel_button = new QPushButton(QStringLiteral("取消"), this);
    cancel_button->setToolTip(QStringLiteral("安全停止当前任务；未完成结果不会替换已有数据或目标文件。"));
    connect(cancel_button, &QPushButton::clicked, this, &TaskProgressPanel::cancel_requested);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(10);
    row->addWidget(label, 1);
    row->addWidget(progress);
    row->addWidget(cancel_button);
    // Coloured by the window's theme sheet, which addresses the strip by its object name.
    // Its room is kept while it is hidden: a strip that took its room only when a task began
    // would push everything under it down, and the next click would land elsewhere.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    hide();
}

void TaskProgressPanel::begin(const QString& message) {
    label->setText(message);
    progress->setRange(0, 100);
    progress->setValue(0);
    cancel_button->setText(QStringLiteral("取消"));
    cancel_button->setEnabled(true);
    show();
}

void TaskProgressPanel::update_progress(int percent, const QString& message) {
    if (!message.isEmpty()) label->setText(message);
    // A report that arrives after cancelling() turns the busy bar back into a percentage, but the
    // button stays disabled, because begin() alone enables it.
    progress->setRange(0, 100);
    // A job that reports 104 shows 100, and -1 shows 0.
    progress->setValue(std::clamp(percent, 0, 100));
    // Every job reports 100 % only once its work is done and its result in place; what
    // follows (a completion box, the page's update) can no longer be cancelled.
    if (percent >= 100) cancel_button->setEnabled(false);
}

void TaskProgressPanel::cancelling(const QString& message) {
    label->setText(message);
    // A range from 0 to 0 makes QProgressBar show a busy animation instead of a percentage.
    progress->setRange(0, 0);
    cancel_button->setEnabled(false);
}

void TaskProgressPanel::finish(const QString& message, std::optional<double> duration, bool hide_strip) {
    // arg() is applied to the suffix alone, so a %1 inside the message stays as it is.
    label->setText(duration ? message + QStringLiteral("（%1 秒）").arg(text_format::qfixed(*duration, 2)) : message);
    progress->setRange(0, 100);
    progress->setValue(100);
    cancel_button->setText(QStringLiteral("已完成"));
    cancel_button->setEnabled(false);
    setVisible(!hide_strip);
}

void TaskProgressPanel::cancelled(const QString& message) { stopped(message, QStringLiteral("已取消")); }

void TaskProgressPanel::failed(const QString& message) { stopped(message, QStringLiteral("未完成")); }

void TaskProgressPanel::stopped(const QString& message, const QString& outcome) {
    label->setText(message);
    progress->setRange(0, 100);
    progress->setValue(0);
    cancel_button->setText(outcome);
    cancel_button->setEnabled(false);
    show();
}

void TaskProgressPanel::duplicate(const QString& name) {
    // The bar and the button still belong to the running task, so only the text changes, until its
    // next report with a message.
    label->setText(QStringLiteral("%1仍在运行，请勿重复提交。").arg(name));
    show();
}

ProgressDialog::ProgressDialog(const QString& title, int total, QWidget* parent) : QDialog(parent), total_(total) {
    setWindowTitle(title);
    title_lbl = new QLabel(title, this);
    QFont title_font = title_lbl->font();
    title_font.setPixelSize(14);
    title_font.setBold(true);
    title_lbl->setFont(title_font);
    desc = new QLabel(this);
    desc->setTextFormat(Qt::PlainText);
    desc->setStyleSheet(QStringLiteral("color:#8b94a3;"));
    bar = new QProgressBar(this);
    bar->setRange(0, total);
    bar->setValue(0);
    count = new QLabel(QStringLiteral("0 / %1").arg(total), this);
    QFont count_font = count->font();
    count_font.setFamily(QStringLiteral("Consolas"));
    count->setFont(count_font);

    auto* column = new QVBoxLayout(this);
    column->addWidget(title_lbl);
    column->addWidget(desc);
    column->addWidget(bar);
    column->addWidget(count);
    setFixedSize(460, 160);
}

void ProgressDialog::step(int done, std::optional<int> total, const QString& text) {
    if (total) {
        // The maximum has to change before the value: QProgressBar ignores a value outside its
        // range, so step(12, 20) on a bar of 10 would otherwise not move it.
        total_ = *total;
        bar->setMaximum(total_);
    }
    bar->setValue(done);
    count->setText(QStringLiteral("%1 / %2").arg(done).arg(total_));
    if (!text.isEmpty()) desc->setText(text);
    // This delivers input as well as paint events, so slots of other widgets, or the closing of
    // this dialog, can run inside the caller's loop.
    QCoreApplication::processEvents();
}

void ProgressDialog::finish(const QString& text) {
    bar->setValue(total_);
    desc->setText(text);
    QCoreApplication::processEvents();
}

}  // namespace tavoline
