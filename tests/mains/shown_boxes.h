#pragma once
// For a test that answers Qt's boxes and file dialogs on the screen itself: while any one
// lives, they are shown instead of failing the test as unexpected. Counted rather than nested,
// since prompts that hold one replace each other in any order.

#include "ui/prompts.h"

#include <utility>

namespace tavoline::test {

class ShownBoxes {
public:
    ShownBoxes() {
        if (living()++ == 0) put_aside() = prompts::set_unattended({});
    }
    ~ShownBoxes() {
        if (--living() == 0) prompts::set_unattended(std::move(put_aside()));
    }
    ShownBoxes(const ShownBoxes&) = delete;
    ShownBoxes& operator=(const ShownBoxes&) = delete;

private:
    static int& living() {
        static int count = 0;
        return count;
    }
    static prompts::Unattended& put_aside() {
        static prompts::Unattended answer;
        return answer;
    }
};

}  // namespace tavoline::test
