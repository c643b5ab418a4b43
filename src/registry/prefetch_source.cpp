#include "registry/prefetch_source.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vardex {
namespace {

struct Block {
    // Not a vector: the bytes are about to be overwritten, zeroing them first is waste.
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
};

// Unpacks ahead of its readers into a window of blocks that every reader still present
// reads in turn; a block leaves the window once each of them has taken it.
class Prefetcher {
public:
    Prefetcher(DumpSource source, size_t blockSize, size_t blocks, size_t readers)
        : m_source(std::move(source)),
          m_blockSize(blockSize),
          m_blocks(blocks),
          m_next(readers, 0),
          m_present(readers, true) {
        m_thread = std::thread([this] { produce(); });
    }

    ~Prefetcher() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The reader's next block; nullptr at the end. Rethrows the source's failure there.
    std::shared_ptr<const Block> take(size_t reader) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_next[reader] < m_end || m_done; });
        if (m_next[reader] == m_end) {
            if (m_failure) {
                std::rethrow_exception(m_failure);
            }
            return nullptr;
        }
        std::shared_ptr<const Block> block = m_window[size_t(m_next[reader] - m_first)];
        ++m_next[reader];
        trim();
        return block;
    }

    void leave(size_t reader) {
        std::lock_guard lock(m_mutex);
        m_present[reader] = false;
        trim();
    }

private:
    // Drops the blocks every reader still present has taken; wakes the producer.
    void trim() {
        std::uint64_t slowest = m_end;
        for (size_t reader = 0; reader < m_next.size(); ++reader) {
            if (m_present[reader]) {
                slowest = std::min(slowest, m_next[reader]);
            }
        }
        while (m_first < slowest) {
            m_window.pop_front();
            ++m_first;
        }
        m_changed.notify_all();
    }

    bool anyReader() const {
        return std::find(m_present.begin(), m_present.end(), true) != m_present.end();
    }

    void produce() {
        try {
            for (;;) {
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [&] {
                        return m_window.size() < m_blocks || m_stopping || !anyReader();
                    });
                    if (m_stopping || !anyReader()) {
                        break;
                    }
                }
                auto block = std::make_shared<Block>();
                block->bytes.reset(new char[m_blockSize]);
                block->size = m_source(block->bytes.get(), m_blockSize);
                if (block->size == 0) {
                    break;
                }
                std::lock_guard lock(m_mutex);
                m_window.push_back(std::move(block));
                ++m_end;
                m_changed.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_failure = std::current_exception();
        }
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }

    DumpSource m_source;
    size_t m_blockSize;
    size_t m_blocks;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<const Block>> m_window;
    std::uint64_t m_first = 0;          // the number of the window's first block
    std::uint64_t m_end = 0;            // one past the number of its last
    std::vector<std::uint64_t> m_next;  // per reader, the number of the block it takes next
    std::vector<bool> m_present;
    bool m_done = false;
    bool m_stopping = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

// One reader's side: the block it is reading and how far. Leaves the window when the last
// copy of its source goes.
class PrefetchReader {
public:
    PrefetchReader(std::shared_ptr<Prefetcher> prefetcher, size_t reader)
        : m_prefetcher(std::move(prefetcher)), m_reader(reader) {}
    ~PrefetchReader() { m_prefetcher->leave(m_reader); }
    PrefetchReader(const PrefetchReader&) = delete;
    PrefetchReader& operator=(const PrefetchReader&) = delete;

    size_t read(char* buffer, size_t capacity) {
        if (!m_block || m_offset == m_block->size) {
            m_block = m_atEnd ? nullptr : m_prefetcher->take(m_reader);
            m_offset = 0;
            if (!m_block) {
                m_atEnd = true;  // a read after the end finds nothing, not a stale block
                return 0;
            }
        }
        const size_t n = std::min(capacity, m_block->size - m_offset);
        std::memcpy(buffer, m_block->bytes.get() + m_offset, n);
        m_offset += n;
        return n;
    }

private:
    std::shared_ptr<Prefetcher> m_prefetcher;
    size_t m_reader;
    std::shared_ptr<const Block> m_block;
    size_t m_offset = 0;
    bool m_atEnd = false;
};

DumpSource ReaderSource(const std::shared_ptr<Prefetcher>& prefetcher, size_t reader) {
    auto side = std::make_shared<PrefetchReader>(prefetcher, reader);
    return [side](char* buffer, size_t capacity) { return side->read(buffer, capacity); };
}

}  // namespace

DumpSource PrefetchSource(DumpSource source, size_t blockSize, size_t blocks) {
    return ReaderSource(std::make_shared<Prefetcher>(std::move(source), blockSize, blocks, 1), 0);
}

std::pair<DumpSource, DumpSource> PrefetchSharedSource(DumpSource source, size_t blockSize,
                                                       size_t blocks) {
    const auto prefetcher = std::make_shared<Prefetcher>(std::move(source), blockSize, blocks, 2);
    return {ReaderSource(prefetcher, 0), ReaderSource(prefetcher, 1)};
}

}  // namespace vardex
