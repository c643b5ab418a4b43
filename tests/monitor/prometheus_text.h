#pragma once

#include <map>
#include <string>

namespace vardex::test {

// Reads a Prometheus text-format document as a scraper would, failing the test at the
// first line that is not valid: "# HELP name text", "# TYPE name gauge|counter" before the
// first sample of a family, and samples `name{label="value",...} number`. Returns each
// sample's value under its name with labels as written, e.g.
// `vardex_last_cycle_polls{slot="1"}`.
std::map<std::string, double> ReadPrometheusText(const std::string& text);

}  // namespace vardex::test
