// Qt's own file dialog as the window opens it: its dates and sizes in the application's language, and a
// save dialog that starts with the proposed file selected, as Qt's static dialogs do.

#include "ui/file_dialogs.h"
#include "ui/theme.h"

#include "support/output_folder.h"
#include "support/widget_pixels.h"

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
    // The member before_ is initialised ahead of this body, by QLocale's default constructor, so
    // it already holds the default in force until now when setDefault replaces it for the whole
    // process.
    ChineseDefaultLocale() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }
    ~ChineseDefaultLocale() { QLocale::setDefault(before_); }
    // A copy would put the old locale back from its own destructor, possibly while the test still
    // needs Chinese.
    ChineseDefaultLocale(const ChineseDefaultLocale&) = delete;
    ChineseDefaultLocale& operator=(const ChineseDefaultLocale&) = delete;

private:
    QLocale before_;
};

TEST(FileDialogs, SizesReadInChineseUnitsInStepsOf1024) {
    const ChineseDefaultLocale chinese;
    // Byte counts stay whole below 1024; above that the text has one decimal. 1024 * 1024 - 1 is
    // 1023.999 KB, which would round to 1024.0, so it moves up a unit. 1'677'722 / 1'048'576 gives
    // 1.6. The LL keeps 5 << 30 from overflowing an int.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 字节"},           {528, "528 字节"},        {1023, "1023 字节"},
        {1024, "1.0 KB"},        {1536, "1.5 KB"},         {1024 * 1024 - 1, "1.0 MB"},  // not "1024.0 KB"
        {1'677'722, "1.6 MB"},   {5LL << 30, "5.0 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(file_dialogs::size_text(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(FileDialogs, TheDetailViewWritesDatesAndSizesInTheDefaultLocaleWithRoomForThem) {
    const ChineseDefaultLocale chinese;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Both files match the dialog's name filter, and their sizes differ so that one shows in MB
    // and the other in bytes.
    const QString path = dir.filePath(QStringLiteral("chicago.epw"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Growing the file gives it the wanted size without writing any data.
    ASSERT_TRUE(file.resize(1'677'722));
    ASSERT_TRUE(file.flush());  // a later flush would stamp the time again
    // Qt sets file times through an open file, so this has to come before close().
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 16), QTime(9, 30)), QFileDevice::FileModificationTime));
    file.close();
    QFile small(dir.filePath(QStringLiteral("chicago.ddy")));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    ASSERT_TRUE(small.resize(528));
    small.close();
    // The folder is named like a matching file, so an empty size cell can come only from its being
    // a folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.epw")));

    for (const file_dialogs::Purpose purpose : {file_dialogs::Purpose::OPEN, file_dialogs::Purpose::SAVE}) {
        const auto dialog = file_dialogs::make(nullptr, QStringLiteral("打开"), dir.path(),
                                               QStringLiteral("EPW 文件 (*.epw *.ddy)"), purpose);
        // The tree view looked up below is a child of Qt's own widget dialog; a native dialog
        // would have none to find.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setViewMode(QFileDialog::Detail);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        const auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        // The view shows the file system model through a proxy, so both are needed: the model to
        // find a file by its path, the proxy to read what the view shows.
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(view->model());
        ASSERT_NE(proxy, nullptr);
        const auto* files = qobject_cast<const QFileSystemModel*>(proxy->sourceModel());
        ASSERT_NE(files, nullptr);
        const auto shown = [&](const QString& name, int column) {
            // Finds the row by path, moves to the wanted column and maps that index through the
            // proxy, so the text is the one displayed. Column 1 is the size and column 3 the
            // modification date.
            return proxy->mapFromSource(files->index(dir.filePath(name)).siblingAtColumn(column)).data().toString();
        };
        // The model fills in a thread of its own; the date is known once the file is listed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(QStringLiteral("chicago.epw"), 3).isEmpty(); }, 60000));
        EXPECT_EQ(shown(QStringLiteral("chicago.epw"), 3), QStringLiteral("2026/12/16 09:30"));
        EXPECT_EQ(shown(QStringLiteral("chicago.epw"), 1), QStringLiteral("1.6 MB"));
        EXPECT_EQ(shown(QStringLiteral("chicago.ddy"), 1), QStringLiteral("528 字节"));
        EXPECT_EQ(shown(QStringLiteral("folder.epw"), 1), QString());  // a folder has no size
        // The columns must be wider than their texts, or the view would cut them short, and the
        // proxy must pass the model's own headings on.
        for (const int column : {1, 3}) {
            EXPECT_GT(view->header()->sectionSize(column),
                      view->fontMetrics().horizontalAdvance(shown(QStringLiteral("chicago.epw"), column)));
            EXPECT_EQ(view->model()->headerData(column, Qt::Horizontal).toString(),
                      files->headerData(column, Qt::Horizontal));
        }
        // 1023 is the largest count still written in bytes. No row here shows it, but the size
        // column must have room for it.
        EXPECT_GT(view->header()->sectionSize(1), view->fontMetrics().horizontalAdvance(QStringLiteral("1023 字节")));
        // One picture is enough; a second pass would write to the same file name.
        if (purpose == file_dialogs::Purpose::OPEN) {
            dialog->grab().save(test::output_path(QStringLiteral("ui_screens"), QStringLiteral("file_dialog_details.png")));
        }
    }
}

