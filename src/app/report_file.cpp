// Report files go through the shared serialiser and whole-file writer.
#include "app/report_file.h"

#include "core/files.h"

namespace tessavon::setup {

void write_report(const std::filesystem::path& path, const Json& document) {
    write_file(path, to_json_text(document));
}

}  // namespace tessavon::setup
