#pragma once
// Work that may wait on something outside the program (a file on a slow or dropped share),
// done for the GUI thread elsewhere: the window keeps painting and its timers run meanwhile,
// but it takes no user input, so the step that needs the result stays in order.

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavoline::off_thread {
namespace detail {
// Runs `job` on the global thread pool; this thread's event loop runs, without user input,
// until it has ended. `job` must not throw.
void run_and_wait(std::function<void()> job);
}  // namespace detail

// The result of `work`, run on the global thread pool; what it throws is thrown here. `work`
// must touch nothing that the GUI thread may change meanwhile.
template <class Work>
std::invoke_result_t<Work&> run(Work work) {
    using Result = std::invoke_result_t<Work&>;
    std::optional<Result> result;
    std::exception_ptr failure;
    detail::run_and_wait([&] {
        try {
            result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

}  // namespace tavoline::off_thread
