// Proof that a data folder holds exactly what its manifest promises.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/report.h"
#include "install/file_digests.h"

namespace tessavon::setup {

// {"assets", "bytes"}
Json verify_installation(const std::filesystem::path& data_folder, const Report& report);

// The manifest an installation has just written: its text, and the document it serialised.
struct WrittenManifest {
    const std::string& text;
    const Json& document;
};

// What verification checks in the manifest alone, in its order: each entry's path text, up to the first entry that
// fails there (a path that is no text or no safe path, or names the file of an earlier entry), and that failure.
struct ManifestEntries {
    struct Entry {
        const Json* element;
        std::string path;
    };
    std::vector<Entry> entries;
    std::exception_ptr failure;
};

ManifestEntries manifest_entries(const Json& assets, const Report& report);

// What verifying a manifest document against the folder gave: the result, or the failure it met.
struct ManifestCheck {
    Json result;
    std::exception_ptr failure;
};

// The whole verification of `document` against the folder, with the digests the installation already read, worked
// out while the manifest is being written.
ManifestCheck check_manifest(const std::filesystem::path& data_folder, const Json& document, const Report& report,
                             const FileDigests& digests);

// The same check inside an installation. The manifest is read back as always, and is parsed only when it differs
// from what was written; a file whose digest the installation already read, and that has not changed since
// (FileDigests), is not read again. `checked`, when given, is check_manifest of the written document; it stands for
// the check only when the text read back is the one written.
Json verify_installation(const std::filesystem::path& data_folder, const Report& report, const WrittenManifest& written,
                         const FileDigests& digests, const ManifestCheck* checked = nullptr);

}  // namespace tessavon::setup
