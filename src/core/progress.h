#pragma once
// Progress and cancellation for long core functions, without any GUI: a background task
// passes its context, a synchronous caller passes nothing and the reports are skipped.

#include <QString>

namespace tavoline {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    // One progress step: a whole percent 0..100 and a text. Also a cancellation point: it
    // throws TaskCancelled once cancellation was requested, before reporting anything.
    virtual void report(int percent, const QString& text) = 0;
    // Throws TaskCancelled once cancellation was requested; otherwise does nothing.
    virtual void check_cancelled() = 0;
    // The work has done what cannot be undone (a target file replaced): no later cancellation
    // point of this sink throws, so the outcome is reported as it happened.
    virtual void mark_committed() {}

protected:
    ProgressSink() = default;
    ProgressSink(const ProgressSink&) = default;
    ProgressSink& operator=(const ProgressSink&) = default;
};

namespace progress {

// Reports to `sink` when there is one.
inline void report(ProgressSink* sink, int percent, const QString& text) {
    if (sink) sink->report(percent, text);
}

inline void check_cancelled(ProgressSink* sink) {
    if (sink) sink->check_cancelled();
}

}  // namespace progress
}  // namespace tavoline
