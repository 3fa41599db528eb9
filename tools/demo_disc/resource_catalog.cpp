// The resource catalog text of a plan: which installed file comes from which member of which game archive.
#include <map>
#include <vector>

#include "demo_disc.h"

namespace tessavon::setup::demo {
namespace {

// The member names of a member text: cut at the first ": " (an entry label), split at every " + ".
std::vector<std::string> member_names(const std::string& member) {
    std::string names = member.substr(0, member.find(": "));
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t plus = names.find(" + ", start);
        parts.push_back(names.substr(start, plus - start));
        if (plus == std::string::npos) break;
        start = plus + 3;
    }
    return parts;
}

void append_row(std::string& text, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) text += '\t';
        text += fields[i];
    }
    text += '\n';
}

}  // namespace

std::string make_resource_catalog(const Json& assets) {
    // Archive path below the archive folder to its assets, in plan order.
    std::map<std::string, std::vector<const Json*>> archives;
    for (const Json& asset : assets) {
        std::string archive = asset.at("archive").get<std::string>();
        if (!archive.starts_with(demo_archive_root)) continue;
        archives[archive.substr(demo_archive_root.size())].push_back(&asset);
    }
    std::string text;
    append_row(text, {"TESSAVON_RESOURCE_CATALOG", "1"});
    for (const auto& [archive, archive_assets] : archives) {
        append_row(text, {"archive", archive, "1"});
        for (const Json* asset : archive_assets) {
            std::string kind = asset->value("conversion", "raw");
            for (const std::string& name : member_names(asset->at("member").get<std::string>())) {
                append_row(text, {"file", archive, name, kind, asset->at("path").get<std::string>()});
            }
        }
    }
    return text;
}

}  // namespace tessavon::setup::demo
