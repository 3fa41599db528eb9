// The installation transaction against real folders: rollback, commit, failures and an interrupted process.
#include "install/transaction.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>

#include "core/error.h"
#include "install/install_lock.h"
#include "platform/durability.h"
#include "support/child_run.h"
#include "support/error_message.h"
#include "support/scratch_folder.h"
#include "support/tree_snapshot.h"

namespace fs = std::filesystem;
using namespace tessavon::setup;
using namespace tessavon::setup::testing_support;

namespace {

// Mode 0440 has no write bit even for the owner, so data/a.wav, which carries it, can only be
// replaced by putting another file in its place, and a rollback has to bring that mode back too.
constexpr fs::perms read_only = fs::perms::owner_read | fs::perms::group_read;
constexpr fs::perms executable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
constexpr fs::perms private_file = fs::perms::owner_read | fs::perms::owner_write;

// The text RecoveryRequired puts in front of a rollback failure. It ends in a space because the
// failure text is appended directly after it.
constexpr const char* recovery_sentence =
    "Setup could not finish restoring the previous installation. Recovery files have been preserved beside their "
    "original files. ";

Bytes bytes_of(std::string_view text) {
    return to_bytes(as_bytes(text));
}

// Looks at the last component of each path below root, files and folders alike, and stops at the
// first hit. The transaction id that follows the marker is not compared, so a leftover of any
// transaction counts.
bool has_backup_name(const fs::path& root) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().filename().string().find(".tessavon-backup-") != std::string::npos) return true;
    }
    return false;
}

// A folder with an earlier installation and a user file: the starting point of most cases.
struct Installation {
    ScratchFolder folder;
    Installation() {
        // The three old files that get replaced carry three different modes (0750, 0440 and 0600),
        // so a restore that gave them all one default mode could not be right for each of them.
        put_file(folder / "tessavon.exe", "old program", executable);
        put_file(folder / "data/a.wav", "old a", read_only);
        put_file(folder / "data/b.wav", "old b", private_file);
        put_file(folder / "data/obsolete.tsv", "obsolete", private_file);
        put_file(folder / "user/notes.txt", "mine", private_file);
        fs::create_directories(folder / "data/empty");
    }
};

}  // namespace

// Mixes the kinds of change a transaction can make (replaced, new, moved aside, replaced twice,
// new folder) and then compares whole-tree snapshots, so a leftover backup, journal or created
// folder fails the test just as lost content does.
TEST(InstallTransaction, RollbackRestoresEveryByteAndPermissionAndRemovesCreatedFolders) {
    Installation installation;
    const fs::path& root = installation.folder.path();
    TreeSnapshot before = snapshot_tree(root);
    {
        // The inner scope ends the transaction before the second snapshot, so the comparison also
        // covers what its destructor does after an explicit rollback.
        InstallTransaction transaction(root);
        transaction.install_bytes(root / "tessavon.exe", bytes_of("new program"));
        transaction.install_text(root / "data/a.wav", "new a");
        // Neither data/new nor data/new/deeper exists yet. Rollback has to remove both folders as
        // well as the file.
        transaction.install_text(root / "data/new/deeper/c.wav", "new c");
        // Moves the old file aside without putting anything in its place, which is how a file the
        // new installation no longer has is taken away. Rollback still has to return it.
        transaction.prepare_replace(root / "data/obsolete.tsv");
        transaction.install_text(root / "data/b.wav", "new b");
        // The second call finds "new b" at the target. Were that moved aside as well, it would
        // take the place of "old b" in the backup, and rollback would restore the wrong content.
        transaction.install_text(root / "data/b.wav", "newer b");  // prepared twice: moved aside once
        transaction.ensure_directory(root / "created/empty");
        EXPECT_EQ(file_text(root / "data/b.wav"), "newer b");
        EXPECT_FALSE(fs::exists(root / "data/obsolete.tsv"));
        // Shows that backups really exist while the transaction is open. Without this, the final
        // comparison would say less about where the old content was kept.
        EXPECT_TRUE(has_backup_name(root));
        // An empty string means that everything was undone; otherwise the result names the first
        // entry that could not be.
        EXPECT_EQ(transaction.rollback(), "");
    }
    TreeSnapshot after = snapshot_tree(root);
    EXPECT_EQ(before, after) << "before:\n" << describe(before) << "after:\n" << describe(after);
}

// Leaving scope without a commit must act like a rollback, which is what protects a caller that
// leaves through an exception. After a commit, both rollback and the destructor must leave the new
// files alone.
TEST(InstallTransaction, DestructionRollsBackAndAfterCommitChangesNothing) {
    Installation installation;
    const fs::path& root = installation.folder.path();
    TreeSnapshot before = snapshot_tree(root);
    {
        InstallTransaction transaction(root);
        transaction.install_text(root / "data/a.wav", "dropped");
        transaction.install_text(root / "fresh/file.txt", "dropped");
    }
    // Equality also requires that the folder "fresh", created on the way to its file, is gone.
    EXPECT_EQ(snapshot_tree(root), before);

    {
        InstallTransaction transaction(root);
        transaction.install_text(root / "data/a.wav", "kept a");
        transaction.install_text(root / "fresh/file.txt", "kept");
        EXPECT_EQ(transaction.commit().backup_failure, "");
        // After a commit the backups are deleted, so undoing is no longer possible. The call must
        // report success and change nothing, and the destructor that follows must do the same.
        EXPECT_EQ(transaction.rollback(), "");
    }
    EXPECT_EQ(file_text(root / "data/a.wav"), "kept a");
    EXPECT_EQ(file_text(root / "fresh/file.txt"), "kept");
    EXPECT_FALSE(has_backup_name(root));
}

