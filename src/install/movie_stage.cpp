// The movie stage: worker threads take jobs in order, each running one movie worker process at a time.
#include "install/movie_stage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "core/text.h"
#include "movie/movie_output.h"
#include "movie/movie_worker_process.h"
#include "platform/executable_path.h"
#include "platform/processors.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

// How often the installation thread looks at the user's cancel flag while the workers run.
constexpr std::chrono::milliseconds cancel_poll_interval(50);

std::mutex stage_setup_mutex;
MovieStageSetup stage_setup;

MovieStageSetup current_stage_setup() {
    std::lock_guard lock(stage_setup_mutex);
    return stage_setup;
}

// The source's size the recipe lists for a job's movie (0 when it lists none).
std::uint64_t source_bytes(const MovieJob& job) {
    if (job.assets.empty()) return 0;
    const Json& bytes = job.assets.front().value("bytes", Json());
    return bytes.is_number_unsigned() ? bytes.get<std::uint64_t>() : 0;
}

// The longest movies start first, so that the last one to finish is a short one and no processor waits long for it
// at the end; movies of the same size keep the recipe's order.
std::vector<std::size_t> longest_first(const std::vector<MovieJob>& jobs) {
    std::vector<std::size_t> order(jobs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&jobs](std::size_t a, std::size_t b) { return source_bytes(jobs[a]) > source_bytes(jobs[b]); });
    return order;
}

// Shared by the installation thread and the workers for one stage.
struct StageState {
    explicit StageState(const std::vector<MovieJob>& all_jobs) : jobs(all_jobs), order(longest_first(all_jobs)) {}

    const std::vector<MovieJob>& jobs;
    const std::vector<std::size_t> order;  // the jobs in the order workers take them
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> next_job{0};
    std::atomic<std::size_t> finished{0};
    int running = 0;  // under idle_mutex, so the installation thread wakes as soon as the last worker ends
    std::mutex idle_mutex;
    std::condition_variable idle;
    std::mutex error_mutex;
    std::exception_ptr first_error;
    std::mutex callback_mutex;  // progress texts reach the caller one at a time
};

struct WorkerSetup {
    const InstallOptions& options;
    const Report& report;
    const fs::path& movies_folder;
    const fs::path& program;
};

// Progress follows the finished jobs, whatever value the worker runner passes.
Report worker_report(StageState& state, const Report& report) {
    Report worker;
    worker.cancel = &state.stop;
    if (report.callback) {
        worker.callback = [&state, &report](const std::u16string& text, int) {
            const std::uint64_t value = 75 + std::uint64_t{state.finished.load()} * 9 / state.jobs.size();
            std::lock_guard lock(state.callback_mutex);
            report.callback(text, static_cast<int>(value));
        };
    }
    return worker;
}

void run_worker(StageState& state, const WorkerSetup& setup) {
    const Report worker = worker_report(state, setup.report);
    try {
        while (!state.stop.load()) {
            const std::size_t index = state.next_job.fetch_add(1);
            if (index >= state.jobs.size()) break;
            const MovieJob& job = state.jobs[state.order[index]];
            worker.status(u"Preparing movie: " + utf8_to_utf16(job.stem), 75);
            run_movie_worker_program(setup.program, setup.options, setup.movies_folder, job.stem, job.archive,
                                     job.member, worker, 75);
            ++state.finished;
        }
    } catch (...) {
        // The first failure is the one reported; the stop flag ends the other workers' children.
        std::lock_guard lock(state.error_mutex);
        if (!state.first_error) state.first_error = std::current_exception();
        state.stop = true;
    }
    {
        std::lock_guard lock(state.idle_mutex);
        --state.running;
    }
    state.idle.notify_all();
}

// Until every worker has ended, the user's cancellation is passed on through the stop flag.
void wait_for_workers(StageState& state, const Report& report) {
    std::unique_lock lock(state.idle_mutex);
    while (state.running > 0) {
        if (report.cancel != nullptr && report.cancel->load()) state.stop = true;
        state.idle.wait_for(lock, cancel_poll_interval, [&state] { return state.running == 0; });
    }
}

}  // namespace

unsigned movie_worker_count(unsigned logical_processors, std::size_t jobs) {
    const unsigned workers = std::clamp(logical_processors / 4, 1u, 3u);
    return static_cast<unsigned>(std::min<std::size_t>(workers, jobs));
}

// The encoder's four threads keep fewer than four processors busy (its threads wait on one another between
// pictures, and the worker's own thread reads and decodes the source alone): three workers per four processors
// keep them busy. On 8 processors of the full-scale disc, with nothing else running, 4 workers took 23.0 s, 6 took
// 20.2 s and 8 took 20.6 s (bench/full_install_bench.sh; a loaded machine showed no gain). On 2 processors a second
// worker fills the gaps one leaves (reading its source, the aperture scan): 17.6 against 21.0 s. At most eight,
// since each holds its movie's source and sound (a few hundred MB for a long one). The encoder's thread count stays,
// because the bytes it writes depend on it.
unsigned software_movie_worker_count(unsigned logical_processors, std::size_t jobs) {
    const unsigned share = logical_processors <= 2 ? logical_processors : (3 * logical_processors + 3) / 4;
    const unsigned workers = std::clamp(share, 1u, 8u);
    return static_cast<unsigned>(std::min<std::size_t>(workers, jobs));
}

void run_movie_stage(const std::vector<MovieJob>& jobs, const InstallOptions& options, const Report& report,
                     const fs::path& movies_folder) {
    if (jobs.empty()) return;
    const MovieStageSetup setup = current_stage_setup();
    const fs::path program = setup.worker_program.empty() ? platform::executable_path() : setup.worker_program;
    const unsigned processors =
        setup.logical_processors != 0 ? setup.logical_processors : platform::logical_processors();
    const unsigned workers = movie_encoder_is_software() ? software_movie_worker_count(processors, jobs.size())
                                                         : movie_worker_count(processors, jobs.size());

    StageState state(jobs);
    state.running = static_cast<int>(workers);
    const WorkerSetup worker_setup{options, report, movies_folder, program};
    {
        // Destroying the list joins every thread that was started.
        std::vector<std::jthread> threads;
        try {
            for (unsigned i = 0; i < workers; ++i) threads.emplace_back(run_worker, std::ref(state), worker_setup);
        } catch (...) {
            state.stop = true;
            throw;
        }
        wait_for_workers(state, report);
    }
    if (state.first_error) std::rethrow_exception(state.first_error);
    report.check_cancel();
}

void set_movie_stage_setup(MovieStageSetup setup) {
    std::lock_guard lock(stage_setup_mutex);
    stage_setup = std::move(setup);
}

}  // namespace tessavon::setup
