/*
 * Asks the user through Qt's boxes and file dialogs, unless an unattended answerer is set: then
 * that function receives a description of the prompt and no window opens. The answerer is one
 * process-wide function, swapped by set_unattended and looked up by each QtPrompts method before
 * it builds anything. A message box returns the answerer's button unchanged, while a file dialog
 * discards it and comes back empty. PromptsOwner starts with a QtPrompts, so prompts() has an
 * object to return before set_prompts is called.
 */
#include "ui/prompts.h"

#include "ui/file_dialogs.h"

#include <QStringList>

#include <utility>

namespace tavoline {
namespace prompts {
namespace {

// The local static is built at first use, so even a call made during static initialisation
// elsewhere finds a constructed, empty function.
Unattended& answerer() {
    static Unattended answer;
    return answer;
}

// A file dialog nobody answers is cancelled, once the answerer has been told of it.
bool file_dialog_unattended(const QString& title) {
    const Unattended& answer = answerer();
    if (!answer) return false;
    UnattendedPrompt prompt;
    prompt.title = title;
    prompt.file_dialog = true;
    answer(prompt);
    return true;
}

}  // namespace

// Handing back the old answerer lets a caller put it back later by passing it in again; an empty
// function brings the screen prompts back.
Unattended set_unattended(Unattended answer) { return std::exchange(answerer(), std::move(answer)); }

const Unattended& unattended() { return answerer(); }

QMessageBox::StandardButton default_answer(QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton default_button) {
    // A default that is not among the buttons is passed over: Ok|Cancel with a default of Yes goes
    // on to the loop and gives Ok.
    if (default_button != QMessageBox::NoButton && buttons.testFlag(default_button)) return default_button;
    // Qt's own choice: the first button of the accepting role, in its order of buttons.
    for (const QMessageBox::StandardButton accepting :
         {QMessageBox::Ok, QMessageBox::Save, QMessageBox::Open, QMessageBox::Yes, QMessageBox::YesToAll,
          QMessageBox::SaveAll, QMessageBox::Retry, QMessageBox::Ignore}) {
        if (buttons.testFlag(accepting)) return accepting;
    }
    // Without one: the box's only kind of answer (a box given no button shows OK).
    for (int button = QMessageBox::FirstButton; button <= QMessageBox::LastButton; button <<= 1) {
        if (buttons.testFlag(QMessageBox::StandardButton(button))) return QMessageBox::StandardButton(button);
    }
    return QMessageBox::Ok;
}

}  // namespace prompts

PromptsOwner::PromptsOwner() : prompts_(std::make_unique<QtPrompts>()) {}
PromptsOwner::~PromptsOwner() = default;

// The main text is kept even when empty. The empty part before the detail becomes a blank line, so
// "A", "B", "C" join as "A\nB\n\nC".
QString MessageTexts::joined() const {
    QStringList parts{text};
    if (!informative.isEmpty()) parts << informative;
    if (!detail.isEmpty()) parts << QString() << detail;
    return parts.join(u'\n');
}

QMessageBox::StandardButton Prompts::detailed_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const MessageTexts& texts, QMessageBox::StandardButtons buttons) {
    return message(parent, icon, title, texts.joined(), buttons);
}

SaveChoice Prompts::save_file_choice(QWidget* parent, const QString& title, const QString& proposed,
                                     const QString& filters) {
    // With the filters "A (*.a);;B (*)" the answer's filter is "A (*.a)", even when the path is
    // empty because the dialog was cancelled.
    return {save_file_name(parent, title, proposed, filters), filters.section(QStringLiteral(";;"), 0, 0)};
}

QMessageBox::StandardButton QtPrompts::message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                               const QString& text, QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton default_button) {
    if (const prompts::Unattended& answer = prompts::unattended()) {
        return answer(UnattendedPrompt{icon, title, text, buttons, default_button, false});
    }
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    if (default_button != QMessageBox::NoButton) box.setDefaultButton(default_button);
    return QMessageBox::StandardButton(box.exec());
}

QMessageBox::StandardButton QtPrompts::detailed_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                               const MessageTexts& texts, QMessageBox::StandardButtons buttons) {
    if (const prompts::Unattended& answer = prompts::unattended()) {
        // The answerer sees the joined texts in one string, and no default button, as this call
        // takes none.
        return answer(UnattendedPrompt{icon, title, texts.joined(), buttons, QMessageBox::NoButton, false});
    }
    QMessageBox box(icon, title, texts.text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(texts.informative);
    box.setDetailedText(texts.detail);
    return QMessageBox::StandardButton(box.exec());
}

QString QtPrompts::open_file_name(QWidget* parent, const QString& title, const QString& folder,
                                  const QString& filters) {
    if (prompts::file_dialog_unattended(title)) return {};
    return file_dialogs::open_file(parent, title, folder, filters);
}

QString QtPrompts::save_file_name(QWidget* parent, const QString& title, const QString& proposed,
                                  const QString& filters) {
    if (prompts::file_dialog_unattended(title)) return {};
    return file_dialogs::save_file(parent, title, proposed, filters);
}

SaveChoice QtPrompts::save_file_choice(QWidget* parent, const QString& title, const QString& proposed,
                                       const QString& filters) {
    // Both fields stay empty when nobody answers, so here a cancelled choice carries no filter,
    // unlike the base class's.
    SaveChoice choice;
    if (prompts::file_dialog_unattended(title)) return choice;
    choice.path = file_dialogs::save_file(parent, title, proposed, filters, &choice.filter);
    return choice;
}

}  // namespace tavoline
