#pragma once
// Shared layout widgets of the pages.

#include <QString>
#include <QWidget>

class QFrame;
class QToolButton;
class QVBoxLayout;

namespace tavoline {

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
