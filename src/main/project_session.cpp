/*
 * Sets up the state of one open project and, as the last step of construction, starts its
 * repeating autosave, once the recent lists are read and the recovery session exists. Message
 * boxes go through the window's prompts.
 */
#include "main/project_session.h"

#include "main/autosave.h"
#include "main/main_window.h"
#include "main/recent_lists.h"
#include "main/recovery_files.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QTimer>

namespace tavoline {

ProjectSession::ProjectSession(MainWindow& window)
    : window_(window),
      recent_files_(read_recent_files()),
      recent_projects_(read_recent_list(recent_lists::recent_projects_path())),
      autosave_timer_(new QTimer(&window)),
      recovery_(std::make_unique<recovery::Session>()) {
    autosave_timer_->setObjectName(QStringLiteral("autosave_timer"));
    autosave_timer_->setInterval(autosave::INTERVAL_MS);
    QObject::connect(autosave_timer_, &QTimer::timeout, &window, guard::guarded_slot(&window, [this] { autosave(); }));
    autosave_timer_->start();
}

// The timer is the window's child; it goes with the session it calls.
ProjectSession::~ProjectSession() { delete autosave_timer_; }

void ProjectSession::count_change() {
    // Changes fired while a load puts saved values back are not the user's, so they stay out of
    // the count, as do changes while the window's epw is unset.
    if (window_.epw && !restoring()) ++unsaved_changes_;
}

QMessageBox::StandardButton ProjectSession::box(QMessageBox::Icon icon, const QString& title, const QString& text) {
    return window_.prompts().message(&window_, icon, title, text);
}

}  // namespace tavoline
