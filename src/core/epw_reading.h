#pragma once
// Reading an EPW file while showing how far it has got: the largest file the reader accepts
// takes a while.

#include "core/epw_io.h"

#include <QString>

namespace tavoline {

class ProgressSink;

namespace epw_io {

// epw_io::parse, reporting to `progress` at every whole percent of the records read.
EPWData parse_with_progress(const QString& path, ProgressSink& progress, FileDigest* digest = nullptr);

}  // namespace epw_io
}  // namespace tavoline