TEST(FileDialogs, ASaveDialogStartsWithTheProposedFileAndAnOpenDialogWantsAnExistingOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This file is not created: a save dialog has to accept a name that does not exist yet.
    const QString proposed = dir.filePath(QStringLiteral("报告.pdf"));
    const auto save = file_dialogs::make(nullptr, QStringLiteral("保存"), proposed,
                                         QStringLiteral("PDF 文档 (*.pdf);;PNG 图片 (*.png)"),
                                         file_dialogs::Purpose::SAVE);
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->fileMode(), QFileDialog::AnyFile);
    // The selection is already there before the dialog is shown, as the full path and not just the
    // folder.
    EXPECT_EQ(save->selectedFiles(), QStringList{proposed});
    // The first of the filters separated by ";;" is the selected one.
    EXPECT_EQ(save->selectedNameFilter(), QStringLiteral("PDF 文档 (*.pdf)"));

    const auto open = file_dialogs::make(nullptr, QStringLiteral("打开"), dir.path(), QStringLiteral("EPW 文件 (*.epw)"),
                                         file_dialogs::Purpose::OPEN);
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(open->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
}

// A dialog opened in either theme takes that theme's page colour, whether a window is its
// parent or none is, and also after a switch.
TEST(FileDialogs, ADialogPaintsInTheThemeItOpensIn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* mode;
        QColor page;
    };
    // Light comes twice so that the switch is tried in both directions; the application starts
    // dark below, which makes the first case a real change too.
    const Case cases[] = {{"light", QColor(0xf5, 0xf7, 0xfb)}, {"dark", QColor(0x1e, 0x22, 0x30)}, {"light", QColor(0xf5, 0xf7, 0xfb)}};
    QWidget window;
    window.resize(300, 200);
    theme::apply_theme(*qApp, QStringLiteral("dark"));
    window.show();
    for (const Case& c : cases) {
        theme::switch_theme(*qApp, QString::fromLatin1(c.mode), {});
        // The cast gives both list elements the type QWidget*; a bare nullptr would leave the
        // loop's list type undeducible.
        for (QWidget* parent : {&window, static_cast<QWidget*>(nullptr)}) {
            SCOPED_TRACE(std::string(c.mode) + (parent ? " with a parent" : " without a parent"));
            const auto dialog = file_dialogs::make(parent, QStringLiteral("打开"), dir.path(), QStringLiteral("EPW 文件 (*.epw)"),
                                                   file_dialogs::Purpose::OPEN);
            dialog->resize(600, 400);
            dialog->show();
            // Lets the pending show, resize and style events run before the pixel is read.
            QApplication::processEvents();
            // The sample lies two pixels from the left edge and just above the bottom one, (2,
            // 397) at a height of 400, to meet the dialog's background and not one of its
            // controls.
            EXPECT_TRUE(test::same_color(test::rendered_color(*dialog, QPoint(2, dialog->height() - 3)), c.page))
                << test::rendered_color(*dialog, QPoint(2, dialog->height() - 3)).name().toStdString();
            dialog->hide();
        }
    }
    // The stylesheet belongs to the application and would otherwise reach the tests that run
    // later.
    qApp->setStyleSheet({});
}

}  // namespace
}  // namespace tavoline
