// Files written on helper threads: every byte lands, and a failure is the one writing them in order meets first.
#include "install/background_writes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "core/error.h"
#include "core/files.h"
#include "support/error_message.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

Bytes content(std::size_t size, char fill) {
    return Bytes(size, static_cast<std::uint8_t>(fill));
}

TEST(BackgroundWrites, EveryFileIsWrittenAndTheFirstFailureHandedOverIsTheOneReported) {
    // A link to /dev/full opens like a new file and fails its first write, as a full disk does.
    for (unsigned threads : {0U, 1U, 3U}) {
        ScratchFolder folder;
        fs::create_symlink("/dev/full", folder / "full-early");
        fs::create_symlink("/dev/full", folder / "full-late");
        BackgroundWrites writes(threads);
        std::vector<fs::path> written;
        for (int i = 0; i < 300; ++i) {
            if (i == 100 || i == 200) {
                const fs::path full = folder / (i == 100 ? "full-early" : "full-late");
                if (threads == 0) {
                    // Without helpers the write happens at once, and so does its failure.
                    EXPECT_EQ(thrown_message<SetupError>(
                                  [&] { writes.write(std::make_unique<platform::NewFile>(full), content(10, 'x')); }),
                              "Could not finish writing " + full.string() + ": No space left on device");
                } else {
                    writes.write(std::make_unique<platform::NewFile>(full), content(10, 'x'));
                }
                continue;
            }
            const fs::path file = folder / ("file" + std::to_string(i));
            // Sizes up to a few MB, so that some batches are cut by their bytes.
            writes.write(std::make_unique<platform::NewFile>(file), content((i % 7) * 400000 + i, 'a' + i % 26));
            written.push_back(file);
        }
        if (threads > 0) {
            EXPECT_EQ(thrown_message<SetupError>([&] { writes.finish(); }),
                      "Could not finish writing " + (folder / "full-early").string() + ": No space left on device")
                << threads;
        }
        EXPECT_NO_THROW(writes.finish()) << "a failure is reported once";
        for (std::size_t k = 0; k < written.size(); ++k) {
            const int i = std::stoi(written[k].filename().string().substr(4));
            ASSERT_EQ(fs::file_size(written[k]), static_cast<std::uintmax_t>((i % 7) * 400000 + i)) << written[k];
            EXPECT_EQ(read_file(written[k]), content((i % 7) * 400000 + i, 'a' + i % 26)) << written[k];
        }
    }
}

TEST(BackgroundWrites, HelpersThatCannotStartFailTheWritesOrLeaveThemToTheOthers) {
    using namespace std::chrono_literals;
    for (int started_before_failing : {0, 1}) {
        ScratchFolder folder;
        int started = 0;
        BackgroundWrites writes(3, [&](std::function<void()> helper) {
            if (started == started_before_failing) throw std::system_error(EAGAIN, std::generic_category(), "thread");
            ++started;
            return std::thread(std::move(helper));
        });
        bool failed = false;
        for (int i = 0; i < 200 && !failed; ++i) {
            try {
                writes.write(std::make_unique<platform::NewFile>(folder / std::to_string(i)), content(1000, 'x'));
            } catch (const std::system_error&) {
                failed = true;
            }
        }
        // Without any helper the first batch fails at once; with one, every write lands.
        EXPECT_EQ(failed, started_before_failing == 0);
        auto finished = std::async(std::launch::async, [&] { writes.finish(); });
        if (finished.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << "finishing waits for writes nobody makes";
            std::_Exit(1);
        }
        EXPECT_NO_THROW(finished.get());
        if (started_before_failing == 1) {
            for (int i = 0; i < 200; ++i) EXPECT_EQ(fs::file_size(folder / std::to_string(i)), 1000u) << i;
        }
    }
}

}  // namespace
}  // namespace tessavon::setup