// Keeping a backup in the same folder as its file means it can be moved there and back by a rename
// within one file system. The id in the name tells the backups of different transactions apart.
TEST(InstallTransaction, BackupsLieBesideTheirFilesUnderTheTransactionGuid) {
    ScratchFolder folder;
    put_file(folder / "tessavon.exe", "old", executable);
    InstallTransaction transaction(folder.path());
    // The form of a random (version 4) GUID: the third group starts with 4 and the fourth with 8,
    // 9, A or B. With braces and hyphens it has 38 characters, the length the killed-process test
    // expects to read from its pipe.
    EXPECT_TRUE(std::regex_match(
        transaction.id(), std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})")))
        << transaction.id();
    ScratchFolder elsewhere;
    InstallTransaction other(elsewhere.path());
    EXPECT_NE(transaction.id(), other.id());

    transaction.install_text(folder / "tessavon.exe", "new");
    fs::path backup = folder / ("tessavon.exe.tessavon-backup-" + transaction.id());
    EXPECT_EQ(file_text(backup), "old");
    // The backup keeps the mode of the original, 0750 here, so moving it back restores the
    // permissions along with the content.
    EXPECT_EQ(fs::status(backup).permissions(), executable);
    EXPECT_EQ(transaction.commit().backup_failure, "");
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_EQ(file_text(folder / "tessavon.exe"), "new");
}

// Each refused call must throw before it has changed anything. The links are refused although they
// point to a real folder and a real file, because working through a link could change something
// outside the named path.
TEST(InstallTransaction, RefusesFoldersLinksAndTakenBackupNamesWithoutMovingAnything) {
    ScratchFolder folder;
    put_file(folder / "file.txt", "a file");
    put_file(folder / "kept.txt", "previous");
    fs::create_directories(folder / "folder");
    fs::create_directory_symlink(folder / "folder", folder / "folder-link");
    fs::create_symlink(folder / "file.txt", folder / "file-link");
    InstallTransaction transaction(folder.path());

    struct Case {
        std::string name;
        std::function<void()> action;
        std::string message;
    };
    std::vector<Case> cases = {
        {"directory over a file", [&] { transaction.ensure_directory(folder / "file.txt"); },
         "Invalid installation directory"},
        {"directory over a link", [&] { transaction.ensure_directory(folder / "folder-link"); },
         "Invalid installation directory"},
        {"folder below a file", [&] { transaction.ensure_directory(folder / "file.txt/inner"); },
         "Invalid installation directory"},
        {"parent is a file", [&] { transaction.install_text(folder / "file.txt/inner", "x"); },
         "Invalid installation directory"},
        {"replace a folder", [&] { transaction.prepare_replace(folder / "folder"); },
         "Cannot replace installation file"},
        {"replace a link", [&] { transaction.prepare_replace(folder / "file-link"); },
         "Cannot replace installation file"},
    };
    // All cases share one open transaction, so a refusal must also leave it usable for the next
    // case and for the final rollback.
    for (const Case& c : cases) {
        EXPECT_EQ(thrown_message<SetupError>(c.action), c.message) << c.name;
    }

    // The backup name contains the transaction id, so the clash can only be set up once the
    // transaction exists.
    put_file(folder / ("kept.txt.tessavon-backup-" + transaction.id()), "someone else's");
    // The occupied name has to be noticed before kept.txt is moved, as a rename would silently
    // replace the file that already has that name.
    EXPECT_EQ(thrown_message<SetupError>([&] { transaction.install_text(folder / "kept.txt", "new"); }),
              "An installation backup already exists");
    // Taken after all the refusals and before the rollback. The journal is dropped from the
    // expected state because a successful rollback removes it; everything else, including the
    // foreign file with the backup name, must be the same afterwards.
    TreeSnapshot before = snapshot_tree(folder.path());
    EXPECT_TRUE(before.contains(".tessavon-setup.journal"));
    before.erase(".tessavon-setup.journal");
    EXPECT_EQ(transaction.rollback(), "");
    EXPECT_EQ(snapshot_tree(folder.path()), before);
    EXPECT_EQ(file_text(folder / "kept.txt"), "previous");
}

