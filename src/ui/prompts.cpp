#include "ui/prompts.h"

#include "ui/file_dialogs.h"

namespace tavoline {

PromptsOwner::PromptsOwner() : prompts_(std::make_unique<QtPrompts>()) {}
PromptsOwner::~PromptsOwner() = default;

SaveChoice Prompts::save_file_choice(QWidget* parent, const QString& title, const QString& proposed,
                                     const QString& filters) {
    return {save_file_name(parent, title, proposed, filters), filters.section(QStringLiteral(";;"), 0, 0)};
}

QMessageBox::StandardButton QtPrompts::message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                               const QString& text, QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton default_button) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    if (default_button != QMessageBox::NoButton) box.setDefaultButton(default_button);
    return QMessageBox::StandardButton(box.exec());
}

QString QtPrompts::open_file_name(QWidget* parent, const QString& title, const QString& folder,
                                  const QString& filters) {
    return file_dialogs::open_file(parent, title, folder, filters);
}

QString QtPrompts::save_file_name(QWidget* parent, const QString& title, const QString& proposed,
                                  const QString& filters) {
    return file_dialogs::save_file(parent, title, proposed, filters);
}

SaveChoice QtPrompts::save_file_choice(QWidget* parent, const QString& title, const QString& proposed,
                                       const QString& filters) {
    SaveChoice choice;
    choice.path = file_dialogs::save_file(parent, title, proposed, filters, &choice.filter);
    return choice;
}

}  // namespace tavoline
