// The parent side of the movie worker with real child processes: success, every failure, output limits,
// cancellation and the descriptors a child gets; and the quoting of Windows command-line arguments.
#include "movie/movie_worker_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "core/error.h"
#include "core/files.h"
#include "movie/movie_worker.h"
#include "support/build_outputs.h"
#include "support/scratch_folder.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing_support::setup_program;
// Takes the movie worker's arguments and does what its "archive" value names with its "member" value.
using testing_support::test_child;

// Runs real child processes, mostly with the test child in place of the setup program. The disc
// image is named but not created; the movies folder must exist, because the child is started in
// it.
class MovieWorkerProcess : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_ / "movies");
        options_.iso_path = folder_ / "Tessavon.iso";
        report_.callback = [this](const std::u16string& text, int progress) {
            statuses_.push_back(text);
            progresses_.push_back(progress);
        };
    }

    // Runs the test child as the worker and returns the failure message, or "" on success.
    std::string run_child(const std::string& behaviour, const std::string& value, const std::string& stem = "OPENING",
                          const fs::path& program = test_child) {
        try {
            run_movie_worker_program(program, options_, folder_ / "movies", stem, behaviour, value, report_, 75);
        } catch (const SetupError& error) {
            return error.what();
        }
        return "";
    }

    testing_support::ScratchFolder scratch_;
    fs::path folder_ = scratch_.path();
    InstallOptions options_;
    Report report_;
    std::vector<std::u16string> statuses_;
    std::vector<int> progresses_;
};

TEST_F(MovieWorkerProcess, ASuccessfulChildEndsWithThePreparedStatus) {
    EXPECT_EQ(run_child("succeed", "some output that nobody needs"), "");
    EXPECT_EQ(statuses_, std::vector<std::u16string>{u"Prepared movie: OPENING"});
    EXPECT_EQ(progresses_, std::vector<int>{75});
}

TEST_F(MovieWorkerProcess, AFailingChildsOutputBecomesTheMessage) {
    struct Case {
        std::string behaviour;
        std::string value;
        std::string message;
    };
    // What the child printed becomes the detail; without output it is the exit number. A child
    // ended by a signal counts as 128 plus that signal, as in a shell: 11 gives 139 and 6 gives
    // 134.
    const Case cases[] = {
        {"fail", "Unsupported SD3 movie", "Native movie conversion failed for OPENING: Unsupported SD3 movie"},
        {"exit", "3", "Native movie conversion failed for OPENING: worker exit 3"},
        {"exit", "255", "Native movie conversion failed for OPENING: worker exit 255"},
        {"signal", "11", "Native movie conversion failed for OPENING: worker exit 139"},
        {"signal", "6", "Native movie conversion failed for OPENING: worker exit 134"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_child(c.behaviour, c.value), c.message) << c.behaviour << " " << c.value;
    }
    EXPECT_TRUE(statuses_.empty());
}

TEST_F(MovieWorkerProcess, TheChildGetsTheSevenArgumentsAndStartsInTheOutputFolder) {
    // The child prints each argument in brackets. The stem holds a space, quotes, a letter outside
    // ASCII and a backslash at the end, which a shell or a careless join would change; they have
    // to arrive byte for byte.
    std::string expected_arguments = "[--convert-movie][" + options_.iso_path.string() + "][" +
                                     (folder_ / "movies").string() + "][Opening \"ü\" \\][arguments][m.sd3]";
    EXPECT_EQ(run_child("arguments", "m.sd3", "Opening \"ü\" \\"),
              "Native movie conversion failed for Opening \"ü\" \\: " + expected_arguments);
    EXPECT_EQ(run_child("cwd", "-"),
              "Native movie conversion failed for OPENING: " + fs::canonical(folder_ / "movies").string());
    EXPECT_EQ(run_child("input", "-"), "Native movie conversion failed for OPENING: end");
}

TEST_F(MovieWorkerProcess, RelativePathsReachTheChildAsTheParentMeantThem) {
    // The child runs in the output folder, where a relative path would point somewhere else, so
    // the parent has to make both paths absolute first. The expected text uses fs::absolute, which
    // does not remove "..", so the paths must be passed on without being tidied.
    fs::path relative_iso = fs::relative(options_.iso_path);
    fs::path relative_folder = fs::relative(folder_ / "movies");
    ASSERT_TRUE(relative_iso.is_relative());
    options_.iso_path = relative_iso;
    std::string message;
    try {
        run_movie_worker_program(test_child, options_, relative_folder, "OPENING", "arguments", "m.sd3", report_, 75);
    } catch (const SetupError& error) {
        message = error.what();
    }
    EXPECT_EQ(message, "Native movie conversion failed for OPENING: [--convert-movie][" +
                           fs::absolute(relative_iso).string() + "][" + fs::absolute(relative_folder).string() +
                           "][OPENING][arguments][m.sd3]");
}

