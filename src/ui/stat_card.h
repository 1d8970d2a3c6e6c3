#pragma once
// The card a page shows a headline figure in: a small title over a large value, in a frame the
// theme's sheet colours. Pages differ only in spacing and type, which a look holds.

#include <QFrame>
#include <QMargins>
#include <QString>

#include <map>
#include <span>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace tavoline {

struct StatCardLook {
    QString frame_name;  // the frame's object name, by which the theme's sheet colours it
    QMargins margins;
    int spacing = -1;    // between title and value; negative: the style's
    QString title_name;  // the title's object name, for a title the sheet styles by name
    QString title_style;
    QString value_style;  // in a row of cards, "%1" stands for the card's accent colour
    bool title_wraps = false;
    bool value_wraps = false;
};

class StatCard : public QFrame {
    Q_OBJECT
public:
    // With an `icon`, the title stands behind it on one line. The value starts as "—".
    StatCard(const QString& title, const StatCardLook& look, QWidget* parent = nullptr, const QString& icon = {});

    QLabel* title() const { return title_; }
    QLabel* value() const { return value_; }
    QLabel* icon() const { return icon_; }  // null without one

protected:
    // Below the value, for what a card shows besides it.
    QVBoxLayout* column() const { return column_; }

private:
    QVBoxLayout* column_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* value_ = nullptr;
};

// One card of a row; its value label is named "card_<key>".
struct StatCardEntry {
    const char* key;
    const char16_t* title;
    const char* accent;
};

// A card for each entry along the first row of `grid`, its value in the entry's accent colour;
// returns the value labels by key.
std::map<QString, QLabel*> add_stat_card_row(QGridLayout& grid, QWidget* parent, std::span<const StatCardEntry> cards,
                                             const StatCardLook& look);

}  // namespace tavoline
