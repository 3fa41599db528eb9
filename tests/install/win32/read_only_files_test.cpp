// Read-only files against the transaction (run under Wine, and as an ordinary user, for whom the read-only attribute
// also keeps a file from being opened for writing): flushing one, linking one from a cache, and removing one that
// setup made, in a rollback and in the recovery of a stopped run; and the journal, which no other program may delete.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/files.h"
#include "install/transaction.h"
#include "install/transaction_journal.h"
#include "platform/durability.h"
#include "platform/file_identity.h"
#include "platform/guid.h"
#include "support/scratch_folder.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;

DWORD attributes_of(const fs::path& path) {
    // GetFileAttributesW reports a missing path as INVALID_FILE_ATTRIBUTES, which has every bit
    // set, so masking this result tells something only about a file that exists.
    return GetFileAttributesW(path.wstring().c_str());
}

void make_read_only(const fs::path& path) {
    ASSERT_TRUE(SetFileAttributesW(path.wstring().c_str(), FILE_ATTRIBUTE_READONLY)) << GetLastError();
}

// The standard library's hard_link_count says 1 for every file here.
DWORD links_of(const fs::path& path) {
    HANDLE handle = CreateFileW(path.wstring().c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    BY_HANDLE_FILE_INFORMATION information{};
    // A failed open skips the query, and the 0 returned for it is a count no existing file has, so
    // it matches neither the 1 nor the 2 expected below.
    const bool known = handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &information);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return known ? information.nNumberOfLinks : 0;
}

bool is_read_only(const fs::path& path) {
    return (attributes_of(path) & FILE_ATTRIBUTE_READONLY) != 0;
}

TEST(WindowsReadOnly, AReadOnlyFileIsFlushedAndStaysReadOnly) {
    ScratchFolder folder;
    const fs::path file = folder / "movie.mp4";
    write_file(file, std::string_view("frames"));
    make_read_only(file);
    // Windows flushes a file through a handle opened for writing, which the read-only attribute
    // refuses, so the flush must get past the attribute and still leave it in place.
    EXPECT_NO_THROW(platform::flush_file(file));
    EXPECT_TRUE(is_read_only(file));
}

TEST(WindowsReadOnly, AReadOnlyCacheFileIsCopiedNotLinkedAndTheCopyCommits) {
    ScratchFolder folder;
    const fs::path cached = folder / "cache/movie.mp4";
    const fs::path plain = folder / "cache/movie.json";
    write_file(cached, std::string_view("frames"));
    write_file(plain, std::string_view("{}"));
    make_read_only(cached);
    const fs::path game = folder / "game";
    fs::create_directories(game);
    InstallTransaction transaction(game);
    transaction.install_link_or_copy(game / "movie.mp4", cached);
    transaction.install_link_or_copy(game / "movie.json", plain);
    // One name means the game's movie.mp4 is a separate copy; two means that plain and the game's
    // movie.json are the same file.
    EXPECT_EQ(links_of(cached), 1u);
    EXPECT_EQ(links_of(plain), 2u);
    EXPECT_FALSE(is_read_only(game / "movie.mp4"));
    EXPECT_EQ(as_text(read_file(game / "movie.mp4")), "frames");
    const CommitOutcome outcome = transaction.commit();
    EXPECT_EQ(outcome.backup_failure + outcome.journal_failure + outcome.record_failure, "");
    // Hard links share their attributes, so had the cached file been linked, clearing read-only on
    // the game's name would have cleared it here too.
    EXPECT_TRUE(is_read_only(cached));
}

TEST(WindowsReadOnly, RollbackRemovesAFileSetupMadeThatBecameReadOnly) {
    ScratchFolder folder;
    InstallTransaction transaction(folder.path());
    transaction.install_text(folder / "data/game.dat", "new");
    // Windows refuses to delete a read-only file, so the rollback must take the attribute off
    // before it can remove the file and then the data folder, which did not exist before
    // install_text.
    make_read_only(folder / "data/game.dat");
    EXPECT_EQ(transaction.rollback(), "");
    EXPECT_FALSE(fs::exists(folder / "data"));
    EXPECT_FALSE(fs::exists(folder / journal_file_name));
}

TEST(WindowsReadOnly, RecoveryRemovesAReadOnlyFileTheStoppedRunMade) {
    ScratchFolder folder;
    const fs::path file = folder / "game.dat";
    write_file(file, std::string_view("new"));
    const auto identity = platform::file_identity(file);
    ASSERT_TRUE(identity.has_value());
    make_read_only(file);
    // The made record ends in the identity read above, so device 5 and file 42 would give "made
    // game.dat 5:42". There is no commit record, so recovery undoes the run instead of finishing
    // it.
    write_file(folder / journal_file_name, "tessavon-setup-journal 1\nid " + platform::random_guid_text() +
                                               "\nmade-records\ncreate game.dat\nmade game.dat " +
                                               std::to_string(identity->device) + ":" +
                                               std::to_string(identity->file) + "\n");
    EXPECT_EQ(recover_interrupted_installation(folder.path()),
              "Setup found an interrupted installation in this folder and put back what it had changed");
    EXPECT_FALSE(fs::exists(file));
}

TEST(WindowsJournal, NoOtherProgramCanDeleteOrRenameTheJournalOfARunningTransaction) {
    ScratchFolder folder;
    InstallTransaction transaction(folder.path());
    transaction.install_text(folder / "game.dat", "new");
    const fs::path journal = folder / journal_file_name;
    EXPECT_FALSE(DeleteFileW(journal.wstring().c_str()));
    // The error must be read before another system call replaces it. A sharing violation shows
    // that the refusal comes from a handle open on the journal without sharing deletion, not from
    // attributes or access rights.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileW(journal.wstring().c_str(), (folder / "moved").wstring().c_str()));
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_EQ(transaction.commit().journal_failure, "");
    EXPECT_FALSE(fs::exists(journal));
}

}  // namespace
}  // namespace tessavon::setup
