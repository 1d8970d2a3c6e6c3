#pragma once
// The prompts every widget test puts in place of Qt's boxes and dialogs: they answer from the
// test's script and record what they were shown. What the script does not answer fails the
// test: a question (a box with more than OK) is answered with no button, which every caller
// treats as a refusal, and a file dialog is cancelled. A test that lets every question or
// dialog of a kind through gives a standing answer for it.

#include "ui/prompts.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavoline::test {

struct Box {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    QString informative{};  // of a box of three texts; its main text is `text`
    QString detail{};
};

struct Dialog {
    QString title;
    QString start;  // folder or proposed name
    QString filters;

    // "title|start|filters"
    QString line() const { return title + u'|' + start + u'|' + filters; }
    friend bool operator==(const Dialog&, const Dialog&) = default;
};

class FakePrompts final : public Prompts {
public:
    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override {
        boxes.push_back({icon, title, text, buttons, default_button});
        if (during_message) during_message();
        if (!answers.empty()) {
            const QMessageBox::StandardButton queued = answers.front();
            answers.pop_front();
            EXPECT_TRUE(buttons.testFlag(queued)) << "no such button in " << title.toStdString();
            return queued;
        }
        if (buttons == QMessageBox::Ok) return QMessageBox::Ok;
        if (answer && buttons.testFlag(*answer)) return *answer;
        ADD_FAILURE() << "unanswered question: " << title.toStdString() << " / " << text.toStdString();
        return QMessageBox::NoButton;
    }
    QMessageBox::StandardButton detailed_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                 const MessageTexts& texts,
                                                 QMessageBox::StandardButtons buttons) override {
        const QMessageBox::StandardButton answer = message(parent, icon, title, texts.text, buttons, QMessageBox::NoButton);
        boxes.back().informative = texts.informative;
        boxes.back().detail = texts.detail;
        return answer;
    }
    QString open_file_name(QWidget*, const QString& title, const QString& folder, const QString& filters) override {
        return next_file({title, folder, filters}, open_path);
    }
    QString save_file_name(QWidget*, const QString& title, const QString& proposed, const QString& filters) override {
        return next_file({title, proposed, filters}, save_path);
    }
    SaveChoice save_file_choice(QWidget* parent, const QString& title, const QString& proposed,
                                const QString& filters) override {
        QString path = save_file_name(parent, title, proposed, filters);
        return {std::move(path), save_filter.isEmpty() ? filters.section(QStringLiteral(";;"), 0, 0) : save_filter};
    }

    // Titles of the boxes shown so far, in order.
    QStringList titles() const {
        QStringList list;
        for (const Box& box : boxes) list << box.title;
        return list;
    }
    const Box& last() const { return boxes.back(); }
    // Every file dialog shown so far as "title|start|filters", in order.
    QStringList dialog_lines() const {
        QStringList list;
        for (const Dialog& dialog : dialogs) list << dialog.line();
        return list;
    }
    QStringList dialog_titles() const {
        QStringList list;
        for (const Dialog& dialog : dialogs) list << dialog.title;
        return list;
    }

    // The answers of the next questions, in order.
    std::deque<QMessageBox::StandardButton> answers;
    // The answer of every further question that offers it.
    std::optional<QMessageBox::StandardButton> answer;
    // The answers of the next file dialogs, in order; empty text cancels.
    std::deque<QString> files;
    // The answer of every further open or save dialog; empty text cancels.
    std::optional<QString> open_path;
    std::optional<QString> save_path;
    // The filter a save dialog is answered under; empty: the first offered.
    QString save_filter;
    // Runs while a box is up, as the user's other clicks would.
    std::function<void()> during_message;

    std::vector<Box> boxes;
    std::vector<Dialog> dialogs;

private:
    QString next_file(Dialog dialog, const std::optional<QString>& standing) {
        dialogs.push_back(std::move(dialog));
        if (!files.empty()) {
            QString file = files.front();
            files.pop_front();
            return file;
        }
        if (standing) return *standing;
        ADD_FAILURE() << "unanswered file dialog: " << dialogs.back().title.toStdString();
        return {};
    }
};

// Gives `page` (a page or the window) fake prompts and keeps a pointer to them for the test's
// questions; the prompts stay owned by `page` and live as long as it.
template <class Page>
FakePrompts* install_prompts(Page& page) {
    auto owned = std::make_unique<FakePrompts>();
    FakePrompts* const prompts = owned.get();
    page.set_prompts(std::move(owned));
    return prompts;
}

}  // namespace tavoline::test