// One entry that cannot be undone must not stop the others. Rollback reports it by the path of its
// backup, since that is where the old content still lies.
TEST(InstallTransaction, RollbackThatCannotRestoreAnEntryNamesItsBackupAndRestoresTheRest) {
    Installation installation;
    const fs::path& root = installation.folder.path();
    TreeSnapshot before = snapshot_tree(root);
    std::string text;
    fs::path blocked_backup;
    {
        InstallTransaction transaction(root);
        transaction.install_text(root / "tessavon.exe", "new program");
        transaction.install_text(root / "data/a.wav", "new a");
        transaction.install_text(root / "data/new/c.wav", "new c");
        transaction.install_text(root / "data/b.wav", "new b");
        // Built while the transaction still exists, because its id is needed for the name and the
        // checks come after its destruction.
        blocked_backup = root / ("data/a.wav.tessavon-backup-" + transaction.id());
        // Something puts a non-empty folder where a.wav was: it cannot be deleted, so its backup cannot return.
        fs::remove(root / "data/a.wav");
        put_file(root / "data/a.wav/inside.txt", "in the way");
        // The destructor runs right after this call, so the checks below also show that it does
        // not delete the preserved backup.
        text = transaction.rollback();
    }
    EXPECT_TRUE(text.starts_with(blocked_backup.string() + ": ")) << text;
    // The 2 stands for the colon and space after the path, so this requires a non-empty reason
    // behind them.
    EXPECT_GT(text.size(), blocked_backup.string().size() + 2);
    EXPECT_EQ(RecoveryRequired(text).what(), recovery_sentence + text);

    EXPECT_EQ(file_text(blocked_backup), "old a");  // the recovery file is preserved
    EXPECT_EQ(file_text(root / "tessavon.exe"), "old program");
    EXPECT_EQ(fs::status(root / "tessavon.exe").permissions(), executable);
    EXPECT_EQ(file_text(root / "data/b.wav"), "old b");
    EXPECT_FALSE(fs::exists(root / "data/new"));
    // The journal stays, so the next run can try again to put the folder back.
    EXPECT_TRUE(fs::is_regular_file(root / ".tessavon-setup.journal"));
    // Takes out what the blocked entry accounts for: the journal, the folder in the way, the file
    // in it and the backup. The old a.wav leaves the other side, and all that remains must match
    // exactly.
    TreeSnapshot after = snapshot_tree(root);
    after.erase(".tessavon-setup.journal");
    after.erase("data/a.wav");
    after.erase("data/a.wav/inside.txt");
    // Snapshot keys are paths relative to the root, so the absolute backup path has to be
    // converted before it can be erased.
    after.erase(fs::relative(blocked_backup, root).string());
    before.erase("data/a.wav");
    EXPECT_EQ(after, before) << describe(after);
}

// A new file has no backup to name, so the failure names the target itself. Two entries fail here,
// with one that can be restored between them.
TEST(InstallTransaction, RollbackOfANewFileThatCannotBeRemovedNamesTheTargetAndReportsOnlyTheFirst) {
    Installation installation;
    const fs::path& root = installation.folder.path();
    std::string text;
    {
        InstallTransaction transaction(root);
        transaction.install_text(root / "data/first.wav", "new");
        transaction.install_text(root / "data/b.wav", "new b");
        transaction.install_text(root / "data/last.wav", "new");
        // Replaces both new files with non-empty folders, which a plain removal cannot delete.
        for (const char* name : {"data/first.wav", "data/last.wav"}) {
            fs::remove(root / name);
            put_file(root / name / "inside.txt", "in the way");
        }
        text = transaction.rollback();
    }
    // Entries are undone last first, so the last one is the first failure.
    EXPECT_TRUE(text.starts_with((root / "data/last.wav").string() + ": ")) << text;
    // data/b.wav is undone after the failure of last.wav and before that of first.wav, so its old
    // content shows that the rollback went on past a failure.
    EXPECT_EQ(file_text(root / "data/b.wav"), "old b");
}

// Once the new files are in place, a backup that cannot be deleted is only litter. Commit
// therefore returns the problem instead of throwing, still deletes the other backups and keeps the
// new files.
TEST(InstallTransaction, CommitReportsABackupItCannotDeleteAndDeletesTheOthers) {
    Installation installation;
    const fs::path& root = installation.folder.path();
    InstallTransaction transaction(root);
    transaction.install_text(root / "data/a.wav", "new a");
    transaction.install_text(root / "data/b.wav", "new b");
    fs::path stuck = root / ("data/a.wav.tessavon-backup-" + transaction.id());
    // Swaps the real backup for a non-empty folder of the same name, so that deleting it fails.
    fs::remove(stuck);
    put_file(stuck / "inside.txt", "in the way");
    std::string text = transaction.commit().backup_failure;
    EXPECT_TRUE(text.starts_with(stuck.string() + ": ")) << text;
    EXPECT_FALSE(fs::exists(root / ("data/b.wav.tessavon-backup-" + transaction.id())));
    EXPECT_EQ(file_text(root / "data/a.wav"), "new a");
    EXPECT_EQ(file_text(root / "data/b.wav"), "new b");
}

