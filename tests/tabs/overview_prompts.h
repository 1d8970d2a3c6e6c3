#pragma once
// Answers the overview's file dialogs from a queue and records every box it shows.

#include "ui/prompts.h"

#include <QStringList>

#include <deque>
#include <vector>

namespace tavoline::test {

class OverviewPrompts final : public Prompts {
public:
    struct Box {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };

    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
        boxes.push_back({icon, title, text});
        return QMessageBox::Ok;
    }
    QString open_file_name(QWidget*, const QString& title, const QString&, const QString&) override { return next(title); }
    QString save_file_name(QWidget*, const QString& title, const QString&, const QString&) override { return next(title); }

    std::deque<QString> files;  // the paths the dialogs answer, in order; empty answers cancel
    QStringList dialog_titles;
    std::vector<Box> boxes;

private:
    QString next(const QString& title) {
        dialog_titles << title;
        if (files.empty()) return {};
        QString path = files.front();
        files.pop_front();
        return path;
    }
};

}  // namespace tavoline::test
