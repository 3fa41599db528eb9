// The journal beside the lock, read back by the next run: what it undoes, finishes, ignores and refuses.
#include "install/transaction_journal.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>

#include "core/error.h"
#include "install/transaction.h"
#include "platform/file_identity.h"
#include "support/error_message.h"
#include "support/scratch_folder.h"
#include "support/tree_snapshot.h"

namespace fs = std::filesystem;
using namespace tessavon::setup;
using namespace tessavon::setup::testing_support;

namespace {

// The id of the run that was interrupted. It appears both in the journal's second line and in the
// names of that run's backups, which is how recovery finds them.
constexpr const char* id = "{0123ABCD-0000-4000-8000-00000000BEEF}";
// The two messages recovery can return: this one when the run stopped before its commit record,
// the next when it stopped after. Recovery returns std::nullopt when it had nothing to put back.
constexpr const char* undone =
    "Setup found an interrupted installation in this folder and put back what it had changed";
constexpr const char* finished = "Setup found an interrupted installation in this folder and finished it";

// Header, id line, then the records as given. The "made-records" line is not added, so a test that
// wants it passes it as the first record. journal("") therefore ends right after the id line.
std::string journal(const std::string& records) {
    return std::string("tessavon-setup-journal 1\nid ") + id + "\n" + records;
}

void put_journal(const fs::path& folder, const std::string& content) {
    put_file(folder / ".tessavon-setup.journal", content);
}

// A backup lies in the same folder as its target, so moving a file aside and back is a plain
// rename: "sub/b.txt" becomes "sub/b.txt.tessavon-backup-{...}".
std::string backup_name(const std::string& target) {
    return target + ".tessavon-backup-" + id;
}

// The record that names the file now at `relative` as one the run made.
std::string made_record(const fs::path& folder, const std::string& relative, const std::string& escaped) {
    // The identity is the device and file number, so a different file put later at the same path
    // does not match the record. The file has to exist when this is called. The escaped name comes
    // separately because the journal writes a space as %20 and a percent sign as %25.
    const auto identity = platform::file_identity(folder / relative);
    EXPECT_TRUE(identity.has_value()) << relative;
    return "made " + escaped + " " + std::to_string(identity->device) + ":" + std::to_string(identity->file) + "\n";
}

}  // namespace

// The first transaction commits and the second rolls back; each sits in its own block so that it
// is gone before the next one opens the same folder. Either way the journal disappears.
TEST(TransactionJournal, RecordsEveryStepBeforeItAndGoesWithTheTransaction) {
    ScratchFolder folder;
    put_file(folder / "old.txt", "old");
    fs::path journal_path = folder / ".tessavon-setup.journal";
    std::string recorded;
    {
        InstallTransaction transaction(folder.path());
        transaction.install_text(folder / "new folder/100%.txt", "new");
        transaction.install_text(folder / "old.txt", "replaced");
        // Read before commit(), which removes the journal.
        recorded = file_text(journal_path);
        // Zero bytes can follow the records in the file, so the text ends at the first one. If
        // there is none, find() gives npos and the whole text is kept.
        recorded = recorded.substr(0, recorded.find('\0'));
        // A folder is recorded before the files in it, and "create" or "backup" comes before the
        // file is touched. "made" can only follow once the file exists, since it holds its
        // identity. Slashes in paths stay unescaped.
        EXPECT_EQ(recorded, "tessavon-setup-journal 1\nid " + transaction.id() +
                                "\nmade-records\ndirectory new%20folder\ncreate new%20folder/100%25.txt\n" +
                                made_record(folder.path(), "new folder/100%.txt", "new%20folder/100%25.txt") +
                                "backup old.txt\n" + made_record(folder.path(), "old.txt", "old.txt"));
        EXPECT_EQ(transaction.commit().backup_failure, "");
        EXPECT_FALSE(fs::exists(journal_path));
    }
    {
        InstallTransaction transaction(folder.path());
        transaction.install_text(folder / "old.txt", "again");
        EXPECT_TRUE(fs::exists(journal_path));
        EXPECT_EQ(transaction.rollback(), "");
        EXPECT_FALSE(fs::exists(journal_path));
    }
    // The rollback returns to the state the first transaction committed, "replaced", not to the
    // original "old".
    EXPECT_EQ(file_text(folder / "old.txt"), "replaced");
}

