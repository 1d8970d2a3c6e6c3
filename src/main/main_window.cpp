/*
 * Takes the program from its command line to a running main window. start_action() sorts the first
 * argument, _open_start_action() queues the matching load, message or recovery offer for the event
 * loop, and run_without_splash() turns the outcome into the exit code. The window builds ten
 * pages, hands loading and saving to its ProjectSession, and carries data changes, theme switches
 * and dirty marks between pages, title and status bar. Closing keeps a fixed order: ask, stop the
 * autosave timer, end background work, remove the recovery file.
 */
#include "main/main_window.h"

#include "core/app_info.h"
#include "core/errors.h"
#include "core/settings_store.h"
#include "main/autosave.h"
#include "main/logos.h"
#include "main/qt_translations.h"
#include "tabs/air_handling/air_handling_tab.h"
#include "tabs/comfort/comfort_tab.h"
#include "tabs/design/design_tab.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/export/export_tab.h"
#include "tabs/overview/overview_tab.h"
#include "tabs/psychro/psychro_tab.h"
#include "tabs/quality/quality_tab.h"
#include "tabs/page_links.h"
#include "tabs/tab_page.h"
#include "tabs/timeseries/timeseries_tab.h"
#include "tabs/windrose/windrose_tab.h"
#include "ui/background_task.h"
#include "ui/guard.h"
#include "ui/i18n.h"
#include "ui/page_builder.h"
#include "ui/prompts.h"
#include "ui/status_bar.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QSysInfo>
#include <QTabWidget>
#include <QAbstractItemView>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace tavoline {
namespace {

const QString APP_TITLE = QStringLiteral("Tavoline 栖岚");

using guard::guarded_slot;

// An empty std::function means the default page, so a factory may replace single pages and leave
// the rest. T is the pointer type of the window's field, hence remove_pointer_t before new.
template <class T>
T made(const std::function<T(PageHost&)>& make, PageHost& host) {
    return make ? make(host) : new std::remove_pointer_t<T>(host);
}

}  // namespace

Q_LOGGING_CATEGORY(lcMainWindow, "tavoline.main_window")