// A child process makes changes, reports its transaction id through a pipe and is then killed with
// SIGKILL, which allows no destructor or handler to run. The folder is left as a crash would leave
// it, and recovery has only what is on disk to work from.
TEST(InstallTransaction, ProcessKilledMidwayLeavesLockBackupsAndJournalAndTheNextRunPutsEverythingBack) {
    // Also when the files were announced ahead, some of them never reached: one never created, one never moved.
    for (bool announced : {false, true}) {
        Installation installation;
        const fs::path& root = installation.folder.path();
        TreeSnapshot before = snapshot_tree(root);
        // The child writes its id here once its changes are made, so the parent's blocking read
        // doubles as the signal that it may be killed.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // Nothing may escape this block, or the child would go on running the test as a second
            // copy of the parent. It leaves by _exit, which skips destructors and exit handlers
            // inherited from the parent.
            try {
                InstallLock lock(root);
                InstallTransaction transaction(root);
                if (announced) {
                    // Announces five files and then handles three. When the child is killed,
                    // data/new/later/d.wav does not exist and data/a.wav is still in its place, so
                    // recovery must cope with journal entries whose change did not happen.
                    transaction.announce({root / "tessavon.exe", root / "data/new/c.wav", root / "data/a.wav",
                                          root / "data/new/later/d.wav", root / "data/obsolete.tsv"});
                }
                transaction.install_text(root / "tessavon.exe", "new program");
                transaction.install_text(root / "data/new/c.wav", "new c");
                transaction.prepare_replace(root / "data/obsolete.tsv");
                std::string id = transaction.id();
                if (::write(ready[1], id.data(), id.size()) != static_cast<ssize_t>(id.size())) ::_exit(3);
                // Keeps the lock and the transaction in scope until the kill. The loop is needed
                // because pause returns after a handled signal.
                for (;;) ::pause();
            } catch (...) {
                ::_exit(2);
            }
        }
        ::close(ready[1]);
        char buffer[64] = {};
        // The parent has closed its own write end, so if the child exits early the read returns 0
        // instead of blocking forever.
        ssize_t got = ::read(ready[0], buffer, sizeof buffer);
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // 38 is the length of a GUID with its braces. A child that stopped through an error sent
        // nothing, which gives 0 here.
        ASSERT_EQ(got, 38) << "the child failed before it was killed";
        // Confirms that the child died of a signal and did not exit by itself.
        ASSERT_TRUE(WIFSIGNALED(status));
        std::string id(buffer, static_cast<std::size_t>(got));

        TreeSnapshot after = snapshot_tree(root);
        EXPECT_TRUE(after.contains(".tessavon-setup.lock"));
        EXPECT_TRUE(after.contains(".tessavon-setup.journal"));
        EXPECT_EQ(file_text(root / ("tessavon.exe.tessavon-backup-" + id)), "old program");
        EXPECT_EQ(fs::status(root / ("tessavon.exe.tessavon-backup-" + id)).permissions(), executable);
        EXPECT_EQ(file_text(root / ("data/obsolete.tsv.tessavon-backup-" + id)), "obsolete");

        // The lock is a file that outlives its process, so a new setup is refused even though the
        // owner is dead.
        EXPECT_EQ(thrown_message<SetupError>([&] { InstallLock again(root); }),
                  "Another setup is using this folder, or an interrupted setup left .tessavon-setup.lock. Close the "
                  "other setup before removing a stale lock.");
        // Does by hand what the message asks of the user. The lock was not part of the first
        // snapshot either, so it has to go before the trees can be equal.
        fs::remove(root / ".tessavon-setup.lock");
        EXPECT_EQ(recover_interrupted_installation(root),
                  "Setup found an interrupted installation in this folder and put back what it had changed");
        EXPECT_EQ(snapshot_tree(root), before) << announced << "\n" << describe(snapshot_tree(root));
        // A second run finds nothing to do and returns no message, because the first recovery also
        // cleared the journal.
        EXPECT_EQ(recover_interrupted_installation(root), std::nullopt);
    }
}

namespace {

// Watches commit's flushes; restores the system's flushing when the test ends.
struct FlushRecorder {
    // The hook takes this on each call, so flushes that arrive from different threads cannot
    // damage the containers below.
    std::mutex mutex;
    std::set<fs::path> files;
    std::set<fs::path> folders;
    std::set<fs::path> file_systems;
    std::map<fs::path, int> file_flushes;  // how often each file was flushed
    std::map<fs::path, std::string> flushed_content;  // what each file held when it was last flushed
    std::map<fs::path, int> folder_flushes;
    std::vector<fs::path> backups;  // must all still exist while anything is flushed
    // Sticky: one flush made while a backup was already gone sets it for the rest of the test.
    bool backup_missing_during_flush = false;
    // A flush of this path is recorded first and then fails, so it still shows up in the sets and
    // counts.
    fs::path failing;

    FlushRecorder() {
        // The hook stands in for the system's flush: it records the call and does not force
        // anything to disk. It captures this object's address, so the recorder must outlive its
        // use; the tests declare it before the transaction, which is then destroyed first.
        set_durability_flush([this](const fs::path& path, FlushKind kind) {
            std::lock_guard lock(mutex);
            for (const fs::path& backup : backups) backup_missing_during_flush |= !fs::exists(backup);
            (kind == FlushKind::file ? files : kind == FlushKind::folder ? folders : file_systems).insert(path);
            if (kind == FlushKind::folder) ++folder_flushes[path];
            if (kind == FlushKind::file) {
                ++file_flushes[path];
                // Reads the file at the moment of the flush, which shows whether the flush came
                // before or after a later write to the same file.
                flushed_content[path] = file_text(path);
            }
            if (path == failing) throw SetupError("Cannot flush " + path.string() + ": Input/output error");
        });
    }
    ~FlushRecorder() { set_durability_flush({}); }
};

}  // namespace