namespace {

// The records after the header, but for the "made" records of the files written.
std::string records_of(const fs::path& folder, const InstallTransaction& transaction) {
    std::string text = file_text(folder / ".tessavon-setup.journal");
    text = text.substr(0, text.find('\0'));
    const std::string header = "tessavon-setup-journal 1\nid " + transaction.id() + "\nmade-records\n";
    EXPECT_TRUE(text.starts_with(header));
    std::string records;
    // EXPECT_TRUE does not stop the function, and substr() throws when the start lies beyond the
    // end. The min() keeps a journal shorter than its header from ending the test with an
    // exception.
    std::string_view rest = std::string_view(text).substr(std::min(header.size(), text.size()));
    // Takes one line per round, newline included; a last piece without a newline is left out.
    // "create a\nmade a 1:2\nbackup b\n" gives "create a\nbackup b\n".
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        if (!rest.starts_with("made ")) records += std::string(rest.substr(0, end + 1));
        rest.remove_prefix(end + 1);
    }
    return records;
}

}  // namespace

TEST(TransactionJournal, AnnouncedFilesAreRecordedAheadTogetherAndPreparingThemRecordsNothingMore) {
    ScratchFolder folder;
    put_file(folder / "old.txt", "old");
    InstallTransaction transaction(folder.path());
    // new/a.txt is given twice and recorded once. The folder "new" is recorded ahead of its first
    // file and not again for new/sub/b.txt, which adds only "directory new/sub". old.txt exists,
    // so it becomes a backup rather than a create.
    transaction.announce({folder / "new/a.txt", folder / "old.txt", folder / "new/a.txt", folder / "new/sub/b.txt"});
    const std::string announced =
        "directory new\ncreate new/a.txt\nbackup old.txt\ndirectory new/sub\n"
        "create new/sub/b.txt\n";
    EXPECT_EQ(records_of(folder.path(), transaction), announced);
    EXPECT_FALSE(fs::exists(folder / "new")) << "only the journal changes";
    // The files are prepared in another order than announced. The records written ahead already
    // cover them, so neither the order nor the creation of the folders adds a line.
    transaction.install_text(folder / "new/sub/b.txt", "b");
    transaction.install_text(folder / "old.txt", "replaced");
    transaction.install_text(folder / "new/a.txt", "a");
    EXPECT_EQ(records_of(folder.path(), transaction), announced);
    // Announcing a prepared file again records nothing; one never announced is recorded in its turn.
    transaction.announce({folder / "old.txt"});
    transaction.install_text(folder / "other.txt", "other");
    // old.txt adds nothing; other.txt lies in the root folder, so its only new record is the
    // create, without a directory line.
    EXPECT_EQ(records_of(folder.path(), transaction), announced + "create other.txt\n");
    EXPECT_EQ(transaction.commit().backup_failure, "");
    EXPECT_EQ(file_text(folder / "old.txt"), "replaced");
    EXPECT_EQ(file_text(folder / "new/sub/b.txt"), "b");
}

