/*
 * Runs the system Python on a temporary JSON file and a generated script, so tests can check JSON
 * text against an independent parser. The script prints json.dumps of the caller's expression over
 * the parsed document d.
 */
#include "json_reading.h"

#include "support/server_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace vardex::test {

std::string ReadJson(const std::string& json, const std::string& expression) {
    TempDir dir;
    const std::string document = dir.write("document.json", json);
    const std::string script =
        dir.write("read.py",
                  "import json, sys\n"
                  "d = json.loads(open(sys.argv[1], encoding='utf-8', errors='strict').read())\n"
                  "sys.stdout.write(json.dumps(" +
                      expression + ", ensure_ascii=False))\n");
    const std::string command =
        std::string(kSystemPython) + " " + script + " " + document + " 2>&1";
    // pclose is the deleter, so the pipe is closed if the test leaves early.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    char buffer[4096];
    while (const size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get())) {
        output.append(buffer, got);
    }
    // release hands the pipe to an explicit pclose to get Python's exit status. 2>&1 merged
    // Python's error into output, so a rejected document shows its reason here.
    const int status = ::pclose(pipe.release());
    EXPECT_EQ(status, 0) << output << "\n" << json;
    return output;
}

}  // namespace vardex::test
