#pragma once
// The id-keyed list in display order that both the state and the process managers keep.
// Items live behind unique_ptr so that pointers handed out stay valid while others come and go.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavoline::air_state_order {

template <class T>
using Items = std::vector<std::unique_ptr<T>>;

template <class T>
auto find(const Items<T>& items, std::int64_t id) {
    return std::find_if(items.begin(), items.end(), [&](const auto& item) { return item->id == id; });
}

template <class T>
T* get(const Items<T>& items, std::int64_t id) {
    const auto it = find(items, id);
    return it == items.end() ? nullptr : it->get();
}

template <class T>
std::optional<T> remove(Items<T>& items, std::int64_t id) {
    const auto it = find(items, id);
    if (it == items.end()) return std::nullopt;
    T removed = std::move(**it);
    items.erase(it);
    return removed;
}

// Moves by a whole-number offset, limited to the first and last place; true when it moved.
template <class T>
bool move(Items<T>& items, std::int64_t id, int offset) {
    const auto it = find(items, id);
    if (it == items.end()) return false;
    const auto from = std::distance(items.cbegin(), it);
    const auto to = std::clamp<std::ptrdiff_t>(from + offset, 0, static_cast<std::ptrdiff_t>(items.size()) - 1);
    if (to == from) return false;
    auto item = std::move(items[std::size_t(from)]);
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, std::move(item));
    return true;
}

template <class T>
std::vector<T*> all(const Items<T>& items) {
    std::vector<T*> out;
    out.reserve(items.size());
    for (const auto& item : items) out.push_back(item.get());
    return out;
}

}  // namespace tavoline::air_state_order
