// Frame time of the wizard's Linux view: one page built, flattened, painted through Dear ImGui and rendered by
// SDL's software renderer into memory, as the window does for every frame (without presenting it), at 96 DPI
// and filling a Steam Deck's screen.
#include <benchmark/benchmark.h>

#include "wizard/sdl/frame_renderer.h"
#include "wizard/wizard.h"

namespace tessavon::setup {
namespace {

void BM_VersionPageFrame(benchmark::State& state) {
    InstallOptions options;
    options.platform = Platform::steamdeck;
    Wizard wizard(options);
    sdl_view::OffscreenFrame frame;
    for (auto _ : state) {
        frame.render(wizard.scene().items);
        benchmark::DoNotOptimize(frame.pixel(270, 94));
    }
}
BENCHMARK(BM_VersionPageFrame)->Unit(benchmark::kMillisecond);

// The same page filling a Steam Deck's 1280 x 800 screen, as the window does there (the layout at 800 / 660).
void BM_VersionPageFrameOnDeck(benchmark::State& state) {
    InstallOptions options;
    options.platform = Platform::steamdeck;
    Wizard wizard(options);
    sdl_view::OffscreenFrame frame(1280, 800);
    for (auto _ : state) {
        frame.render(wizard.scene().items);
        benchmark::DoNotOptimize(frame.pixel(640, 400));
    }
}
BENCHMARK(BM_VersionPageFrameOnDeck)->Unit(benchmark::kMillisecond);

void BM_VersionPageScene(benchmark::State& state) {
    InstallOptions options;
    options.platform = Platform::steamdeck;
    Wizard wizard(options);
    for (auto _ : state) benchmark::DoNotOptimize(flatten(wizard.scene().items));
}
BENCHMARK(BM_VersionPageScene)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tessavon::setup

BENCHMARK_MAIN();
