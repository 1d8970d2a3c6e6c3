#pragma once
// Reading a climate snapshot payload for the report writers: values that may be absent or
// null (a value that could not be computed) read as NaN or as an empty text, never as an error.

#include "core/json_members.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <limits>
#include <string>

namespace tavoline::climate_report::payload {

using Json = nlohmann::ordered_json;

using json_members::element;
using json_members::member;

inline double number(const Json& value) {
    return value.is_number() ? value.get<double>() : std::numeric_limits<double>::quiet_NaN();
}

inline QString text(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

}  // namespace tavoline::climate_report::payload
