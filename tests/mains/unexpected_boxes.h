#pragma once
// A test never waits for a box nobody answers. A box of the program's prompts or error report
// that the test did not expect fails it at once, naming the box, and takes the box's default;
// any other modal dialog still open after a minute fails the test the same way and is closed.

namespace tavoline::test {

// Installs both for the life of the process.
void fail_on_unexpected_boxes();

}  // namespace tavoline::test
