#include "ui/file_dialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>

#include <algorithm>

namespace tavoline::file_dialogs {
namespace {

// The file model's columns are name, size, type and modification date; Qt names none of them.
constexpr int DATE_COLUMN = 3;

QString run(QFileDialog& dialog, QString* chosen_filter) {
    if (dialog.exec() != QDialog::Accepted) return {};
    if (chosen_filter) *chosen_filter = dialog.selectedNameFilter();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

}  // namespace

QVariant DefaultLocaleDates::data(const QModelIndex& index, int role) const {
    if (role == Qt::DisplayRole && index.column() == DATE_COLUMN) {
        if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
            const QDateTime modified = files->lastModified(mapToSource(index));
            if (modified.isValid()) return QLocale().toString(modified, QLocale::ShortFormat);
        }
    }
    return QIdentityProxyModel::data(index, role);
}

std::unique_ptr<QFileDialog> make(QWidget* parent, const QString& title, const QString& path,
                                  const QString& filters, Purpose purpose) {
    auto dialog = std::make_unique<QFileDialog>(parent, title, path, filters);
    const bool save = purpose == Purpose::SAVE;
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setProxyModel(new DefaultLocaleDates(dialog.get()));
    // Qt sizes the date column for its own English form of a date; the default locale's may be wider.
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QString widest = QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(20, 58)), QLocale::ShortFormat);
        const int room = details->fontMetrics().horizontalAdvance(widest + QStringLiteral("MM"));
        QHeaderView* header = details->header();
        header->resizeSection(DATE_COLUMN, std::max(header->sectionSize(DATE_COLUMN), room));
    }
    return dialog;
}

QString open_file(QWidget* parent, const QString& title, const QString& folder, const QString& filters) {
    return run(*make(parent, title, folder, filters, Purpose::OPEN), nullptr);
}

QString save_file(QWidget* parent, const QString& title, const QString& proposed, const QString& filters,
                  QString* chosen_filter) {
    return run(*make(parent, title, proposed, filters, Purpose::SAVE), chosen_filter);
}

}  // namespace tavoline::file_dialogs