namespace main_window {

// Same order as MainWindow::pages(): the constructor pairs titles and pages by index, so a page
// that is moved or added has to change in both places.
const std::array<QString, 10> TAB_TITLES{
    QStringLiteral("概览 / 气候分区"), QStringLiteral("风玫瑰"),   QStringLiteral("焓湿图"),
    QStringLiteral("人体热环境"),      QStringLiteral("空气处理"), QStringLiteral("时序统计"),
    QStringLiteral("数据编辑"),        QStringLiteral("数据质量"), QStringLiteral("设计参数"),
    QStringLiteral("导出")};

QString read_path_policy() {
    const QString value = settings_store::app_settings()
                              .value(QLatin1String(settings_store::KEY_SOURCE_PATH_POLICY), QStringLiteral("full"))
                              .toString()
                              .toLower();
    // Any value but "filename", in whatever case it was stored, counts as "full"; a missing or
    // unknown setting therefore never reaches the callers.
    return value == u"filename" ? value : QStringLiteral("full");
}

// The offset comes in seconds and its sign is written apart from its size. For -12600 s, minutes
// is 210 and the text ends in "-03:30"; UTC itself ends in "+00:00".
QString local_iso_timestamp(const QDateTime& when) {
    const int offset = when.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return when.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QSize first_window_size(const QSize& available) {
    // The title bar and the frame lie outside the size given to resize().
    constexpr int FRAME_WIDTH = 16;
    constexpr int FRAME_HEIGHT = 40;
    // The screen is the upper limit, then 320x240 the lower one, applied last so that a tiny or
    // empty screen rectangle cannot give a zero or negative size. With 1366x768 available, the
    // window gets at most 1350x728.
    return PREFERRED_SIZE.boundedTo(available - QSize(FRAME_WIDTH, FRAME_HEIGHT)).expandedTo(QSize(320, 240));
}

// Looks at the first argument alone; further ones are ignored, and an empty one counts as none.
// Nothing is opened here, so the decision can be taken before the event loop runs.
StartAction start_action(const QStringList& arguments) {
    const QString candidate = arguments.size() > 1 ? arguments.at(1) : QString();
    if (candidate.isEmpty()) return {StartAction::OfferRecovery, {}, {}};
    const QFileInfo info(candidate);
    // Bytes that are no UTF-8 arrive as replacement characters: the name then names nothing
    // Qt can open, though the file may well be there.
    if (candidate.contains(QChar::ReplacementCharacter) && !info.exists()) return {StartAction::BadName, candidate, {}};
    const auto refused = [&](const QString& reason) { return StartAction{StartAction::Refused, candidate, reason}; };
    // Existence is asked first: a missing path is also neither folder nor regular file, and would
    // otherwise be refused with the wrong reason.
    if (!info.exists()) return refused(QStringLiteral("文件不存在"));
    if (info.isDir()) return refused(QStringLiteral("这是一个文件夹，不是文件"));
    if (!info.isFile()) return refused(QStringLiteral("不是普通文件（例如管道或设备），无法作为气象文件或项目读取"));
    // The suffix alone decides between project and weather file, in any case of letters: "A.TVL"
    // is a project. The contents are first read by the load itself.
    if (candidate.endsWith(QStringLiteral(".tvl"), Qt::CaseInsensitive)) return {StartAction::LoadProject, candidate, {}};
    if (candidate.endsWith(QStringLiteral(".epw"), Qt::CaseInsensitive)) return {StartAction::LoadFile, candidate, {}};
    return refused(QStringLiteral("只能打开 .epw 气象文件或 .tvl 项目"));
}

// The theme is set on the application before the window exists, so the widgets are created under
// it and need no restyling on first show.
std::unique_ptr<MainWindow> _build(QApplication& app) {
    theme::apply_theme(app, QStringLiteral("dark"));
    auto window = std::make_unique<MainWindow>();
    window->show();
    return window;
}

// Chooses the opening step now but runs it later from the event loop, when the window is already
// on show. The closures copy path and reason, because `action` is gone by the time they run.
void _open_start_action(MainWindow& window, std::function<void()> opened) {
    MainWindow* w = &window;
    const StartAction action = start_action(QCoreApplication::arguments());
    // Nothing can be unsaved yet, so the command-line opening asks no question.
    std::function<void()> open;
    switch (action.kind) {
    case StartAction::LoadProject:
        open = [w, path = action.path] { w->load_project(path); };
        break;
    case StartAction::LoadFile:
        open = [w, path = action.path] { w->load_file(path); };
        break;
    case StartAction::OfferRecovery:
        open = [w] { w->session().offer_recovery(); };
        break;
    case StartAction::BadName:
        open = [w, path = action.path] {
            w->prompts().message(w, QMessageBox::Warning, QStringLiteral("无法打开文件"),
                                 QStringLiteral("命令行给出的文件名含有无效的 UTF-8 字节，无法按此名称找到文件：\n%1\n\n"
                                                "请将文件改为有效的 UTF-8 名称后再打开。")
                                     .arg(QDir::toNativeSeparators(path)),
                                 QMessageBox::Ok, QMessageBox::Ok);
        };
        break;
    case StartAction::Refused:
        open = [w, path = action.path, reason = action.reason] {
            w->prompts().message(w, QMessageBox::Warning, QStringLiteral("无法打开文件"),
                                 QStringLiteral("命令行给出的路径无法打开：\n%1\n\n原因：%2\n\n"
                                                "请检查路径，或在“文件”菜单中打开 EPW 气象文件或 .tvl 项目。")
                                     .arg(QDir::toNativeSeparators(path), reason),
                                 QMessageBox::Ok, QMessageBox::Ok);
        };
        break;
    }
    // With no file named, `open` is the recovery offer itself; this flag keeps it from being made
    // a second time below and leaves start_file_failed untouched.
    const bool open_named_file = action.kind != StartAction::OfferRecovery;
    // The window is the timer's context object: if it is destroyed before the event loop gets
    // here, the step is dropped instead of running on a dead pointer.
    QTimer::singleShot(0, w, [w, open_named_file, asked = action.path, open = std::move(open),
                              opened = std::move(opened)] {
        if (open) guard::guarded(w, open);
        if (open_named_file) {
            // Success is judged by the result, not by the load call: data must be present and its
            // origin must name the path asked for, as weather file or as project. A refused or
            // badly named path loads nothing and so counts as failed. This has to be settled
            // before the recovery offer, which may put other data in the window.
            w->start_file_failed = !(w->epw && (autosave::same_file(w->origin().file_path, asked) ||
                                                autosave::same_file(w->origin().project_path, asked)));
            // Work left by a window that ended is offered whatever the start opened, after it.
            guard::guarded(w, [w] { w->session().offer_recovery(); });
        }
        if (opened) guard::guarded(w, opened);
    });
}

std::unique_ptr<MainWindow> _start(QApplication& app, std::function<void()> opened) {
    auto window = _build(app);
    _open_start_action(*window, std::move(opened));
    return window;
}

// QApplication needs at least one argument, yet a process can be started with an empty list. It
// also keeps referring to argc and argv for its whole life, so the substitutes are static and the
// callers' own variables are changed. Has to run before the application object is built.
void ensure_program_name(int& argc, char**& argv) {
    static char fallback_name[] = "Tavoline";
    static char* fallback_argv[] = {fallback_name, nullptr};
    if (argc < 1) {
        argc = 1;
        argv = fallback_argv;
    }
}

// Belongs between creating the application and building the window, so that the translations are
// installed before widgets are made. The result is that of the translation install;
// run_without_splash() goes on whatever it is.
bool prepare_application(QApplication& app) {
    app.setApplicationName(QStringLiteral("Tavoline 栖岚"));
    app.setOrganizationName(QStringLiteral("Tavoline"));
    return qt_translations::install(app);
}

int run_without_splash(int argc, char** argv) {
    ensure_program_name(argc, argv);
    GuardedApplication app(argc, argv);
    prepare_application(app);
    // Declared after `app`, so it is destroyed before it; widgets must not outlive the
    // QApplication.
    const auto window = _start(app);
    const int code = app.exec();
    // A start file that did not open gives exit status 1 even when the user closed the window
    // normally, so a calling script can notice it. Otherwise the event loop's own code is passed
    // on.
    return window->start_file_failed ? 1 : code;
}

}  // namespace main_window

QWidget* MainWindow::page_parent() {
    // The tab widget's own page stack: a page built there stays where it is when it is added.
    return tabs ? page_builder::tab_parent(tabs) : this;
}

// An empty factory makes made() build the default class for each page.
MainWindow::MainWindow() : MainWindow(PageFactory{}) {}

// The order of the steps counts. The path policy is read and the recent menus are made before
// build_menus() uses them; the tab widget exists before the pages, which may ask page_parent() for
// it; the pages exist before their signals are connected.
MainWindow::MainWindow(const PageFactory& factory) : session_(std::make_unique<ProjectSession>(*this)) {
    project_path_policy = main_window::read_path_policy();
    setWindowTitle(APP_TITLE + QStringLiteral(" — 气象数据包分析与编辑"));
    setStatusBar(new StatusBar(this));
    recent_project_menu_ = new QMenu(QStringLiteral("最近项目"), this);
    recent_project_menu_->setObjectName(QStringLiteral("recent_project_menu"));
    recent_menu_ = new QMenu(QStringLiteral("最近 EPW"), this);
    recent_menu_->setObjectName(QStringLiteral("recent_menu"));
    show_recent_lists();
    if (const auto icon = logos::app_icon()) setWindowIcon(QIcon(*icon));
    fit_to_screen();
    setAcceptDrops(true);

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    setCentralWidget(tabs);

    // Each field is set as soon as its page exists: later pages may use earlier ones.
    overview = made(factory.overview, *this);
    windrose = made(factory.windrose, *this);
    psychro = made(factory.psychro, *this);
    comfort = made(factory.comfort, *this);
    air_handling = made(factory.air_handling, *this);
    timeseries = made(factory.timeseries, *this);
    editor = made(factory.editor, *this);
    quality = made(factory.quality, *this);
    design = made(factory.design, *this);
    export_tab = made(factory.export_tab, *this);
    const auto all = pages();
    // Indexes both arrays together, so the tab index equals the position in pages().
    for (std::size_t i = 0; i < all.size(); ++i) tabs->addTab(all[i], main_window::TAB_TITLES[i]);

    if (auto* overlays = link<ComfortOverlaySwitches>()) {
        overlays->on_comfort_overlays_toggled(this, guarded_slot(this, [this] { comfort->sync_overlays_from_psychro(); }));
    }
    // Connected only after the tabs are in: adding the first one changes the current index from -1
    // to 0, which would call on_tab_changed() in the middle of construction.
    connect(tabs, &QTabWidget::currentChanged, this,
            [this](int index) { guard::guarded(this, [this, index] { on_tab_changed(index); }); });
    // Comes after the pages are built, so the values their constructors put into the inputs do not
    // mark a fresh project as changed.
    connect_project_change_signals();

    build_menus();
    add_page_cycling();
    // A permanent widget: a menu item's empty status tip wipes only the temporary message.
    load_status_ = new QLabel(QStringLiteral("请打开一个 .epw 气象文件（菜单 / 拖拽）"), statusBar());
    load_status_->setObjectName(QStringLiteral("load_status"));
    // The label later shows file names and a city read from the weather file. With automatic
    // detection, text that looks like HTML would be rendered as such.
    load_status_->setTextFormat(Qt::PlainText);
    statusBar()->addPermanentWidget(load_status_);
    if (const QString notice = settings_store::notice(); !notice.isEmpty()) status_bar::show_notice(*statusBar(), notice);
}

MainWindow::~MainWindow() {
    // The pages reach the window's fields, which the PageHost base takes down before the
    // QWidget base deletes its children: let the pages go while everything still stands.
    disconnect(tabs, nullptr, this, nullptr);
    // Deletes the pages with the tab widget that holds them. With the connection cut first, an
    // index change on the way cannot call on_tab_changed() with pages already gone.
    delete tabs;
    // page_parent() and refresh_pages() test this pointer, so it must not be left dangling for the
    // rest of the destruction.
    tabs = nullptr;
}

// The order is that of the tabs and of TAB_TITLES. The array is a copy of the field pointers at
// the time of the call and owns nothing.
std::array<TabPage*, 10> MainWindow::pages() const {
    return {overview, windrose, psychro, comfort, air_handling, timeseries, editor, quality, design, export_tab};
}

const DataOrigin& MainWindow::origin() const { return session_->origin(); }

void MainWindow::load_file(const QString& path) { session_->load_file(path); }

nlohmann::json MainWindow::load_project(const QString& path, bool interactive, bool recovering) {
    return session_->load_project(path, interactive, recovering);
}

void MainWindow::build_menus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件"));
    QAction* open_act = file->addAction(QStringLiteral("打开 EPW…"));
    open_act->setShortcut(QKeySequence::Open);
    connect(open_act, &QAction::triggered, this, guarded_slot(this, [this] { session_->open_file(); }));
    QAction* open_project_act = file->addAction(QStringLiteral("打开 Tavoline 项目…"));
    open_project_act->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+O")));
    connect(open_project_act, &QAction::triggered, this, guarded_slot(this, [this] { session_->open_project(); }));
    file->addSeparator();
    QAction* save_project_act = file->addAction(QStringLiteral("保存项目"));
    save_project_act->setObjectName(QStringLiteral("save_project_act"));
    save_project_act->setShortcut(QKeySequence::Save);
    connect(save_project_act, &QAction::triggered, this, guarded_slot(this, [this] { session_->save(); }));
    QAction* save_project_as_act = file->addAction(QStringLiteral("项目另存为…"));
    save_project_as_act->setObjectName(QStringLiteral("save_project_as_act"));
    save_project_as_act->setShortcut(QKeySequence::SaveAs);
    connect(save_project_as_act, &QAction::triggered, this, guarded_slot(this, [this] { session_->save_as(); }));
    file->addMenu(recent_project_menu_);
    file->addSeparator();
    QAction* reload_act = file->addAction(QStringLiteral("重新加载"));
    connect(reload_act, &QAction::triggered, this, guarded_slot(this, [this] { session_->reload_source(); }));
    file->addMenu(recent_menu_);
    file->addSeparator();
    QAction* quit_act = file->addAction(QStringLiteral("退出"));
    // Goes through close(), so leaving by the menu passes closeEvent() with its question and
    // clean-up, just like the window's own close button.
    connect(quit_act, &QAction::triggered, this, &QWidget::close);

