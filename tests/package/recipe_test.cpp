// The install recipe: strict loading from the package, the version check, the member grammar, the two
// recipe-made contents and the "deferred" default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "install/recipe.h"
#include "package_fixture.h"

namespace tessavon::setup {
namespace {

using namespace package_testing;

// Builds a recipe that passes the version check, then applies the changes as a JSON merge patch,
// so each test spells out only what differs from the base.
Json recipe_with(const std::string& changes) {
    Json recipe = parse_json(R"({"format": 1, "layout_version": 2, "game": "SLUS_990.77",
        "source": {"iso_bytes": 1, "elf_sha256": "ab"}, "assets": [], "recipe_version": 1,
        "catalog": {"format": 1, "programs": []}, "resource_catalog": "TESSAVON_RESOURCE_CATALOG\t1\n"})");
    // In a merge patch null removes a key, so {"layout_version": null} gives a recipe without that
    // key, not one holding null. An array replaces the old one whole, and {} changes nothing.
    recipe.merge_patch(parse_json(changes));
    return recipe;
}

// Turns the outcome of the check into text that a table row can hold. A missing key gets its own
// prefix, which keeps it apart from a refused version; an exception of another type escapes and
// fails the test.
std::string version_failure(const Json& recipe) {
    try {
        check_recipe_versions(recipe);
    } catch (const SetupError& error) {
        return error.what();
    } catch (const Json::out_of_range& error) {
        return std::string("out of range: ") + error.what();
    }
    return "accepted";
}

TEST(Recipe, AcceptsOnlyRecipeVersion1WithLayoutVersion2) {
    struct Case {
        std::string changes;
        std::string result;
    };
    // The row with recipe_version 2 and no layout_version expects the missing key to be reported,
    // so both keys must be looked up before either value is judged. The string "1" must be refused
    // like a wrong number, not raise a JSON type error.
    const std::vector<Case> cases = {
        {"{}", "accepted"},
        {R"({"recipe_version": 2})", "Unsupported native installation plan"},
        {R"({"recipe_version": 0})", "Unsupported native installation plan"},
        {R"({"layout_version": 1})", "Unsupported native installation plan"},
        {R"({"layout_version": 3})", "Unsupported native installation plan"},
        {R"({"recipe_version": "1"})", "Unsupported native installation plan"},
        {R"({"recipe_version": 2, "layout_version": null})",
         "out of range: [json.exception.out_of_range.403] key 'layout_version' not found"},
        {R"({"recipe_version": null})",
         "out of range: [json.exception.out_of_range.403] key 'recipe_version' not found"},
        {R"({"layout_version": null})",
         "out of range: [json.exception.out_of_range.403] key 'layout_version' not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changes);
        EXPECT_EQ(version_failure(recipe_with(c.changes)), c.result);
    }
}

TEST(Recipe, LoadsStrictlyFromThePackage) {
    const std::string good = to_json_text(recipe_with(R"({"assets": [{"path": "a"}]})"));
    const Json loaded = load_recipe(SetupPackage{ByteView(container({entry("recipe.json", good)}))});
    EXPECT_EQ(loaded, recipe_with(R"({"assets": [{"path": "a"}]})"));
    EXPECT_EQ(loaded.begin().key(), "format");  // stored key order is kept

    // A parse error is reduced to a fixed text because the library's own message carries positions
    // and details that these cases do not pin down.
    auto failure = [](const std::vector<RawEntry>& entries) -> std::string {
        try {
            load_recipe(SetupPackage{ByteView(container(entries))});
        } catch (const SetupError& error) {
            return error.what();
        } catch (const Json::parse_error&) {
            return "parse error";
        }
        return "loaded";
    };
    EXPECT_EQ(failure({entry("program/shared/a", "x")}), "Missing setup package file: recipe.json");
    EXPECT_EQ(failure({entry("recipe.json", "{\"recipe_version\": 1,")}), "parse error");
    // The text after the note is the one that loaded above, so only the comment line can cause the
    // refusal.
    EXPECT_EQ(failure({entry("recipe.json", "// note\n" + good)}), "parse error");
    // Loading runs the version check itself: well-formed JSON with an unsupported version must not
    // come back to the caller.
    EXPECT_EQ(failure({entry("recipe.json", to_json_text(recipe_with(R"({"recipe_version": 2})")))}),
              "Unsupported native installation plan");
}

TEST(Recipe, MemberTextsSplitIntoMemberNames) {
    struct Case {
        std::string member;
        std::vector<std::string> names;
    };
    // Names are separated by exactly " + ", and everything from the first ": " on is dropped. So
    // "a + b: c + d" gives a and b, while "a+b" and "a:b" stay whole. Spaces beyond the
    // separator's own remain in the names, and an empty text yields one empty name, not an empty
    // list.
    const std::vector<Case> cases = {
        {"SE_01.hd", {"SE_01.hd"}},
        {"map.raw + map.pal", {"map.raw", "map.pal"}},
        {"bgm.sq + bgm.hd + bgm.bd", {"bgm.sq", "bgm.hd", "bgm.bd"}},
        {"voice.vb: 17", {"voice.vb"}},
        {"a + b: c + d", {"a", "b"}},
        {"a: b: c", {"a"}},
        {"a+b", {"a+b"}},
        {"a:b", {"a:b"}},
        {"a  +  b", {"a ", " b"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(split_member_names(c.member), c.names);
    }
}

TEST(Recipe, ResourceCatalogIsTheRecipeTextExactly) {
    // Tabs, line feeds and a two-byte UTF-8 character would show up any quoting or escaping of the
    // text on its way out.
    const std::string text = "TESSAVON_RESOURCE_CATALOG\t1\narchive\t/archive/a.a\t2\nfile\tx\t\xC3\xA9\n";
    Json recipe = recipe_with("{}");
    recipe["resource_catalog"] = text;
    const Json asset = parse_json(R"({"path": "catalog.tsv", "archive": "OS.FAT", "member": "resource catalog",
                                      "conversion": "resource-catalog-v1"})");
    EXPECT_EQ(recipe_made_content(recipe, asset), text);
}

TEST(Recipe, ScriptCatalogIsTheCatalogSerialisedWithIndent2AndOneLineFeed) {
    Json recipe = recipe_with("{}");
    recipe["catalog"] = parse_json(R"({"programs": [{"archive": "/archive/\u00e9v\u00e9nement.a", "program": "p01",
        "events": 3, "sha256": "ab"}], "format": 1, "empty": []})");
    const std::string expected =
        "{\n"
        "  \"programs\": [\n"
        "    {\n"
        "      \"archive\": \"/archive/\xC3\xA9v\xC3\xA9nement.a\",\n"
        "      \"program\": \"p01\",\n"
        "      \"events\": 3,\n"
        "      \"sha256\": \"ab\"\n"
        "    }\n"
        "  ],\n"
        "  \"format\": 1,\n"
        "  \"empty\": []\n"
        "}\n";
    // An unknown conversion, or none at all, must also give the script catalog. The "x" member
    // only fills the place after the comma in the asset text below.
    for (const char* kind : {R"("conversion": "script-catalog-v1")", R"("conversion": "other-v1")", R"("x": 1)"}) {
        SCOPED_TRACE(kind);
        const Json asset =
            parse_json(std::string(R"({"path": "s.json", "archive": "OS.FAT", "member": "m", )") + kind + "}");
        EXPECT_EQ(recipe_made_content(recipe, asset), expected);
    }
}

TEST(Recipe, DeferredIsEmptyWhenAbsentAndCopiedWhenPresent) {
    Json recipe = recipe_with("{}");
    EXPECT_EQ(recipe_deferred(recipe), Json::array());
    // An object beside a plain string shows that entries are passed on as they are, whatever their
    // shape.
    recipe["deferred"] = parse_json(R"([{"path": "later", "why": 1}, "x"])");
    EXPECT_EQ(recipe_deferred(recipe), recipe["deferred"]);
}

}  // namespace
}  // namespace tessavon::setup
