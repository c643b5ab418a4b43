#pragma once

#include "registry/dump_reader.h"

#include <utility>

namespace vardex {

// Runs the source on a thread of its own, a few blocks ahead of the reader, so that
// unpacking the archive and parsing the document take turns on two cores instead of one.
// Holds at most `blocks` blocks of `blockSize` bytes. A failure of the source reaches the
// reader at the point where its data would have; when the reader stops early, the thread
// is stopped and joined with the last copy of the returned source.
DumpSource PrefetchSource(DumpSource source, size_t blockSize = 1 << 20, size_t blocks = 4);

// The same for two readers of the same bytes (the document's reading and the check of its
// signature), so that the archive unpacks once for both: each reads at its own pace, the
// faster at most `blocks` blocks ahead of the slower. A reader whose source is gone (its
// last copy destroyed) holds the other back no more; the thread ends with both.
std::pair<DumpSource, DumpSource> PrefetchSharedSource(DumpSource source,
                                                       size_t blockSize = 1 << 20,
                                                       size_t blocks = 4);

}  // namespace vardex
