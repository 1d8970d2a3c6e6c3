#pragma once
// Prompts that answer every box with OK and every save dialog with `save_path`, and remember
// what they were shown.

#include "ui/prompts.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace tavoline::test {

struct Box {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

class RecordingPrompts final : public Prompts {
public:
    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
        boxes.push_back({icon, title, text});
        if (during_message) during_message();
        return QMessageBox::Ok;
    }
    QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    // Remembers "title|proposed|filters".
    QString save_file_name(QWidget*, const QString& title, const QString& proposed, const QString& filters) override {
        asked << title + u'|' + proposed + u'|' + filters;
        return save_path;
    }

    std::vector<Box> boxes;
    QStringList asked;
    QString save_path;
    // Runs while a box is up, as the user's other clicks would.
    std::function<void()> during_message;
};

}  // namespace tavoline::test