// Until the new content and the folder entries leading to it are on disk, the backups are the only
// durable copy of the old installation. Deleting one earlier could lose both after a power
// failure.
TEST(InstallTransaction, CommitFlushesEveryWrittenFileAndChangedFolderBeforeDeletingAnyBackup) {
    Installation installation;
    const fs::path& root = installation.folder.path();
    FlushRecorder recorder;
    InstallTransaction transaction(root);
    transaction.install_text(root / "tessavon.exe", "new program");
    transaction.install_text(root / "data/a.wav", "new a");
    transaction.install_text(root / "data/new/deeper/c.wav", "new c");
    transaction.prepare_replace(root / "data/obsolete.tsv");
    // Set just before the commit, once the id is known and the backups exist. Each flush from here
    // on checks that all three are still there.
    recorder.backups = {root / ("tessavon.exe.tessavon-backup-" + transaction.id()),
                        root / ("data/a.wav.tessavon-backup-" + transaction.id()),
                        root / ("data/obsolete.tsv.tessavon-backup-" + transaction.id())};

    EXPECT_EQ(transaction.commit().backup_failure, "");
    EXPECT_FALSE(recorder.backup_missing_during_flush);
    // data/obsolete.tsv is missing here because nothing was written at its path. Its removal is a
    // change to the folder, covered by the flush of data.
    EXPECT_EQ(recorder.files,
              (std::set<fs::path>{root / "tessavon.exe", root / "data/a.wav", root / "data/new/deeper/c.wav"}));
    // Each folder that gained or lost an entry: the root for tessavon.exe, data for a.wav and new,
    // data/new for deeper, and deeper for c.wav.
    EXPECT_EQ(recorder.folders, (std::set<fs::path>{root, root / "data", root / "data/new", root / "data/new/deeper"}));
    EXPECT_TRUE(recorder.file_systems.empty());
    for (const fs::path& backup : recorder.backups) EXPECT_FALSE(fs::exists(backup)) << backup;
}

// Beyond a certain number of files, one flush of the whole file system replaces the separate ones.
// It must keep the same order towards the backups and leave the same way back when it fails.
TEST(InstallTransaction, CommitOfManyFilesFlushesTheirFileSystemOnceBeforeDeletingAnyBackup) {
    // The same guarantee, and the same failure handling, through one flush of everything written.
    for (bool failing : {false, true}) {
        Installation installation;
        const fs::path& root = installation.folder.path();
        const TreeSnapshot before = snapshot_tree(root);
        FlushRecorder recorder;
        // A file system flush is reported with the installation root as its path, so failing on
        // the root makes that one flush fail.
        if (failing) recorder.failing = root;
        InstallTransaction transaction(root);
        transaction.install_text(root / "data/a.wav", "new a");
        // Together with a.wav this makes files_flushed_one_by_one + 1 written files, one more than
        // the limit for separate flushes.
        for (std::size_t i = 0; i < files_flushed_one_by_one; ++i)
            transaction.install_text(root / "data/new/sample" / std::to_string(i), "new");
        recorder.backups = {root / ("data/a.wav.tessavon-backup-" + transaction.id())};
        if (failing) {
            EXPECT_EQ(thrown_message<SetupError>([&] { transaction.commit(); }),
                      "Cannot flush " + root.string() + ": Input/output error");
            EXPECT_EQ(file_text(root / ("data/a.wav.tessavon-backup-" + transaction.id())), "old a");
            // A commit that threw has deleted no backup, so the transaction can still be rolled
            // back completely.
            EXPECT_EQ(transaction.rollback(), "");
            EXPECT_EQ(snapshot_tree(root), before);
            continue;
        }
        EXPECT_EQ(transaction.commit().backup_failure, "");
        EXPECT_FALSE(recorder.backup_missing_during_flush);
        EXPECT_EQ(recorder.file_systems, std::set<fs::path>{root});
        EXPECT_TRUE(recorder.files.empty());
        EXPECT_TRUE(recorder.folders.empty());
        EXPECT_FALSE(fs::exists(recorder.backups.front()));
        EXPECT_EQ(file_text(root / "data/new/sample" / std::to_string(files_flushed_one_by_one - 1)), "new");
    }
}

