// The wizard core's share of one frame: building a page's scene and flattening it into the primitives a view
// paints. A view adds its own painting on top; this is the part every view pays on every frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "wizard/wizard.h"

namespace {

using namespace tessavon::setup;

// A wizard on the given page (0 to 3), or on the end page after a successful installation (5).
std::unique_ptr<Wizard> wizard_on(int page) {
    WizardServices services;
    services.check_disc = [](const std::filesystem::path&) {};
    services.install = [](const InstallOptions&, const Report& report) {
        report.status(u"Install game resources: /archive/a.a", 40);
        return Json{{"warnings", Json::array()}, {"seconds", 125.0}};
    };
    services.available_bytes = [](const std::filesystem::path&) { return std::optional<std::uint64_t>(64ULL << 30); };
    services.now = [] { return std::chrono::steady_clock::now(); };
    InstallOptions options;
    options.platform = Platform::steamdeck;
    options.iso_path = "/games/Tessavon.iso";
    options.destination = "/games/Steamdeck";
    auto wizard = std::make_unique<Wizard>(options, services);
    for (int i = 0; i < std::min(page, 4); ++i) wizard->advance();
    while (page > 4 && !wizard->finished()) {
        wizard->wait_for_install_event(std::chrono::milliseconds(100));
        wizard->handle_install_events();
    }
    return wizard;
}

void scene_of_page(benchmark::State& state) {
    const std::unique_ptr<Wizard> wizard = wizard_on(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const Scene scene = wizard->scene();
        std::vector<PaintItem> primitives = flatten(scene.items);
        benchmark::DoNotOptimize(primitives.data());
    }
}

}  // namespace

BENCHMARK(scene_of_page)->ArgName("page")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
