#pragma once
// Fixtures arrange the working data behind the document's back, as no page may: a dataset put
// in place as it stands (log, flag and counter kept), cells set before a page first reads
// them, the counter where a case starts from.

#include "tabs/page_host.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tavoline::test {

inline void put_data(PageHost& host, std::shared_ptr<EPWData> data) {
    host.document().replace(std::move(data), host.change_log, host.project_dirty);
}

inline EPWData& arrange(PageHost& host) { return const_cast<EPWData&>(*host.epw); }

// Publishes bare changes of all pages until the counter reads `revision`; only with data.
inline void advance_revision(PageHost& host, std::int64_t revision) {
    if (!host.epw) throw std::logic_error("the edit counter moves only with data");
    while (host.data_revision < revision) host.commit_epw_edit();
}

}  // namespace tavoline::test
