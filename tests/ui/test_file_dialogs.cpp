// Qt's own file dialog as the window opens it: its dates in the application's language, and a
// save dialog that starts with the proposed file selected, as Qt's static dialogs do.

#include "ui/file_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace tavoline {
namespace {

// The default locale for one test, put back after it: the rest of the program sets it at start-up.
class ChineseDefaultLocale {
public:
    ChineseDefaultLocale() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }
    ~ChineseDefaultLocale() { QLocale::setDefault(before_); }
    ChineseDefaultLocale(const ChineseDefaultLocale&) = delete;
    ChineseDefaultLocale& operator=(const ChineseDefaultLocale&) = delete;

private:
    QLocale before_;
};

TEST(FileDialogs, TheDetailViewWritesDatesInTheDefaultLocale) {
    const ChineseDefaultLocale chinese;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("chicago.epw"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("LOCATION\n");
    ASSERT_TRUE(file.flush());  // a later flush would stamp the time again
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 16), QTime(9, 30)), QFileDevice::FileModificationTime));
    file.close();

    for (const file_dialogs::Purpose purpose : {file_dialogs::Purpose::OPEN, file_dialogs::Purpose::SAVE}) {
        const auto dialog = file_dialogs::make(nullptr, QStringLiteral("打开"), dir.path(),
                                               QStringLiteral("EPW 文件 (*.epw)"), purpose);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setViewMode(QFileDialog::Detail);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        const auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(view->model());
        ASSERT_NE(proxy, nullptr);
        const auto* files = qobject_cast<const QFileSystemModel*>(proxy->sourceModel());
        ASSERT_NE(files, nullptr);
        // The model fills in a thread of its own; the date is known once the file is listed.
        QString shown;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            shown = proxy->mapFromSource(files->index(path).siblingAtColumn(3)).data().toString();
            return !shown.isEmpty();
        }));
        EXPECT_EQ(shown, QStringLiteral("2026/12/16 09:30"));
        EXPECT_GT(view->header()->sectionSize(3), view->fontMetrics().horizontalAdvance(shown));
        EXPECT_EQ(view->model()->headerData(3, Qt::Horizontal).toString(), files->headerData(3, Qt::Horizontal));
    }
}

TEST(FileDialogs, ASaveDialogStartsWithTheProposedFileAndAnOpenDialogWantsAnExistingOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString proposed = dir.filePath(QStringLiteral("报告.pdf"));
    const auto save = file_dialogs::make(nullptr, QStringLiteral("保存"), proposed,
                                         QStringLiteral("PDF 文档 (*.pdf);;PNG 图片 (*.png)"),
                                         file_dialogs::Purpose::SAVE);
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->fileMode(), QFileDialog::AnyFile);
    EXPECT_EQ(save->selectedFiles(), QStringList{proposed});
    EXPECT_EQ(save->selectedNameFilter(), QStringLiteral("PDF 文档 (*.pdf)"));

    const auto open = file_dialogs::make(nullptr, QStringLiteral("打开"), dir.path(), QStringLiteral("EPW 文件 (*.epw)"),
                                         file_dialogs::Purpose::OPEN);
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(QDir(open->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
}

}  // namespace
}  // namespace tavoline
