/*
 * Builds Qt file dialogs whose details list writes dates and sizes in the default locale. make()
 * sets up the dialog, puts a DefaultLocaleTexts proxy between the file model and the views, then
 * widens the columns to fit the texts that proxy will write. open_file and save_file each build
 * one dialog, hand it to run() for the modal loop and let it go afterwards. size_text serves both
 * the proxy and the width measurement, so the two agree on what a size looks like.
 */
#include "ui/file_dialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>

#include <algorithm>
#include <iterator>

namespace tavoline::file_dialogs {
namespace {

// The file model's columns are name, size, type and modification date; Qt names none of them.
constexpr int SIZE_COLUMN = 1;
constexpr int DATE_COLUMN = 3;

// Widens a column of the details view to hold `widest` with a margin.
void make_room(QTreeView& details, int column, const QString& widest) {
    // Two extra capital Ms stand in for the cell's padding. The column only ever grows, so a width
    // that already suffices stays.
    const int room = details.fontMetrics().horizontalAdvance(widest + QStringLiteral("MM"));
    QHeaderView* header = details.header();
    header->resizeSection(column, std::max(header->sectionSize(column), room));
}

// Blocks until the dialog closes. On cancel it returns before touching `chosen_filter`, so the
// caller's string keeps its former value.
QString run(QFileDialog& dialog, QString* chosen_filter) {
    if (dialog.exec() != QDialog::Accepted) return {};
    if (chosen_filter) *chosen_filter = dialog.selectedNameFilter();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

}  // namespace

QString size_text(qint64 bytes) {
    constexpr qint64 KB = 1024;
    // 1,023 bytes still read as a plain count; 1,536 go on to become 1.5 KB.
    if (bytes < KB) return QStringLiteral("%1 字节").arg(bytes);
    const QLocale locale;
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / KB;
    std::size_t unit = 0;
    // 1023.96 KB reads "1024.0 KB": the next unit holds it.
    while (unit + 1 < std::size(units) && value >= KB - 0.05) {
        // A file of 1,048,535 bytes is 1023.96 KB, past the 1023.95 limit, so it is divided once
        // more and reads "1.0 MB". The loop ends at TB, where larger values simply keep growing.
        value /= KB;
        ++unit;
    }
    return locale.toString(value, 'f', 1) + u' ' + QLatin1String(units[unit]);
}

QVariant DefaultLocaleTexts::data(const QModelIndex& index, int role) const {
    // Over a source of another kind the cast gives null and each cell falls through to the base
    // class, as do folders' sizes, invalid dates and roles other than display.
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role == Qt::DisplayRole && files) {
        // The file model knows only its own indexes, so the proxy's index is mapped before asking
        // for date or size.
        const QModelIndex source = mapToSource(index);
        if (index.column() == DATE_COLUMN) {
            const QDateTime modified = files->lastModified(source);
            if (modified.isValid()) return QLocale().toString(modified, QLocale::ShortFormat);
        } else if (index.column() == SIZE_COLUMN && !files->isDir(source)) {
            return size_text(files->size(source));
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
    // The dialog is the proxy's parent and deletes it.
    dialog->setProxyModel(new DefaultLocaleTexts(dialog.get()));
    // Qt sizes the columns for its own English texts; the default locale's may be wider.
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // Day and month both have two digits here, so the sample stays long in a locale that drops
        // leading zeros.
        make_room(*details, DATE_COLUMN,
                  QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(20, 58)), QLocale::ShortFormat));
        const QString sizes[] = {size_text(1023), size_text(1023 * 1024)};
        make_room(*details, SIZE_COLUMN,
                  *std::max_element(std::begin(sizes), std::end(sizes), [&](const QString& a, const QString& b) {
                      // Compared by drawn width, not length: "1023 字节" has fewer characters than
                      // the KB text but wider ones.
                      return details->fontMetrics().horizontalAdvance(a) < details->fontMetrics().horizontalAdvance(b);
                  }));
        // Qt measured its heads before the theme's padding applied: every head is given its room.
        QHeaderView* header = details->header();
        // The size hints below depend on the style, so the header must be polished before they are
        // read.
        header->ensurePolished();
        for (int column = 0; column < header->count(); ++column)
            header->resizeSection(column, std::max(header->sectionSize(column), header->sectionSizeHint(column)));
    }
    return dialog;
}

QString open_file(QWidget* parent, const QString& title, const QString& folder, const QString& filters) {
    // The temporary dialog lives until the whole expression ends, which is after run() has copied
    // out the path.
    return run(*make(parent, title, folder, filters, Purpose::OPEN), nullptr);
}

QString save_file(QWidget* parent, const QString& title, const QString& proposed, const QString& filters,
                  QString* chosen_filter) {
    return run(*make(parent, title, proposed, filters, Purpose::SAVE), chosen_filter);
}

}  // namespace tavoline::file_dialogs
