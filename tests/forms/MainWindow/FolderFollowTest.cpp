// The window's list follows the memo folder while other programs change it: within two seconds
// and without any user action, with the shown item, the memo and the list's shown text left as
// they are; and the program's own commands, whose files the folder reports as well, still give
// each entry once.

#include <QProcess>
#include <QSignalSpy>

#include "forms/WindowFixture.h"
#include "platform/FolderWatcher.h"
#include "session/ItemSession.h"

namespace {

constexpr int kDeadlineMs = 2000;

class FolderFollowTest : public WindowTest {
protected:
    void TearDown() override {
        WindowTest::TearDown();
        platform::FolderWatcher::setMethod(platform::FolderWatcher::Method::Best);
    }

    static QStringList sorted(QStringList names) {
        names.sort(Qt::CaseInsensitive);
        return names;
    }
    // Waits until the list holds what the folder holds.
    bool listFollows() {
        return QTest::qWaitFor([&] { return sorted(entries()) == listedNames(); }, kDeadlineMs);
    }
    // Waits until the window told of a change of the item's file.
    bool toldOf(QSignalSpy& changes, const QString& name) {
        return QTest::qWaitFor(
            [&] {
                return std::any_of(changes.cbegin(), changes.cend(), [&](const QList<QVariant>& c) {
                    return c.at(0).toStringList().contains(name);
                });
            },
            kDeadlineMs);
    }
};

TEST_F(FolderFollowTest, OutsideChangesShowInTheListAndLeaveTheShownItemAlone) {
    startWithThreeItems();
    typeIntoMemo(QStringLiteral(" typed"));
    const int selected = itemList()->selectedEntry();

    // Another process makes, deletes and renames item files.
    QProcess other;
    other.setWorkingDirectory(folder().memoFolder());
    other.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("printf delta > D.txt && rm A.txt && mv C.txt E.txt")});
    ASSERT_TRUE(other.waitForFinished(kDeadlineMs));
    ASSERT_EQ(other.exitCode(), 0);

    ASSERT_TRUE(listFollows()) << entries().join(' ').toStdString();
    EXPECT_EQ(entries(), (QStringList{"B", "D", "E"}));
    EXPECT_EQ(shownText(), QStringLiteral("B"));
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    EXPECT_EQ(memoText(), QStringLiteral("beta typed"));
    EXPECT_TRUE(memo()->isModified());
    EXPECT_EQ(itemList()->selectedEntry(), selected);
    EXPECT_TRUE(boxTexts().isEmpty());
}

// Each command changes its entry at once, and once the folder has reported the same change the
// entry is there once: nothing twice, nothing lost.
TEST_F(FolderFollowTest, CommandsGiveEachEntryOnceAfterTheFolderReportedThem) {
    startWithThreeItems();
    QSignalSpy changes(window.get(), &MainWindow::itemFilesChanged);
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* told;  // an item name the folder reports for it
        QStringList after;
    };
    const std::vector<Step> steps = {
        {"add", [&] { window->run(MainWindow::Command::Add); }, "メモ1", {"A", "B", "C", "メモ1"}},
        {"rename",
         [&] { window->session().renameCurrentItem(Sjis("Z")); },
         "Z",
         {"A", "B", "C", "Z"}},
        {"rename to another letter case",
         [&] { window->session().renameCurrentItem(Sjis("z")); },
         "z",
         {"A", "B", "C", "z"}},
        {"delete", [&] { window->run(MainWindow::Command::Delete); }, "z", {"A", "B", "C"}},
        {"step", [&] { window->run(MainWindow::Command::NextItem); }, nullptr, {"A", "B", "C"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        changes.clear();
        step.act();
        EXPECT_EQ(entries(), step.after);
        if (step.told) {
            ASSERT_TRUE(toldOf(changes, QString::fromUtf8(step.told)));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(entries(), step.after);
        EXPECT_EQ(sorted(entries()), listedNames());
    }
    EXPECT_TRUE(boxTexts().isEmpty());
}

// Files of other programs beside the items: sync tools' temporary and lock files, and a name
// without a code page 932 form, never become entries.
TEST_F(FolderFollowTest, FilesThatAreNoItemsStayOutOfTheList) {
    startWithThreeItems();
    QSignalSpy changes(window.get(), &MainWindow::itemFilesChanged);
    for (const char* file : {".syncthing.B.txt.tmp", "~syncthing~B.txt.tmp", ".~lock.B.txt#",
                             "B.txt.part", ".dropbox", "\u00e9t\u00e9.txt"})
        folder().writeFile(QStringLiteral("Penmemo/") + QString::fromUtf8(file), "x");
    folder().writeItem(QStringLiteral("F"), "f");
    ASSERT_TRUE(toldOf(changes, QStringLiteral("F")));
    EXPECT_EQ(entries(), (QStringList{"A", "B", "C", "F"}));
    EXPECT_EQ(shownText(), QStringLiteral("B"));
}

// Where the folder cannot be watched, a rename still leaves the list equal to the folder, other
// programs' changes included, as the list is checked against a listing after it.
TEST_F(FolderFollowTest, WithoutAWatchARenameStillChecksTheListAgainstTheFolder) {
    platform::FolderWatcher::setMethod(platform::FolderWatcher::Method::None);
    startWithThreeItems();
    folder().writeItem(QStringLiteral("D"), "delta");
    window->session().renameCurrentItem(Sjis("Z"));
    EXPECT_EQ(entries(), (QStringList{"A", "C", "D", "Z"}));
    EXPECT_EQ(shownText(), QStringLiteral("Z"));
}

}  // namespace
