// The package builder: members from a recipe and a runtime folder, determinism, errors, and the command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "package/setup_package.h"
#include "package_builder/package_builder.h"
#include "package_fixture.h"

namespace tessavon::setup {
namespace {

using namespace package_testing;
namespace fs = std::filesystem;

// Writes a small recipe and runtime tree into a scratch folder, packs them with build_package and
// reads the result back through SetupPackage. BuilderInputs supplies a fresh, valid set of inputs,
// and the refusal tests spoil one part of it and compare the message returned by build_failure.
// The last test runs the built command through the shell and checks its exit code, its error
// output and the file it writes. This recipe is the valid baseline, and its text must come back
// from the package byte for byte.
const std::string recipe_text =
    "{\"format\": 1, \"layout_version\": 2, \"assets\": [{\"path\": \"a\"}], \"recipe_version\": 1}\n";

// A recipe and a runtime folder with files of every kind: text, a larger binary, a tiny incompressible one.
struct BuilderInputs {
    // Must stay the first member: recipe and runtime are initialised from it, and members are
    // initialised in the order of their declaration.
    ScratchFolder folder;
    fs::path recipe = folder / "recipe.json";
    fs::path runtime = folder / "runtime";
    // Deliberately not in sorted order, so the packing test can tell sorting from mere insertion
    // order. The empty file and the 40 random bytes are there for the edge cases of compression.
    std::vector<std::pair<std::string, std::string>> files = {
        {"program/windows/tessavon.exe", as_string(structured_bytes(300000, 41))},
        {"program/linux/tessavon", as_string(text_bytes(100000, 42))},
        {"program/linux/launch.sh", "#!/bin/sh\nexec ./tessavon\n"},
        {"program/linux/lib/libz.so.1", as_string(random_bytes(40, 43))},
        {"program/linux/licenses/zlib.txt", "zlib licence\n"},
        {"program/shared/licenses/b.txt", "b\n"},
        {"program/shared/licenses/a.txt", ""},
        {"program/linux/lib/libA.so", "A"},
    };

    BuilderInputs() {
        put_file(recipe, recipe_text);
        for (const auto& [path, content] : files) put_file(runtime / path, content);
    }
};

// Returns "built" on success, which matches none of the expected messages, so an input that is
// wrongly accepted fails the comparison.
std::string build_failure(const fs::path& recipe, const fs::path& runtime) {
    try {
        build_package(recipe, runtime);
    } catch (const SetupError& error) {
        return error.what();
    }
    return "built";
}

TEST(PackageBuilder, PacksTheRecipeFirstThenTheRuntimeInByteOrder) {
    BuilderInputs inputs;
    const Bytes bytes = build_package(inputs.recipe, inputs.runtime);
    // The package is opened on a view, so bytes has to stay alive while members are listed and
    // extracted.
    const SetupPackage package{ByteView(bytes)};
    std::vector<std::string> paths;
    for (const PackageMember& member : package.members()) paths.push_back(member.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"recipe.json", "program/linux/launch.sh", "program/linux/lib/libA.so",
                                               "program/linux/lib/libz.so.1", "program/linux/licenses/zlib.txt",
                                               "program/linux/tessavon", "program/shared/licenses/a.txt",
                                               "program/shared/licenses/b.txt", "program/windows/tessavon.exe"}));
    EXPECT_EQ(as_string(package.extract("recipe.json")), recipe_text);
    for (const auto& [path, content] : inputs.files) {
        SCOPED_TRACE(path);
        EXPECT_EQ(as_string(package.extract(path)), content);
    }
    for (const PackageMember& member : package.members()) {
        SCOPED_TRACE(member.path);
        // Offset 24 of a member's data is the length of its first chunk, just after the
        // compression header. An empty member may have no chunk at all, so nothing is read for it.
        const std::uint64_t chunk = member.size == 0 ? 0 : read_u32le(member.data, 24);
        if (member.path == "program/linux/lib/libz.so.1") {
            // A chunk length equal to the member's size means the 40 random bytes were kept as
            // they are.
            EXPECT_EQ(chunk, member.size) << "stored";
        }
        // Picks out the two large files; the 100000-byte text, for example, must have a chunk
        // length below 50000. Smaller members are left out because they may gain little or
        // nothing.
        if (member.size > 1000) {
            EXPECT_LT(chunk, member.size / 2) << "compressed";
        }
    }
}

TEST(PackageBuilder, OutputDependsOnlyOnTheInputs) {
    BuilderInputs inputs;
    const Bytes once = build_package(inputs.recipe, inputs.runtime, 1);
    // The third argument varies between 1, 4 and 3 in this test and must not affect a single byte
    // of the result.
    EXPECT_EQ(build_package(inputs.recipe, inputs.runtime, 4), once);
    // The same contents in another folder, written later: neither the location nor the time of
    // writing may leak into the package.
    BuilderInputs elsewhere;
    EXPECT_EQ(build_package(elsewhere.recipe, elsewhere.runtime, 3), once);
}

