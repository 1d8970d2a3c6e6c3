#pragma once
// A stand-in for the main window, so that pages can be built and driven on their own. It
// records the callbacks the pages make.

#include "tabs/comfort/comfort_tab.h"
#include "tabs/page_host.h"
#include "tabs/quality/quality_tab.h"
#include "support/working_data.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QTabWidget>

#include <memory>
#include <vector>

namespace tavoline::test {

class PageHostDouble : public PageHost {
public:
    PageHostDouble() {
        window_ = std::make_unique<QMainWindow>();
        tabs = new QTabWidget(window_.get());
        window_->setCentralWidget(tabs);
    }
    ~PageHostDouble() override { window_.reset(); }  // the pages go with their window

    void load_file(const QString& path) override { loaded.push_back(path); }
    const DataOrigin& origin() const override { return data_origin; }
    void mark_project_dirty() override { ++dirty_marks; }
    // The changes published, which reach no page unless a double says so.
    void data_published(const WeatherDataChange& change) override {
        commits.push_back({change.fields(), change.row_indices(), change.reason()});
    }
    void entry_logged() override {}
    void dirty_changed() override {}
    bool tracks_changes() const override { return true; }
    QString log_time() const override { return QStringLiteral("2026-03-01T14:05:09+08:00"); }
    void register_background_controller(BackgroundTaskController*) override {}
    QStatusBar* statusBar() const override { return window_->statusBar(); }
    QWidget* page_parent() override { return window_.get(); }
    std::array<TabPage*, 10> pages() const override {
        return {overview, windrose, psychro, comfort, air_handling, timeseries, editor, quality, design, export_tab};
    }

    QMainWindow& window() { return *window_; }

    // Where the data came from, as a test sets it.
    DataOrigin data_origin;
    QStringList loaded;
    int dirty_marks = 0;
    struct Commit {
        QStringList fields;  // as published: sorted
        std::vector<std::int64_t> records;
        QString reason;
    };
    std::vector<Commit> commits;

private:
    std::unique_ptr<QMainWindow> window_;
};

}  // namespace tavoline::test
