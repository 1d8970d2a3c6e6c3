#pragma once
// Tests pick a combo box's item as a user means it: by the item, never by the text it shows,
// so that a reworded label breaks no test and a test cannot pass on a label alone.

#include <QComboBox>
#include <QVariant>

#include <stdexcept>
#include <string>
#include <type_traits>

namespace tavoline::test {

// Makes current the item carrying `key` (an enum's, a number's or a name's); a box without
// such an item fails the test.
template <class Key>
void choose(QComboBox& box, Key key) {
    QVariant wanted;
    if constexpr (std::is_enum_v<Key>) wanted = QVariant::fromValue(static_cast<int>(key));
    else if constexpr (std::is_same_v<Key, QVariant>) wanted = key;
    else wanted = QVariant::fromValue(key);
    for (int i = 0; i < box.count(); ++i) {
        if (box.itemData(i) == wanted) {
            box.setCurrentIndex(i);
            return;
        }
    }
    throw std::runtime_error("no item keyed " + wanted.toString().toStdString() + " in \"" +
                             box.objectName().toStdString() + "\"");
}

inline void choose(QComboBox& box, const char* name) { choose(box, QString::fromUtf8(name)); }

}  // namespace tavoline::test
