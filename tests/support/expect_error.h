#pragma once
// The message of the tavoline error an action raises, for tests that check refusals word for word.

#include <gtest/gtest.h>

#include <QString>

#include <exception>

namespace tavoline::test {

// The message of the `Error` that `action` throws; records a failure when it throws nothing
// or another exception.
template <class Error, class F>
QString message_of(F&& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
        return {};
    }
    ADD_FAILURE() << "no exception";
    return {};
}

}  // namespace tavoline::test
