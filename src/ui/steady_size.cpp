#include "ui/steady_size.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QSet>
#include <QString>
#include <QWidget>

#include <unordered_map>

namespace tavoline {

void hold_size(QWidget& widget) {
    const QSize held = widget.minimumSize();
    const QSize wanted = widget.sizeHint().expandedTo(held);
    if (wanted != held || widget.maximumSize() != held) widget.setFixedSize(wanted);
}

namespace {

// The shapes of text a widget holds a size for, in the font they were measured in.
struct Measured {
    QFont font;
    QChar widest_digit;
    QSet<QString> shapes;
};

Measured& measured(QWidget& widget) {
    static std::unordered_map<const QObject*, Measured> all;
    const auto [it, added] = all.try_emplace(&widget);
    if (added) QObject::connect(&widget, &QObject::destroyed, [key = &widget] { all.erase(key); });
    Measured& m = it->second;
    // A few shapes per widget in practice; the bound keeps an odd caller from growing it forever.
    if (added || m.font != widget.font() || m.shapes.size() > 512) {
        m.font = widget.font();
        m.shapes.clear();
        const QFontMetricsF metrics(m.font);
        m.widest_digit = u'0';
        for (char16_t d = u'1'; d <= u'9'; ++d) {
            if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(m.widest_digit)) m.widest_digit = d;
        }
    }
    return m;
}

template <class W>
void steady_text(W& widget, const QString& text) {
    Measured& m = measured(widget);
    QString shape = text;
    for (QChar& c : shape) {
        if (c >= u'0' && c <= u'9') c = m.widest_digit;
    }
    if (!m.shapes.contains(shape)) {
        widget.setText(shape);
        hold_size(widget);
        m.shapes.insert(shape);
    }
    widget.setText(text);
}

}  // namespace

void set_steady_text(QLabel& label, const QString& text) { steady_text(label, text); }

void set_steady_text(QAbstractButton& button, const QString& text) { steady_text(button, text); }

}  // namespace tavoline
