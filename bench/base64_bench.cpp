// The registry archive arrives as Base64 inside the service's answer and can be hundreds
// of megabytes: it is decoded piece by piece as it is read, never held whole.
#include "common/base64.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>
#include <string>

namespace {

std::string RandomBytes(size_t size) {
    std::mt19937_64 random(42);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = char(random());
    }
    return bytes;
}

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Decodes `total` bytes' worth of Base64 text arriving in 64 KiB pieces; one piece of
// text is reused so that the benchmark itself holds no more than the program would.
void BM_Base64StreamDecode(benchmark::State& state) {
    const size_t total = size_t(state.range(0)) << 20;
    const std::string piece = vardex::Base64Encode(RandomBytes(48 * 1024));  // 64 KiB of text
    std::string out;
    for (auto _ : state) {
        vardex::Base64StreamDecoder decoder;
        size_t decoded = 0;
        for (size_t fed = 0; fed < total; fed += piece.size()) {
            out.clear();
            decoder.feed(piece, out);
            decoded += out.size();
        }
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
    state.counters["peak_rss_MiB"] = double(PeakResidentKiB()) / 1024.0;
}
BENCHMARK(BM_Base64StreamDecode)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_Base64Encode(benchmark::State& state) {
    const std::string bytes = RandomBytes(size_t(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vardex::Base64Encode(bytes));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Base64Encode)->Arg(4096)->Arg(1 << 20);

}  // namespace
