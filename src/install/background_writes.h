// Making and writing new files on helper threads, so that the thread that decides what to write goes on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "platform/new_file.h"

namespace tessavon::setup {

// A helper thread makes each file handed over, only where nothing stands, names it (through `name`, before any of
// its bytes are written), writes its bytes and closes it. With no helper threads (one processor) the caller's thread
// does that at once. The caller's calls come from one thread; `name` may be called on several helpers at once.
class BackgroundWrites {
public:
    // How a helper thread is started; tests make it fail as a system out of threads does.
    using StartThread = std::function<std::thread(std::function<void()>)>;
    // How a file is made; null when it cannot be (NewFile::create_new unless tests give another).
    using Create = std::function<std::unique_ptr<platform::NewFile>(const std::filesystem::path&)>;
    // Names a file just made, before anything is written into it; a failure fails the file.
    using Name = std::function<void(const std::filesystem::path&, const platform::FileNumber&)>;

    // `threads` helper threads at most, started as files come (through `start` when given).
    BackgroundWrites(unsigned threads, Name name, StartThread start = {}, Create create = {});
    // Waits for every file handed over; their failures are dropped.
    ~BackgroundWrites();
    BackgroundWrites(const BackgroundWrites&) = delete;
    BackgroundWrites& operator=(const BackgroundWrites&) = delete;

    // Hands the file over, numbered in the order of hand-over from 0 since the last finish, and returns true. Without
    // helpers the file is made and written at once (its failures thrown), and false says that it could not be made,
    // with `bytes` left to the caller. Files go to the helpers a few at a time; the caller waits while too much is
    // still to be written, so that the bytes waiting stay within a bound.
    bool write(std::filesystem::path target, Bytes& bytes);

    struct Finished {
        // The files that could not be made, by number in order, with their bytes given back.
        std::vector<std::pair<std::uint64_t, Bytes>> not_made;
        // The first file (in the order of hand-over) whose making, naming or writing failed, and how.
        std::uint64_t failed_number = 0;
        std::exception_ptr failure;
    };
    // Waits until every file handed over is written and closed or found impossible to make, and says which.
    Finished finish();

private:
    struct Job {
        std::uint64_t number = 0;
        std::filesystem::path target;
        Bytes bytes;
    };
    using Batch = std::vector<Job>;
    // False when the file could not be made.
    bool write_now(Job& job) const;
    // Hands the files gathered so far to the helpers.
    void send();
    void work();

    unsigned max_threads_;
    Name name_;
    StartThread start_;
    Create create_;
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
    std::vector<std::pair<std::uint64_t, Bytes>> not_made_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tessavon::setup
