// Files written on helper threads: every byte lands, and a failure is the one writing them in order meets first.
#include "install/background_writes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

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

}  // namespace
}  // namespace tessavon::setup
