#pragma once
// The data editor on a test host that publishes edits back to it as the window does, with
// message boxes and file dialogs answered by the test.

#include "page_host_double.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/editor/editor_table.h"
#include "ui/prompts.h"
#include "tabs/fake_prompts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>

namespace tavoline::test {

class EditorHost : public PageHostDouble {
public:
    void data_published(const WeatherDataChange& change) override {
        PageHostDouble::data_published(change);
        mark_project_dirty();
        if (editor != nullptr) editor->on_data_changed();
    }
};

// A page with a small dataset loaded: three January days, or what the test builds.
struct EditorFixture : ::testing::Test {
    void SetUp() override {
        page = new EditorTab(host);
        host.editor = page;
        host.tabs->addTab(page, QStringLiteral("数据编辑"));
        prompts = install_prompts(*page);
        prompts->answer = QMessageBox::Yes;
        prompts->save_path = QString();
    }
    void load(const EpwBuilder& builder = EpwBuilder::days(QDate(2001, 1, 1), 3)) {
        source = builder.write(dir);
        epw_io::FileDigest read;
        put_data(host, std::make_shared<EPWData>(epw_io::parse(source, &read)));
        host.data_origin.source_sha256 = read.sha256;  // as the window records the file it opened
        page->on_data_changed();
    }
    EPWData& data() { return arrange(host); }
    EPWTableModel& model() { return *page->model(); }
    double value(const char* field, Eigen::Index record) { return data().get(field)(record); }
    template <class W>
    W* named(const char* name) {
        return find_named<W>(*page, name);
    }
    // Types into a cell as the view's editor would, and lets the queued publication run.
    bool type_cell(int row, int column, const QString& text) {
        const bool written = model().setData(model().index(row, column), text);
        QCoreApplication::processEvents();
        return written;
    }
    QString hint_text() { return named<QLabel>("hint")->text(); }

    QTemporaryDir dir;
    QString source;
    EditorHost host;
    EditorTab* page = nullptr;
    FakePrompts* prompts = nullptr;
};

}  // namespace tavoline::test
