#pragma once
// The ten real pages, each wrapped so that the window's calls into it (refresh, restore of its
// project section, theme) are written to one shared journal, in order, as "<key>:<call>".
// A test can also make one page's refresh or restore fail.

#include "main/main_window.h"
#include "tabs/air_handling/air_handling_tab.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/design/design_tab.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/export/export_tab.h"
#include "tabs/overview/overview_tab.h"
#include "tabs/psychro/psychro_tab.h"
#include "tabs/quality/quality_tab.h"
#include "tabs/timeseries/timeseries_tab.h"
#include "tabs/windrose/windrose_tab.h"

#include "core/errors.h"

#include <QStringList>

#include <functional>
#include <utility>

namespace tavoline::test {

struct Journal {
    QStringList calls;
    QString failing_refresh;  // key of a page whose refresh throws
    QString failing_restore;  // key of a page whose restore throws
    // Runs inside every refresh, before the page's own (to look at the window mid-load).
    std::function<void(const QString& key)> on_refresh;

    QStringList take() { return std::exchange(calls, {}); }
};

template <class Page>
class Recorded : public Page {
public:
    Recorded(PageHost& host, Journal& journal, QString key) : Page(host), journal_(journal), key_(std::move(key)) {}

    void on_data_changed() override {
        journal_.calls << key_ + QStringLiteral(":data");
        if (journal_.on_refresh) journal_.on_refresh(key_);
        if (journal_.failing_refresh == key_) throw ValueError(QStringLiteral("%1 页面刷新出错").arg(key_));
        Page::on_data_changed();
    }

protected:
    Journal& journal_;
    QString key_;
};

// A page with its own project section: it saves a marker naming itself and records which
// section it is given back.
template <class Page>
class RecordedState : public Recorded<Page> {
public:
    using Recorded<Page>::Recorded;

    nlohmann::ordered_json project_state() const override {
        nlohmann::ordered_json state = Page::project_state();
        if (state.is_object()) state["saved_by"] = this->key_.toStdString();
        return state;
    }
    void restore_project_state(const nlohmann::ordered_json& state) override {
        const auto by = state.is_object() && state.contains("saved_by") ? QString::fromStdString(state["saved_by"].get<std::string>())
                                                                        : QStringLiteral("-");
        this->journal_.calls << this->key_ + QStringLiteral(":restore(") + by + u')';
        if (this->journal_.failing_restore == this->key_) throw ValueError(QStringLiteral("%1 状态无法恢复").arg(this->key_));
        Page::restore_project_state(state);
    }
};

template <class Base>
class RecordedTheme : public Base {
public:
    using Base::Base;
    void on_theme_changed() override {
        this->journal_.calls << this->key_ + QStringLiteral(":theme");
        Base::on_theme_changed();
    }
};

inline PageFactory recording_pages(Journal& journal) {
    PageFactory f;
    f.overview = [&journal](PageHost& h) { return new RecordedState<OverviewTab>(h, journal, QStringLiteral("overview")); };
    f.windrose = [&journal](PageHost& h) { return new Recorded<WindroseTab>(h, journal, QStringLiteral("windrose")); };
    f.psychro = [&journal](PageHost& h) {
        return new RecordedTheme<RecordedState<PsychroTab>>(h, journal, QStringLiteral("psychro"));
    };
    f.comfort = [&journal](PageHost& h) {
        return new RecordedState<ComfortTab>(h, journal, QStringLiteral("comfort"));
    };
    f.air_handling = [&journal](PageHost& h) {
        return new RecordedState<AirHandlingTab>(h, journal, QStringLiteral("air_handling"));
    };
    f.timeseries = [&journal](PageHost& h) {
        return new RecordedState<TimeseriesTab>(h, journal, QStringLiteral("timeseries"));
    };
    f.editor = [&journal](PageHost& h) { return new RecordedState<EditorTab>(h, journal, QStringLiteral("editor")); };
    f.quality = [&journal](PageHost& h) { return new RecordedTheme<Recorded<QualityTab>>(h, journal, QStringLiteral("quality")); };
    f.design = [&journal](PageHost& h) { return new Recorded<DesignTab>(h, journal, QStringLiteral("design")); };
    f.export_tab = [&journal](PageHost& h) { return new Recorded<ExportTab>(h, journal, QStringLiteral("export")); };
    return f;
}

}  // namespace tavoline::test
