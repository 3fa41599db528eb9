// The transaction's backups against the Windows file attributes (run under Wine): hidden while the transaction
// runs, and the previous file's attributes given back exactly when it is put back.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/files.h"
#include "install/transaction.h"
#include "install/transaction_journal.h"
#include "platform/guid.h"
#include "support/scratch_folder.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;

DWORD attributes_of(const fs::path& path) {
    return GetFileAttributesW(path.wstring().c_str());
}

// Sets the attributes and returns what the system then reports: Wine adds the archive attribute to every file.
DWORD set_attributes(const fs::path& path, DWORD attributes) {
    EXPECT_TRUE(SetFileAttributesW(path.wstring().c_str(), attributes)) << GetLastError();
    const DWORD reported = attributes_of(path);
    const DWORD wanted = attributes & ~DWORD{FILE_ATTRIBUTE_NORMAL};
    EXPECT_EQ(reported & wanted, wanted) << reported;
    return reported;
}

std::string text_of(const fs::path& path) {
    return std::string(as_text(read_file(path)));
}

struct PreviousFile {
    const char* name;
    DWORD attributes;
};

class BackupAttributes : public testing::TestWithParam<PreviousFile> {};

TEST_P(BackupAttributes, TheBackupIsHiddenAndRollbackGivesBackTheAttributesExactly) {
    ScratchFolder folder;
    const fs::path target = folder / "data" / "game.dat";
    fs::create_directories(target.parent_path());
    write_file(target, std::string_view("previous"));
    const DWORD previous = set_attributes(target, GetParam().attributes);

    InstallTransaction transaction(folder.path());
    transaction.install_text(target, "new");
    const fs::path backup = transaction_backup_path(target, transaction.id());
    EXPECT_EQ(attributes_of(backup), (previous & ~DWORD{FILE_ATTRIBUTE_NORMAL}) | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(attributes_of(target) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(text_of(backup), "previous");

    EXPECT_EQ(transaction.rollback(), "");
    EXPECT_EQ(attributes_of(target), previous);
    EXPECT_EQ(text_of(target), "previous");
    EXPECT_FALSE(fs::exists(backup));
}

INSTANTIATE_TEST_SUITE_P(
    PreviousFiles, BackupAttributes,
    testing::Values(PreviousFile{"ReadOnlyArchive", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
                    PreviousFile{"Normal", FILE_ATTRIBUTE_NORMAL},
                    PreviousFile{"HiddenStaysHidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
                    PreviousFile{"SystemReadOnly", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY}),
    [](const testing::TestParamInfo<PreviousFile>& info) { return std::string(info.param.name); });

TEST(BackupAttributes, RecoveryFromAJournalUnhidesTheBackupItPutsBack) {
    // What a run stopped just after moving a read-only file aside leaves: its journal, the hidden backup and the
    // new file it had begun to write.
    ScratchFolder folder;
    const std::string id = platform::random_guid_text();
    const fs::path target = folder / "game.dat";
    const fs::path backup = transaction_backup_path(target, id);
    write_file(backup, std::string_view("previous"));
    const DWORD hidden =
        set_attributes(backup, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    write_file(target, std::string_view("half"));
    write_file(folder / journal_file_name, "tessavon-setup-journal 1\nid " + id + "\nbackup game.dat\n");

    ASSERT_TRUE(recover_interrupted_installation(folder.path()).has_value());
    EXPECT_EQ(attributes_of(target), hidden & ~DWORD{FILE_ATTRIBUTE_HIDDEN});
    EXPECT_EQ(text_of(target), "previous");
    EXPECT_FALSE(fs::exists(backup));
}

}  // namespace
}  // namespace tessavon::setup
