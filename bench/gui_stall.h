#pragma once
// The longest time the GUI thread leaves its event loop unserved: a precise 1 ms timer notes
// the largest gap between two of its ticks. That is what a user feels as a frozen window,
// whatever the time is spent on (CPU, a wait for the disk, a lock), which the thread's CPU
// time alone does not show.

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace tavoline::bench {

class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            if (ticked_) longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
            last_ = now;
            ticked_ = true;
        });
    }

    // Starts a new measurement once the timer has ticked, so that an action run right after
    // it counts from that tick.
    void start() {
        longest_ = 0.0;
        ticked_ = false;
        timer_.start();
        while (!ticked_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // The longest gap in milliseconds since start().
    double stop() {
        timer_.stop();
        return longest_;
    }

private:
    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    double longest_ = 0.0;
    bool ticked_ = false;
};

}  // namespace tavoline::bench
