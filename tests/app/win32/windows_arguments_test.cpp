// The real tessavon-setup.exe started with CreateProcessW, so that an argument can hold what no shell passes: a
// UTF-16 code unit of a surrogate pair without its partner. Such an argument is no path and no text.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "support/build_outputs.h"
#include "support/scratch_folder.h"
#include "support/windows_setup_process.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

TEST(WindowsArguments, AnUnpairedSurrogateInAnArgumentFailsAsAnInvalidWindowsPath) {
    ScratchFolder scratch;
    const std::u16string report = (scratch / "report.json").u16string();
    const std::u16string iso = (demo_folder / "Tessavon.iso").u16string();
    const std::u16string folder = (scratch / "game").u16string();
    const std::u16string high = u"\xD800";
    const std::u16string low = u"\xDC00";
    struct Case {
        std::vector<std::u16string> arguments;
        std::string error;
    };
    // Each mode is silent before the argument is read, so no message box waits for a click.
    const std::vector<Case> cases = {
        {{u"--install", u"--report", report, u"--iso", iso, u"--destination", folder + u"\\x" + high},
         "Invalid Windows path"},
        {{u"--install", u"--report", report, u"--iso", iso + low, u"--destination", folder}, "Invalid Windows path"},
        {{u"--install", u"--report", report, u"--iso", iso, u"--destination", folder, u"--cache-data", low + high},
         "Invalid Windows path"},
        {{u"--validate-iso", u"--report", report, u"--iso", iso + high}, "Invalid Windows path"},
        {{u"--check-package", u"--report", report, u"--unknown" + high}, "Invalid Windows path"},
        {{u"--install", u"--report", report, u"--platform", u"windows" + high},
         "--platform must be windows or steamdeck"},
        // A whole pair is text like any other.
        {{u"--check-package", u"--report", report, u"--unknown\xD83D\xDE00"}, "Unknown setup argument: --unknown😀"},
    };
    for (const Case& c : cases) {
        fs::remove(scratch / "report.json");
        WindowsSetupProcess setup(c.arguments);
        EXPECT_EQ(setup.finish(), 1u) << c.error << "\n" << setup.output();
        EXPECT_EQ(read_json_file(scratch / "report.json").at("error"), c.error);
        EXPECT_FALSE(fs::exists(scratch / "game")) << c.error;
    }
}

TEST(WindowsArguments, AMovieWorkerGivenAnUnpairedSurrogateSaysSoOnStandardError) {
    ScratchFolder scratch;
    WindowsSetupProcess worker({u"--convert-movie", (demo_folder / "Tessavon.iso").u16string(),
                                scratch.path().u16string(), u"movie\xDBFF", u"/archive/movie.a", u"m.sd3"});
    EXPECT_EQ(worker.finish(), 1u);
    EXPECT_EQ(worker.output(), "Invalid Windows path\n");
}

}  // namespace
}  // namespace tessavon::setup
