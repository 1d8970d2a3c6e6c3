#pragma once
// Qt's own file dialogs, reading in the application's language. Qt's file model writes its
// dates and sizes in the system's locale (the C locale gives "16 Dec 2026" and "1.6 MiB"), not
// in the default locale the rest of the window follows, so the dialogs show the model through
// a proxy that writes them.
// A platform's native dialog, where one is used, follows the desktop instead.

#include <QIdentityProxyModel>
#include <QString>

#include <memory>

class QFileDialog;
class QWidget;

namespace tavoline::file_dialogs {

// A file's size as the dialogs list it: "528 字节", "1.6 KB", "1.6 MB", in binary steps of
// 1,024 with one decimal in the default locale.
QString size_text(qint64 bytes);

// Writes a file model's modification dates in the default locale's short form and its
// sizes as size_text does; Qt writes both in the system's locale and in English units.
class DefaultLocaleTexts final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

enum class Purpose { OPEN, SAVE };

// A file dialog as the static QFileDialog functions set it up, with the date proxy in place.
// `path` is a folder, or a file to start with selected.
std::unique_ptr<QFileDialog> make(QWidget* parent, const QString& title, const QString& path,
                                  const QString& filters, Purpose purpose);

// The chosen file, or empty when cancelled.
QString open_file(QWidget* parent, const QString& title, const QString& folder, const QString& filters);
// The chosen path, or empty when cancelled; `chosen_filter`, when given, receives the filter it
// was chosen under.
QString save_file(QWidget* parent, const QString& title, const QString& proposed, const QString& filters,
                  QString* chosen_filter = nullptr);

}  // namespace tavoline::file_dialogs