TEST_F(MovieWorkerProcess, OnlyTheFirst65536BytesOfOutputAreKept) {
    // One size above the limit, one at it and one below: 100000 bytes are cut to 65536, the other
    // two come through whole.
    for (const char* size : {"100000", "65536", "65535"}) {
        std::string message = run_child("flood", size);
        const std::string prefix = "Native movie conversion failed for OPENING: ";
        ASSERT_TRUE(message.starts_with(prefix)) << message.substr(0, 100);
        std::string detail = message.substr(prefix.size());
        EXPECT_EQ(detail.size(), std::min<std::size_t>(std::stoul(size), max_movie_worker_output)) << size;
        for (std::size_t i = 0; i < detail.size(); ++i) {
            // The child writes the digits 0 to 9 over and over, so byte i is known; byte 65535,
            // for example, is '5'. That shows the beginning was kept and nothing was lost or
            // repeated between reads.
            ASSERT_EQ(detail[i], static_cast<char>('0' + i % 10)) << "byte " << i;
        }
    }
}

TEST_F(MovieWorkerProcess, CancellingEndsTheChildWithinAboutOnePollAndThrowsCancelled) {
    std::atomic<bool> cancel = false;
    report_.cancel = &cancel;
    fs::path pid_file = folder_ / "movies" / "child.pid";
    std::chrono::steady_clock::time_point cancelled_at;
    std::thread canceller([&] {
        // Waits up to 500 * 10 ms = 5 s for the child to leave its pid, so that the flag is set
        // while a child is really running, not before the start.
        for (int i = 0; i < 500 && !fs::exists(pid_file); ++i) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(50ms);  // the pid is written: the child is running
        cancelled_at = std::chrono::steady_clock::now();
        cancel = true;
    });
    bool threw_cancelled = false;
    try {
        run_movie_worker_program(test_child, options_, folder_ / "movies", "OPENING", "sleep", "30", report_, 75);
    } catch (const Cancelled&) {
        threw_cancelled = true;
    }
    // Taken before the join, so the time of waiting for the other thread does not count. The join
    // in turn has to come before cancelled_at is read, as that is a plain variable the other
    // thread writes.
    auto returned_at = std::chrono::steady_clock::now();
    canceller.join();
    EXPECT_TRUE(threw_cancelled);
    auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(returned_at - cancelled_at);
    std::cout << "cancellation to return: " << delay.count() << " ms\n";
    EXPECT_LT(delay, 1000ms);  // one poll is 100 ms; the child would sleep 30 s
    std::string pid(as_text(read_file(pid_file)));
    // A child that was killed but not waited for would keep its entry in /proc as a zombie, so a
    // missing entry shows that the parent also collected it.
    EXPECT_FALSE(fs::exists(fs::path("/proc") / pid)) << "child " << pid << " still exists";
    EXPECT_TRUE(statuses_.empty());
}

TEST_F(MovieWorkerProcess, ACancellationAfterTheChildSucceededComesFromTheFinalStatus) {
    // The flag is set before the start. A child that ends well must still not lead to a "Prepared
    // movie" status: the run throws and the callback does not see one.
    std::atomic<bool> cancel = true;
    report_.cancel = &cancel;
    EXPECT_THROW(
        run_movie_worker_program(test_child, options_, folder_ / "movies", "OPENING", "succeed", "", report_, 75),
        Cancelled);
    EXPECT_TRUE(statuses_.empty());
}

// What a child lists of its own descriptors: number and target, one per line.
std::map<int, std::string> listed_descriptors(const std::string& listing) {
    std::map<int, std::string> result;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t space = line.find(' ');
        result[std::stoi(line.substr(0, space))] = line.substr(space + 1);
    }
    return result;
}

