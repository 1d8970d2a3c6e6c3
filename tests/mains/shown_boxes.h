#pragma once
// For a test that answers Qt's boxes and file dialogs on the screen itself: while one lives,
// they are shown instead of failing the test as unexpected.

#include "ui/prompts.h"

#include <utility>

namespace tavoline::test {

class ShownBoxes {
public:
    ShownBoxes() : previous_(prompts::set_unattended({})) {}
    ~ShownBoxes() { prompts::set_unattended(std::move(previous_)); }
    ShownBoxes(const ShownBoxes&) = delete;
    ShownBoxes& operator=(const ShownBoxes&) = delete;

private:
    prompts::Unattended previous_;
};

}  // namespace tavoline::test
