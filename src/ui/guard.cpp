#include "ui/guard.h"

#include "core/errors.h"
#include "ui/i18n.h"
#include "ui/prompts.h"

#include <QLoggingCategory>
#include <QMessageBox>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tavoline::guard {
namespace {

Q_LOGGING_CATEGORY(lcGuard, "tavoline.guard")

QString type_name(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : type.name());
}

// What the user reads. The program's own errors say it in Chinese; a library's or the
// system's text goes to the log only (`raw`), and the user is told what to do.
QString message_of(const std::exception& e, bool raw = false) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return QStringLiteral("内存不足，无法完成操作（数据或文件可能过大）");
    if (const auto* own = dynamic_cast<const TavolineError*>(&e)) return own->message();
    if (raw) return QString::fromUtf8(e.what());
    return QStringLiteral("程序内部错误，本次操作未完成：请保存工作后重试；若再次出现，请将日志中的详细信息告知开发者。");
}

const QString UNKNOWN = QStringLiteral("未知错误");

// One line per exception of the chain, the outermost first; `typed` prefixes each with its type.
void describe(const std::exception& e, bool typed, QStringList& lines) {
    lines << (typed ? type_name(typeid(e)) + QStringLiteral(": ") : QString()) + message_of(e, typed);
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        describe(inner, typed, lines);
    } catch (...) {
        lines << UNKNOWN;
    }
}

QString chain(const std::exception_ptr& error, bool typed) {
    QStringList lines;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        describe(e, typed, lines);
    } catch (...) {
        lines << UNKNOWN;
    }
    return lines.join(u'\n');
}

}  // namespace

QString exception_message(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return message_of(e);
    } catch (...) {
        return UNKNOWN;
    }
}

QString exception_messages(const std::exception_ptr& error) { return chain(error, false); }

QString exception_detail(const std::exception_ptr& error) { return chain(error, true); }

void report_exception(QWidget* parent, const std::exception_ptr& error) noexcept {
    try {
        qCCritical(lcGuard).noquote() << exception_detail(error);
        if (const prompts::Unattended& answer = prompts::unattended()) {
            answer(UnattendedPrompt{QMessageBox::Critical, i18n::tr(QStringLiteral("错误")), exception_message(error),
                                    QMessageBox::Ok, QMessageBox::Ok, false});
            return;
        }
        QMessageBox box(QMessageBox::Critical, i18n::tr(QStringLiteral("错误")),
                        exception_message(error), QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        // With the causes nested inside, when there are any.
        if (const QString messages = exception_messages(error); messages.contains(u'\n')) box.setDetailedText(messages);
        box.exec();
    } catch (...) {
        // Reporting must never add a second failure; the log line above is what is left.
    }
}

}  // namespace tavoline::guard

namespace tavoline {

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        guard::report_exception(nullptr, std::current_exception());
        return false;
    }
}

}  // namespace tavoline
