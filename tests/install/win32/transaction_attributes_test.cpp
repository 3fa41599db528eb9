// The transaction's backups against the Windows file attributes (run under Wine): hidden while the transaction
// runs, the previous file's attributes given back exactly when it is put back, and deleted whatever they are.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/files.h"
#include "install/transaction.h"
#include "install/transaction_journal.h"
#include "platform/file_identity.h"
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
    // FILE_ATTRIBUTE_NORMAL is valid only alone, and the system stops reporting it once another
    // attribute is set, so it is not demanded: for the Normal case wanted is 0 and the check
    // passes with or without archive.
    const DWORD wanted = attributes & ~DWORD{FILE_ATTRIBUTE_NORMAL};
    EXPECT_EQ(reported & wanted, wanted) << reported;
    return reported;
}

std::string text_of(const fs::path& path) {
    std::string text(as_text(read_file(path)));
    return text.substr(0, text.find('\0'));  // a journal's reserved space
}

struct PreviousFile {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ from case to case.
    const char* name;
    DWORD attributes;
};

// A previous file with the case's attributes, in a folder of its own.
class BackupAttributes : public testing::TestWithParam<PreviousFile> {
protected:
    void SetUp() override {
        fs::create_directories(target.parent_path());
        write_file(target, std::string_view("previous"));
        previous = set_attributes(target, GetParam().attributes);
    }

    // Members are initialized in the order declared, so folder must stay ahead of target, whose
    // path is built from it.
    ScratchFolder folder;
    const fs::path target = folder / "data" / "game.dat";
    DWORD previous = 0;
};

