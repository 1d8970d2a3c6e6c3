#pragma once
// Progress feedback: the inline strip that pages show for a background task, and a small
// step-counting dialog for a long loop that runs on the GUI thread.

#include <QDialog>
#include <QFrame>
#include <QString>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavoline {

// What a job that failed before replacing `target` left there: the file that stood there, or
// nothing at all.
QString untouched_target_text(const QString& target);

class TaskProgressPanel : public QFrame {
    Q_OBJECT
public:
    explicit TaskProgressPanel(QWidget* parent = nullptr);

    // Each leaves the strip as it is until the next call or until a page hides it. Progress
    // at 100 % ends the chance to cancel, as finishing does.
    void begin(const QString& message);
    void update_progress(int percent, const QString& message = {});
    void cancelling(const QString& message = QStringLiteral("正在安全停止，请稍后…"));
    void finish(const QString& message, std::optional<double> duration = std::nullopt, bool hide_strip = false);
    void cancelled(const QString& message = QStringLiteral("任务已取消；原有结果保持不变。"));
    // A task that failed: nobody cancelled it.
    void failed(const QString& message);
    void duplicate(const QString& name);

    QLabel* label = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* cancel_button = nullptr;

Q_SIGNALS:
    void cancel_requested();

private:
    // A task that ended without its result: `outcome` on the button.
    void stopped(const QString& message, const QString& outcome);
};

class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    // Not modal: the caller shows it, steps it in its loop, finishes and closes it.
    ProgressDialog(const QString& title, int total, QWidget* parent = nullptr);

    // A given total replaces the stored one; a non-empty text replaces the description.
    // Processes pending events, so that the dialog stays painted during the loop.
    void step(int done, std::optional<int> total = std::nullopt, const QString& text = {});
    void finish(const QString& text = QStringLiteral("完成"));

    int total() const { return total_; }

    QLabel* title_lbl = nullptr;
    QLabel* desc = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* count = nullptr;

private:
    int total_ = 0;
};

}  // namespace tavoline
