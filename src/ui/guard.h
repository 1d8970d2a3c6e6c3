#pragma once
// No exception may cross the Qt event loop. Handlers run their body through guarded(), which
// shows a failure to the user and returns; GuardedApplication is the last resort for
// anything that still escapes an event handler.

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

class QWidget;

namespace tavoline::guard {

// The user-readable text of an exception: a TavolineError's message, else what().
QString exception_message(const std::exception_ptr& error);

// What a user reads of a failure: exception_message of the exception and of each exception
// nested inside it, one a line. No type names: those are for the log.
QString exception_messages(const std::exception_ptr& error);

// What stands in for a traceback, for the log only: the exception's type and message, then
// those of the exceptions nested inside it.
QString exception_detail(const std::exception_ptr& error);

// Logs the failure and shows its message in a critical box over `parent`. Never throws.
void report_exception(QWidget* parent, const std::exception_ptr& error) noexcept;

// Runs `handler`; a failure is reported over `parent` instead of propagating.
template <class Handler>
void guarded(QWidget* parent, Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        report_exception(parent, std::current_exception());
    }
}


// A slot that runs `handler` through guarded() over `parent`: with the signal's
// arguments when it takes them, else with none.
template <class Handler>
auto guarded_slot(QWidget* parent, Handler handler) {
    return [parent, handler = std::move(handler)](auto&&... args) -> void {
        guarded(parent, [&] {
            if constexpr (std::is_invocable_v<const Handler&, decltype(args)...>) {
                std::invoke(handler, std::forward<decltype(args)>(args)...);
            } else {
                std::invoke(handler);
            }
        });
    };
}

}  // namespace tavoline::guard

namespace tavoline {

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tavoline