// Flushing ahead spreads the work over the installation. Commit may then skip a file or folder
// only if it has not changed since, or it would call content durable that is not.
TEST(InstallTransaction, FilesFlushedAheadAreFlushedAgainAtCommitOnlyWhenWrittenSince) {
    for (bool failing : {false, true}) {
        Installation installation;
        const fs::path& root = installation.folder.path();
        const TreeSnapshot before = snapshot_tree(root);
        FlushRecorder recorder;
        if (failing) recorder.failing = root / "data/c.wav";
        InstallTransaction transaction(root);
        transaction.install_text(root / "data/a.wav", "new a");
        transaction.install_text(root / "data/c.wav", "c");
        transaction.install_text(root / "data/old/e.wav", "e");
        // Creates an empty file that another process fills later, so its content is unknown to the
        // transaction until the commit.
        transaction.install_empty(root / "data/movies/movie.mp4");
        recorder.backups = {root / ("data/a.wav.tessavon-backup-" + transaction.id())};
        transaction.flush_ahead();
        // Written again after the flush ahead, so the earlier flush of c.wav no longer covers its
        // content.
        transaction.install_text(root / "data/c.wav", "c again");
        transaction.install_text(root / "data/d.wav", "d");
        // What another process puts in place of a file made for it, and its folder, are flushed at commit.
        put_file(root / "movie.mp4.part", "movie", private_file);
        // The rename puts a different file at the path, as a program does that writes to a
        // temporary name first. In the failing round, rollback must remove this one too, though
        // the transaction did not write it.
        fs::rename(root / "movie.mp4.part", root / "data/movies/movie.mp4");
        if (failing) {
            // A flush ahead that fails fails the commit before anything is finished.
            EXPECT_EQ(thrown_message<SetupError>([&] { transaction.commit(); }),
                      "Cannot flush " + (root / "data/c.wav").string() + ": Input/output error");
            EXPECT_EQ(transaction.rollback(), "");
            EXPECT_EQ(snapshot_tree(root), before);
            continue;
        }
        EXPECT_EQ(transaction.commit().backup_failure, "");
        EXPECT_FALSE(recorder.backup_missing_during_flush);
        // c.wav counts 2, once ahead and once after it was rewritten. a.wav and e.wav were covered
        // ahead, d.wav was written later, and movie.mp4 is left for the commit, so each of these
        // counts 1.
        EXPECT_EQ(
            recorder.file_flushes,
            (std::map<fs::path, int>{
                {root / "data/a.wav", 1}, {root / "data/c.wav", 2}, {root / "data/d.wav", 1},
                {root / "data/old/e.wav", 1}, {root / "data/movies/movie.mp4", 1}}));
        // Proves that the second flush of c.wav came after the second write.
        EXPECT_EQ(recorder.flushed_content[root / "data/c.wav"], "c again");
        EXPECT_EQ(recorder.flushed_content[root / "data/movies/movie.mp4"], "movie");
        // A folder is flushed again only when its entries changed after it was flushed ahead.
        EXPECT_EQ(recorder.folder_flushes, (std::map<fs::path, int>{{root / "data", 2},
                                                                    {root / "data/old", 1},
                                                                    {root / "data/movies", 2}}));
        EXPECT_EQ(file_text(root / "data/c.wav"), "c again");
    }
}

// install_new_bytes returns false when it turns a file down at once, and the bytes stay with the
// caller. If it returns true, a helper may still find the target occupied, and then the callback
// receives the bytes during finish_writes. Both ways must leave whatever is there untouched.
TEST(InstallTransaction, AFileAnnouncedAsNewIsMadeOnlyWhereNothingStandsNow) {
    // What may have appeared at the target since it was announced stays as it is, for the caller to examine.
    struct Case {
        const char* name;
        bool announce;
        std::function<void(const fs::path&)> put_there;
        bool made;
    };
    // The link points to a path that does not exist, so a check that follows links would see a
    // free target. The last case has a free target too, but is refused because it was not
    // announced.
    const Case cases[] = {
        {"nothing there", true, [](const fs::path&) {}, true},
        {"a file of the user's", true, [](const fs::path& target) { put_file(target, "mine", private_file); }, false},
        {"a link", true, [](const fs::path& target) { fs::create_symlink("/nowhere", target); }, false},
        {"a folder", true, [](const fs::path& target) { fs::create_directories(target); }, false},
        {"not announced", false, [](const fs::path&) {}, false},
    };
    for (const Case& c : cases) {
        Installation installation;
        const fs::path& root = installation.folder.path();
        const fs::path target = root / "data/new/x.wav";
        InstallTransaction transaction(root);
        if (c.announce) transaction.announce({target});
        // The folder is made by the test, after the announcement, so it does not belong to the
        // transaction and must survive the rollback in the cases where nothing is made.
        fs::create_directories(target.parent_path());
        c.put_there(target);
        const TreeSnapshot before = snapshot_tree(root);
        Bytes bytes = bytes_of("new x");
        int given_back = 0;
        const bool taken = transaction.install_new_bytes(target, bytes, [&](const fs::path& made, Bytes later) {
            EXPECT_EQ(made, target) << c.name;
            EXPECT_EQ(later, bytes_of("new x")) << c.name << ": the bytes go back to the caller";
            ++given_back;
        });
        // Waits for the outstanding writes and runs the callbacks, so neither the files nor
        // given_back can be judged before this.
        transaction.finish_writes();
        if (c.made) {
            EXPECT_TRUE(taken) << c.name;
            EXPECT_EQ(given_back, 0) << c.name;
            EXPECT_EQ(file_text(target), "new x") << c.name;
        } else {
            EXPECT_EQ(snapshot_tree(root), before) << c.name << "\n" << describe(snapshot_tree(root));
            // Found at once (no helper threads, or not announced), or by a helper and handed back at the finish.
            if (taken) {
                EXPECT_EQ(given_back, 1) << c.name;
            } else {
                EXPECT_EQ(given_back, 0) << c.name;
                EXPECT_EQ(bytes, bytes_of("new x")) << c.name << ": the bytes stay the caller's";
            }
        }
        EXPECT_EQ(transaction.rollback(), "") << c.name;
        if (c.made) {
            // symlink_status does not follow links, so even a dangling link left at the target
            // would be noticed.
            EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << c.name << ": rollback removes what it made";
        } else {
            TreeSnapshot without_journal = before;
            without_journal.erase(journal_file_name);
            EXPECT_EQ(snapshot_tree(root), without_journal) << c.name << ": rollback leaves what it did not make";
        }
    }
}

