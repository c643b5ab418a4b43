#include "registry/prefetch_source.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace vardex {
namespace {

class Prefetcher {
public:
    Prefetcher(DumpSource source, size_t blockSize, size_t blocks)
        : m_source(std::move(source)), m_blockSize(blockSize) {
        for (size_t i = 0; i < blocks; ++i) {
            m_free.emplace_back(blockSize);
        }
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

    size_t read(char* buffer, size_t capacity) {
        if (m_offset == m_current.size() && !nextBlock()) {
            return 0;
        }
        const size_t n = std::min(capacity, m_current.size() - m_offset);
        std::memcpy(buffer, m_current.data() + m_offset, n);
        m_offset += n;
        return n;
    }

private:
    struct Block {
        std::vector<char> bytes;
        size_t size = 0;
    };

    // Makes the next filled block current, handing the old one back; false at the end.
    bool nextBlock() {
        std::unique_lock lock(m_mutex);
        if (!m_currentBlock.bytes.empty()) {
            m_free.push_back(std::move(m_currentBlock.bytes));
            m_currentBlock = {};
            m_current = {};
            m_offset = 0;  // a read after the end must find nothing left, not a stale offset
            m_changed.notify_all();
        }
        m_changed.wait(lock, [&] { return !m_filled.empty() || m_done; });
        if (m_filled.empty()) {
            if (m_failure) {
                std::rethrow_exception(m_failure);
            }
            return false;
        }
        m_currentBlock = std::move(m_filled.front());
        m_filled.pop_front();
        m_current = std::string_view(m_currentBlock.bytes.data(), m_currentBlock.size);
        m_offset = 0;
        return true;
    }

    void produce() {
        try {
            for (;;) {
                std::vector<char> bytes;
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [&] { return !m_free.empty() || m_stopping; });
                    if (m_stopping) {
                        break;
                    }
                    bytes = std::move(m_free.back());
                    m_free.pop_back();
                }
                bytes.resize(m_blockSize);
                const size_t n = m_source(bytes.data(), bytes.size());
                if (n == 0) {
                    break;
                }
                std::lock_guard lock(m_mutex);
                m_filled.push_back({std::move(bytes), n});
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
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::vector<char>> m_free;
    std::deque<Block> m_filled;
    bool m_done = false;
    bool m_stopping = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
    // The reader's side, touched only by the reading thread.
    Block m_currentBlock;
    std::string_view m_current;
    size_t m_offset = 0;
};

}  // namespace

DumpSource PrefetchSource(DumpSource source, size_t blockSize, size_t blocks) {
    auto prefetcher = std::make_shared<Prefetcher>(std::move(source), blockSize, blocks);
    return
        [prefetcher](char* buffer, size_t capacity) { return prefetcher->read(buffer, capacity); };
}

}  // namespace vardex
