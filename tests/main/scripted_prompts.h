#pragma once
// Answers the window's message boxes and file dialogs from a script, and records what it
// was asked. A question (a box with more than one button) without a scripted answer fails
// the test and is answered with no button, which every caller treats as a refusal.

#include "main/main_window.h"
#include "ui/prompts.h"

#include <gtest/gtest.h>

#include <QString>

#include <deque>
#include <memory>
#include <vector>

namespace tavoline::test {

class ScriptedPrompts final : public Prompts {
public:
    struct Box {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton default_button;
        QString informative{};  // of a box of three texts; its main text is `text`
        QString detail{};
    };
    struct Dialog {
        QString title;
        QString start;  // folder or proposed name
        QString filters;
    };

    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override {
        boxes.push_back({icon, title, text, buttons, default_button});
        if (!answers.empty()) {
            const auto answer = answers.front();
            answers.pop_front();
            EXPECT_TRUE(buttons.testFlag(answer)) << "no such button in " << title.toStdString();
            return answer;
        }
        if (buttons == QMessageBox::Ok) return QMessageBox::Ok;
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
        return next_file({title, folder, filters});
    }
    QString save_file_name(QWidget*, const QString& title, const QString& proposed, const QString& filters) override {
        return next_file({title, proposed, filters});
    }

    // Titles of the boxes shown so far, in order.
    QStringList titles() const {
        QStringList list;
        for (const Box& box : boxes) list << box.title;
        return list;
    }
    const Box& last() const { return boxes.back(); }

    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QString> files;  // answers of the file dialogs; empty text: cancelled
    std::vector<Box> boxes;
    std::vector<Dialog> dialogs;

private:
    QString next_file(Dialog dialog) {
        dialogs.push_back(std::move(dialog));
        if (files.empty()) {
            ADD_FAILURE() << "unanswered file dialog: " << dialogs.back().title.toStdString();
            return {};
        }
        QString file = files.front();
        files.pop_front();
        return file;
    }
};

// Puts a script in place of the window's prompts and returns it.
inline ScriptedPrompts& script(MainWindow& window) {
    auto prompts = std::make_unique<ScriptedPrompts>();
    ScriptedPrompts& ref = *prompts;
    window.set_prompts(std::move(prompts));
    return ref;
}

}  // namespace tavoline::test
