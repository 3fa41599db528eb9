// New files written on helper threads, their failures reported in the order the files were handed over.
#include "install/background_writes.h"

#include <utility>

namespace tessavon::setup {
namespace {

// Files go over in batches, so that handing them over costs a fraction of writing them.
constexpr std::size_t batch_files = 32;
constexpr std::uint64_t batch_bytes = std::uint64_t{4} << 20;
// Enough to keep the helpers busy between the caller's turns, little beside the converted outputs in memory.
constexpr std::size_t max_unfinished_files = 512;
constexpr std::uint64_t max_unfinished_bytes = std::uint64_t{96} << 20;

}  // namespace

BackgroundWrites::BackgroundWrites(unsigned threads, StartThread start)
    : max_threads_(threads), start_(std::move(start)) {}

BackgroundWrites::~BackgroundWrites() {
    try {
        finish();
    } catch (...) {
        // dropped, as the caller asked by not finishing
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void BackgroundWrites::write_now(Job& job) {
    job.file->write(job.bytes.data(), job.bytes.size());
    job.file->start_writeback();
    job.file->close();
}

void BackgroundWrites::write(std::unique_ptr<platform::NewFile> file, Bytes bytes) {
    Job job{next_number_++, std::move(file), std::move(bytes)};
    if (max_threads_ == 0) return write_now(job);
    gathering_bytes_ += job.bytes.size();
    gathering_.push_back(std::move(job));
    if (gathering_.size() >= batch_files || gathering_bytes_ >= batch_bytes) send();
}

void BackgroundWrites::send() {
    if (gathering_.empty()) return;
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        // A batch larger than the bound goes alone.
        caller_waiting_ = true;
        work_done_.wait(lock, [&] {
            return unfinished_files_ == 0 || (unfinished_files_ + gathering_.size() <= max_unfinished_files &&
                                              unfinished_bytes_ + gathering_bytes_ <= max_unfinished_bytes);
        });
        caller_waiting_ = false;
        const std::size_t files = gathering_.size();
        unfinished_files_ += files;
        unfinished_bytes_ += gathering_bytes_;
        waiting_.push_back(std::move(gathering_));
        if (idle_ > 0) {
            wake = true;
        } else if (threads_.size() < max_threads_) {
            try {
                const auto helper = [this] { work(); };
                threads_.push_back(start_ ? start_(helper) : std::thread(helper));
            } catch (...) {
                // Fewer helpers only slow the writes down. With none at all the batch would wait for ever: it is
                // taken back, its files closed unwritten, and the failure goes to the caller as a write's would.
                if (threads_.empty()) {
                    waiting_.pop_back();
                    unfinished_files_ -= files;
                    unfinished_bytes_ -= gathering_bytes_;
                    gathering_.clear();
                    gathering_bytes_ = 0;
                    throw;
                }
            }
        }
    }
    gathering_.clear();
    gathering_bytes_ = 0;
    if (wake) work_ready_.notify_one();
}

void BackgroundWrites::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        ++idle_;
        work_ready_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        --idle_;
        if (waiting_.empty()) return;
        Batch batch = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        std::uint64_t bytes = 0;
        std::uint64_t failed_number = 0;
        std::exception_ptr failed;
        for (Job& job : batch) {
            bytes += job.bytes.size();
            try {
                write_now(job);
            } catch (...) {
                if (!failed) {
                    failed = std::current_exception();
                    failed_number = job.number;
                }
            }
        }
        const std::size_t files = batch.size();
        batch.clear();  // every file closed and its bytes freed outside the lock
        lock.lock();
        if (failed && (!failure_ || failed_number < failed_number_)) {
            failure_ = failed;
            failed_number_ = failed_number;
        }
        unfinished_files_ -= files;
        unfinished_bytes_ -= bytes;
        if (caller_waiting_) work_done_.notify_one();
    }
}

void BackgroundWrites::finish() {
    send();
    std::exception_ptr failure;
    {
        std::unique_lock lock(mutex_);
        caller_waiting_ = true;
        work_done_.wait(lock, [&] { return unfinished_files_ == 0; });
        caller_waiting_ = false;
        failure = std::exchange(failure_, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tessavon::setup
