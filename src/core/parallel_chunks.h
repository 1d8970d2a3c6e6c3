#pragma once
// Splitting a loop over independent elements into chunks that the global thread pool runs
// alongside the calling thread. Each element is computed as the serial loop would, so the
// results do not depend on how the work was split.

#include <cstdint>
#include <functional>

namespace tavoline::parallel_chunks {

// Calls `body(begin, end)` for chunks that together cover [0, n) once each, and returns when
// all are done. The calling thread takes part and the pool lends only idle threads, so this
// never waits on work that has not started, even when called from a pool thread. `body`
// must not throw.
void run(std::int64_t n, const std::function<void(std::int64_t begin, std::int64_t end)>& body);

}  // namespace tavoline::parallel_chunks
