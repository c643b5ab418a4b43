#pragma once

#include <string>

namespace vardex::test {

// Parses the JSON text with Python's json module and returns json.dumps of the Python
// expression over it (the parsed document is `d`), ensure_ascii off. A document Python
// rejects fails the test with Python's reason.
std::string ReadJson(const std::string& json, const std::string& expression);

}  // namespace vardex::test
