#pragma once
// A table column whose cells take one of a few fixed labels: edited through a combo box of
// those labels, so that the cell never holds a text the page would have to guess at.

#include <QStringList>
#include <QStyledItemDelegate>

namespace tavoline {

class ChoiceDelegate final : public QStyledItemDelegate {
public:
    ChoiceDelegate(QStringList labels, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QStringList labels_;
};

}  // namespace tavoline