// Helpers may finish in any order, but what they could not make is handed back in the order it was
// given in. Of the occupied targets 5 and 30, 5 must therefore come first, and its exception ends
// the examination before 30.
TEST(InstallTransaction, FilesHelpersCouldNotMakeAreHandedBackInOrderUntilTheFirstFailure) {
    Installation installation;
    const fs::path& root = installation.folder.path();
    std::vector<fs::path> targets;
    for (int i = 0; i < 40; ++i) targets.push_back(root / ("data/new/" + std::to_string(i) + ".wav"));
    InstallTransaction transaction(root);
    transaction.announce(targets);
    fs::create_directories(root / "data/new");
    // Put there since they were announced: the user's, so that neither may be made nor removed.
    put_file(targets[5], "mine 5", private_file);
    put_file(targets[30], "mine 30", private_file);
    std::vector<fs::path> examined;
    bool all_taken = true;
    for (const fs::path& target : targets) {
        Bytes bytes = bytes_of("new");
        // Behaves like a caller that finds a file it must not overwrite: it notes the path and
        // throws.
        const bool taken = transaction.install_new_bytes(target, bytes, [&](const fs::path& made, Bytes) {
            examined.push_back(made);
            throw SetupError("A modified or unowned data file would be overwritten: " + made.filename().string());
        });
        all_taken = all_taken && taken;
    }
    // Without helpers the occupied targets are turned down at once with false, so there is nothing
    // to hand back and the order cannot be tested.
    if (!all_taken) GTEST_SKIP() << "one processor: files are made at once, without helpers";
    // The callback's exception comes out of finish_writes unchanged, on the calling thread.
    EXPECT_EQ(thrown_message<SetupError>([&] { transaction.finish_writes(); }),
              "A modified or unowned data file would be overwritten: 5.wav");
    EXPECT_EQ(examined, std::vector<fs::path>{targets[5]}) << "the examination stops at the first failure";
    EXPECT_EQ(file_text(root / "data/new/7.wav"), "new");
    EXPECT_EQ(transaction.rollback(), "");
    // Both files were announced and so are known to the transaction, but it did not make them.
    // Rollback may remove only what it made, even for file 30, which was not examined.
    EXPECT_EQ(file_text(targets[5]), "mine 5");
    EXPECT_EQ(file_text(targets[30]), "mine 30");
    EXPECT_FALSE(fs::exists(root / "data/new/7.wav"));
}

// The files are flushed separately here and one of them fails. The backup of tessavon.exe must
// stay as well, because no backup may go until everything is flushed.
TEST(InstallTransaction, CommitWhoseFlushFailsKeepsEveryBackupSoTheFolderCanStillBeRolledBack) {
    Installation installation;
    const fs::path& root = installation.folder.path();
    TreeSnapshot before = snapshot_tree(root);
    FlushRecorder recorder;
    recorder.failing = root / "data/a.wav";
    InstallTransaction transaction(root);
    transaction.install_text(root / "tessavon.exe", "new program");
    transaction.install_text(root / "data/a.wav", "new a");
    transaction.install_text(root / "data/new/c.wav", "new c");

    EXPECT_EQ(thrown_message<SetupError>([&] { transaction.commit(); }),
              "Cannot flush " + (root / "data/a.wav").string() + ": Input/output error");
    EXPECT_EQ(file_text(root / ("tessavon.exe.tessavon-backup-" + transaction.id())), "old program");
    EXPECT_EQ(file_text(root / ("data/a.wav.tessavon-backup-" + transaction.id())), "old a");
    EXPECT_EQ(transaction.rollback(), "");
    EXPECT_EQ(snapshot_tree(root), before);
}

