// Runs one movie worker child: starts a copy of setup, collects its output, waits, ends it on cancellation.
#include "movie/movie_worker_process.h"

#include <chrono>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "movie/movie_worker.h"
#include "platform/executable_path.h"
#include "platform/process.h"

namespace tessavon::setup {
namespace {

// Bounds both the delay between a cancellation and the end of the child and between its exit and our noticing.
constexpr std::chrono::milliseconds poll_interval(100);

platform::ChildStartMessages worker_start_messages() {
    platform::ChildStartMessages messages;
    messages.output_pipe = "Cannot create movie output pipe";
    messages.input = "Cannot open movie worker input";
    messages.setup = "Cannot initialize movie worker";
    messages.handles = "Cannot secure movie worker handles";
    messages.start = "Cannot start the native movie worker";
    return messages;
}

// The worker's seven arguments. The three texts must be valid UTF-8, as they must become UTF-16 on Windows.
std::vector<std::string> worker_arguments(const std::filesystem::path& program, const InstallOptions& options,
                                          const std::filesystem::path& output_folder, const std::string& stem,
                                          const std::string& archive, const std::string& member) {
    for (const std::string* text : {&stem, &archive, &member}) utf8_to_utf16(*text);
    // The child starts in the output folder, where relative paths would name other places.
    return {path_to_utf8(program),
            "--convert-movie",
            path_to_utf8(std::filesystem::absolute(options.iso_path)),
            path_to_utf8(std::filesystem::absolute(output_folder)),
            stem,
            archive,
            member};
}

}  // namespace

void run_movie_worker_program(const std::filesystem::path& program, const InstallOptions& options,
                              const std::filesystem::path& output_folder, const std::string& stem,
                              const std::string& archive, const std::string& member, const Report& report, int value) {
    std::vector<std::string> arguments = worker_arguments(program, options, output_folder, stem, archive, member);
    platform::ChildProcess child(program, arguments, output_folder, worker_start_messages());
    std::string output;
    bool cancelled = false;
    while (!child.wait_for_exit(poll_interval)) {
        // Read while waiting, so a talkative child never blocks on a full pipe.
        child.collect_output(output, max_movie_worker_output);
        if (report.cancel != nullptr && report.cancel->load()) {
            child.kill();
            cancelled = true;
            break;
        }
    }
    child.wait_for_exit();
    child.collect_output(output, max_movie_worker_output);
    if (cancelled) throw Cancelled();
    if (child.exit_code() != 0) {
        // The worker ends its message with a line feed; inside ours it would only cut the line.
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
        std::string detail = output.empty() ? "worker exit " + std::to_string(child.exit_code()) : output;
        throw SetupError("Native movie conversion failed for " + stem + ": " + detail);
    }
    report.status(u"Prepared movie: " + utf8_to_utf16(stem), value);
}

void run_movie_worker(const InstallOptions& options, const std::filesystem::path& output_folder,
                      const std::string& stem, const std::string& archive, const std::string& member,
                      const Report& report, int value) {
    run_movie_worker_program(platform::executable_path(), options, output_folder, stem, archive, member, report, value);
}

}  // namespace tessavon::setup
