// What an installation folder holds and who owns it: the two ownership manifests and the tests built on them.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/background_release.h"
#include "core/bytes.h"
#include "core/install_options.h"
#include "core/json.h"
#include "core/report.h"
#include "install/file_digests.h"
#include "install/repair_folder.h"
#include "install/transaction.h"
#include "package/setup_package.h"

namespace tessavon::setup {

inline constexpr const char* installation_metadata_name = "installation.json";
inline constexpr const char* data_folder_name = "data";
inline constexpr const char* data_manifest_name = "manifest.json";
inline constexpr const char* installed_game = "SLUS_990.77";
inline constexpr int installed_layout_version = 2;
// The copy of setup an installation keeps, so that it can be repaired and removed without the download.
#ifdef _WIN32
inline constexpr const char* setup_copy_name = "tessavon-setup.exe";
#else
inline constexpr const char* setup_copy_name = "tessavon-setup";
#endif

// A previous data manifest read and parsed on a helper thread while other checks run. Its document is used only
// where the file, read again when its turn comes, holds the same text; else that text is parsed then, as without it.
// With `digests`, the files it lists and the `extra` files are then hashed into them on helper threads, largest
// first, for the checks that read them later: each digest counts only while its file stays as it was read
// (FileDigests), and the files are only read.
class ManifestReadAhead {
public:
    explicit ManifestReadAhead(const std::filesystem::path& manifest, FileDigests* digests = nullptr,
                               std::vector<std::filesystem::path> extra = {});
    // Stops the hashing after the files being read and waits for it.
    ~ManifestReadAhead();
    ManifestReadAhead(const ManifestReadAhead&) = delete;
    ManifestReadAhead& operator=(const ManifestReadAhead&) = delete;

    // A manifest's records by path, a repeated path keeping its first record, moved out of its document.
    using Records = std::map<std::string, Json>;
    struct Parsed {
        Json document;
        std::optional<Records> records;  // sorted out of the document ahead, where its layout is the installed one
    };
    // The document of `text`: the one read ahead when it read the same text, else parsed now.
    Parsed document(std::string_view text);

    // Waits until every file is hashed.
    void wait_for_digests();

private:
    struct Read {
        Bytes bytes;
        std::optional<Json> document;
        std::optional<Records> records;
    };
    void run(std::filesystem::path manifest, FileDigests* digests, std::vector<std::filesystem::path> extra);

    std::promise<Read> promised_;
    std::future<Read> read_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The ownership state of one installation into one folder. Built before anything changes; the checks run
// first, then the transaction is attached and the writing steps follow, in the order of the procedure:
//   check_existing_metadata, check_program_files, check_existing_data_folder   (no transaction yet)
//   attach_transaction
//   reuse_asset / install_data_file / record_asset for every recipe asset
//   move_obsolete_data_files, build_data_manifest, write_data_manifest
//   build_installation_metadata, check_program_files, install_program_files, move_obsolete_program_files
//   write_installation_metadata (after the shortcuts are added to it)
// The referenced objects must outlive this one.
class InstalledFiles {
public:
    // `folder` is the validated installation folder; the data folder is `folder` joined with "data". The digests of
    // files read are kept in `digests` when given (it must outlive this object), else in digests of its own.
    InstalledFiles(const SetupPackage& package, const InstallOptions& options, const std::filesystem::path& folder,
                   const Report& report, FileDigests* digests = nullptr);

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& data_folder() const { return data_folder_; }

    // An existing "installation.json" (link, product, format, platform), the platform's runtime in the package,
    // the other platform's executable; fills previous_files. Changes nothing.
    void check_existing_metadata();

    // No program file of the package may overwrite a folder, a changed file or a file that is not ours.
    void check_program_files() const;

    // An existing "data" folder (links, its manifest, layout and game); fills previous_assets. Changes nothing.
    // `ahead`, when given, may hold the manifest's document already.
    void check_existing_data_folder(ManifestReadAhead* ahead = nullptr);

    // Every writing step below goes through this transaction.
    void attach_transaction(InstallTransaction& transaction);
    InstallTransaction& transaction() const;

    // Checks the output against the asset's "sha256" and "bytes" (when `verify`), the ownership of any existing
    // file, then writes it unless it is already identical; records the asset and counts it.
    void install_data_file(Json asset, ByteView bytes, bool verify);
    // The same for content whose digest (`sha256_hex`) was already worked out while it was made.
    void install_data_file(Json asset, ByteView bytes, const std::string& digest, bool verify);

