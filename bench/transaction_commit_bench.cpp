// What making a transaction durable costs at commit: one flush per written file and changed folder (on one thread,
// on eight, or after starting every file's writeback with sync_file_range), against one flush of the whole file
// system, and the commit after the files were flushed ahead as an installation does; on a tree shaped like an
// installation (many small files, a few large ones), on a quiet file system and while another program (dd) writes
// to the same file system as fast as it can. TESSAVON_BENCH_DIR puts the tree on
// another disk, a slow one for instance.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "install/transaction.h"
#include "platform/durability.h"

namespace fs = std::filesystem;
using namespace tessavon::setup;

namespace {

// Times just the step that makes a freshly written tree durable, for several ways of flushing. A
// first transaction lays the files down; each round then flushes the file system, writes the same
// files again through a new transaction, and starts the clock only for the chosen strategy. The
// shape gives the numbers and sizes of files, and the strategy selects the flush calls. Each
// benchmark uses a folder of its own and removes it at the end.
struct TreeShape {
    int small_files;
    std::size_t small_bytes;
    int large_files;
    std::size_t large_bytes;
};

// The variable lets the tree be placed on the disk to be measured; a temporary folder may be held
// in memory, where flushing costs next to nothing. The random suffix keeps runs apart.
fs::path scratch_root() {
    const char* override_root = std::getenv("TESSAVON_BENCH_DIR");
    fs::path root = override_root ? fs::path(override_root) : fs::temp_directory_path();
    return root / ("tessavon-commit-bench-" + std::to_string(std::random_device{}()));
}

// The seed makes the bytes repeatable, and different seeds keep the small and large contents
// distinct.
Bytes content(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    std::minstd_rand random(seed);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Writes the tree through a transaction over an earlier copy, so that every file also has a backup.
std::vector<fs::path> write_tree(InstallTransaction& transaction, const fs::path& root, const TreeShape& shape,
                                 const Bytes& small, const Bytes& large) {
    std::vector<fs::path> files;
    for (int i = 0; i < shape.small_files; ++i) {
        // At most 200 files share a folder: files 0 to 199 go to bank0, 200 to 399 to bank1. The
        // demo's 300 files fill two such folders, the full sample's 4000 fill twenty.
        fs::path target = root / ("audio/bank" + std::to_string(i / 200)) / ("sample" + std::to_string(i) + ".wav");
        transaction.install_bytes(target, small);
        files.push_back(target);
    }
    for (int i = 0; i < shape.large_files; ++i) {
        fs::path target = root / "media/movies" / ("movie" + std::to_string(i) + ".mp4");
        transaction.install_bytes(target, large);
        files.push_back(target);
    }
    return files;
}

// Another program writing 4 GB to the same file system at full speed, again and again while it lives, as a
// download or a copy running beside setup would; its unwritten data is what a flush of the whole file system
// waits for.
class ConcurrentWriter {
public:
    explicit ConcurrentWriter(const fs::path& file) : file_(file), thread_([this] { keep_writing(); }) {
        // Let it fill the page cache with its unwritten data before anything is measured.
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    ~ConcurrentWriter() {
        stop_ = true;
        const pid_t child = child_.load();
        if (child > 0) ::kill(child, SIGKILL);
        thread_.join();
        std::error_code error;
        fs::remove(file_, error);
    }

private:
    void keep_writing() {
        const std::string output = "of=" + file_.string();
        posix_spawn_file_actions_t quiet;
        ::posix_spawn_file_actions_init(&quiet);
        ::posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        while (!stop_) {
            const char* arguments[] = {"dd", "if=/dev/zero", output.c_str(), "bs=4M", "count=1000", nullptr};
            pid_t child = 0;
            if (::posix_spawnp(&child, "dd", &quiet, nullptr, const_cast<char**>(arguments), environ) != 0) break;
            child_ = child;
            if (stop_) ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            child_ = 0;
        }
        ::posix_spawn_file_actions_destroy(&quiet);
    }

    fs::path file_;
    std::atomic<bool> stop_{false};
    std::atomic<pid_t> child_{0};
    std::thread thread_;
};

enum class Strategy {
    commit_as_built,
    each_file_and_folder,
    each_file_on_threads,
    started_then_each_on_threads,
    whole_file_system,
    none,
    // What an installation does: the files flushed on helper threads from the end of the resource stage on, then
    // the commit, timed from the start of those flushes, or only the commit after 5 s of later stages.
    flushed_ahead_then_commit,
    commit_after_flush_ahead
};

// Asks the kernel to begin writing a file's dirty pages out, without waiting and without its metadata.
void start_writeback(const fs::path& file) {
    int handle = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return;
    ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(handle);
}

void flush_each(const std::vector<fs::path>& files, unsigned threads) {
    // The threads draw indexes from one counter, so each file is flushed exactly once and a thread
    // held up by a large file does not delay the others' share.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) platform::flush_file(files[i]);
    };
    std::vector<std::jthread> workers;
    // Starts at 1 because the calling thread works too: 8 threads means seven workers, and 1 means
    // none.
    for (unsigned i = 1; i < threads; ++i) workers.emplace_back(work);
    work();
    // Destroying a jthread joins it, so all files are flushed before the first folder is.
    workers.clear();
    // A folder holds the names of its files and needs a flush of its own. The set reduces the
    // demo's 302 files to three folders.
    std::set<fs::path> folders;
    for (const fs::path& file : files) folders.insert(file.parent_path());
    for (const fs::path& folder : folders) platform::flush_folder(folder);
}

void commit_durability(benchmark::State& state, TreeShape shape, Strategy strategy, bool writer) {
    fs::path root = scratch_root();
    Bytes small = content(shape.small_bytes, 1);
    Bytes large = content(shape.large_bytes, 2);
    fs::create_directories(root);  // the transaction's journal lies in it
    {
        InstallTransaction first(root);
        write_tree(first, root, shape, small, large);
        first.commit();
    }
    std::unique_ptr<ConcurrentWriter> other;
    if (writer) other = std::make_unique<ConcurrentWriter>(root.string() + "-writer");
    for (auto _ : state) {
        state.PauseTiming();
        // Each round starts from clean caches, except for the other program's data.
        if (!writer) platform::flush_file_system(root);
        InstallTransaction transaction(root);
        std::vector<fs::path> files = write_tree(transaction, root, shape, small, large);
        if (strategy == Strategy::commit_after_flush_ahead) {
            transaction.flush_ahead();
            std::this_thread::sleep_for(std::chrono::seconds(5));
        }
        state.ResumeTiming();
        switch (strategy) {
            case Strategy::commit_as_built:
            case Strategy::commit_after_flush_ahead:
                transaction.commit();
                break;
            case Strategy::flushed_ahead_then_commit:
                transaction.flush_ahead();
                transaction.commit();
                break;
            case Strategy::each_file_and_folder:
                flush_each(files, 1);
                break;
            case Strategy::each_file_on_threads:
                flush_each(files, 8);
                break;
            case Strategy::started_then_each_on_threads:
                for (const fs::path& file : files) start_writeback(file);
                flush_each(files, 8);
                break;
            case Strategy::whole_file_system:
                platform::flush_file_system(root);
                break;
            case Strategy::none:
                break;
        }
        state.PauseTiming();
        // What was measured made the files durable already (or was not to); a second flush here would also write
        // out the other program's data and so spare the next round.
        const bool committed = strategy == Strategy::commit_as_built ||
                               strategy == Strategy::flushed_ahead_then_commit ||
                               strategy == Strategy::commit_after_flush_ahead;
        if (!committed) set_durability_flush([](const fs::path&, FlushKind) {});
        transaction.commit();
        set_durability_flush({});
        state.ResumeTiming();
    }
    other.reset();
    state.counters["files"] = shape.small_files + shape.large_files;
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) *
        static_cast<std::int64_t>(shape.small_files * shape.small_bytes + shape.large_files * shape.large_bytes));
    fs::remove_all(root);
}

