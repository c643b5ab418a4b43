// The viewer reads a whole work log before it shows it; the writer moves the log aside
// at 5 MiB, so that is the most a viewer usually reads.
#include "common/cp1251.h"
#include "log/log_entries.h"
#include "log/work_log.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A log of a real run: hourly requests, one saved registry, errors with a continuation.
std::string MakeLog(std::size_t bytes) {
    const std::string day = vardex::Utf8ToCp1251(
        "2024-03-05 07:00:00 Вход в сервис обмена данными\r\n"
        "2024-03-05 07:00:01 Запрошен новый реестр, код 5c1e2a0f9d3b4e7a8c6d\r\n"
        "2024-03-05 07:02:05 Реестр получен и сохранен в файле "
        "/srv/reestr/hourly/R_20240305070205.zip\r\n"
        "2024-03-05 07:02:06 На email noc@operator.ru отправлено уведомление\r\n"
        "2024-03-05 08:00:00 Ошибка при запросе даты выгрузки: нет соединения с сервером\r\n"
        "повтор через 60 секунд\r\n"
        "2024-03-05 08:10:00 Реестр не получен по причине: превышено число опросов\r\n");
    std::string log;
    log.reserve(bytes + day.size());
    while (log.size() < bytes) {
        log += day;
    }
    return log;
}

void BM_ParseWorkLog(benchmark::State& state) {
    const std::string log = MakeLog(std::size_t(state.range(0)));
    std::size_t rows = 0;
    for (auto _ : state) {
        const vardex::LogReadResult result = vardex::ParseWorkLog(log);
        rows = result.entries.size();
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(log.size()));
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ParseWorkLog)
    ->Arg(int64_t(vardex::kWorkLogRotationLimit))
    ->Unit(benchmark::kMillisecond);

}  // namespace
