#pragma once
// The missing masks and the cleaned values of several fields of a dataset at once (defined
// beside missing_mask and clean_values, in epw_fields.cpp).

#include "core/epw_io.h"

#include <vector>

namespace tavoline::epw_io {

// missing_mask of each of `fields` (field indices), made in one walk over the records
// (record_blocks.h): the data matrix is record-major, so a field's column read alone takes a
// cache line for each value, and over several years those lines are gone again before the
// next field is read.
std::vector<BoolMask> missing_masks(const EPWData& data, const std::vector<int>& fields);

// clean_values of each of `fields` (field indices), made in the same one walk.
std::vector<Eigen::ArrayXd> clean_columns(const EPWData& data, const std::vector<int>& fields);

}  // namespace tavoline::epw_io