TEST(PackageBuilder, RefusesBadInputsWithClearMessages) {
    BuilderInputs inputs;
    EXPECT_EQ(build_failure(inputs.folder / "none.json", inputs.runtime),
              "Recipe file not found: " + (inputs.folder / "none.json").string());
    EXPECT_EQ(build_failure(inputs.recipe, inputs.folder / "none"),
              "Runtime folder not found: " + (inputs.folder / "none").string());

    struct Case {
        std::string name;
        std::string recipe;
        std::string extra_file;
        std::string message;
    };
    // An @ in a message stands for the recipe's path, which is not known until the scratch folder
    // exists. The long path adds up to 8 + 200 + 1 + 200 + 1 + 200 = 610 bytes; it is split into
    // parts of 200 because common file systems limit a single name to 255 bytes.
    const std::vector<Case> cases = {
        {"malformed recipe", "{\"format\": 1,", "", "Invalid recipe @: [json.exception.parse_error"},
        {"recipe version 2", "{\"recipe_version\": 2, \"layout_version\": 2, \"assets\": []}", "",
         "Invalid recipe @: Unsupported native installation plan"},
        {"recipe without assets", "{\"recipe_version\": 1, \"layout_version\": 2}", "",
         "Invalid recipe @: [json.exception.out_of_range.403] key 'assets' not found"},
        {"file outside program/", recipe_text, "notes.txt", "Runtime file is not under program/: notes.txt"},
        {"unsafe file name", recipe_text, "program/windows/aux.dll",
         "Runtime file has an unsafe path (Reserved Windows installed filename): program/windows/aux.dll"},
        {"path above 512 bytes", recipe_text,
         "program/" + std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(200, 'c'),
         "Runtime file path is longer than 512 bytes: program/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New inputs for each case, so that an extra file from an earlier case cannot cause the
        // failure of a later one.
        BuilderInputs fresh;
        put_file(fresh.recipe, c.recipe);
        if (!c.extra_file.empty()) put_file(fresh.runtime / c.extra_file, "x");
        std::string message = c.message;
        if (message.find('@') != std::string::npos) message.replace(message.find('@'), 1, fresh.recipe.string());
        const std::string failure = build_failure(fresh.recipe, fresh.runtime);
        // Compares just the beginning, since the JSON library's own wording and the long path
        // follow after it. The full text is printed on a mismatch.
        EXPECT_EQ(failure.substr(0, message.size()), message) << failure;
    }
}

TEST(PackageBuilder, RefusesLinksInTheRuntimeFolder) {
    BuilderInputs inputs;
    // The link points to an existing regular file inside the runtime folder, so it is the link
    // itself that is refused and not a missing or outside target.
    fs::create_symlink(inputs.runtime / "program/linux/tessavon", inputs.runtime / "program/linux/tessavon-link");
    EXPECT_EQ(build_failure(inputs.recipe, inputs.runtime),
              "Runtime folder holds a symbolic link: program/linux/tessavon-link");
}

TEST(PackageBuilder, RefusesAFileAbove1GiBWithoutReadingIt) {
    BuilderInputs inputs;
    const fs::path huge = inputs.runtime / "program/windows/huge.pak";
    put_file(huge, "");
    // One byte above 1 GiB (1073741824), the smallest size that must be refused.
    fs::resize_file(huge, 1073741825);  // sparse: nothing is written
    EXPECT_EQ(build_failure(inputs.recipe, inputs.runtime),
              "Package file is larger than 1 GiB: program/windows/huge.pak");
}

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, so it has to be unpacked. A command
    // ended by a signal gives -1, which no test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PackageBuilderCommand, WritesThePackageOrExplainsWhyNot) {
    BuilderInputs inputs;
    const std::string tool = std::string(TESSAVON_BIN_DIR) + "/tessavon-package-builder";
    // The out folder does not exist yet, so the command has to create it.
    const fs::path out = inputs.folder / "out/package.bin";
    // The single quotes keep spaces in the paths from splitting the arguments; a path that itself
    // holds a single quote would break the command.
    ASSERT_EQ(run(tool + " --recipe '" + inputs.recipe.string() + "' --runtime '" + inputs.runtime.string() +
                  "' --out '" + out.string() + "'"),
              0);
    EXPECT_EQ(read_file(out), build_package(inputs.recipe, inputs.runtime));

    const fs::path errors = inputs.folder / "errors.txt";
    const fs::path missing = inputs.folder / "out/missing.bin";
    EXPECT_EQ(run(tool + " --recipe '" + inputs.recipe.string() + "' --runtime '" + (inputs.folder / "none").string() +
                  "' --out '" + missing.string() + "' 2>'" + errors.string() + "'"),
              1);
    EXPECT_EQ(as_string(read_file(errors)),
              "tessavon-package-builder: Runtime folder not found: " + (inputs.folder / "none").string() + "\n");
    // A failed run must not leave an output file behind.
    EXPECT_FALSE(fs::exists(missing));
    // The shell consumes the redirection, so the tool sees --runtime as its last argument with no
    // value. The redirection also truncates errors.txt, so the text from the previous run does not
    // mix in.
    EXPECT_EQ(run(tool + " --recipe x --runtime 2>'" + errors.string() + "'"), 1);
    EXPECT_EQ(as_string(read_file(errors)),
              "tessavon-package-builder: Usage: tessavon-package-builder --recipe <recipe.json> --runtime <folder> "
              "--out <package.bin>\n");
}

}  // namespace
}  // namespace tessavon::setup
