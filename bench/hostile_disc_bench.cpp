// Installations of demo discs with one crafted member, each timed beside an installation of the demo disc itself:
// a bounded conversion stops as soon as an output outgrows the recipe, so a crafted disc fails in about the time
// of a whole demo installation. hostile_disc_bench [--runs N]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "support/hostile_disc.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

const fs::path setup_program = fs::path(TESSAVON_BIN_DIR) / "tessavon-setup";
const fs::path demo_folder = fs::path(TESSAVON_DEMO_DIR);

// The median time of `runs` installations of `iso` into fresh folders, and the last exit code.
std::pair<double, std::uint32_t> time_install(const fs::path& iso, const fs::path& work, int runs) {
    std::vector<double> times;
    std::uint32_t exit_code = 0;
    for (int run = 0; run < runs; ++run) {
        const fs::path destination = work / ("game-" + std::to_string(run));
        const bench::Clock::time_point start = bench::Clock::now();
        exit_code = bench::run_program(setup_program,
                                       {setup_program.string(), "--install", "--iso", iso.string(), "--destination",
                                        destination.string(), "--platform", "steamdeck", "--no-shortcuts"},
                                       work)
                        .exit_code;
        times.push_back(bench::seconds_since(start));
        fs::remove_all(destination);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], exit_code};
}

}  // namespace
}  // namespace tessavon::setup

int main(int argc, char** argv) {
    using namespace tessavon::setup;
    const bench::RunOptions options = bench::parse_run_options(argc, argv, "--work", fs::temp_directory_path());
    const fs::path work = options.path / "tessavon-hostile-disc-bench";
    fs::remove_all(work);
    fs::create_directories(work);
    const auto [baseline, baseline_exit] = time_install(demo_folder / "Tessavon.iso", work, options.runs);
    std::printf("%-46s %8.3f s  exit %u\n", "demo disc (baseline)", baseline, baseline_exit);
    for (const testing_support::HostileMember& member : testing_support::hostile_members()) {
        const fs::path iso = work / "hostile.iso";
        testing_support::forge_hostile_disc(demo_folder, iso, member.archive, member.craft);
        const auto [seconds, exit_code] = time_install(iso, work, options.runs);
        std::printf("%-46s %8.3f s  exit %u  %.2f x baseline\n", member.what, seconds, exit_code, seconds / baseline);
    }
    fs::remove_all(work);
    return 0;
}