    // Announces to the transaction the files that installing these assets will write (announce) and returns
    // their targets in order, up to the first asset whose path cannot be formed, which fails when its turn comes.
    std::vector<std::filesystem::path> announce_data_files(const std::vector<const Json*>& assets) const;
    // install_data_file with the digest, for an asset whose target announce_data_files returned; the bytes of a new
    // file are written on a helper thread (InstallTransaction::finish_writes).
    void install_data_file_at(Json asset, const std::filesystem::path& target, Bytes bytes, const std::string& digest);

    // An asset whose installed file already matches: recorded and counted without a write.
    void reuse_asset(Json asset);

    // An asset whose file was produced elsewhere (movies): the caller has set its "bytes" and "sha256".
    void record_asset(Json asset);

    // The data manifest of the installed assets, sorted by path. Their records move into it: installed_assets() is
    // empty afterwards.
    Json build_data_manifest(const Json& source_identity, const Json& deferred);

    // Unchanged files of the previous data manifest that this installation no longer lists are moved aside.
    void move_obsolete_data_files();

    // Returns the text written.
    std::string write_data_manifest(const Json& manifest);

    // The installation metadata with an empty "files" array and no "shortcuts".
    Json build_installation_metadata(const Json& source_identity) const;

    // Writes every program file of the platform that differs from the package and lists each in "files".
    void install_program_files(Json& metadata);

    // When the options name one, installs the copy of setup as a program file and lists it in "files"; a file of
    // that name that is neither ours unchanged nor the same stays, and then no copy is kept (in a repair, an owned
    // one the player changed is moved into the repair folder and replaced).
    void install_setup_copy(Json& metadata);

    // Unchanged program files of the previous metadata that `metadata` no longer lists are moved aside.
    void move_obsolete_program_files(const Json& metadata);

    void write_installation_metadata(const Json& metadata);

    // Installed path (UTF-8) to digest, from the previous "installation.json"; the first entry of a path wins.
    const std::map<std::string, std::string>& previous_files() const { return previous_files_; }
    // "path" to the whole record, from the previous data manifest; the first record of a path wins.
    const std::map<std::string, Json>& previous_assets() const { return previous_assets_; }
    // Whether the data folder, when it was checked, held anything named like a backup of an earlier run: else the
    // search for such backups leaves its folders alone.
    bool backups_in_data() const { return backups_in_data_; }
    // "path" to the installed record; in key order they become the data manifest's "assets".
    const std::map<std::string, Json>& installed_assets() const { return installed_assets_; }
    // Assets installed, reused or recorded so far.
    std::uint64_t installed_count() const { return installed_count_; }
    // The digests of files in the folder read so far by this installation's checks.
    FileDigests& digests() const { return *digests_; }

    // Hands the records of both manifests to `release`, once the installation is done with them.
    void release_records(BackgroundRelease& release);

    // Only in a repair: where changed owned files go.
    const std::optional<RepairFolder>& repair_folder() const { return repair_; }
    // In a repair, moves the file at `target` into the repair folder when it exists and differs from the digest
    // its manifest lists, and returns true; else changes nothing and returns false.
    bool keep_if_changed(const std::filesystem::path& target, const Json& listed_digest);

private:
    // The checks before a write: cancellation, and the content against the recipe when `verify`; returns "path".
    std::string check_data_file(const Json& asset, ByteView bytes, const std::string& digest, bool verify) const;
    // Where something may stand at the target: the ownership test, then the write unless it is identical, then the
    // record.
    void replace_data_file(Json asset, const std::string& path, const std::filesystem::path& target, ByteView bytes,
                           const std::string& digest);
    // replace_data_file without the record.
    void examine_and_write(const std::string& path, const std::filesystem::path& target, ByteView bytes,
                           const std::string& digest);
    // Records a written or identical file with its size and digest, and counts it.
    void record_data_file(Json asset, std::uint64_t size, const std::string& digest);

    const SetupPackage& package_;
    const InstallOptions& options_;
    const Report& report_;
    std::filesystem::path folder_;
    std::filesystem::path data_folder_;
    InstallTransaction* transaction_ = nullptr;
    std::map<std::string, std::string> previous_files_;
    std::map<std::string, Json> previous_assets_;
    bool backups_in_data_ = false;
    std::map<std::string, Json> installed_assets_;
    std::uint64_t installed_count_ = 0;
    std::unique_ptr<FileDigests> own_digests_;
    FileDigests* digests_;
    std::optional<RepairFolder> repair_;
};

}  // namespace tessavon::setup
