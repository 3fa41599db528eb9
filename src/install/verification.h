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

// The manifest's "assets" array checked on its own.
ManifestEntries manifest_entries(const Json& assets, const Report& report);

// The same check inside an installation. The manifest is read back as always, and is parsed only when it differs
// from what was written; a file whose digest the installation already read, and that has not changed since
// (FileDigests), is not read again. `listed`, when given, holds manifest_entries of the written document's assets,
// worked out while it was written; it stands for them only when the text read back is the one written.
Json verify_installation(const std::filesystem::path& data_folder, const Report& report, const WrittenManifest& written,
                         const FileDigests& digests, const ManifestEntries* listed = nullptr);

}  // namespace tessavon::setup
