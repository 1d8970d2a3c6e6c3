#pragma once
// Length checks of the per-record inputs of the outdoor-comfort engines. Parallel arrays of
// different lengths are refused before any element is read, so a caller's slip never turns
// into reads past an array's end.

#include <Eigen/Core>

#include <initializer_list>

namespace tavoline::outdoor_comfort::detail {

struct InputLength {
    const char* name;
    Eigen::Index size;
};

// The broadcast length of inputs where one value stands for every record; ValueError when two
// lengths other than 1 differ.
Eigen::Index broadcast_length(std::initializer_list<InputLength> inputs);

// ValueError unless every input has as many elements as the first.
void require_equal_lengths(std::initializer_list<InputLength> inputs);

// Element i of an input of one value or of the broadcast length.
template <class Input>
auto element(const Input& values, Eigen::Index i) {
    return values.size() == 1 ? values[0] : values[i];
}

}  // namespace tavoline::outdoor_comfort::detail