TEST_P(BackupAttributes, TheBackupIsHiddenWhileTheTransactionRunsAndRollbackGivesBackTheAttributes) {
    InstallTransaction transaction(folder.path());
    transaction.install_text(target, "new");
    const fs::path backup = transaction_backup_path(target, transaction.id());
    // Hidden is added to what the previous file had: read-only and archive, 0x21, become 0x23,
    // while an already hidden 0x22 stays 0x22. NORMAL is masked out because it cannot stand beside
    // another attribute.
    EXPECT_EQ(attributes_of(backup), (previous & ~DWORD{FILE_ATTRIBUTE_NORMAL}) | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(attributes_of(target) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(text_of(backup), "previous");

    EXPECT_EQ(transaction.rollback(), "");
    EXPECT_EQ(attributes_of(target), previous);
    EXPECT_EQ(text_of(target), "previous");
    EXPECT_FALSE(fs::exists(backup));
}

TEST_P(BackupAttributes, RecoveryFromTheJournalOfAStoppedRunGivesBackTheAttributes) {
    // What the run leaves when it stops after writing the new file: its journal and the hidden backup, kept
    // aside while its own rollback runs and put back afterwards.
    std::string journal;
    fs::path backup;
    DWORD backup_attributes = 0;
    {
        // The backup's path and attributes and the journal's text have to be copied out while the
        // transaction lives; when it goes out of scope its rollback puts the previous file back
        // under target.
        InstallTransaction transaction(folder.path());
        transaction.install_text(target, "half");
        backup = transaction_backup_path(target, transaction.id());
        backup_attributes = attributes_of(backup);
        journal = text_of(folder / journal_file_name);
    }
    SetFileAttributesW(target.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    // The previous file goes back under the backup's name before "half" is written, so the new
    // text lands in a file of its own and not in the previous one.
    fs::rename(target, backup);
    set_attributes(backup, backup_attributes);
    write_file(target, std::string_view("half"));
    // The journal names the file the run made; this one stands in for it.
    const auto made = platform::file_identity(target);
    ASSERT_TRUE(made.has_value());
    // text_of cut the journal at its first NUL, so this record follows the last one directly. The
    // path is relative to the folder, and device 5 with file 42 would end the line in 5:42.
    journal += "made data/game.dat " + std::to_string(made->device) + ":" + std::to_string(made->file) + "\n";
    write_file(folder / journal_file_name, journal);

    ASSERT_TRUE(recover_interrupted_installation(folder.path()).has_value());
    // The backup is hidden in every case, so by itself it cannot tell whether the previous file
    // was; HiddenStaysHidden must come back hidden and ReadOnlyArchive must not.
    EXPECT_EQ(attributes_of(target), previous);
    EXPECT_EQ(text_of(target), "previous");
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_FALSE(fs::exists(folder / journal_file_name));
}

TEST_P(BackupAttributes, CommitDeletesTheBackupWhateverItsAttributes) {
    InstallTransaction transaction(folder.path());
    transaction.install_text(target, "new");
    const fs::path backup = transaction_backup_path(target, transaction.id());
    // Three of the five cases are read-only, and Windows refuses to delete such a file until the
    // attribute is taken off.
    EXPECT_EQ(transaction.commit().backup_failure, "");
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_EQ(text_of(target), "new");
    EXPECT_EQ(attributes_of(target) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    PreviousFiles, BackupAttributes,
    testing::Values(PreviousFile{"ReadOnlyArchive", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
                    PreviousFile{"Normal", FILE_ATTRIBUTE_NORMAL},
                    PreviousFile{"HiddenStaysHidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
                    PreviousFile{"HiddenReadOnly", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY},
                    PreviousFile{"SystemReadOnly", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY}),
    [](const testing::TestParamInfo<PreviousFile>& info) { return std::string(info.param.name); });

// A stopped run's folder by hand: a read-only previous file moved aside and hidden, and its journal.
struct StoppedRun {
    ScratchFolder folder;
    std::string id = platform::random_guid_text();
    fs::path target = folder / "game.dat";
    fs::path backup = transaction_backup_path(target, id);
    DWORD backup_attributes = 0;

    // The records decide what recovery does: with only a backup line the previous file is put
    // back, and with a commit line after it the new one stays. Each record must end in a newline.
    explicit StoppedRun(const std::string& records) {
        write_file(backup, std::string_view("previous"));
        backup_attributes =
            set_attributes(backup, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
        write_file(target, std::string_view("new"));
        write_file(folder / journal_file_name, "tessavon-setup-journal 1\nid " + id + "\n" + records);
    }
};

TEST(BackupAttributes, RecoveryFromAJournalThatDoesNotTellTakesOffOnlyTheHiddenAttribute) {
    StoppedRun run("backup game.dat\n");
    ASSERT_TRUE(recover_interrupted_installation(run.folder.path()).has_value());
    // The record names the file but not its attributes, so recovery works from the backup's own:
    // 0x23, read-only, archive and hidden, becomes 0x21.
    EXPECT_EQ(attributes_of(run.target), run.backup_attributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN});
    EXPECT_EQ(text_of(run.target), "previous");
    EXPECT_FALSE(fs::exists(run.backup));
}

TEST(BackupAttributes, RecoveryAfterTheCommitPointDeletesAReadOnlyBackup) {
    StoppedRun run("backup game.dat\ncommit\n");
    EXPECT_EQ(recover_interrupted_installation(run.folder.path()),
              "Setup found an interrupted installation in this folder and finished it");
    EXPECT_FALSE(fs::exists(run.backup));
    EXPECT_EQ(text_of(run.target), "new");
}

}  // namespace
}  // namespace tessavon::setup

namespace tessavon::setup {
namespace {

TEST(BackupAttributes, AStaleBackupIsRemovedOnlyWhenHiddenAsSetupHidItAndBesideAnInstalledFile) {
    ScratchFolder folder;
    const std::string other_id = platform::random_guid_text();
    write_file(folder / "game.dat", std::string_view("new"));
    const fs::path hidden = transaction_backup_path(folder / "game.dat", other_id);
    const fs::path shown = transaction_backup_path(folder / "game.dat", platform::random_guid_text());
    // Shares its id and its hidden attribute with the first backup, but notes.txt is not among the
    // installed files passed below.
    const fs::path elsewhere = transaction_backup_path(folder / "notes.txt", other_id);
    for (const fs::path& file : {hidden, shown, elsewhere}) write_file(file, std::string_view("previous"));
    // Read-only as well, so the removal must also get past the attribute that blocks deletion.
    set_attributes(hidden, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    set_attributes(elsewhere, FILE_ATTRIBUTE_HIDDEN);
    // The id passed is a fresh one, so none of the three names carries it.
    const StaleBackups stale = remove_stale_backups({folder / "game.dat"}, platform::random_guid_text());
    EXPECT_EQ(stale.removed, std::vector<fs::path>{hidden});
    EXPECT_EQ(stale.failure, "");
    EXPECT_FALSE(fs::exists(hidden));
    EXPECT_TRUE(fs::exists(shown)) << "a backup setup did not hide is not taken for one of setup's";
    EXPECT_TRUE(fs::exists(elsewhere)) << "beside no installed file";
}

}  // namespace
}  // namespace tessavon::setup
