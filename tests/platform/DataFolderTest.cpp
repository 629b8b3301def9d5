/*
 * Checks how the program picks the folder for its data and when it tells the user about memos left
 * beside the program. The choice is tested first as a table of passed-in values, then on temporary
 * folders whose write bits are switched, and last through DataFolder, which takes its values from
 * the process environment. That last test changes XDG_DATA_HOME and HOME for the whole process, so
 * it has to put them back before it ends.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/DataFolder.h"

namespace {

using platform::ChooseDataFolder;
using platform::DataFolder;
using platform::FolderIsWritable;

struct ChoiceCase {
    const char* what;
    bool writable;
    const char* xdgDataHome;
    const char* expected;
};

TEST(DataFolder, ChoiceFromTheProgramFolderAndTheUsersDataHome) {
    const ChoiceCase cases[] = {
        {"writable program folder: beside the program", true, "/data", "/opt/penoka/"},
        {"read-only program folder: XDG_DATA_HOME", false, "/data", "/data/penoka/"},
        {"XDG_DATA_HOME with a separator", false, "/data/", "/data/penoka/"},
        {"XDG_DATA_HOME unset: ~/.local/share", false, "", "/home/u/.local/share/penoka/"},
        {"relative XDG_DATA_HOME is ignored", false, "data", "/home/u/.local/share/penoka/"},
    };
    for (const ChoiceCase& c : cases) {
        // The program folder goes in without a final separator and must come back with one:
        // "/opt/penoka" gives "/opt/penoka/". Callers can then append a file name directly.
        EXPECT_EQ(ChooseDataFolder(QStringLiteral("/opt/penoka"), c.writable,
                                   QString::fromUtf8(c.xdgDataHome), QStringLiteral("/home/u")),
                  QString::fromUtf8(c.expected))
            << c.what;
    }
}

// Real folders: write bits decide, also for root, who could write to any of them.
TEST(DataFolder, FolderWithoutWriteBitsIsNotWritable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.path() + QStringLiteral("/bin");
    ASSERT_TRUE(QDir().mkpath(program));
    EXPECT_TRUE(FolderIsWritable(program));

    const struct {
        QFile::Permissions permissions;
        bool writable;
    } cases[] = {
        {QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
             QFile::ReadOther | QFile::ExeOther,
         false},
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, true},
    };
    // Both rows work on the same folder, so each sets the full permissions instead of relying on
    // what the row before left.
    for (const auto& c : cases) {
        ASSERT_TRUE(QFile::setPermissions(program, c.permissions));
        EXPECT_EQ(FolderIsWritable(program), c.writable) << c.permissions.toInt();
    }
    EXPECT_FALSE(FolderIsWritable(dir.path() + QStringLiteral("/missing")));
}

TEST(DataFolder, ThisRunsChoiceReadsTheEnvironment) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Ends with a separator because the first check below compares the result with this very
    // string.
    const QString program = dir.path() + QStringLiteral("/bin/");
    ASSERT_TRUE(QDir().mkpath(program));
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    // qgetenv returns an empty array for an unset variable as well as for an empty one, so this
    // flag decides whether the variable is put back at the end.
    const bool dataWasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray savedHome = qgetenv("HOME");

    EXPECT_EQ(DataFolder(program), program);

    // From here to the restoring lines the checks are EXPECT, not ASSERT: a failed check must not
    // return early and leave the changed environment to later tests.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/data")));
    EXPECT_EQ(DataFolder(program), dir.path() + QStringLiteral("/data/penoka/"));

    qunsetenv("XDG_DATA_HOME");
    // HOME points into the temporary folder, so the expected path does not depend on the account
    // running the test.
    qputenv("HOME", QFile::encodeName(dir.path() + QStringLiteral("/home")));
    EXPECT_EQ(DataFolder(program), dir.path() + QStringLiteral("/home/.local/share/penoka/"));

    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", savedHome);
    // The variable was removed above, so if it was unset at the start nothing remains to be done.
    if (dataWasSet)
        qputenv("XDG_DATA_HOME", savedData);
}

// The notice of memos left in the program folder: only when the data folder is used, the program
// folder holds an item file and the data folder has no memo folder yet.
TEST(DataFolder, MemosLeftBehindAreToldOnlyBeforeTheDataFolderHasMemos) {
    const struct {
        const char* what;
        const char* programFile;  // a file below the program folder, or nullptr
        bool dataMemoFolder;      // the data folder's memo folder exists
        bool sameFolder;          // the program folder is the data folder
        bool told;
    } cases[] = {
        {"an item left behind, first use of the data folder", "Penmemo/a.txt", false, false, true},
        {"a hidden item counts", "Penmemo/.txt", false, false, true},
        {"the data folder has its memo folder", "Penmemo/a.txt", true, false, false},
        {"an empty memo folder", nullptr, false, false, false},
        {"no item file, something else", "Penmemo/notes.bak", false, false, false},
        {"the memos stay beside the program", "Penmemo/a.txt", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString program = dir.path() + QStringLiteral("/bin/");
        // In the sameFolder row both paths are equal, so the item file lies in the data folder's
        // own memo folder and no notice is due.
        const QString data = c.sameFolder ? program : dir.path() + QStringLiteral("/data/penoka/");
        ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("Penmemo")));
        if (c.programFile) {
            // Opening for writing creates the file, which stays empty: its name alone makes it
            // count as an item.
            QFile file(program + QString::fromUtf8(c.programFile));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        if (c.dataMemoFolder) {
            ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("Penmemo")));
        }

        // No row changes the program folder's write bits, so the notice follows from the two paths
        // and what lies below them.
        const QString notice = platform::MovedMemosNotice(program, data);
        if (c.told) {
            // The notice names folders without the final separator, although both paths are passed
            // with one.
            EXPECT_TRUE(notice.contains(dir.path() + QStringLiteral("/bin には書き込めない")))
                << notice.toStdString();
            EXPECT_TRUE(notice.contains(dir.path() + QStringLiteral("/data/penoka/Penmemo に")));
            EXPECT_TRUE(notice.contains(dir.path() + QStringLiteral("/bin/Penmemo に残って")));
        } else {
            EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
        }
    }
}

}  // namespace
