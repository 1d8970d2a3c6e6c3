#include "ui/status_bar.h"

#include <QHelpEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <vector>

namespace tavoline {
namespace {

// The room the message keeps from the first permanent widget, the separator at its middle.
constexpr int SEPARATOR_ROOM = 14;
constexpr int MESSAGE_LEFT = 6;

// Kept on the bar itself, so that covers and the window agree on one bar of any kind.
constexpr char NOTICE_PROPERTY[] = "tavoline_session_notice";
constexpr char DATA_PROPERTY[] = "tavoline_data_generation";
constexpr char COVER_PROPERTY[] = "tavoline_cover";

quint64 data_generation(const QStatusBar& bar) { return bar.property(DATA_PROPERTY).toULongLong(); }

}  // namespace

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {}

std::vector<const QWidget*> StatusBar::permanent_widgets() const {
    // While a message stands the bar hides its normal widgets: the visible ones are permanent.
    std::vector<const QWidget*> shown;
    for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && child->isVisible() && !qobject_cast<const QSizeGrip*>(child)) shown.push_back(child);
    }
    std::sort(shown.begin(), shown.end(), [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    return shown;
}

QRect StatusBar::message_rect() const {
    const auto permanent = permanent_widgets();
    const int right = permanent.empty() ? width() - 12 : permanent.front()->x() - SEPARATOR_ROOM;
    return {MESSAGE_LEFT, 0, std::max(0, right - MESSAGE_LEFT), height()};
}

QString StatusBar::shown_message() const {
    return fontMetrics().elidedText(currentMessage(), Qt::ElideRight, message_rect().width());
}

void StatusBar::paintEvent(QPaintEvent* event) {
    if (currentMessage().isEmpty()) {
        QStatusBar::paintEvent(event);
        return;
    }
    // Qt would draw the message whole up to the permanent widgets, cut mid-character: the
    // bar is drawn here as Qt draws it, with the message elided in a room of its own.
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    const auto permanent = permanent_widgets();
    for (const QWidget* item : permanent) {
        QStyleOption frame;
        frame.rect = item->geometry().adjusted(-2, -1, 2, 1);
        frame.palette = palette();
        frame.state = QStyle::State_None;
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &painter, item);
    }
    const QRect room = message_rect();
    painter.setPen(palette().windowText().color());
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown_message());
    if (!permanent.empty()) {
        QColor line = palette().windowText().color();
        line.setAlphaF(0.5);
        painter.setPen(line);
        const int x = room.right() + SEPARATOR_ROOM / 2;
        painter.drawLine(x, height() / 4, x, height() - height() / 4);
    }
}

bool StatusBar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QRect room = message_rect();
        if (room.contains(help->pos()) && shown_message() != currentMessage()) {
            QToolTip::showText(help->globalPos(), currentMessage(), this, room);
            return true;
        }
    }
    return QStatusBar::event(event);
}

namespace status_bar {

int remaining_ms(const QStatusBar& bar) {
    // The bar times its message with its one timer of its own.
    const auto* timer = bar.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    // A coarse timer may tell a little more than its interval.
    return timer && timer->isActive() ? std::clamp(timer->remainingTime(), 1, timer->interval()) : 0;
}

void show_notice(QStatusBar& bar, const QString& text) {
    bar.setProperty(NOTICE_PROPERTY, text);
    bar.showMessage(text);
}

void new_data(QStatusBar& bar) {
    bar.setProperty(DATA_PROPERTY, data_generation(bar) + 1);
    // A cover tells what a page is doing now; what it covers is dropped when it ends.
    const QString current = bar.currentMessage();
    if (current.isEmpty() || current == bar.property(NOTICE_PROPERTY).toString() ||
        current == bar.property(COVER_PROPERTY).toString()) {
        return;
    }
    bar.clearMessage();
}

void Cover::show(QStatusBar& bar, const QString& text) {
    // A message that has replaced the cover meanwhile is the one covered now.
    if (shown_.isEmpty() || bar.currentMessage() != shown_) {
        covered_ = bar.currentMessage();
        covered_data_ = data_generation(bar);
        const int remaining = remaining_ms(bar);
        covered_until_ = remaining > 0 ? QDeadlineTimer(remaining) : QDeadlineTimer(QDeadlineTimer::Forever);
    }
    shown_ = text;
    bar.setProperty(COVER_PROPERTY, text);
    bar.showMessage(text);
}

void Cover::end(QStatusBar& bar) {
    if (!shown_.isEmpty() && bar.currentMessage() == shown_) {
        const bool of_other_data = covered_data_ != data_generation(bar) &&
                                   covered_ != bar.property(NOTICE_PROPERTY).toString();
        if (covered_.isEmpty() || covered_until_.hasExpired() || of_other_data) {
            bar.clearMessage();
        } else if (covered_until_.isForever()) {
            bar.showMessage(covered_);
        } else {
            bar.showMessage(covered_, int(std::max<qint64>(1, covered_until_.remainingTime())));
        }
    }
    if (bar.property(COVER_PROPERTY).toString() == shown_) bar.setProperty(COVER_PROPERTY, QVariant());
    shown_.clear();
    covered_.clear();
}

}  // namespace status_bar
}  // namespace tavoline