    QMenu* settings = menuBar()->addMenu(QStringLiteral("设置"));
    QAction* theme_act = settings->addAction(QStringLiteral("切换 深/浅 主题"));
    connect(theme_act, &QAction::triggered, this, guarded_slot(this, [this] { toggle_theme(); }));
    QMenu* language = settings->addMenu(QStringLiteral("语言 / Language"));
    QAction* zh_act = language->addAction(QStringLiteral("中文"));
    connect(zh_act, &QAction::triggered, this, guarded_slot(this, [this] { set_language(QStringLiteral("zh")); }));
    QAction* en_act = language->addAction(QStringLiteral("English"));
    connect(en_act, &QAction::triggered, this, guarded_slot(this, [this] { set_language(QStringLiteral("en")); }));
    settings->addSeparator();
    QAction* path_privacy_act = settings->addAction(QStringLiteral("项目文件中隐藏源EPW完整路径"));
    path_privacy_act->setObjectName(QStringLiteral("path_privacy_act"));
    path_privacy_act->setCheckable(true);
    // Set before `toggled` is connected; the other way round, merely showing the stored state
    // would write the setting back and put a message in the status bar.
    path_privacy_act->setChecked(project_path_policy == u"filename");
    connect(path_privacy_act, &QAction::toggled, this,
            [this](bool on) { guard::guarded(this, [this, on] { set_project_path_privacy(on); }); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助"));
    QAction* about_act = help->addAction(QStringLiteral("关于 Tavoline 栖岚"));
    // The box is a temporary that lives to the end of the statement, so exec() has returned before
    // it is deleted.
    connect(about_act, &QAction::triggered, this, guarded_slot(this, [this] { about_box()->exec(); }));
}

void MainWindow::fit_to_screen() {
    const QRect available = screen()->availableGeometry();
    const QSize size = main_window::first_window_size(available.size());
    // The minimum is capped at the chosen size; a larger minimum would push the window past a
    // small screen.
    setMinimumSize(main_window::MINIMUM_SIZE.boundedTo(size));
    resize(size);
    // Centres the window within the usable area, which need not start at 0,0. For an area of
    // 1920x1040 at the origin the centre is (959, 519), and a 1280x800 window goes to (319, 119).
    move(available.center() - QPoint(size.width() / 2, size.height() / 2));
}

void MainWindow::add_page_cycling() {
    // A focused combo box takes Ctrl+Tab as a typed character before the tab widget sees it,
    // so the window cycles the pages itself, from any focus.
    const auto cycle = [this](int step) {
        const int count = tabs->count();
        // Adding count keeps the left side from going negative, as % would then give a negative
        // index. With ten pages, back from page 0 is (0 - 1 + 10) % 10 = 9, and forward from page
        // 9 is 20 % 10 = 0.
        if (count > 1) tabs->setCurrentIndex((tabs->currentIndex() + step + count) % count);
    };
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    auto* previous = new QShortcut(this);
    // Qt usually reports Shift+Tab as Key_Backtab, but not in every case, so both spellings lead
    // to the previous page.
    previous->setKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)});
    connect(next, &QShortcut::activated, this, guarded_slot(this, [cycle] { cycle(1); }));
    connect(previous, &QShortcut::activated, this, guarded_slot(this, [cycle] { cycle(-1); }));
}

