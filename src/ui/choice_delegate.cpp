/*
 * Cell text travels from the model into a combo box and back as the label itself, matched by exact
 * text.
 */
#include "ui/choice_delegate.h"

#include <QComboBox>

#include <algorithm>
#include <utility>

namespace tavoline {

ChoiceDelegate::ChoiceDelegate(QStringList labels, QObject* parent)
    : QStyledItemDelegate(parent), labels_(std::move(labels)) {}

QWidget* ChoiceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    box->addItems(labels_);
    return box;
}

void ChoiceDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    // A text not among the labels gives -1, raised to 0: the first label shows, and committing the
    // editor then writes it over the old text.
    box->setCurrentIndex(std::max(0, int(labels_.indexOf(index.data(Qt::EditRole).toString()))));
}

void ChoiceDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

}  // namespace tavoline
