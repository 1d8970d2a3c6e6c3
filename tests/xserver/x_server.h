#pragma once
// The X server the on-screen tests run on: Xvfb on a display of its own with openbox managing
// it, started by the program's main before the application connects. Without Xvfb the program
// runs on the offscreen platform and every test skips.

namespace tavoline::test {

// Whether the application runs on the program's own X server.
bool on_own_x_server();

}  // namespace tavoline::test
