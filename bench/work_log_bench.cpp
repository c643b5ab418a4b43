// The work log opens and closes its file for every line so that any reader can see it at
// any time; this measures what a line costs.
#include "common/files.h"
#include "log/work_log.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

namespace {

void BM_WriteWorkLog(benchmark::State& state) {
    const std::string path =
        vardex::TempFolder() + "vardex-bench-" + std::to_string(getpid()) + ".log";
    vardex::SetWorkLogPath(path);
    for (auto _ : state) {
        vardex::WriteWorkLog("Получен идентификатор запроса (1234567890abcdef)");
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    unlink(path.c_str());
}
BENCHMARK(BM_WriteWorkLog);

}  // namespace
