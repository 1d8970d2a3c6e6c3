#pragma once
// Shared layout widgets of the pages.

#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tavoline {

// Header text of a file (a station name can be megabytes long) shown in a label: laying out
// such a text word-wrapped freezes the window, so a label shows at most this many characters.
inline constexpr qsizetype FILE_TEXT_CHARS = 160;

// `text` cut to FILE_TEXT_CHARS characters with an ellipsis; unchanged when it fits.
QString shortened_file_text(const QString& text);
// Shows `text` as plain text, shortened; a shortened label carries the whole text in its
// tooltip, and an unshortened one none.
void set_file_text(QLabel* label, const QString& text);

// A full-width disclosure section: a header button with an arrow and a title over a content
// frame that callers fill through content_layout. The style sheets address the header as
// "sectionToggle" and the frame as "sectionContent".
class CollapsibleSection : public QWidget {
    Q_OBJECT
public:
    explicit CollapsibleSection(const QString& title, QWidget* parent = nullptr, bool expanded = false);

    void setTitle(const QString& title);
    QString title() const { return title_; }
    // Sets the header without letting it emit its signals, so that code that restores a saved
    // state does not run the handlers of a user click.
    void setExpanded(bool expanded);
    bool isExpanded() const;

    QToolButton* toggle = nullptr;
    QFrame* content = nullptr;
    QVBoxLayout* content_layout = nullptr;

private:
    void refresh_text();
    QString title_;
};

}  // namespace tavoline
