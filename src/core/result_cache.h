#pragma once
// The canonical JSON form and fingerprint of any result, and the process-wide cache of weather
// results per dataset. The cache holds datasets weakly by their instance id, serves a result
// only while the dataset's working digest and every method version are unchanged, and always
// hands out private copies. A dataset is hashed again only after an edit was noted
// (note_edit): a lookup on unchanged data hashes nothing.

#include "core/epw_io.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tavoline::result_cache {

inline constexpr std::size_t MAX_RESULTS_PER_DATASET = 32;

// The value with every non-finite number replaced by null (everything else is already plain
// JSON), recursively.
nlohmann::json json_value(const nlohmann::json& value);
nlohmann::ordered_json json_value(const nlohmann::ordered_json& value);

// Sorted keys, "," and ":", non-ASCII kept, floats as their shortest repr, non-finite as
// null. TypeError for a value without JSON form.
std::string canonical_json(const nlohmann::json& value);
std::string canonical_json(const nlohmann::ordered_json& value);

// Upper-case hexadecimal SHA-256 of the UTF-8 canonical JSON.
QString fingerprint(const nlohmann::json& value);
QString fingerprint(const nlohmann::ordered_json& value);

// Datasets that currently have cached results.
std::size_t cached_dataset_count();

// project_io::working_sha256 of the dataset, hashed once after each noted edit and kept
// beside its results as long as the dataset lives.
QString working_digest(const std::shared_ptr<const EPWData>& dataset);
// The dataset was changed in place (the window notes every committed edit): its digest is
// taken again at its next lookup, and its results go if the digest moved.
void note_edit(const EPWData& dataset);

namespace detail {

struct Lookup {
    QString digest;     // working digest when the lookup began
    QString signature;  // fingerprint of {methods, parameters, key}
};

Lookup prepare(const std::shared_ptr<const EPWData>& dataset, std::string_view key,
               const nlohmann::json& parameters);
// Under the lock: hands the stored value to `copy_out` when the dataset still has the digest
// and the signature; returns whether it did.
bool find(const std::shared_ptr<const EPWData>& dataset, const Lookup& lookup,
          const std::function<bool(const std::any&)>& copy_out);
// Fails with the data-changed message when an edit noted during the calculation moved the
// digest.
void check_unchanged(const std::shared_ptr<const EPWData>& dataset, const Lookup& lookup);
void store(const std::shared_ptr<const EPWData>& dataset, const Lookup& lookup, std::any value);
[[noreturn]] void no_dataset();

}  // namespace detail

// A private copy of the result that `calculate()` computes from the dataset, cached under the
// dataset, `key` and `parameters` (null for none). The lock is never held while `calculate`
// runs; its failures pass through and store nothing. When an edit noted during the
// calculation changed the dataset's digest, nothing is stored and ValueError
// "计算期间气象数据发生变化，请重新分析" is raised.
template <class Calculate>
auto weather_result(const std::shared_ptr<const EPWData>& dataset, std::string_view key,
                    Calculate&& calculate, const nlohmann::json& parameters = nullptr)
    -> std::decay_t<std::invoke_result_t<Calculate&>> {
    using Result = std::decay_t<std::invoke_result_t<Calculate&>>;
    if (!dataset) detail::no_dataset();
    const detail::Lookup lookup = detail::prepare(dataset, key, parameters);
    std::optional<Result> hit;
    if (detail::find(dataset, lookup, [&hit](const std::any& stored) {
            const Result* value = std::any_cast<Result>(&stored);
            if (value) hit.emplace(*value);
            return value != nullptr;
        }))
        return std::move(*hit);
    Result result = calculate();
    detail::check_unchanged(dataset, lookup);
    detail::store(dataset, lookup, std::any(std::as_const(result)));
    return result;
}

}  // namespace tavoline::result_cache
