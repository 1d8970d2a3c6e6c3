#pragma once
// Reading stored JSON whose shape is not trusted: a member or an element that is absent, or
// asked of a value that is not a record or a list, reads as null rather than throwing.

#include <nlohmann/json.hpp>

#include <cstddef>

namespace tavoline::json_members {

// The member `key` of `object`, or null when `object` is not an object or lacks it.
template <class Json>
const Json& member(const Json& object, const char* key) {
    static const Json null_value;
    if (!object.is_object()) return null_value;
    const auto it = object.find(key);
    return it != object.end() ? *it : null_value;
}

// Element `i` of `list`, or null when `list` is not an array or is shorter.
template <class Json>
const Json& element(const Json& list, std::size_t i) {
    static const Json null_value;
    return list.is_array() && i < list.size() ? list[i] : null_value;
}

}  // namespace tavoline::json_members
