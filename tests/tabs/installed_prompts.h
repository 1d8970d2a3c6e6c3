#pragma once
// Gives a page prompts of the given kind and keeps a pointer to them for the test's questions.

#include <memory>

namespace tavoline::test {

// The prompts stay owned by `page`; the pointer lives as long as the page.
template <class P, class Page>
P* install_prompts(Page& page) {
    auto owned = std::make_unique<P>();
    P* const prompts = owned.get();
    page.set_prompts(std::move(owned));
    return prompts;
}

}  // namespace tavoline::test
