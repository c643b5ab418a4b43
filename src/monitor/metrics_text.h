#pragma once

#include "monitor/cycle_record.h"

#include <string>
#include <vector>

namespace vardex {

// The cycle record as a Prometheus text-format document for the node exporter's
// textfile collector: per used slot the last saved archive (time, size, entries), the
// last attempt, the polls of the last cycle and the consecutive given-up cycles; the
// refused submissions, the certificate's end and the program's version. A figure not
// known yet is left out rather than given as 0.
std::string MetricsText(const CycleRecord& record, const std::vector<int>& usedSlots,
                        const std::string& version);

// Written through a temporary file in the same folder (a hidden name the collector's
// "*.prom" pattern skips) and a rename. Throws FileError.
void WriteMetricsFile(const std::string& path, const std::string& text);

}  // namespace vardex
