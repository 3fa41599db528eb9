// Files made and written on helper threads: every byte lands, each file is named before its first byte, a file
// that cannot be made is given back, and a failure is the one making them in order meets first.
#include "install/background_writes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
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

// What the writes named, in the order named, and whether any file held a byte when it was named.
struct Names {
    std::mutex mutex;
    std::vector<fs::path> named;
    std::vector<fs::path> written_before_named;

    BackgroundWrites::Name hook() {
        return [this](const fs::path& target, const platform::FileNumber&) {
            std::lock_guard lock(mutex);
            named.push_back(target);
            if (fs::is_regular_file(target) && fs::file_size(target) != 0) written_before_named.push_back(target);
        };
    }
};

// Makes the files as the transaction does, except that a name starting with "full" opens what its link leads to:
// /dev/full opens like a new file and fails its first write, as a full disk does.
std::unique_ptr<platform::NewFile> make(const fs::path& target) {
    if (target.filename().string().starts_with("full")) return std::make_unique<platform::NewFile>(target);
    return platform::NewFile::create_new(target);
}

TEST(BackgroundWrites, EveryFileIsNamedThenWrittenAndTheFirstFailureHandedOverIsTheOneReported) {
    for (unsigned threads : {0U, 1U, 3U}) {
        ScratchFolder folder;
        fs::create_symlink("/dev/full", folder / "full-early");
        fs::create_symlink("/dev/full", folder / "full-late");
        Names names;
        BackgroundWrites writes(threads, names.hook(), {}, make);
        std::vector<fs::path> written;
        for (int i = 0; i < 300; ++i) {
            if (i == 100 || i == 200) {
                const fs::path full = folder / (i == 100 ? "full-early" : "full-late");
                Bytes bytes = content(10, 'x');
                if (threads == 0) {
                    // Without helpers the write happens at once, and so does its failure.
                    EXPECT_EQ(thrown_message<SetupError>([&] { writes.write(full, bytes); }),
                              "Could not finish writing " + full.string() + ": No space left on device");
                } else {
                    EXPECT_TRUE(writes.write(full, bytes));
                }
                continue;
            }
            const fs::path file = folder / ("file" + std::to_string(i));
            // Sizes up to a few MB, so that some batches are cut by their bytes.
            Bytes bytes = content((i % 7) * 400000 + i, 'a' + i % 26);
            EXPECT_TRUE(writes.write(file, bytes));
            written.push_back(file);
        }
        BackgroundWrites::Finished finished = writes.finish();
        if (threads > 0) {
            EXPECT_EQ(thrown_message<SetupError>([&] { std::rethrow_exception(finished.failure); }),
                      "Could not finish writing " + (folder / "full-early").string() + ": No space left on device")
                << threads;
            EXPECT_EQ(finished.failed_number, 100u) << threads;
        }
        EXPECT_FALSE(writes.finish().failure) << "a failure is reported once";
        EXPECT_TRUE(finished.not_made.empty());
        EXPECT_EQ(names.named.size(), 300u) << threads;
        EXPECT_EQ(names.written_before_named, std::vector<fs::path>{}) << threads;
        for (std::size_t k = 0; k < written.size(); ++k) {
            const int i = std::stoi(written[k].filename().string().substr(4));
            ASSERT_EQ(fs::file_size(written[k]), static_cast<std::uintmax_t>((i % 7) * 400000 + i)) << written[k];
            EXPECT_EQ(read_file(written[k]), content((i % 7) * 400000 + i, 'a' + i % 26)) << written[k];
        }
    }
}

TEST(BackgroundWrites, AFileThatCannotBeMadeWhereSomethingStandsIsGivenBackInOrderAndLeftAsItWas) {
    for (unsigned threads : {0U, 2U}) {
        ScratchFolder folder;
        write_file(folder / "taken1", as_bytes(std::string_view("mine")));
        fs::create_directory(folder / "taken2");
        Names names;
        BackgroundWrites writes(threads, names.hook());
        std::vector<std::uint64_t> expected;
        std::uint64_t number = 0;
        for (int i = 0; i < 80; ++i) {
            const bool taken = i == 7 || i == 60;
            const fs::path target = folder / (taken ? (i == 7 ? "taken1" : "taken2") : std::to_string(i));
            Bytes bytes = content(100 + i, 'b');
            const bool handed = writes.write(target, bytes);
            if (threads == 0) {
                // At once: false, and the bytes stay the caller's.
                EXPECT_EQ(handed, !taken) << i;
                if (taken) {
                    EXPECT_EQ(bytes, content(100 + i, 'b')) << i;
                }
                continue;
            }
            EXPECT_TRUE(handed) << i;
            if (taken) expected.push_back(number);
            ++number;
        }
        BackgroundWrites::Finished finished = writes.finish();
        EXPECT_FALSE(finished.failure);
        ASSERT_EQ(finished.not_made.size(), expected.size()) << threads;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(finished.not_made[k].first, expected[k]);
            EXPECT_EQ(finished.not_made[k].second, content(k == 0 ? 107 : 160, 'b'));
        }
        EXPECT_EQ(read_file(folder / "taken1"), to_bytes(as_bytes(std::string_view("mine"))));
        EXPECT_TRUE(fs::is_empty(folder / "taken2"));
        EXPECT_EQ(names.named.size(), 78u) << "only what was made is named";
    }
}

TEST(BackgroundWrites, HelpersThatCannotStartFailTheWritesOrLeaveThemToTheOthers) {
    using namespace std::chrono_literals;
    for (int started_before_failing : {0, 1}) {
        ScratchFolder folder;
        int started = 0;
        Names names;
        BackgroundWrites writes(3, names.hook(), [&](std::function<void()> helper) {
            if (started == started_before_failing) throw std::system_error(EAGAIN, std::generic_category(), "thread");
            ++started;
            return std::thread(std::move(helper));
        });
        bool failed = false;
        for (int i = 0; i < 200 && !failed; ++i) {
            try {
                Bytes bytes = content(1000, 'x');
                writes.write(folder / std::to_string(i), bytes);
            } catch (const std::system_error&) {
                failed = true;
            }
        }
        // Without any helper the first batch fails at once, its files never made; with one, every write lands.
        EXPECT_EQ(failed, started_before_failing == 0);
        auto finished = std::async(std::launch::async, [&] { return writes.finish(); });
        if (finished.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << "finishing waits for writes nobody makes";
            std::_Exit(1);
        }
        EXPECT_FALSE(finished.get().failure);
        if (started_before_failing == 1) {
            for (int i = 0; i < 200; ++i) EXPECT_EQ(fs::file_size(folder / std::to_string(i)), 1000u) << i;
        } else {
            EXPECT_TRUE(fs::is_empty(folder.path()));
        }
    }
}

}  // namespace
}  // namespace tessavon::setup
