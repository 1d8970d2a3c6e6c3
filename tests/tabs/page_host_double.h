#pragma once
// A stand-in for the main window, so that pages can be built and driven on their own. It
// records the callbacks the pages make.

#include "tabs/comfort/comfort_tab.h"
#include "tabs/page_host.h"
#include "tabs/quality/quality_tab.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QTabWidget>

#include <memory>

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
    void mark_project_dirty() override { ++dirty_marks; }
    void record_change(const QString& action, const QString& field = {}, std::int64_t affected = 0,
                       const QString& before = {}, const QString& after = {}, const QString& note = {}) override {
        change_log.push_back({QStringLiteral("2026-03-01T14:05:09+08:00"), action, field, affected, before, after, note});
    }
    std::optional<WeatherDataChange> commit_epw_edit(const std::optional<QStringList>&,
                                                     const std::optional<std::vector<std::int64_t>>&,
                                                     const QString&) override {
        return std::nullopt;
    }
    void register_background_controller(BackgroundTaskController*) override {}
    QStatusBar* statusBar() const override { return window_->statusBar(); }
    QWidget* page_parent() override { return window_.get(); }
    std::array<TabPage*, 10> pages() const override {
        return {overview, windrose, psychro, comfort, air_handling, timeseries, editor, quality, design, export_tab};
    }

    QMainWindow& window() { return *window_; }

    QStringList loaded;
    int dirty_marks = 0;

private:
    std::unique_ptr<QMainWindow> window_;
};

}  // namespace tavoline::test
