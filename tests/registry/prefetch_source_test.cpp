/*
 * Tests PrefetchSource, which hands a DumpSource's bytes to its reader while reading ahead of it,
 * and PrefetchSharedSource, which gives two readers the same bytes. CountingSource produces a
 * known byte pattern and can tally what it produced. The tests check byte order and that a failure
 * reaches the reader after every byte. They also check that the end keeps answering 0, and how far
 * production runs ahead while a reader is slow or gone.
 */
#include "registry/prefetch_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace vardex {
namespace {

// Hands out `total` bytes counting up, in pieces of 1000, then fails when told to.
DumpSource CountingSource(size_t total, bool failAtEnd, std::atomic<size_t>* produced = nullptr) {
    auto next = std::make_shared<size_t>(0);
    return [=](char* buffer, size_t capacity) -> size_t {
        // n is 0 once total bytes are out; with failAtEnd set, the call after the last byte throws
        // instead of returning 0.
        const size_t n = std::min({capacity, size_t(1000), total - *next});
        if (n == 0 && failAtEnd) {
            throw DumpError("read failed");
        }
        for (size_t i = 0; i < n; ++i) {
            // Bytes cycle with period 251, which divides none of the piece, block or read sizes
            // used. A block that is lost, repeated or moved therefore shows up as a mismatch.
            buffer[i] = char((*next + i) % 251);
        }
        *next += n;
        if (produced) {
            *produced += n;
        }
        return n;
    };
}

std::string Drain(const DumpSource& source) {
    std::string all;
    char buffer[777];
    // The 777-byte reads fall across the source's block boundaries.
    while (const size_t n = source(buffer, sizeof buffer)) {
        all.append(buffer, n);
    }
    return all;
}

TEST(PrefetchSource, PassesEveryByteInOrderAndTheFailureAfterThem) {
    std::string expected;
    for (size_t i = 0; i < 100000; ++i) {
        expected += char(i % 251);
    }
    EXPECT_EQ(Drain(PrefetchSource(CountingSource(100000, false), 4096, 3)), expected);
    EXPECT_EQ(Drain(PrefetchSource(CountingSource(0, false))), "");

    const DumpSource failing = PrefetchSource(CountingSource(5000, true), 4096, 3);
    std::string got;
    char buffer[1000];
    EXPECT_THROW(
        while (const size_t n = failing(buffer, sizeof buffer)) { got.append(buffer, n); },
        DumpError);
    // All 5000 bytes arrive before the failure: the throw follows the data and does not replace
    // it.
    EXPECT_EQ(got, expected.substr(0, 5000));
}

TEST(PrefetchSource, KeepsAnsweringNothingOnceAtTheEnd) {
    // A reader may ask again after the end (the dump reader does for a short document).
    const DumpSource source = PrefetchSource(CountingSource(300, false), 4096, 2);
    EXPECT_EQ(Drain(source).size(), 300u);
    char buffer[1000];
    EXPECT_EQ(source(buffer, sizeof buffer), 0u);
    EXPECT_EQ(source(buffer, sizeof buffer), 0u);
}

TEST(PrefetchSource, ReadsOnlyAFewBlocksAheadAndStopsWhenDropped) {
    std::atomic<size_t> produced = 0;
    {
        const DumpSource source =
            PrefetchSource(CountingSource(SIZE_MAX, false, &produced), 1000, 2);
        char buffer[10];
        ASSERT_EQ(source(buffer, sizeof buffer), 10u);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_LE(produced.load(), 3000u);
    }  // a reader that stops early does not wait for the end of the source
}

TEST(PrefetchSharedSource, GivesBothReadersEveryByteAndTheFailure) {
    std::string expected;
    for (size_t i = 0; i < 100000; ++i) {
        expected += char(i % 251);
    }
    {
        auto [first, second] = PrefetchSharedSource(CountingSource(100000, false), 4096, 3);
        std::string fromSecond;
        // The second reader drains on its own thread because the source waits for the slower
        // reader. Draining the first reader alone would stall once it is a few blocks ahead.
        std::thread beside([&, second = second] { fromSecond = Drain(second); });
        EXPECT_EQ(Drain(first), expected);
        beside.join();
        EXPECT_EQ(fromSecond, expected);
    }
    auto [first, second] = PrefetchSharedSource(CountingSource(5000, true), 4096, 3);
    // Each reader must see the failure, each on its own thread.
    std::thread beside([second = second] { EXPECT_THROW(Drain(second), DumpError); });
    EXPECT_THROW(Drain(first), DumpError);
    beside.join();
}

TEST(PrefetchSharedSource, AReaderThatIsDoneHoldsTheOtherBackNoMore) {
    std::string expected;
    for (size_t i = 0; i < 50000; ++i) {
        expected += char(i % 251);
    }
    for (const bool firstLeaves : {true, false}) {
        std::atomic<size_t> produced = 0;
        auto sources = PrefetchSharedSource(CountingSource(50000, false, &produced), 1000, 2);
        DumpSource& leaving = firstLeaves ? sources.first : sources.second;
        DumpSource& staying = firstLeaves ? sources.second : sources.first;
        char buffer[10];
        ASSERT_EQ(leaving(buffer, sizeof buffer), 10u);
        // Both present: the source waits for the slower, a few blocks ahead at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_LE(produced.load(), 3000u);
        // Assigning nullptr drops the leaving reader, and the staying reader must then get every
        // byte without waiting for it.
        leaving = nullptr;
        EXPECT_EQ(Drain(staying), expected) << firstLeaves;
    }
}

}  // namespace
}  // namespace vardex