// The demo installation is a few hundred small files; a full installation has tens of thousands (30519 data files
// of 0.62 GB besides its movies at the full-scale disc).
const TreeShape demo{300, 40000, 2, 2000000};
const TreeShape full_sample{4000, 60000, 4, 32000000};
const TreeShape full{30000, 20000, 8, 8000000};

// Every strategy on each tree, quiet and then beside the other writer.
void register_all() {
    const std::pair<const char*, Strategy> strategies[] = {
        {"commit_as_built", Strategy::commit_as_built},
        {"each_file", Strategy::each_file_and_folder},
        {"each_file_8_threads", Strategy::each_file_on_threads},
        {"sync_file_range_then_each_file_8_threads", Strategy::started_then_each_on_threads},
        {"syncfs", Strategy::whole_file_system},
        {"no_flush", Strategy::none},
        {"flush_ahead_then_commit", Strategy::flushed_ahead_then_commit},
        {"commit_5_s_after_flush_ahead", Strategy::commit_after_flush_ahead},
    };
    const std::tuple<const char*, TreeShape, int> trees[] = {
        {"demo", demo, 5}, {"full_sample", full_sample, 3}, {"full", full, 2}};
    for (bool writer : {false, true}) {
        for (const auto& [tree, shape, iterations] : trees) {
            for (const auto& [name, strategy] : strategies) {
                const std::string title =
                    std::string("commit_durability/") + tree + "_" + name + (writer ? "/beside_dd" : "/quiet");
                benchmark::RegisterBenchmark(title.c_str(), commit_durability, shape, strategy, writer)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(iterations);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