TEST_F(MovieWorkerProcess, OnlyThePipeAndTheNullDeviceReachChildrenStartedAtOnce) {
    // A child would inherit this open file across exec unless the start closes it. Likewise the
    // pipe of one worker must not leak into another started at the same moment: a copy of its
    // writing end held there would delay the end of output the parent waits for.
    std::FILE* inheritable = std::fopen((folder_ / "open-in-parent").c_str(), "w");  // not close-on-exec
    ASSERT_NE(inheritable, nullptr);
    constexpr int workers = 3;
    std::vector<std::string> messages(workers);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            // The fixture's report appends to shared vectors without a lock, so each worker thread
            // gets a quiet report of its own.
            Report quiet;
            try {
                run_movie_worker_program(test_child, options_, folder_ / "movies", "M" + std::to_string(w), "fds", "-",
                                         quiet, 75);
            } catch (const SetupError& error) {
                messages[w] = error.what();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::fclose(inheritable);
    for (int w = 0; w < workers; ++w) {
        const std::string prefix = "Native movie conversion failed for M" + std::to_string(w) + ": ";
        ASSERT_TRUE(messages[w].starts_with(prefix)) << messages[w];
        std::map<int, std::string> fds = listed_descriptors(messages[w].substr(prefix.size()));
        // The child's own listing of /proc/self/fd holds one descriptor for the folder it reads.
        std::erase_if(fds, [](const auto& entry) { return entry.second.starts_with("/proc/"); });
        ASSERT_EQ(fds.size(), 3u) << messages[w];
        EXPECT_EQ(fds[0], "/dev/null");
        EXPECT_TRUE(fds[1].starts_with("pipe:[")) << fds[1];
        EXPECT_EQ(fds[2], fds[1]);
    }
}

TEST_F(MovieWorkerProcess, StartFailures) {
    options_.iso_path = folder_ / "Tessavon.iso";
    try {
        run_movie_worker_program(test_child, options_, folder_ / "no-such-folder", "OPENING", "succeed", "", report_,
                                 75);
        FAIL() << "started";
    } catch (const SetupError& error) {
        EXPECT_STREQ(error.what(), "Cannot start the native movie worker");
    }
    EXPECT_EQ(run_child("succeed", "", "OPENING", folder_ / "no-such-program"), "Cannot start the native movie worker");
    // 0xFF never occurs in UTF-8, and 0xC3 needs a following byte from 0x80 to 0xBF, which 0x28 is
    // not. The text is refused by itself, with no movie name in front of the message.
    EXPECT_EQ(run_child("succeed", "", "bad\xFF"), "Invalid UTF-8 text");
    EXPECT_EQ(run_child("succeed\xC3\x28", ""), "Invalid UTF-8 text");
    EXPECT_TRUE(statuses_.empty());
}

TEST_F(MovieWorkerProcess, TheRealSetupExecutableAnswersAsTheWorker) {
    // No disc image there: the worker's own failure, exactly as the worker side words it, plus its line feed.
    std::string expected;
    try {
        movie_worker_main(options_.iso_path, folder_ / "movies", "OPENING", "/archive/movie.a", "opening.sd3");
    } catch (const std::exception& error) {
        expected = error.what();
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(run_child("/archive/movie.a", "opening.sd3", "OPENING", setup_program),
              "Native movie conversion failed for OPENING: " + expected);
}

// The argument splitting of a Windows command line, to read quoted arguments back.
std::vector<std::u16string> split_windows_arguments(std::u16string_view line) {
    std::vector<std::u16string> arguments;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == u' ') ++i;
        if (i == line.size()) break;
        std::u16string argument;
        bool quoted = false;
        while (i < line.size() && (quoted || line[i] != u' ')) {
            // Backslashes are special only in front of a quote. An even number gives half as many
            // backslashes and the quote opens or closes; an odd number gives half, rounded down,
            // and a literal quote. So \\" is one backslash and a closing quote, \\\" one backslash
            // and a quote character.
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == u'\\') ++backslashes, ++i;
            if (i < line.size() && line[i] == u'"') {
                argument.append(backslashes / 2, u'\\');
                if (backslashes % 2 == 1) {
                    argument.push_back(u'"');
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(backslashes, u'\\');
                if (i < line.size() && (quoted || line[i] != u' ')) argument.push_back(line[i++]);
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

TEST(QuoteArgument, QuotesEveryArgumentAndEscapesOnlyWhatAQuoteWouldEnd) {
    struct Case {
        std::u16string text;
        std::u16string quoted;
    };
    const Case cases[] = {
        {u"", u"\"\""},
        {u"abc", u"\"abc\""},
        {u"a b", u"\"a b\""},
        {u"C:\\dir\\", u"\"C:\\dir\\\\\""},
        {u"a\"b", u"\"a\\\"b\""},
        {u"a\\\"b", u"\"a\\\\\\\"b\""},
        {u"a\\\\\"b", u"\"a\\\\\\\\\\\"b\""},
        {u"C:\\Program Files\\x.exe", u"\"C:\\Program Files\\x.exe\""},
        {u"\\\\server\\share\\\\", u"\"\\\\server\\share\\\\\\\\\""},
        {u"\"", u"\"\\\"\""},
        {u"ü 日本", u"\"ü 日本\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quote_argument(c.text), c.quoted);
        EXPECT_EQ(split_windows_arguments(quote_argument(c.text)), std::vector<std::u16string>{c.text});
    }
}

TEST(QuoteArgument, AnyArgumentsComeBackFromTheJoinedLine) {
    // A fixed seed makes each run use the same arguments, so a failing round can be repeated. The
    // alphabet is small and rich in characters that matter to quoting, and lengths go from 0 to 7.
    std::mt19937 random(20261220);
    const std::u16string alphabet = u"a \\\"\t";
    for (int round = 0; round < 500; ++round) {
        std::vector<std::u16string> arguments(1 + random() % 4);
        std::u16string line;
        for (std::u16string& argument : arguments) {
            for (unsigned n = random() % 8; n > 0; --n) argument.push_back(alphabet[random() % alphabet.size()]);
            // A quoted argument is at least two characters long, so an empty line can only mean
            // that this is the first one and needs no space.
            line += (line.empty() ? u"" : u" ") + quote_argument(argument);
        }
        ASSERT_EQ(split_windows_arguments(line), arguments) << round;
    }
}

}  // namespace
}  // namespace tessavon::setup
