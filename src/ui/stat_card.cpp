/*
 * Builds cards of a title label over a value label, and rows of such cards from a list of entries.
 * The look supplies object names, margins and style sheets; an empty name or style is skipped.
 * Figures are changed through the value labels, which belong to their cards as Qt children and
 * must not be used after the card is gone.
 */
#include "ui/stat_card.h"

#include "core/text_format.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavoline {

StatCard::StatCard(const QString& title, const StatCardLook& look, QWidget* parent, const QString& icon)
    : QFrame(parent) {
    if (!look.frame_name.isEmpty()) setObjectName(look.frame_name);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(look.margins);
    if (look.spacing >= 0) column_->setSpacing(look.spacing);
    title_ = new QLabel(title, this);
    if (!look.title_name.isEmpty()) title_->setObjectName(look.title_name);
    if (!look.title_style.isEmpty()) title_->setStyleSheet(look.title_style);
    title_->setWordWrap(look.title_wraps);
    if (icon.isEmpty()) {
        column_->addWidget(title_);
    } else {
        icon_ = new QLabel(icon, this);
        auto* line = new QHBoxLayout();
        line->addWidget(icon_);
        line->addWidget(title_);
        // The stretch takes the spare width, keeping icon and title together at the leading edge.
        line->addStretch(1);
        column_->addLayout(line);
    }
    value_ = new QLabel(QString::fromUtf16(text_format::NOT_AVAILABLE), this);
    if (!look.value_style.isEmpty()) value_->setStyleSheet(look.value_style);
    value_->setWordWrap(look.value_wraps);
    column_->addWidget(value_);
}

std::map<QString, QLabel*> add_stat_card_row(QGridLayout& grid, QWidget* parent, std::span<const StatCardEntry> cards,
                                             const StatCardLook& look) {
    std::map<QString, QLabel*> values;
    int column = 0;
    for (const StatCardEntry& entry : cards) {
        // Copied for each entry, because filling in the accent uses up the "%1" that the next card
        // needs.
        StatCardLook own = look;
        own.value_style = look.value_style.arg(QLatin1String(entry.accent));
        auto* card = new StatCard(QString::fromUtf16(entry.title), own, parent);
        const QString key = QString::fromLatin1(entry.key);
        card->value()->setObjectName(QStringLiteral("card_") + key);
        // A repeated key still adds a card to the grid, but the map keeps only the later label.
        values[key] = card->value();
        grid.addWidget(card, 0, column++);
    }
    return values;
}

}  // namespace tavoline