QStatusBar* MainWindow::statusBar() const { return QMainWindow::statusBar(); }

// The project's name goes before the weather file's, since it is the project that gets saved. A
// changed project "a.tvl" reads "Tavoline 栖岚 — a.tvl *"; without any path the general subtitle
// stands in for the name.
void MainWindow::update_title() {
    const DataOrigin& from = origin();
    const QString path = !from.project_path.isEmpty() ? from.project_path : from.file_path;
    const QString name = path.isEmpty() ? QString() : QFileInfo(path).fileName();
    QString title = APP_TITLE + (name.isEmpty() ? QStringLiteral(" — 气象数据包分析与编辑") : QStringLiteral(" — ") + name);
    if (project_dirty) title += QStringLiteral(" *");
    setWindowTitle(title);
}

// Builds the name from what the origin knows: "a.epw（项目 b.tvl）" with both paths, the one name with
// a single path, a placeholder with neither. Without data the label keeps its earlier text.
void MainWindow::show_loaded_data() {
    if (!epw) return;
    const DataOrigin& from = origin();
    QString name = QFileInfo(from.file_path).fileName();
    if (!from.project_path.isEmpty()) {
        const QString project = QFileInfo(from.project_path).fileName();
        name = name.isEmpty() ? project : QStringLiteral("%1（项目 %2）").arg(name, project);
    }
    if (name.isEmpty()) name = QStringLiteral("未命名数据");
    // The three texts go into one arg() call, which fills the places in a single pass; chained
    // calls would also replace a "%2" that happens to stand in a file name.
    load_status_->setText(QStringLiteral("已加载：%1  |  %2  |  站点：%3")
                             .arg(name, epw->coverage_label(),
                                  epw->location ? shortened_file_text(epw->location->city) : QString()));
}

