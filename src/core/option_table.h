#pragma once
// A choice that code decides by and that the user sees as a label: one table of
// {key, label} per choice, so that a reworded label changes one line and nothing that
// decides. Stored files that hold the label are read into the key through label_key.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tavoline {

template <class Key>
struct Option {
    Key key;
    const char16_t* label;
};

template <class Key, std::size_t N>
using OptionTable = std::array<Option<Key>, N>;

// The label of `key`; empty for a key the table lacks.
template <class Key, std::size_t N>
QString option_label(const OptionTable<Key, N>& table, Key key) {
    for (const Option<Key>& o : table)
        if (o.key == key) return QString::fromUtf16(o.label);
    return {};
}

template <class Key, std::size_t N>
QStringList option_labels(const OptionTable<Key, N>& table) {
    QStringList labels;
    for (const Option<Key>& o : table) labels << QString::fromUtf16(o.label);
    return labels;
}

// The key shown as `label`; none for any other text.
template <class Key, std::size_t N>
std::optional<Key> label_key(const OptionTable<Key, N>& table, QStringView label) {
    for (const Option<Key>& o : table)
        if (label == QStringView(o.label)) return o.key;
    return std::nullopt;
}

}  // namespace tavoline
