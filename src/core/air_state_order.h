#pragma once
// The id-keyed list in display order that both the state and the process managers keep.
// Items live behind unique_ptr so that pointers handed out stay valid while others come and go.
// Lookups by id go through an index: a restored project of many thousands of states looks each
// one up several times, and a scan per lookup made opening it quadratic.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tavoline::air_state_order {

template <class T>
class Items {
public:
    T& append(std::unique_ptr<T> item) {
        T& added = *item;
        items_.push_back(std::move(item));
        by_id_.try_emplace(added.id, &added);
        return added;
    }

    // The first item of the id in display order, as a scan would find it.
    T* get(std::int64_t id) const {
        const auto it = by_id_.find(id);
        return it == by_id_.end() ? nullptr : it->second;
    }

    std::optional<T> remove(std::int64_t id) {
        const auto it = position(id);
        if (it == items_.end()) return std::nullopt;
        T removed = std::move(**it);
        items_.erase(it);
        reindex(id);
        return removed;
    }

    template <class Pred>
    void remove_if(Pred pred) {
        if (std::erase_if(items_, [&](const auto& item) { return pred(*item); }) > 0) reindex_all();
    }

    // Moves by a whole-number offset, limited to the first and last place; true when it moved.
    bool move(std::int64_t id, int offset) {
        const auto it = position(id);
        if (it == items_.end()) return false;
        const auto from = std::distance(items_.begin(), it);
        const auto to = std::clamp<std::ptrdiff_t>(from + offset, 0, static_cast<std::ptrdiff_t>(items_.size()) - 1);
        if (to == from) return false;
        auto item = std::move(items_[std::size_t(from)]);
        items_.erase(items_.begin() + from);
        items_.insert(items_.begin() + to, std::move(item));
        reindex(id);  // two items of one id may have changed places
        return true;
    }

    std::vector<T*> all() const {
        std::vector<T*> out;
        out.reserve(items_.size());
        for (const auto& item : items_) out.push_back(item.get());
        return out;
    }

    std::size_t size() const { return items_.size(); }
    void clear() {
        items_.clear();
        by_id_.clear();
    }

private:
    auto position(std::int64_t id) {
        return std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return item->id == id; });
    }
    // Ids are unique but for a counter restarted while another manager kept its items.
    void reindex(std::int64_t id) {
        by_id_.erase(id);
        if (const auto it = position(id); it != items_.end()) by_id_.emplace(id, it->get());
    }
    void reindex_all() {
        by_id_.clear();
        for (const auto& item : items_) by_id_.try_emplace(item->id, item.get());
    }

    std::vector<std::unique_ptr<T>> items_;
    std::unordered_map<std::int64_t, T*> by_id_;
};

}  // namespace tavoline::air_state_order
