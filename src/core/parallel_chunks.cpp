/*
 * Shares an index range among threads through one atomic counter, from which the caller and its
 * pool helpers each draw the next chunk until none is left.
 */
#include "core/parallel_chunks.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace tavoline::parallel_chunks {

void run(std::int64_t n, const std::function<void(std::int64_t, std::int64_t)>& body) {
    if (n <= 0) return;
    QThreadPool* const pool = QThreadPool::globalInstance();
    const int threads = std::max(1, pool->maxThreadCount());
    // A few chunks per thread even out elements of unequal cost.
    const std::int64_t chunk = std::max<std::int64_t>(1, n / (4 * std::int64_t(threads)));
    // Rounded up to count a short last chunk: n = 100 on 8 threads gives chunk 3 and 34 chunks,
    // the last being [99, 100).
    const std::int64_t chunks = (n + chunk - 1) / chunk;

    std::atomic<std::int64_t> next{0};
    const auto work = [&] {
        for (std::int64_t begin = next.fetch_add(chunk); begin < n; begin = next.fetch_add(chunk))
            body(begin, std::min(n, begin + chunk));
    };
    QSemaphore finished;
    int helpers = 0;
    for (const int wanted = int(std::min<std::int64_t>(threads - 1, chunks - 1)); helpers < wanted; ++helpers)
        if (!pool->tryStart([&] {
                work();
                finished.release();
            }))
            break;
    work();
    // Waits for just the helpers that started; they hold references to this frame's locals, so it
    // must outlive them.
    finished.acquire(helpers);
}

}  // namespace tavoline::parallel_chunks
