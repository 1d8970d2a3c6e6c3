#pragma once
// The window asks and informs through this one small interface, so that tests can answer
// its message boxes and file dialogs. The default shows Qt's boxes and dialogs.

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tavoline {

// The answer of a save dialog: the chosen path (empty when cancelled) and the filter it was
// chosen under.
struct SaveChoice {
    QString path;
    QString filter;
};

// The three texts of a box that explains a failure: what happened, what the user may do,
// and the details, shown on request.
struct MessageTexts {
    QString text;
    QString informative;
    QString detail;

    // The three as one text, for whoever shows or records a single one.
    QString joined() const;
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // A modal message box; returns the button chosen. Its text is shown as plain text: it
    // may carry paths, file contents and error messages.
    virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton default_button = QMessageBox::NoButton) = 0;
    // A box of three texts; the default shows them joined in one.
    virtual QMessageBox::StandardButton detailed_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const MessageTexts& texts,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    // The chosen file, or empty when cancelled. `filters` is a Qt filter list ("A (*.a);;B (*)").
    virtual QString open_file_name(QWidget* parent, const QString& title, const QString& folder,
                                   const QString& filters) = 0;
    // `proposed` is the name (or path) the dialog starts with.
    virtual QString save_file_name(QWidget* parent, const QString& title, const QString& proposed,
                                   const QString& filters) = 0;
    // As save_file_name, and which of the filters was chosen. A dialog that cannot tell
    // answers with the first filter.
    virtual SaveChoice save_file_choice(QWidget* parent, const QString& title, const QString& proposed,
                                        const QString& filters);

protected:
    Prompts() = default;
    Prompts(const Prompts&) = default;
    Prompts& operator=(const Prompts&) = default;
};

// A box or file dialog that nobody is there to answer.
struct UnattendedPrompt {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;  // empty for a file dialog
    QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    bool file_dialog = false;
};

namespace prompts {

// Who answers instead of the screen when nobody can: an unattended start logs each box and takes
// its default, a test fails on a box it did not expect. Every box and file dialog that Qt's
// prompts or the error report would show goes to it; a file dialog is then cancelled. Empty (as
// in the program used by a person): shown. Returns the one it replaces.
using Unattended = std::function<QMessageBox::StandardButton(const UnattendedPrompt&)>;
Unattended set_unattended(Unattended answer);
const Unattended& unattended();

// The button a box answers with when nobody chooses: its default, else the one Qt makes default.
QMessageBox::StandardButton default_answer(QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton default_button);

}  // namespace prompts

class QtPrompts final : public Prompts {
public:
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override;
    QMessageBox::StandardButton detailed_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const MessageTexts& texts, QMessageBox::StandardButtons buttons) override;
    QString open_file_name(QWidget* parent, const QString& title, const QString& folder,
                           const QString& filters) override;
    QString save_file_name(QWidget* parent, const QString& title, const QString& proposed,
                           const QString& filters) override;
    SaveChoice save_file_choice(QWidget* parent, const QString& title, const QString& proposed,
                                const QString& filters) override;
};

// Whatever asks through prompts: the window and every page. Qt's boxes until a test puts
// its own in place.
class PromptsOwner {
public:
    Prompts& prompts() const { return *prompts_; }
    void set_prompts(std::unique_ptr<Prompts> prompts) { prompts_ = std::move(prompts); }

protected:
    PromptsOwner();
    ~PromptsOwner();
    PromptsOwner(const PromptsOwner&) = delete;
    PromptsOwner& operator=(const PromptsOwner&) = delete;

private:
    std::unique_ptr<Prompts> prompts_;
};

}  // namespace tavoline
