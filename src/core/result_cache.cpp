#include "core/result_cache.h"

#include "core/analysis_methods.h"
#include "core/errors.h"
#include "core/json_text.h"
#include "core/project_io.h"
#include "core/sha256.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tavoline::result_cache {
namespace {

template <class J>
J plain(const J& value) {
    switch (value.type()) {
    case nlohmann::detail::value_t::number_float:
        return std::isfinite(value.template get<double>()) ? value : J();
    case nlohmann::detail::value_t::array: {
        J out = J::array();
        for (const auto& item : value) out.push_back(plain(item));
        return out;
    }
    case nlohmann::detail::value_t::object: {
        J out = J::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = plain(it.value());
        return out;
    }
    default: return value;
    }
}

QString upper_sha256(const std::string& text) {
    return QString::fromLatin1(
        Sha256::hash(QByteArrayView(text.data(), qsizetype(text.size()))).toHex()
            .toUpper());
}

// The results of one dataset, valid for one working digest, in the order they were stored.
// The digest describes the dataset until an edit is noted.
struct Slot {
    std::weak_ptr<const EPWData> owner;
    QString digest;
    bool digest_current = true;
    std::vector<std::pair<QString, std::any>> entries;
};

struct Cache {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, Slot> slots;  // by instance id, never by address

    // Entries vanish with their dataset; a dataset object that took a new identity (by
    // assignment) leaves its old slot behind, which goes too.
    void sweep() {
        for (auto it = slots.begin(); it != slots.end();) {
            const auto owner = it->second.owner.lock();
            if (!owner || owner->instance_id() != it->first)
                it = slots.erase(it);
            else
                ++it;
        }
    }

    // The digest of the dataset's slot, while no edit was noted since. Under the lock.
    std::optional<QString> known_digest(const EPWData& dataset) {
        sweep();
        const auto slot = slots.find(dataset.instance_id());
        if (slot == slots.end() || !slot->second.digest_current) return std::nullopt;
        return slot->second.digest;
    }

    // The dataset's slot for the content of `digest`; the entries of any other content go.
    // Under the lock.
    Slot& slot_for(const std::shared_ptr<const EPWData>& dataset, const QString& digest) {
        sweep();
        Slot& slot = slots[dataset->instance_id()];
        if (slot.owner.expired() || slot.digest != digest) {
            slot.owner = dataset;
            slot.digest = digest;
            slot.entries.clear();
        }
        slot.digest_current = true;
        return slot;
    }
};

Cache& cache() {
    static Cache instance;
    return instance;
}

}  // namespace

nlohmann::json json_value(const nlohmann::json& value) { return plain(value); }
nlohmann::ordered_json json_value(const nlohmann::ordered_json& value) { return plain(value); }

std::string canonical_json(const nlohmann::json& value) { return json_text::canonical_json(value); }
std::string canonical_json(const nlohmann::ordered_json& value) {
    return json_text::canonical_json(value);
}

QString fingerprint(const nlohmann::json& value) { return upper_sha256(canonical_json(value)); }
QString fingerprint(const nlohmann::ordered_json& value) { return upper_sha256(canonical_json(value)); }

std::size_t cached_dataset_count() {
    Cache& c = cache();
    const std::lock_guard lock(c.mutex);
    c.sweep();
    return c.slots.size();
}

QString working_digest(const std::shared_ptr<const EPWData>& dataset) {
    if (!dataset) detail::no_dataset();
    Cache& c = cache();
    {
        const std::lock_guard lock(c.mutex);
        if (std::optional<QString> known = c.known_digest(*dataset)) return *std::move(known);
    }
    // Hashed outside the lock: other datasets' lookups need not wait for it.
    QString digest = project_io::working_sha256(*dataset);
    const std::lock_guard lock(c.mutex);
    c.slot_for(dataset, digest);
    return digest;
}

void note_edit(const EPWData& dataset) {
    Cache& c = cache();
    const std::lock_guard lock(c.mutex);
    const auto slot = c.slots.find(dataset.instance_id());
    if (slot != c.slots.end()) slot->second.digest_current = false;
}

namespace detail {

Lookup prepare(const std::shared_ptr<const EPWData>& dataset, std::string_view key,
               const nlohmann::json& parameters) {
    // The registry enters the signature, so a new version of any engine misses every
    // older entry. It is fixed for the life of the process: fingerprinted once.
    static const std::string methods = fingerprint(analysis_methods::algorithm_registry().to_json()).toStdString();
    const nlohmann::ordered_json signature = {
        {"methods", methods},
        {"parameters", parameters.is_null() ? nlohmann::json::object() : parameters},
        {"key", std::string(key)}};
    return {working_digest(dataset), fingerprint(signature)};
}

bool find(const std::shared_ptr<const EPWData>& dataset, const Lookup& lookup,
          const std::function<bool(const std::any&)>& copy_out) {
    Cache& c = cache();
    const std::lock_guard lock(c.mutex);
    c.sweep();
    const auto slot = c.slots.find(dataset->instance_id());
    if (slot == c.slots.end() || slot->second.digest != lookup.digest) return false;
    const auto& entries = slot->second.entries;
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& e) { return e.first == lookup.signature; });
    return entry != entries.end() && copy_out(entry->second);
}

void check_unchanged(const std::shared_ptr<const EPWData>& dataset, const Lookup& lookup) {
    // As every lookup, this hashes only after a noted edit: a miss costs no hashing of its own.
    if (working_digest(dataset) == lookup.digest) return;
    {
        // What is kept for the dataset, its digest too, no longer describes it.
        Cache& c = cache();
        const std::lock_guard lock(c.mutex);
        c.slots.erase(dataset->instance_id());
    }
    throw ValueError(QStringLiteral("计算期间气象数据发生变化，请重新分析"));
}

void store(const std::shared_ptr<const EPWData>& dataset, const Lookup& lookup, std::any value) {
    Cache& c = cache();
    const std::lock_guard lock(c.mutex);
    auto& entries = c.slot_for(dataset, lookup.digest).entries;
    const auto existing = std::find_if(entries.begin(), entries.end(),
                                       [&](const auto& e) { return e.first == lookup.signature; });
    if (existing != entries.end()) {
        // Two threads computed the same result: the later value keeps the earlier position.
        existing->second = std::move(value);
        return;
    }
    if (entries.size() >= MAX_RESULTS_PER_DATASET) entries.erase(entries.begin());
    entries.emplace_back(lookup.signature, std::move(value));
}

void no_dataset() { throw ValueError(QStringLiteral("没有可分析的气象数据")); }

}  // namespace detail
}  // namespace tavoline::result_cache