void MainWindow::refresh_all() {
    const auto all = pages();
    refresh_pages({all.begin(), all.end()});
}

// Gives each target its turn even when an earlier one throws, so one broken page does not leave
// the others showing old data. The first failure is thrown on after the loop; later ones are only
// logged. Callers must expect the exception after the refresh is otherwise done.
void MainWindow::refresh_pages(const std::vector<TabPage*>& targets) {
    std::exception_ptr first;
    for (TabPage* page : targets) {
        try {
            // Two levels: the inner handler wraps the page's exception while it is still the
            // current one, which throw_with_nested needs; the outer one logs and stores the
            // wrapped form and lets the loop go on.
            try {
                page->on_data_changed();
            } catch (...) {
                // The user reads which page could not show the data, then why.
                const int index = tabs ? tabs->indexOf(page) : -1;
                // A page that is in no tab, or a window without its tab widget, has no title to
                // show, so the class name is used.
                const QString title = index >= 0 ? tabs->tabText(index) : QString::fromLatin1(page->metaObject()->className());
                std::throw_with_nested(TavolineError(QStringLiteral("“%1”页无法刷新").arg(title)));
            }
        } catch (...) {
            qCWarning(lcMainWindow).noquote() << "Unable to refresh page" << page->metaObject()->className() << ":"
                                              << guard::exception_detail(std::current_exception());
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

void MainWindow::mark_project_dirty() { document().mark_dirty(); }

void MainWindow::dirty_changed() { update_title(); }

bool MainWindow::tracks_changes() const { return !session_->restoring(); }

QString MainWindow::log_time() const { return main_window::local_iso_timestamp(clock()); }

// The change is counted in any case; the test only skips the display while there is no quality
// page.
void MainWindow::entry_logged() {
    session_->count_change();
    if (quality) quality->refresh_change_log();
}

// Refreshes only the pages whose kind of reader the change reaches, which spares the others a
// needless recalculation after an edit.
void MainWindow::data_published(const WeatherDataChange& change) {
    std::vector<TabPage*> impacted;
    for (TabPage* page : pages()) {
        if (change.reaches(page->data_reader())) impacted.push_back(page);
    }
    // The edit has happened whatever a page makes of it: the summary is shown in any case,
    // then a page's failure goes on to the editing page.
    std::exception_ptr failure;
    try {
        refresh_pages(impacted);
    } catch (...) {
        failure = std::current_exception();
    }
    statusBar()->showMessage(change.summary(), 12000);
    if (failure) std::rethrow_exception(failure);
}

// Each page names its own widgets, and the type of each input picks the signal that means "value
// changed". An input of a type not in this chain is passed over without a message, so a new kind
// of widget needs its own branch here.
void MainWindow::connect_project_change_signals() {
    const auto mark = [this] { mark_project_dirty(); };
    for (TabPage* page : pages()) {
        const DirtyTrackedWidgets tracked = page->dirty_tracked_widgets();
        for (QWidget* input : tracked.inputs) {
            if (auto* button = qobject_cast<QAbstractButton*>(input)) {
                connect(button, &QAbstractButton::toggled, this, mark);
            } else if (auto* combo = qobject_cast<QComboBox*>(input)) {
                connect(combo, &QComboBox::currentIndexChanged, this, mark);
            } else if (auto* spin = qobject_cast<QSpinBox*>(input)) {
                connect(spin, &QSpinBox::valueChanged, this, mark);
            } else if (auto* real = qobject_cast<QDoubleSpinBox*>(input)) {
                connect(real, &QDoubleSpinBox::valueChanged, this, mark);
            } else if (auto* line = qobject_cast<QLineEdit*>(input)) {
                // editingFinished comes on Enter or when the focus leaves, so the project is not
                // marked again for each letter typed.
                connect(line, &QLineEdit::editingFinished, this, mark);
            } else if (auto* date = qobject_cast<QDateEdit*>(input)) {
                connect(date, &QDateEdit::dateChanged, this, mark);
            }
        }
        // Connected after the pages' own handlers, so a click counts once they have run.
        for (QAbstractButton* button : tracked.clicks) connect(button, &QAbstractButton::clicked, this, mark);
        // The connection is to the model the table has at this moment. A page must set its model
        // in its constructor and keep it; edits in a model set later would not mark the project.
        for (QAbstractItemView* table : tracked.tables) connect(table->model(), &QAbstractItemModel::dataChanged, this, mark);
    }
}

// Adding a controller twice has no effect, so it is stopped once per pass. The list keeps plain
// pointers and does not own them: a controller has to live as long as the window may still stop or
// query it.
void MainWindow::register_background_controller(BackgroundTaskController* controller) {
    if (std::find(background_controllers_.begin(), background_controllers_.end(), controller) ==
        background_controllers_.end()) {
        background_controllers_.push_back(controller);
    }
}

// Background work comes from two sources, the registered controllers and pages that implement
// BackgroundWork, and both are covered here. Controllers are shut down when the window closes and
// merely invalidated otherwise; a page's work is cancelled the same way in both cases.
void MainWindow::stop_background_tasks(bool shutting_down) {
    for (BackgroundTaskController* controller : background_controllers_) {
        if (shutting_down) {
            controller->shutdown();
        } else {
            controller->invalidate(true);
        }
    }
    for (TabPage* page : pages()) {
        if (auto* work = dynamic_cast<BackgroundWork*>(page); work && work->has_running_work()) work->cancel_work();
    }
}

// Asks the same two sources that stop_background_tasks() stops, so a new source of work has to be
// added to both.
bool MainWindow::background_tasks_active() const {
    const auto all = pages();
    return std::any_of(background_controllers_.begin(), background_controllers_.end(),
                       [](const BackgroundTaskController* c) { return c->active(); }) ||
           std::any_of(all.begin(), all.end(), [](TabPage* page) {
               const auto* work = dynamic_cast<const BackgroundWork*>(page);
               return work && work->has_running_work();
           });
}

void MainWindow::toggle_theme() {
    theme_mode = theme_mode == Theme::dark ? Theme::light : Theme::dark;
    const auto all = pages();
    apply_theme({all.begin(), all.end()});
}

void MainWindow::apply_theme(const std::vector<TabPage*>& themed) {
    // Hidden pages are put off and restyled by on_tab_changed() when they come up, which keeps the
    // switch quick. While the window itself is hidden, isVisible() is false for the current page
    // too; it would be put off with no tab change to fetch it, so then nothing is added.
    if (isVisible()) {
        for (TabPage* page : pages()) {
            if (!page->isVisible()) restyle_on_show_.insert(page);
        }
    }
    theme::switch_theme(*qApp, theme_key(theme_mode), restyle_on_show_);
    // Comes after the switch, so the pages' handlers run with the new theme in force.
    tab_page::call_on_theme_changed(themed);
}

// The language is set first: both the follow-up for Qt's own texts and the tr() calls below depend
// on the language then in force.
void MainWindow::set_language(const QString& lang) {
    i18n::set_language(lang);
    qt_translations::follow_language(*QCoreApplication::instance(), i18n::get_language() != u"en");
    // The Chinese sentence is no key of the table and comes back as it is.
    const QString text = lang == u"en" ? QStringLiteral("Language switched to English. Re-launch for full effect.")
                                       : i18n::tr(QStringLiteral("语言已切换为中文。重启后界面语言全部生效。"));
    prompts().message(this, QMessageBox::Information, i18n::tr(QStringLiteral("提示")), text);
}

void MainWindow::set_project_path_privacy(bool enabled) {
    project_path_policy = enabled ? QStringLiteral("filename") : QStringLiteral("full");
    // Stores the same two words that read_path_policy() accepts, so the choice holds at the next
    // start.
    settings_store::Changes(settings_store::app_settings())
        .set(QLatin1String(settings_store::KEY_SOURCE_PATH_POLICY), project_path_policy);
    statusBar()->showMessage(
        QStringLiteral("后续项目保存将%1源EPW完整路径").arg(enabled ? QStringLiteral("隐藏") : QStringLiteral("记录")), 6000);
}

// The text is rich text, so the compiler and system names are escaped before they go in. The
// caller owns the box although the window is its parent, and has to release it before the window
// goes.
std::unique_ptr<QMessageBox> MainWindow::about_box() {
    const QString runtime = QStringLiteral("C++20 · GCC %1 · Qt %2 · Tavoline plot")
                                .arg(QStringLiteral(__VERSION__), QString::fromLatin1(qVersion()));
    const QString text = QStringLiteral("<b>Tavoline 栖岚</b> %1 (Build %2)<br><br>气象数据包分析 · 编辑 · 可视化<br><br>"
                                        "%3<br>OS: %4")
                             .arg(QLatin1String(APP_VERSION), QLatin1String(APP_BUILD), runtime.toHtmlEscaped(),
                                  QSysInfo::prettyProductName().toHtmlEscaped());
    auto box = std::make_unique<QMessageBox>(this);
    box->setWindowTitle(QStringLiteral("关于 Tavoline 栖岚"));
    box->setTextFormat(Qt::RichText);
    box->setText(text);
    QPixmap icon;
    if (const auto logo = logos::_find_logo()) {
        icon = QPixmap(*logo).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // A logo that is missing or cannot be read leaves the pixmap null, and the box appears without
    // a picture.
    box->setIconPixmap(icon);
    return box;
}

void MainWindow::on_tab_changed(int index) {
    // The index is -1 once no tab is left, and widget() then gives null. remove() is true only for
    // a page that was put off, and takes it out of the set, so each page is restyled once per
    // theme switch.
    if (QWidget* page = tabs->widget(index); page && restyle_on_show_.remove(page)) theme::restyle(*page);
    // The comfort analysis is asked for only when its page comes up with data loaded. The overlay
    // switches are synchronised first, so the request sees the current choice.
    if (tabs->widget(index) != comfort || !epw) return;
    comfort->sync_overlays_from_psychro();
    comfort->request_analysis();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Takes any drag that carries URLs; the suffixes are looked at in dropEvent().
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Opens the first suitable file in the order of the drop: notes.txt, a.epw and b.tvl together open
// a.epw. A URL that is no local file gives an empty path, matches neither suffix and is passed
// over.
void MainWindow::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString path = url.toLocalFile();
        const bool project = path.endsWith(QStringLiteral(".tvl"), Qt::CaseInsensitive);
        if (!project && !path.endsWith(QStringLiteral(".epw"), Qt::CaseInsensitive)) continue;
        guard::guarded(this, [&] {
            // Asked before either load, because both replace the data in the window; a refusal
            // leaves the current work as it is.
            if (!session_->confirm_replace_current()) return;
            if (project) {
                load_project(path);
            } else {
                load_file(path);
            }
        });
        return;  // one drop opens at most one file, whatever the answer
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Starts as false, so only a question that returns true closes the window; one that ends in an
    // exception leaves it open with the work still there.
    bool go_on = false;
    guard::guarded(this, [&] { go_on = session_->confirm_replace_current(); });
    if (!go_on) {
        event->ignore();
        return;
    }
    // Discarded work stays dirty: a tick between here and the end would write it back.
    session_->autosave_timer().stop();
    // Asked before the stop below: afterwards the controllers may already report themselves idle,
    // and the wait for their threads would be skipped.
    const bool had_tasks = background_tasks_active();
    stop_background_tasks(true);
    if (had_tasks) {
        statusBar()->showMessage(QStringLiteral("正在安全停止后台任务…"));
        // Blocks the window for at most five seconds until the global thread pool is empty. If
        // that is not enough, the closing goes on and only the log tells of it.
        if (!QThreadPool::globalInstance()->waitForDone(5000)) {
            qCWarning(lcMainWindow) << "Background tasks did not finish within shutdown grace period";
        }
    }
    // Reached only after the user agreed to close; a refused close has returned above and keeps
    // the recovery file. Left in place, it could be offered again at the next start.
    session_->remove_recovery();
    event->accept();
}

}  // namespace tavoline
