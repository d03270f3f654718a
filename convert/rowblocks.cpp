/*
 * Formats a table's records on one or more threads while the rows come out in record order. The
 * calling thread fills blocks of a ring and queues pointers to them; it and the workers take these
 * from the front, format them outside the lock and list them as formatted. The calling thread
 * waits for the oldest block, writes it and so frees its slot. One mutex guards both lists and the
 * stop flag, not the blocks' contents.
 */
#include "convert/rowblocks.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace convert {

// The size test comes before the request: 19,999 records with 8 threads requested still give 1.
// hardware_concurrency() may return 0 when it cannot tell, hence the lower bound.
unsigned rowThreads(std::int64_t records, unsigned requested) {
    if (records < kParallelFromRecords) {
        return 1;
    }
    if (requested == 0) {
        requested = std::thread::hardware_concurrency();
    }
    return std::max(requested, 1u);
}

namespace {

// The blocks that wait for a thread to format them, and who has finished.
class BlockQueue {
  public:
    void push(RowBlock* block) {
        {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(block);
        }
        work_.notify_one();
    }

    // Formats waiting blocks until told to stop; a worker thread's whole life.
    void serve(const std::function<void(RowBlock&)>& format) {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return stopped_ || !waiting_.empty(); });
            if (stopped_) {
                return;
            }
            formatFront(lock, format);
        }
    }

    // Waits until `block` is formatted, formatting waiting blocks meanwhile rather than
    // idling: the calling thread is one of the run's threads.
    void awaitFormatted(const RowBlock* block, const std::function<void(RowBlock&)>& format) {
        std::unique_lock lock(mutex_);
        while (!isFormatted(block)) {
            // The front block may be another than the awaited one. With none waiting, a worker
            // holds the awaited block and will report it, so the wait ends.
            if (!waiting_.empty()) {
                formatFront(lock, format);
            } else {
                done_.wait(lock);
            }
        }
        // The ring reuses the block's address; an entry left here would make its next use pass as
        // formatted too early.
        formatted_.erase(std::find(formatted_.begin(), formatted_.end(), block));
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        work_.notify_all();
    }

  private:
    bool isFormatted(const RowBlock* block) const {
        return std::find(formatted_.begin(), formatted_.end(), block) != formatted_.end();
    }

    void formatFront(std::unique_lock<std::mutex>& lock,
                     const std::function<void(RowBlock&)>& format) {
        RowBlock* block = waiting_.front();
        waiting_.pop_front();
        lock.unlock();
        // An exception leaving a worker's thread function would end the program, so the block
        // carries it to the calling thread.
        try {
            format(*block);
        } catch (...) {
            block->error = std::current_exception();
        }
        lock.lock();
        formatted_.push_back(block);
        done_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<RowBlock*> waiting_;
    std::vector<const RowBlock*> formatted_;
    bool stopped_ = false;
};

// Stops the workers on every way out of a run, before their threads are joined.
class Workers {
  public:
    explicit Workers(BlockQueue& queue) : queue_(queue) {}
    ~Workers() {
        // Must come before the join, which would otherwise wait forever for workers asleep in
        // serve().
        queue_.stop();
        threads_.clear();  // joins
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void start(unsigned count, const std::function<void(RowBlock&)>& format) {
        for (unsigned i = 0; i < count; ++i) {
            threads_.emplace_back([this, &format] { queue_.serve(format); });
        }
    }

  private:
    BlockQueue& queue_;
    std::vector<std::jthread> threads_;
};

}  // namespace

void runBlocks(unsigned threads, const std::function<bool(RowBlock&)>& fill,
               const std::function<void(RowBlock&)>& format,
               const std::function<void(RowBlock&)>& write) {
    threads = std::max(threads, 1u);
    std::vector<RowBlock> ring(2 * std::size_t{threads} + 1);
    BlockQueue queue;
    // Declared after the ring and the queue so that it is destroyed first: the threads are joined
    // while what they use still exists.
    Workers workers(queue);
    bool started = false;

    std::size_t filled = 0;
    std::size_t written = 0;
    bool more = true;
    for (;;) {
        // With 4 threads the ring has 9 slots: 9 unwritten blocks fill it, and the first write
        // frees slot 0 for the tenth, as 9 % 9 = 0.
        while (more && filled - written < ring.size()) {
            RowBlock& block = ring[filled % ring.size()];
            block.records.clear();
            block.flags.clear();
            block.previousInstant.reset();
            block.text.clear();
            block.validity = {};
            block.error = nullptr;
            more = fill(block);
            if (block.records.empty()) {
                break;
            }
            // A file of one block never starts a thread.
            if (!started && more && threads > 1) {
                workers.start(threads - 1, format);
                started = true;
            }
            queue.push(&block);
            ++filled;
        }
        if (written == filled) {
            return;
        }
        RowBlock& oldest = ring[written % ring.size()];
        queue.awaitFormatted(&oldest, format);
        if (oldest.error) {
            std::rethrow_exception(oldest.error);
        }
        write(oldest);
        ++written;
    }
}

}  // namespace convert
