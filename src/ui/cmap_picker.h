#pragma once
// A combo box for choosing a colour map by name; each drop-down row shows the map as a
// gradient bar above its name.

#include <QComboBox>
#include <QStringList>

namespace tavoline {

class CmapPicker : public QComboBox {
    Q_OBJECT
public:
    // The role under which each item also holds its name.
    static constexpr int NameRole = Qt::UserRole + 1;

    explicit CmapPicker(QWidget* parent = nullptr);

    // The colour maps offered, in their order (the wind-rose colour maps).
    static const QStringList& names();
};

}  // namespace tavoline