// announce() does not fail on a target it cannot settle: it stops there, and the targets after it
// are not recorded either. The failure then comes from install_text(), with the same message as if
// nothing had been announced.
TEST(TransactionJournal, AnnouncingStopsAtATargetItCannotTellApartAndPreparingMeetsTheSameFailures) {
    // The journal never names one path both as a file and as a folder, nor anything prepare_replace would refuse.
    struct Case {
        const char* name;
        std::vector<std::string> targets;
        std::string recorded;
        const char* failure;  // preparing the targets in order fails with this, or succeeds
    };
    // In the first case x is recorded as a file, so x/y, which needs x as a folder, ends the
    // announcement. In the second, x is already recorded as a folder, so x as a file ends it and
    // z, harmless in itself, is missing from the records.
    const std::vector<Case> cases = {
        {"a folder inside an announced file", {"x", "x/y"}, "create x\n", "Invalid installation directory"},
        {"a file where an announced folder goes",
         {"x/y", "x", "z"},
         "directory x\ncreate x/y\n",
         "Cannot replace installation file"},
        {"an existing folder", {"a.txt", "folder", "c.txt"}, "backup a.txt\n", "Cannot replace installation file"},
        {"through a link", {"c.txt", "link/d.txt"}, "create c.txt\n", "Invalid installation directory"},
        {"a link as target", {"file-link", "c.txt"}, "", "Cannot replace installation file"},
        {"below a file", {"a.txt/d.txt"}, "", "Invalid installation directory"},
        {"a taken backup name", {"b.txt", "c.txt"}, "", "An installation backup already exists"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        put_file(folder / "a.txt", "old a");
        put_file(folder / "b.txt", "old b");
        fs::create_directory(folder / "folder");
        fs::create_directory_symlink(folder / "folder", folder / "link");
        fs::create_symlink(folder / "a.txt", folder / "file-link");
        // Taken before the transaction opens, so the final comparison also shows that the journal
        // is gone.
        const TreeSnapshot before = snapshot_tree(folder.path());
        InstallTransaction transaction(folder.path());
        // The backup name holds the transaction's id, so it can only be occupied once the
        // transaction exists. As the snapshot does not contain this file, it is removed again
        // before the comparison.
        put_file(folder / ("b.txt.tessavon-backup-" + transaction.id()), "taken");
        std::vector<fs::path> targets;
        for (const std::string& target : c.targets) targets.push_back(folder / target);
        transaction.announce(targets);
        EXPECT_EQ(records_of(folder.path(), transaction), c.recorded) << c.name;
        // The loop ends at the first target that throws, with the earlier ones already written;
        // the rollback below has to undo those.
        const std::string message = thrown_message<SetupError>([&] {
            for (const fs::path& target : targets) transaction.install_text(target, "new");
        });
        EXPECT_EQ(message, c.failure) << c.name;
        EXPECT_EQ(transaction.rollback(), "") << c.name;
        fs::remove(folder / ("b.txt.tessavon-backup-" + transaction.id()));
        EXPECT_EQ(snapshot_tree(folder.path()), before) << c.name << "\n" << describe(snapshot_tree(folder.path()));
    }
}

// Since each step is recorded before it is done, the journal may be one step ahead of the disk but
// never behind. Each case pairs the records with a matching state of the folder, and recovery has
// to bring back the same starting tree from all of them.
TEST(TransactionJournal, BeforeTheCommitPointRecoveryUndoesEveryStepWhereverTheRunStopped) {
    // The same run, stopped after each of its steps: restoring what exists and skipping what never happened.
    struct Case {
        const char* name;
        std::string records;
        std::function<void(const fs::path&)> left_behind;
    };
    // A record alone does not prove that its step happened. With "backup a.txt" recorded but no
    // backup on disk, a.txt is still the original and must stay. A last record without a newline,
    // such as "backup a.t", is ignored, because its step cannot have begun.
    const std::vector<Case> cases = {
        {"journal just created", "", [](const fs::path&) {}},
        {"folder announced, not made", "directory fresh\n", [](const fs::path&) {}},
        {"file announced, not written", "directory fresh\ncreate fresh/new.txt\n",
         [](const fs::path& root) { fs::create_directories(root / "fresh"); }},
        {"file half written", "directory fresh\ncreate fresh/new.txt\n",
         [](const fs::path& root) { put_file(root / "fresh/new.txt", "ha"); }},
        {"backup announced, not moved", "directory fresh\ncreate fresh/new.txt\nbackup a.txt\n",
         [](const fs::path& root) { put_file(root / "fresh/new.txt", "new"); }},
        {"moved aside, nothing written yet", "directory fresh\ncreate fresh/new.txt\nbackup a.txt\n",
         [](const fs::path& root) {
             put_file(root / "fresh/new.txt", "new");
             fs::rename(root / "a.txt", root / backup_name("a.txt"));
         }},
        {"replacement truncated", "directory fresh\ncreate fresh/new.txt\nbackup a.txt\nbackup sub/b.txt\n",
         [](const fs::path& root) {
             put_file(root / "fresh/new.txt", "new");
             fs::rename(root / "a.txt", root / backup_name("a.txt"));
             // An empty a.txt now stands where the original was, so recovery cannot take the
             // presence of a file as a sign that nothing was moved: the backup decides.
             put_file(root / "a.txt", "");
             fs::rename(root / "sub/b.txt", root / backup_name("sub/b.txt"));
             put_file(root / "sub/b.txt", "new b");
         }},
        {"torn last record", "directory fresh\ncreate fresh/new.txt\nbackup a.t",
         [](const fs::path& root) { put_file(root / "fresh/new.txt", "new"); }},
        {"recovery itself stopped halfway", "directory fresh\ncreate fresh/new.txt\nbackup a.txt\nbackup sub/b.txt\n",
         [](const fs::path& root) {
             put_file(root / "fresh/new.txt", "new");  // b.txt was already put back, a.txt not yet
             fs::rename(root / "a.txt", root / backup_name("a.txt"));
             put_file(root / "a.txt", "new a");
         }},
    };
    // Journals of earlier versions name no file the run made; this one's name each of them.
    for (bool names_made : {false, true}) {
        for (const Case& c : cases) {
            ScratchFolder folder;
            // a.txt is read-only. Renaming and removing depend on the rights of the folder, not of
            // the file, so it can still be moved aside and back.
            put_file(folder / "a.txt", "old a", fs::perms::owner_read);
            put_file(folder / "sub/b.txt", "old b");
            const TreeSnapshot before = snapshot_tree(folder.path());
            std::map<std::string, std::optional<platform::FileIdentity>> identities;
            // Identities before the run, used below to tell the original files from those the run
            // put under the same names.
            for (const auto& [name, entry] : before) identities[name] = platform::file_identity(folder / name);
            c.left_behind(folder.path());
            std::string records = c.records;
            if (names_made) {
                std::string made;
                for (const auto& [name, entry] : snapshot_tree(folder.path())) {
                    const auto identity = platform::file_identity(folder / name);
                    // A backup is the player's original under another name, not a file the run
                    // made, so it gets no "made" record.
                    if (!identity || name.find(".tessavon-backup-") != std::string::npos) continue;
                    const auto known = identities.find(name);
                    // The same number under the same name means the file was not touched. A
                    // replaced a.txt has a different number, since the original still exists as
                    // the backup and keeps its own.
                    if (known != identities.end() && known->second && known->second->file == identity->file) continue;
                    made += made_record(folder.path(), name, name);
                }
                // A torn record stays last.
                const std::size_t torn = records.empty() || records.back() == '\n' ? records.size()
                                                                                    : records.rfind('\n') + 1;
                // For the torn case the complete records take 37 characters, so the "made" records
                // are inserted at 37 and "backup a.t" stays behind them. When the text ends in a
                // newline, or is empty, they simply go to the end.
                records = "made-records\n" + records.substr(0, torn) + made + records.substr(torn);
            }
            // Worked out before the journal is written, which would itself count as a change.
            // Where the run had done nothing yet, as with a folder announced but not made,
            // recovery has nothing to tell the user.
            const bool changed = snapshot_tree(folder.path()) != before;
            // The added zero bytes check that reading ends at the first of them, also when it
            // directly follows a torn record.
            put_journal(folder.path(), journal(records) + std::string(100, '\0'));
            EXPECT_EQ(recover_interrupted_installation(folder.path()),
                      changed ? std::optional<std::string>(undone) : std::nullopt)
                << c.name << (names_made ? ", files named" : "");
            // The starting tree held no journal, so equality also means that recovery removed it.
            EXPECT_EQ(snapshot_tree(folder.path()), before) << c.name << "\n" << describe(snapshot_tree(folder.path()));
        }
    }
}

// With "made-records" in the journal, a file at a recorded path is removed only if its identity is
// listed or it is empty. In the test above, journals without that line have even an unlisted file
// with content removed, since nothing in them could tell whose it is.
TEST(TransactionJournal, RecoveryRemovesOnlyFilesTheRunMadeAndTakesEachPathByItsLastRecord) {
    // What others put where the run was going to write, after it stopped, is theirs. `left_behind` is the folder
    // as the run and the others left it; `expected` the files after recovery; `failure` recovery's failure.
    struct Case {
        const char* name;
        std::string records;
        std::function<std::string(const fs::path&)> left_behind;  // returns the "made" records of the run
        std::map<std::string, std::string> expected;
        const char* failure;
    };
    const std::vector<Case> cases = {
        {"a file put at an announced path after the stop",
         "create new.txt\n",
         [](const fs::path& root) {
             // The file has content and no "made" record, so it is not the run's and stays.
             put_file(root / "new.txt", "the player's");
             return std::string();
         },
         {{"a.txt", "old a"}, {"new.txt", "the player's"}},
         nullptr},
        {"a file made and named by the run",
         "create new.txt\n",
         [](const fs::path& root) {
             put_file(root / "new.txt", "setup's");
             return made_record(root, "new.txt", "new.txt");
         },
         {{"a.txt", "old a"}},
         nullptr},
        {"a file the run made but had not named yet",
         "create new.txt\n",
         [](const fs::path& root) {
             // Empty and not listed: the state between creating a file and recording its identity.
             // Nothing is lost by removing it, so it is taken as the run's own.
             put_file(root / "new.txt", "");
             return std::string();
         },
         {{"a.txt", "old a"}},
         nullptr},
        {"a file that appeared between the announcement and its preparation",
         "create new.txt\nbackup new.txt\n",
         [](const fs::path& root) {
             // The path has two records. Going by the first, "create", recovery would only delete
             // the new file and leave the other program's under its backup name; the last,
             // "backup", puts it back.
             put_file(root / backup_name("new.txt"), "another program's");
             put_file(root / "new.txt", "setup's");
             return made_record(root, "new.txt", "new.txt");
         },
         {{"a.txt", "old a"}, {"new.txt", "another program's"}},
         nullptr},
        {"a file put where a previous file was moved aside",
         "backup a.txt\n",
         [](const fs::path& root) {
             // Both files belong to the player: the original under the backup name and the new one
             // at its path. Putting back the first would destroy the second, so recovery keeps
             // both and reports the path.
             fs::rename(root / "a.txt", root / backup_name("a.txt"));
             put_file(root / "a.txt", "the player's");
             return std::string();
         },
         {{"a.txt", "the player's"}, {backup_name("a.txt"), "old a"}},
         "a.txt: File exists"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        put_file(folder / "a.txt", "old a");
        // Has to run before the journal is written, since the "made" records hold identities of
        // files it creates.
        const std::string made = c.left_behind(folder.path());
        put_journal(folder.path(), journal("made-records\n" + c.records + made));
        if (c.failure != nullptr) {
            EXPECT_EQ(thrown_message<RecoveryRequired>([&] { recover_interrupted_installation(folder.path()); }),
                      "Setup could not finish restoring the previous installation. Recovery files have been "
                      "preserved beside their original files. " +
                          (folder / c.failure).string())
                << c.name;
            // A failed recovery keeps its journal. It is removed here so that the list of files
            // below holds only what the case expects.
            fs::remove(folder / ".tessavon-setup.journal");
        } else {
            recover_interrupted_installation(folder.path());
        }
        std::map<std::string, std::string> files;
        for (const auto& [name, entry] : snapshot_tree(folder.path())) {
            if (fs::is_regular_file(folder / name)) files[name] = file_text(folder / name);
        }
        EXPECT_EQ(files, c.expected) << c.name;
    }
}

TEST(TransactionJournal, AJournalStoppedWhileItWasCreatedChangedNothingAndIsRemovedWithoutAWord) {
    // From nothing at all to a complete header without records, none of these announces a change.
    // A first line cut short counts as a stopped creation, unlike a complete line with another
    // format number, which is refused as unknown.
    for (std::string content : {std::string(), std::string(10, '\0'), std::string("tessavon-setup-jou"),
                                std::string("tessavon-setup-journal 1\nid {0123"), journal(""),
                                journal("made-records\n")}) {
        ScratchFolder folder;
        put_file(folder / "a.txt", "mine");
        put_journal(folder.path(), content);
        EXPECT_EQ(recover_interrupted_installation(folder.path()), std::nullopt) << content;
        EXPECT_FALSE(fs::exists(folder / ".tessavon-setup.journal"));
        EXPECT_EQ(file_text(folder / "a.txt"), "mine");
    }
}

TEST(TransactionJournal, AfterTheCommitPointRecoveryKeepsTheNewStateAndDeletesTheBackups) {
    ScratchFolder folder;
    put_file(folder / "a.txt", "new a");
    put_file(folder / backup_name("a.txt"), "old a");
    put_file(folder / "fresh/new.txt", "new");
    // b.txt's backup was already deleted when the run stopped.
    put_file(folder / "b.txt", "new b");
    // The last record decides the direction. With "commit" the new a.txt stays and its backup is
    // deleted; without it, the same records would bring "old a" back. The missing backup of b.txt
    // is no failure, as deleting it was the step that had already been done.
    put_journal(folder.path(), journal("backup a.txt\nbackup b.txt\ndirectory fresh\ncreate fresh/new.txt\ncommit\n"));
    EXPECT_EQ(recover_interrupted_installation(folder.path()), finished);
    TreeSnapshot after = snapshot_tree(folder.path());
    // The four entries are a.txt, b.txt, the folder fresh and fresh/new.txt, so neither the backup
    // nor the journal is left.
    EXPECT_EQ(after.size(), 4u) << describe(after);
    EXPECT_EQ(file_text(folder / "a.txt"), "new a");
    EXPECT_EQ(file_text(folder / "b.txt"), "new b");
    EXPECT_EQ(file_text(folder / "fresh/new.txt"), "new");
}

// The whole journal is checked before the first step is undone. Several cases put a valid "create
// new.txt" ahead of the bad record: undoing while reading would delete new.txt before the fault
// was found.
TEST(TransactionJournal, AJournalThatCannotBeTrustedIsRefusedWithoutChangingAnything) {
    struct Case {
        const char* name;
        std::string content;
        const char* reason;
    };
    // Paths must be in plain form: sub/./b.txt is refused although it stays inside the folder.
    // "a%2" has one hex digit after the percent sign where an escape takes two. The substr() cuts
    // a journal back to its header, so that "create" without a path is its only record.
    const std::vector<Case> cases = {
        {"other format", "tessavon-setup-journal 2\nid x\n", "unknown format"},
        {"no id", "tessavon-setup-journal 1\nid {nope}\ncreate a.txt\n", "no transaction id"},
        {"unknown record", journal("create new.txt\nremove a.txt\n"), "an unknown record"},
        {"record without a path", journal("commit\n").substr(0, journal("").size()) + "create\n",
         "a record without a path"},
        {"parent folder", journal("create new.txt\ncreate ../outside.txt\n"), "a path outside the folder"},
        {"absolute path", journal("create /etc/passwd\n"), "a path outside the folder"},
        {"dot component", journal("create sub/./b.txt\n"), "a path outside the folder"},
        {"through a link", journal("create new.txt\ncreate link/b.txt\n"), "a path through a symbolic link"},
        {"link as target", journal("backup file-link\n"), "a path through a symbolic link"},
        {"damaged escape", journal("create a%2\n"), "a damaged path"},
        {"after the commit", journal("create new.txt\ncommit\ncreate more.txt\n"), "records after the commit"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        put_file(folder / "a.txt", "old a");
        put_file(folder / "new.txt", "new");
        put_file(folder / "sub/b.txt", "old b");
        // Both links point inside the same folder and are refused all the same: a path may not
        // pass through a link or end at one.
        fs::create_directory_symlink(folder / "sub", folder / "link");
        fs::create_symlink(folder / "a.txt", folder / "file-link");
        put_journal(folder.path(), c.content);
        // Taken after the journal is written, so the journal has to survive the refusal too.
        const TreeSnapshot before = snapshot_tree(folder.path());
        EXPECT_EQ(thrown_message<SetupError>([&] { recover_interrupted_installation(folder.path()); }),
                  "Cannot read the interrupted installation's journal " +
                      (folder / ".tessavon-setup.journal").string() + ": " + c.reason)
            << c.name;
        EXPECT_EQ(snapshot_tree(folder.path()), before) << c.name;
    }
}

TEST(TransactionJournal, AFileThatCannotBePutBackKeepsTheJournalForTheNextTry) {
    ScratchFolder folder;
    put_file(folder / backup_name("a.txt"), "old a");
    // This makes a.txt a folder with a file in it, which blocks both removing a.txt as a file and
    // renaming the backup onto it.
    put_file(folder / "a.txt/inside", "a folder in the way");  // a folder cannot be removed as a file
    put_journal(folder.path(), journal("backup a.txt\n"));
    const TreeSnapshot before = snapshot_tree(folder.path());
    EXPECT_EQ(thrown_message<RecoveryRequired>([&] { recover_interrupted_installation(folder.path()); }),
              "Setup could not finish restoring the previous installation. Recovery files have been preserved beside "
              "their original files. " +
                  (folder / "a.txt").string() + ": Is a directory");
    // The backup and the journal are both still there, which is what makes another attempt
    // possible.
    EXPECT_EQ(snapshot_tree(folder.path()), before);
    fs::remove_all(folder / "a.txt");
    put_file(folder / "a.txt", "half new");
    // Without write permission on the folder, nothing in it can be removed or renamed, so recovery
    // fails for a second reason. Root is not held back by permissions, so the check is left out
    // for it.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) {
        EXPECT_TRUE(thrown_message<RecoveryRequired>([&] {
                        recover_interrupted_installation(folder.path());
                    }).starts_with("Setup could not finish restoring the previous installation."));
        EXPECT_TRUE(fs::exists(folder / ".tessavon-setup.journal"));
    }
    // Needed for the last attempt, and also for the scratch folder to be emptied afterwards.
    fs::permissions(folder.path(), fs::perms::owner_all);
    // After two failures the same journal still leads to a full restore: the unlisted "half new"
    // is removed, as this journal has no "made-records" line, and the backup takes its place.
    EXPECT_EQ(recover_interrupted_installation(folder.path()), undone);
    EXPECT_EQ(file_text(folder / "a.txt"), "old a");
}

TEST(TransactionJournal, StaleBackupsAreOnlySetupsOwnBesideAnInstalledFileAndNotTheRunningTransactions) {
    // The running transaction's own backups are still needed until it ends, so its id is passed in
    // to spare them.
    const std::string current = "{0123ABCD-0000-4000-8000-00000000CAFE}";
    struct Case {
        const char* name;
        std::string file;  // made beside the installed "data/a.wav"
        bool removed;
    };
    // A file is removed only if its name is an installed file's name, the backup suffix and a
    // well-formed id in upper case, and the id is not the current one. Each of the last four cases
    // breaks one of these conditions.
    const std::vector<Case> cases = {
        {"an earlier run's backup", "data/a.wav.tessavon-backup-" + std::string(id), true},
        {"the running transaction's", "data/a.wav.tessavon-backup-" + current, false},
        {"beside no installed file", "data/b.wav.tessavon-backup-" + std::string(id), false},
        {"no transaction id", "data/a.wav.tessavon-backup-{nope}", false},
        {"lower-case id", "data/a.wav.tessavon-backup-{0123abcd-0000-4000-8000-00000000beef}", false},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        put_file(folder / "data/a.wav", "new");
        // b.wav exists but is not in the list passed below, so a file beside it is left alone even
        // though its name has the right form.
        put_file(folder / "data/b.wav", "the user's");
        put_file(folder / c.file, "previous");
        const StaleBackups stale = remove_stale_backups({folder / "data/a.wav"}, current);
        EXPECT_EQ(stale.removed.size(), c.removed ? 1u : 0u) << c.name;
        EXPECT_EQ(fs::exists(folder / c.file), !c.removed) << c.name;
        EXPECT_EQ(file_text(folder / "data/a.wav"), "new") << c.name;
    }
    // A folder of that name is nobody's backup.
    ScratchFolder folder;
    put_file(folder / "a.wav", "new");
    // The name meets every condition, so only its being a folder keeps it from being removed.
    fs::create_directories(folder / ("a.wav.tessavon-backup-" + std::string(id)));
    EXPECT_TRUE(remove_stale_backups({folder / "a.wav"}, current).removed.empty());
}

// Many folders are looked through on several threads; what was removed is still listed in the folders' path order.
TEST(TransactionJournal, StaleBackupsOfManyFoldersAreListedInTheFoldersOrder) {
    ScratchFolder folder;
    std::vector<fs::path> installed, expected;
    for (int i = 0; i < 48; ++i) {
        // Each file gets a folder of its own, and i % 7 spreads them so that the order of creation
        // is not the path order: number 7 lies in f0 and so comes before number 1 in f1.
        const fs::path file = folder / "data" / ("f" + std::to_string(i % 7)) / std::to_string(i) / "a.wav";
        put_file(file, "new");
        installed.push_back(file);
        // Every third folder gets a backup, 16 of the 48, so folders with nothing to remove lie
        // between the others.
        if (i % 3 == 0) {
            expected.push_back(file.parent_path() / ("a.wav.tessavon-backup-" + std::string(id)));
            put_file(expected.back(), "previous");
        }
    }
    // Paths compare by their parts as text, so f2/30 comes before f2/9. The result has to match
    // this order whichever thread finishes first.
    std::sort(expected.begin(), expected.end());
    const StaleBackups stale = remove_stale_backups(installed, "{0123ABCD-0000-4000-8000-00000000CAFE}");
    EXPECT_EQ(stale.removed, expected);
    EXPECT_TRUE(stale.failure.empty());
    for (const fs::path& backup : expected) EXPECT_FALSE(fs::exists(backup)) << backup;
}
