#pragma once
// Combo boxes over an option table: each item shows its label and carries its key as item
// data, so that the page decides by currentData() and never by the text shown.

#include "core/option_table.h"

#include <QComboBox>
#include <QVariant>

namespace tavoline::keyed_combo {

template <class Key>
void add(QComboBox& box, Key key, const QString& label) {
    box.addItem(label, QVariant::fromValue(static_cast<int>(key)));
}

template <class Key, std::size_t N>
void fill(QComboBox& box, const OptionTable<Key, N>& table) {
    for (const Option<Key>& o : table) add(box, o.key, QString::fromUtf16(o.label));
}

// The current item's key; `fallback` while nothing is current.
template <class Key>
Key current(const QComboBox& box, Key fallback) {
    const QVariant data = box.currentData();
    return data.isValid() ? static_cast<Key>(data.toInt()) : fallback;
}

// Makes the item of `key` current; false when the box has none.
template <class Key>
bool select(QComboBox& box, Key key) {
    const int i = box.findData(QVariant::fromValue(static_cast<int>(key)));
    if (i >= 0) box.setCurrentIndex(i);
    return i >= 0;
}

// What a settings file or a project keeps of the box: the current item's key, or its text
// for a box whose items carry none (their text is then their name).
inline QVariant stored(const QComboBox& box) {
    const QVariant data = box.currentData();
    return data.isValid() ? data : QVariant(box.currentText());
}

// Makes current the item `value` names: the item whose key it is (compared as text, since a
// settings file gives numbers back as text), else the item shown with that text, as files of
// earlier versions stored a choice. False, the box unchanged, for any other value.
inline bool restore(QComboBox& box, const QVariant& value) {
    const QString wanted = value.toString();
    for (int i = 0; i < box.count(); ++i) {
        const QVariant key = box.itemData(i);
        if (key.isValid() && key.toString() == wanted) {
            box.setCurrentIndex(i);
            return true;
        }
    }
    const int i = box.findText(wanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0) box.setCurrentIndex(i);
    return i >= 0;
}

}  // namespace tavoline::keyed_combo
