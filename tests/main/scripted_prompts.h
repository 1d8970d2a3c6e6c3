#pragma once
// The window's message boxes and file dialogs answered from the test's script
// (tabs/fake_prompts.h).

#include "main/main_window.h"
#include "tabs/fake_prompts.h"

namespace tavoline::test {

// Puts a script in place of the window's prompts and returns it.
inline FakePrompts& script(MainWindow& window) { return *install_prompts(window); }

}  // namespace tavoline::test
