// Proof that a data folder holds exactly what its manifest promises.
#pragma once

#include <filesystem>

#include <string>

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

// The same check inside an installation. The manifest is read back as always, and is parsed only when it differs
// from what was written; a file whose digest the installation already read, and that has not changed since
// (FileDigests), is not read again.
Json verify_installation(const std::filesystem::path& data_folder, const Report& report, const WrittenManifest& written,
                         const FileDigests& digests);

}  // namespace tessavon::setup
