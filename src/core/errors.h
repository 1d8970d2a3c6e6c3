#pragma once
// Exceptions of the core. Every refusal carries a user-readable Chinese message that the
// pages show as it stands; what() gives the same text in UTF-8.

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

namespace tavoline {

class TavolineError : public std::runtime_error {
public:
    explicit TavolineError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// A value that cannot be used: an unreadable file, a number out of range, a bad argument.
class ValueError : public TavolineError {
public:
    using TavolineError::TavolineError;
};

// A name that is not known: a field, a column, a registry key.
class KeyError : public TavolineError {
public:
    using TavolineError::TavolineError;
};

// A value of the wrong kind, for example a text where a number belongs.
class TypeError : public TavolineError {
public:
    using TavolineError::TavolineError;
};

// A file that cannot be read or written.
class FileError : public TavolineError {
public:
    using TavolineError::TavolineError;
};

// A road that reaches an object at a moment it cannot take it: an edit while another is open,
// a state section that is not there. Its message says what to do instead.
class StateError : public TavolineError {
public:
    using TavolineError::TavolineError;
};

// Raised at a cancellation point of a background job. It is no TavolineError, so that
// handlers of ordinary refusals let it pass; job code rethrows it before any catch-all.
class TaskCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "task cancelled"; }
};

}  // namespace tavoline
