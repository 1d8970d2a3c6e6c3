#pragma once
// Reading a climate snapshot payload for the report writers: values that may be absent or
// null (a value that could not be computed) read as NaN or as an empty text, never as an error.

#include <QString>

#include <nlohmann/json.hpp>

#include <limits>
#include <string>

namespace tavoline::climate_report::payload {

using Json = nlohmann::ordered_json;

// The member `key` of `object`, or null when `object` is not an object or lacks it.
inline const Json& member(const Json& object, const char* key) {
    static const Json null_value;
    if (!object.is_object()) return null_value;
    const auto it = object.find(key);
    return it != object.end() ? *it : null_value;
}

inline double number(const Json& value) {
    return value.is_number() ? value.get<double>() : std::numeric_limits<double>::quiet_NaN();
}

inline QString text(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

}  // namespace tavoline::climate_report::payload
