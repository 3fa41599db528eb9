// Writing the content of new files on helper threads, so that the thread that decides what to write goes on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/bytes.h"
#include "platform/new_file.h"

namespace tessavon::setup {

// Each file handed over is already created, and named wherever its caller names it, before it comes here; a helper
// thread writes its bytes, starts their write-back and closes it. With no helper threads (one processor) the
// caller's thread does that at once. The caller's calls come from one thread.
class BackgroundWrites {
public:
    // How a helper thread is started; tests make it fail as a system out of threads does.
    using StartThread = std::function<std::thread(std::function<void()>)>;

    // `threads` helper threads at most, started as files come (through `start` when given).
    explicit BackgroundWrites(unsigned threads, StartThread start = {});
    // Waits for every file handed over; their failures are dropped.
    ~BackgroundWrites();
    BackgroundWrites(const BackgroundWrites&) = delete;
    BackgroundWrites& operator=(const BackgroundWrites&) = delete;

    // Files go to the helpers a few at a time; the caller waits while too much is still to be written, so that the
    // bytes waiting stay within a bound.
    void write(std::unique_ptr<platform::NewFile> file, Bytes bytes);
    // Waits until every file handed over is written and closed, then throws the failure of the first one (in the
    // order they were handed over) that failed, as writing them one by one would have met it first.
    void finish();

private:
    struct Job {
        std::uint64_t number = 0;
        std::unique_ptr<platform::NewFile> file;
        Bytes bytes;
    };
    using Batch = std::vector<Job>;
    static void write_now(Job& job);
    // Hands the files gathered so far to the helpers.
    void send();
    void work();

    unsigned max_threads_;
    StartThread start_;
    Batch gathering_;  // the caller's own, not yet sent
    std::uint64_t gathering_bytes_ = 0;
    std::uint64_t next_number_ = 0;

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable work_done_;
    std::deque<Batch> waiting_;
    unsigned idle_ = 0;  // helpers waiting for work
    bool caller_waiting_ = false;
    std::size_t unfinished_files_ = 0;  // sent and not yet closed
    std::uint64_t unfinished_bytes_ = 0;
    std::uint64_t failed_number_ = 0;  // of the first failure, when `failure_` is set
    std::exception_ptr failure_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tessavon::setup
