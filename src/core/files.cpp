// Whole-file input and output.
#include "core/files.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "core/error.h"
#include "core/text.h"

namespace tessavon::setup {

// Moves whole files between disk and memory, with SetupError for an oversized, unopenable, short
// or unfinished file; the filesystem library's own calls throw their own exceptions. Reading
// measures the file first and fills one buffer of that size, which the JSON reader hands to the
// parser. Writing creates the parent folders, then truncates, writes and closes, and the text
// overload goes through the byte one.
Bytes read_file(const std::filesystem::path& path) {
    std::uintmax_t size = std::filesystem::file_size(path);
    require(size <= max_file_read_bytes, "File exceeds the supported buffer size");
    std::ifstream stream(path, std::ios::binary);
    require(stream.is_open(), "Cannot open " + display_path(path));
    Bytes bytes(static_cast<std::size_t>(size));
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // The count falls short when the file shrank after it was measured or the read failed midway.
    require(static_cast<std::uintmax_t>(stream.gcount()) == size, "Truncated file: " + display_path(path));
    return bytes;
}

Json read_json_file(const std::filesystem::path& path) { return parse_json(as_text(read_file(path))); }

void create_folders(const std::filesystem::path& folder) {
    // Made absolute first, so a relative folder is judged by the root of the current directory.
    const std::filesystem::path root = std::filesystem::absolute(folder).root_path();
    if (!std::filesystem::exists(root)) {
        throw std::filesystem::filesystem_error("cannot create directories", folder,
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    }
    std::filesystem::create_directories(folder);
}

void write_file(const std::filesystem::path& path, ByteView bytes) {
    if (path.has_parent_path()) create_folders(path.parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    require(stream.is_open(), "Cannot write " + display_path(path));
    // The stream keeps no reason of its own; the system's is in errno right after the call that failed.
    errno = 0;
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Taken before the close, which may change errno.
    int code = stream.fail() ? errno : 0;
    // Closing flushes what is still buffered, so a full disk may show only here.
    stream.close();
    if (code == 0 && stream.fail()) code = errno;
    if (stream.fail()) {
        throw SetupError("Could not finish writing " + display_path(path) + ": " +
                         std::generic_category().message(code != 0 ? code : EIO));
    }
}

void write_file(const std::filesystem::path& path, std::string_view text) { write_file(path, as_bytes(text)); }

}  // namespace tessavon::setup
