// A full disk during a switch and during the close: the old item file stays whole, the message is
// shown and the text stays in the memo.

#include <sys/resource.h>

#include <csignal>

#include "forms/WindowFixture.h"

namespace {

// While it lives, no file of this process may grow beyond maxBytes: a write past that fails as
// on a full disk.
class FullDisk {
public:
    explicit FullDisk(rlim_t maxBytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{maxBytes, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

class FullDiskTest : public WindowTest {
protected:
    // B's file holds a short text; the memo shows B with 8 KB more typed.
    void startEditingB() {
        startWithThreeItems();
        memo()->moveCursor(QTextCursor::End);
        memo()->replaceSelectionNoUndo(QString(8 * 1024, QLatin1Char('x')));
        ASSERT_TRUE(memo()->isModified());
    }
    QString typed() const { return QStringLiteral("beta") + QString(8 * 1024, QLatin1Char('x')); }
};

TEST_F(FullDiskTest, SwitchStopsWithTheMessageAndKeepsEverything) {
    startEditingB();
    {
        const FullDisk full(4096);
        itemList()->selectEntry(0);
        window->onItemChosen();
    }
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("ｽﾄﾘｰﾑへの書き込みｴﾗｰ.")});
    EXPECT_EQ(itemBytes("B"), QByteArray("beta"));
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    EXPECT_EQ(memoText(), typed());
    EXPECT_TRUE(memo()->isModified());
    EXPECT_EQ(QDir(folder().memoFolder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"A.txt", "B.txt", "C.txt"}));

    // With room again, the next switch saves it.
    window->onItemChosen();
    EXPECT_EQ(itemBytes("B"), typed().toLatin1());
    EXPECT_EQ(currentItem(), QStringLiteral("A"));
}

TEST_F(FullDiskTest, CloseStopsWithTheMessageAndKeepsEverything) {
    startEditingB();
    bool closed = true;
    {
        const FullDisk full(4096);
        closed = window->requestClose();
    }
    EXPECT_FALSE(closed);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("ｽﾄﾘｰﾑへの書き込みｴﾗｰ.")});
    EXPECT_EQ(itemBytes("B"), QByteArray("beta"));
    EXPECT_EQ(memoText(), typed());
    EXPECT_TRUE(memo()->isModified());

    ASSERT_TRUE(window->requestClose());
    EXPECT_EQ(itemBytes("B"), typed().toLatin1());
}

}  // namespace
