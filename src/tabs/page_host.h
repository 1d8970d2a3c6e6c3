#pragma once
// The main window as its pages see it. Pages sit below the window in the build, so they
// reach it through this base: the working dataset, the open project and the few callbacks
// they may make. MainWindow derives from it and keeps every field here up to date; the
// working data are the document's, which the window listens to, and where they came from is
// the open project's.

#include "core/data_dependencies.h"
#include "core/epw_io.h"
#include "core/weather_document.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QStatusBar;
class QTabWidget;
class QWidget;

namespace tavoline {

class BackgroundTaskController;
class ComfortTab;
class QualityTab;
class TabPage;

// Where the working data came from, as the open project records it.
struct DataOrigin {
    // Absolute path of the source EPW; empty when none is recorded.
    QString file_path;
    // Path of the open project file; empty when there is none.
    QString project_path;
    // Upper-case hexadecimal SHA-256 of the source file as opened; empty when not known.
    QString source_sha256;
    // Size in bytes of the file whose digest source_sha256 is; none when not known.
    std::optional<std::int64_t> source_size;
};

class PageHost : public DocumentListener {
    // First, so that the views below it are bound to it.
    WeatherDocument document_{*this};

public:
    virtual ~PageHost() = default;
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;

    // The working data and the one way to change it: every write, load and log entry goes
    // through the document, which tells the window (DocumentListener) to bring the pages along.
    WeatherDocument& document() { return document_; }
    const WeatherDocument& document() const { return document_; }

    // Read-only views of the document. The working dataset; none before the first load.
    const std::shared_ptr<const EPWData>& epw = document_.data();
    // Where the working data came from.
    virtual const DataOrigin& origin() const = 0;
    // Oldest first, at most 500 entries.
    const std::vector<ChangeLogEntry>& change_log = document_.change_log();
    // The document's unsaved-changes flag, read and set as a flag.
    class DirtyFlag {
    public:
        explicit DirtyFlag(WeatherDocument& document) : document_(document) {}
        DirtyFlag(const DirtyFlag&) = delete;
        operator bool() const { return document_.dirty(); }
        DirtyFlag& operator=(bool dirty) {
            document_.set_dirty(dirty);
            return *this;
        }

    private:
        WeatherDocument& document_;
    };
    DirtyFlag project_dirty{document_};
    // Edit counter: one up per committed edit, never reset.
    const std::int64_t& data_revision = document_.revision();
    // Dark at every start. Projects store it and the style sheet is chosen by it by its key;
    // pages that paint ask theme().
    enum class Theme { dark, light };
    Theme theme_mode = Theme::dark;
    Theme theme() const { return theme_mode; }
    // "dark" or "light": the theme's name in project files and to the style sheets.
    static QString theme_key(Theme theme) { return theme == Theme::light ? QStringLiteral("light") : QStringLiteral("dark"); }
    // The theme of a key; none for any other text.
    static std::optional<Theme> theme_of_key(QStringView key) {
        if (key == u"dark") return Theme::dark;
        if (key == u"light") return Theme::light;
        return std::nullopt;
    }
    // The folder of the last EPW file this window was asked to export; empty before the first.
    QString epw_export_folder;
    // "full" or "filename": how saved projects record the source EPW.
    QString project_path_policy = QStringLiteral("full");

    // The central tab widget and the ten pages in tab order. A page constructed later may
    // use one constructed earlier; the others are still null during construction. Only the
    // pages the window calls beyond the page protocol are typed: pages reach one another
    // through link<Link>() (tab_page.h), never through these types.
    QTabWidget* tabs = nullptr;
    TabPage* overview = nullptr;
    TabPage* windrose = nullptr;
    TabPage* psychro = nullptr;
    ComfortTab* comfort = nullptr;
    TabPage* air_handling = nullptr;
    TabPage* timeseries = nullptr;
    TabPage* editor = nullptr;
    QualityTab* quality = nullptr;
    TabPage* design = nullptr;
    TabPage* export_tab = nullptr;

    // The ten pages in tab order; null for those not built yet.
    virtual std::array<TabPage*, 10> pages() const = 0;
    // The first page that offers `Link` (page_links.h), or null.
    template <class Link>
    Link* link() const;

    // Opens an EPW file as the working data, without the unsaved-changes question.
    virtual void load_file(const QString& path) = 0;
    // Marks the project modified; nothing while no data is loaded or during a restore.
    virtual void mark_project_dirty() = 0;
    // Appends a change-log entry stamped with the local time and marks the project dirty.
    void record_change(const QString& action, const QString& field = {}, std::int64_t affected = 0,
                       const QString& before = {}, const QString& after = {}, const QString& note = {}) {
        document_.log({{}, action, field, affected, before, after, note});
    }
    // Publishes an in-place edit of `epw` to the pages it affects; none without data. An edit
    // made through document().begin_edit publishes itself when committed.
    std::optional<WeatherDataChange> commit_epw_edit(
        const std::optional<QStringList>& fields = std::nullopt,
        const std::optional<std::vector<std::int64_t>>& changed_indices = std::nullopt, const QString& reason = {}) {
        return document_.publish(fields, changed_indices, reason);
    }
    // Remembers a page's background-task controller once, so that loads and the close can
    // stop its work.
    virtual void register_background_controller(BackgroundTaskController* controller) = 0;
    // For transient page messages.
    virtual QStatusBar* statusBar() const = 0;
    // The widget a page is built under: where it will sit, so that each child takes the
    // window's style sheet as it is made; a page moved there later has the style pushed
    // through every child again.
    virtual QWidget* page_parent() = 0;

protected:
    PageHost() = default;
};

}  // namespace tavoline
