// What making a transaction durable costs at commit: one flush per written file and changed folder (on one thread,
// on eight, or after starting every file's writeback with sync_file_range), against one flush of the whole file
// system, on a tree shaped like an installation (many small files, a few large ones). TESSAVON_BENCH_DIR puts the
// tree on another disk, a slow one for instance.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/bytes.h"
#include "install/transaction.h"
#include "platform/durability.h"

namespace fs = std::filesystem;
using namespace tessavon::setup;

namespace {

struct TreeShape {
    int small_files;
    std::size_t small_bytes;
    int large_files;
    std::size_t large_bytes;
};

fs::path scratch_root() {
    const char* override_root = std::getenv("TESSAVON_BENCH_DIR");
    fs::path root = override_root ? fs::path(override_root) : fs::temp_directory_path();
    return root / ("tessavon-commit-bench-" + std::to_string(std::random_device{}()));
}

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

enum class Strategy {
    commit_as_built,
    each_file_and_folder,
    each_file_on_threads,
    started_then_each_on_threads,
    whole_file_system,
    none
};

// Asks the kernel to begin writing a file's dirty pages out, without waiting and without its metadata.
void start_writeback(const fs::path& file) {
    int handle = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return;
    ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(handle);
}

void flush_each(const std::vector<fs::path>& files, unsigned threads) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) platform::flush_file(files[i]);
    };
    std::vector<std::jthread> workers;
    for (unsigned i = 1; i < threads; ++i) workers.emplace_back(work);
    work();
    workers.clear();
    std::set<fs::path> folders;
    for (const fs::path& file : files) folders.insert(file.parent_path());
    for (const fs::path& folder : folders) platform::flush_folder(folder);
}

void commit_durability(benchmark::State& state, TreeShape shape, Strategy strategy) {
    fs::path root = scratch_root();
    Bytes small = content(shape.small_bytes, 1);
    Bytes large = content(shape.large_bytes, 2);
    fs::create_directories(root);  // the transaction's journal lies in it
    {
        InstallTransaction first(root);
        write_tree(first, root, shape, small, large);
        first.commit();
    }
    for (auto _ : state) {
        state.PauseTiming();
        platform::flush_file_system(root);  // start each round from clean caches
        InstallTransaction transaction(root);
        std::vector<fs::path> files = write_tree(transaction, root, shape, small, large);
        state.ResumeTiming();
        switch (strategy) {
            case Strategy::commit_as_built:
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
        transaction.commit();
        state.ResumeTiming();
    }
    state.counters["files"] = shape.small_files + shape.large_files;
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) *
        static_cast<std::int64_t>(shape.small_files * shape.small_bytes + shape.large_files * shape.large_bytes));
    fs::remove_all(root);
}

// The demo installation is a few hundred small files; a full installation has tens of thousands.
const TreeShape demo{300, 40000, 2, 2000000};
const TreeShape full_sample{4000, 60000, 4, 32000000};

}  // namespace

BENCHMARK_CAPTURE(commit_durability, demo_commit_as_built, demo, Strategy::commit_as_built)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(commit_durability, demo_each_file, demo, Strategy::each_file_and_folder)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(commit_durability, demo_each_file_8_threads, demo, Strategy::each_file_on_threads)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(commit_durability, demo_sync_file_range_then_each_file_8_threads, demo,
                  Strategy::started_then_each_on_threads)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(commit_durability, demo_syncfs, demo, Strategy::whole_file_system)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(commit_durability, demo_no_flush, demo, Strategy::none)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(commit_durability, full_sample_commit_as_built, full_sample, Strategy::commit_as_built)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(commit_durability, full_sample_each_file, full_sample, Strategy::each_file_and_folder)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(commit_durability, full_sample_each_file_8_threads, full_sample, Strategy::each_file_on_threads)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(commit_durability, full_sample_sync_file_range_then_each_file_8_threads, full_sample,
                  Strategy::started_then_each_on_threads)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(commit_durability, full_sample_syncfs, full_sample, Strategy::whole_file_system)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(commit_durability, full_sample_no_flush, full_sample, Strategy::none)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
