// New files made and written on helper threads, their failures reported in the order the files were handed over.
#include "install/background_writes.h"

#include <algorithm>
#include <utility>

#include "core/installed_path.h"

namespace tessavon::setup {
namespace {

// Files go over in batches, so that handing them over costs a fraction of writing them, and a batch holds the files
// of one folder: two threads making files in one folder wait for each other's hold of it.
constexpr std::size_t batch_files = 128;
constexpr std::uint64_t batch_bytes = std::uint64_t{4} << 20;

bool in_one_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::size_t length = folder_text_length(a);
    return folder_text_length(b) == length && (length == std::filesystem::path::string_type::npos ||
                                               a.native().compare(0, length, b.native(), 0, length) == 0);
}
// Enough to keep the helpers busy between the caller's turns, little beside the converted outputs in memory.
constexpr std::size_t max_unfinished_files = 512;
constexpr std::uint64_t max_unfinished_bytes = std::uint64_t{96} << 20;

}  // namespace

BackgroundWrites::BackgroundWrites(unsigned threads, Name name, StartThread start, Create create)
    : max_threads_(threads),
      name_(std::move(name)),
      start_(std::move(start)),
      create_(create ? std::move(create) : Create(&platform::NewFile::create_new)) {}

BackgroundWrites::~BackgroundWrites() {
    finish();  // failures dropped, as the caller asked by not finishing
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool BackgroundWrites::write_now(Job& job) const {
    std::unique_ptr<platform::NewFile> file = create_(job.target);
    if (!file) return false;
    name_(job.target, file->number());
    // No write-back is started here: the transaction flushes these files later on threads of its own, and starting
    // it now would only spend the stage's processors on what the system's own threads do otherwise.
    file->write(job.bytes.data(), job.bytes.size());
    file->close();
    return true;
}

bool BackgroundWrites::write(std::filesystem::path target, Bytes& bytes) {
    if (max_threads_ == 0) {
        Job job{0, std::move(target), {}};
        std::swap(job.bytes, bytes);
        if (write_now(job)) return true;
        std::swap(job.bytes, bytes);
        return false;
    }
    if (!gathering_.empty() && !in_one_folder(gathering_.back().target, target)) send();
    gathering_bytes_ += bytes.size();
    gathering_.push_back(Job{next_number_++, std::move(target), std::move(bytes)});
    if (gathering_.size() >= batch_files || gathering_bytes_ >= batch_bytes) send();
    return true;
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
                // taken back, its files never made, and the failure goes to the caller as a write's would.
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
        std::vector<std::pair<std::uint64_t, Bytes>> not_made;
        for (Job& job : batch) {
            bytes += job.bytes.size();
            try {
                if (!write_now(job)) not_made.emplace_back(job.number, std::move(job.bytes));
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
        for (auto& entry : not_made) not_made_.push_back(std::move(entry));
        unfinished_files_ -= files;
        unfinished_bytes_ -= bytes;
        if (caller_waiting_) work_done_.notify_one();
    }
}

BackgroundWrites::Finished BackgroundWrites::finish() {
    Finished finished;
    const std::uint64_t first_gathered = gathering_.empty() ? 0 : gathering_.front().number;
    try {
        send();
    } catch (...) {
        // No helper could be started for the files gathered: the first of them fails, and none of them is made.
        finished.failure = std::current_exception();
        finished.failed_number = first_gathered;
    }
    {
        std::unique_lock lock(mutex_);
        caller_waiting_ = true;
        work_done_.wait(lock, [&] { return unfinished_files_ == 0; });
        caller_waiting_ = false;
        if (failure_) {
            finished.failure = std::exchange(failure_, nullptr);
            finished.failed_number = failed_number_;
        }
        finished.not_made = std::exchange(not_made_, {});
    }
    std::sort(finished.not_made.begin(), finished.not_made.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    next_number_ = 0;
    return finished;
}

}  // namespace tessavon::setup
