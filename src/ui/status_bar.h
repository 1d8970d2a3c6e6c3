#pragma once
// The window's status bar. A temporary message belongs to the moment it was made: one that
// another covers for a while comes back only for what remains of its time. A message that
// does not fit beside the permanent widgets is elided, whole in its tooltip, and a separator
// keeps it apart from them.

#include <QDeadlineTimer>
#include <QStatusBar>
#include <QString>

#include <vector>

namespace tavoline {

class StatusBar final : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    // Where the temporary message is drawn: from the left edge to the separator.
    QRect message_rect() const;
    // The temporary message as drawn: elided when it is wider than its room.
    QString shown_message() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The visible permanent widgets from left to right.
    std::vector<const QWidget*> permanent_widgets() const;
};

namespace status_bar {

// Milliseconds before the bar's current message times out; 0 when it stays until replaced.
int remaining_ms(const QStatusBar& bar);

// A message of the session rather than of the open data (e.g. a settings notice): it stands
// until replaced and outlives the opening of another file.
void show_notice(QStatusBar& bar, const QString& text);
// Other data replaces the open data: every message about the old data goes at once, and a cover
// that is up brings none of them back. A session notice stays.
void new_data(QStatusBar& bar);

// A message shown over the bar's current one for a while, e.g. while a page is busy.
class Cover {
public:
    // Shows `text` until end(), keeping the message it covers with its time.
    void show(QStatusBar& bar, const QString& text);
    // Takes the text away when it still stands. The covered message comes back for what
    // remains of its time, and not at all once that has passed.
    void end(QStatusBar& bar);

private:
    QString shown_;
    QString covered_;
    QDeadlineTimer covered_until_;
    quint64 covered_data_ = 0;  // the bar's data when the covered message stood
};

}  // namespace status_bar
}  // namespace tavoline