TEST(InstallTransaction, CommitOfManyFilesOnAFuseFileSystemFlushesEachOfThem) {
    // A FUSE file system's syncfs does not reach what its server writes to the device (ntfs-3g, say), so one
    // flush of it would report files durable that are not. bindfs stands in for any FUSE file system.
    ScratchFolder scratch;
    const fs::path inner = scratch / "inner";
    const fs::path mounted = scratch / "mounted";
    fs::create_directories(inner);
    fs::create_directories(mounted);
    // The check for the program comes first, so nothing is started where it is not installed. A
    // failed mount also skips the test.
    if (!fs::exists("/usr/bin/bindfs") ||
        run_child("/usr/bin/bindfs", {inner.string(), mounted.string()}, scratch.path()).exit_code != 0) {
        GTEST_SKIP() << "no FUSE file system can be mounted here";
    }
    // Declared after the scratch folder and before the transaction, so it runs between their
    // destructors: the transaction is finished, and the mount is gone before the scratch folder is
    // cleaned up.
    struct Unmount {
        fs::path folder;
        // Runs from the root folder, since a process whose working folder lies inside a mount
        // keeps it busy.
        ~Unmount() { run_child("/bin/fusermount", {"-u", folder.string()}, "/"); }
    } unmount{mounted};

    EXPECT_FALSE(platform::FileSystemFlush(mounted).covers(mounted));
    FlushRecorder recorder;
    InstallTransaction transaction(mounted);
    // More files than are ever flushed one by one on the folder's own file system.
    const std::size_t count = files_flushed_one_by_one + 1;
    for (std::size_t i = 0; i < count; ++i) transaction.install_text(mounted / "data" / std::to_string(i), "new");
    EXPECT_EQ(transaction.commit().backup_failure, "");
    // One file over the limit would normally lead to a single file system flush. Here covers()
    // says no, so commit must go back to flushing each file and folder.
    EXPECT_TRUE(recorder.file_systems.empty());
    EXPECT_EQ(recorder.files.size(), count);
    EXPECT_EQ(recorder.folders, (std::set<fs::path>{mounted, mounted / "data"}));
    // Read through the folder behind the mount, which shows that the content got through to it.
    EXPECT_EQ(file_text(inner / "data" / std::to_string(count - 1)), "new");
}

// Calls the platform functions directly, without a recorder, so real system calls are made and
// their error text is checked.
TEST(InstallTransaction, SystemFlushingSucceedsOnRealFilesAndFoldersAndNamesWhatItCannotFlush) {
    ScratchFolder folder;
    put_file(folder / "file.bin", "bytes");
    EXPECT_NO_THROW(platform::flush_file(folder / "file.bin"));
    EXPECT_NO_THROW(platform::flush_folder(folder.path()));
    EXPECT_NO_THROW(platform::flush_file_system(folder.path()));
    platform::FileSystemFlush file_system(folder.path());
    EXPECT_TRUE(file_system.covers(folder.path()));
    // A path that cannot be examined counts as not covered and does not throw, which leads a
    // caller to the slower separate flush.
    EXPECT_FALSE(file_system.covers(folder / "missing"));
    EXPECT_NO_THROW(file_system.flush());
    // Runs only where /proc exists and is a different file system from the scratch folder, as the
    // opposite answer cannot be expected elsewhere.
    if (fs::is_directory("/proc") && !platform::FileSystemFlush("/proc").covers(folder.path())) {
        EXPECT_FALSE(file_system.covers("/proc")) << "another file system";
    }
    EXPECT_EQ(thrown_message<SetupError>([&] { platform::flush_file(folder / "missing"); }),
              "Cannot flush " + (folder / "missing").string() + ": No such file or directory");
    EXPECT_THROW(platform::flush_folder(folder / "file.bin"), SetupError);
}

namespace tessavon::setup {
namespace {

// The hash and equality used for path keys must agree with the standard path comparison. Otherwise
// one file spelled in two ways could get two entries, or two files could share one.
TEST(PathKeys, PathsThatCompareEqualAreOneKeyAndOthersStayApart) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Repeated separators between components make no difference to a path. A trailing one does, as
    // it adds an empty last component, so "voice/" and "voice" stay two keys.
    const Case cases[] = {
        {"/inst/data/voice/1.wav", "/inst/data/voice/1.wav", true},
        {"/inst/data//voice/1.wav", "/inst/data/voice/1.wav", true},
        {"/inst/data///voice//1.wav", "/inst/data/voice/1.wav", true},
        {"/inst/data/voice/1.wav", "/inst/data/voice/2.wav", false},
        {"/inst/data/voice/", "/inst/data/voice", false},
        {"/inst/data/voice1.wav", "/inst/data/voice/1.wav", false},
        {"/inst/data/a", "/inst/data/ab", false},
    };
    for (const Case& c : cases) {
        const fs::path a(c.a);
        const fs::path b(c.b);
        // Checks the table itself against the standard library first, so a wrong expectation is
        // not mistaken for a wrong key.
        ASSERT_EQ(a.compare(b) == 0, c.same) << c.a << " " << c.b << ": the case itself";
        EXPECT_EQ(PathEqual{}(a, b), c.same) << c.a << " " << c.b;
        if (c.same) {
            // Required only of equal paths: different paths may share a hash value, and equality
            // then separates them.
            EXPECT_EQ(PathHash{}(a), PathHash{}(b)) << c.a << " " << c.b;
        }
        // The lookup uses the hash and the equality together, as real callers of the set do.
        PathSet set{a};
        EXPECT_EQ(set.contains(b), c.same) << c.a << " " << c.b;
    }
}

}  // namespace
}  // namespace tessavon::setup
