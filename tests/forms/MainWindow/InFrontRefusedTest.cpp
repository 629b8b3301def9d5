// A desktop that keeps no window in front for a program and places windows itself (Wayland's
// compositors): the settings are kept, the window is never made anew (which would bring it up
// over an open dialog), and the user is told once, in the window and on the option.

#include <QLabel>
#include <QWindow>

#include "forms/WindowFixture.h"
#include "platform/WindowSystem.h"

namespace {

const QString kRefused = QStringLiteral("このﾃﾞｽｸﾄｯﾌﾟでは、ﾌｫｰﾑを常に前面に出すことはできません");

class NoWindowInFront : public platform::WindowSystem {
public:
    bool releasesHeldKeysOnce() override { return false; }
    bool keepsWindowsInFront() override { return false; }
    bool placesWindows() override { return false; }
};

class InFrontRefusedTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        platform::WindowSystem::setInstance(std::make_unique<NoWindowInFront>());
    }
    void TearDown() override {
        WindowTest::TearDown();
        platform::WindowSystem::setInstance(nullptr);
    }
    QLabel* notice() const { return Child<QLabel>(*window, "noticeLabel"); }
};

TEST_F(InFrontRefusedTest, TheSettingIsKeptTheWindowLeftAloneAndTheUserToldOnce) {
    writeItems({{"A", "a"}});
    writeSettings("A", {.front = "1"});
    start();
    QWindow* const made = window->windowHandle();

    EXPECT_TRUE(window->staysInFront());
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ASSERT_TRUE(notice()->isVisible());
    EXPECT_EQ(notice()->text(), kRefused);
    notice()->hide();

    // Each dialog sets the window normal and back: the window stays the one made, under the
    // dialog, and nothing more is said.
    openItemDialog();
    EXPECT_FALSE(window->staysInFront());
    EXPECT_TRUE(waitActive(itemDialog()));
    EXPECT_EQ(itemDialog()->windowHandle()->transientParent(), made);
    itemDialogCloseButton()->click();
    openOptions();
    EXPECT_EQ(stayInFrontCheck()->toolTip(), kRefused);
    EXPECT_TRUE(stayInFrontCheck()->isChecked());
    EXPECT_TRUE(waitActive(optionsDialog()));
    optionsCloseButton()->click();

    EXPECT_TRUE(window->staysInFront());
    EXPECT_EQ(window->windowHandle(), made);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(notice()->isVisible());
    EXPECT_TRUE(window->settings().stayInFront);
    EXPECT_TRUE(boxTexts().isEmpty());
}

// The window system places the window where it likes and tells nobody: the position the settings
// gave is written back as it was, for the next start where windows are placed.
TEST_F(InFrontRefusedTest, TheStoredPositionIsKeptWhereTheWindowSystemPlacesWindows) {
    writeItems({{"A", "a"}});
    writeSettings("A", {.bounds = {"Left=300", "Top=250", "Width=321", "Height=230"}});
    start();
    window->move(10, 20);  // as the window system placed it

    EXPECT_EQ(window->settings().frame.left, 300);
    EXPECT_EQ(window->settings().frame.top, 250);
    EXPECT_EQ(window->settings().frame.width, 321);
    window->close();
    const QByteArray written = folder().readFile(QStringLiteral("ペノカ.ini"));
    EXPECT_TRUE(written.contains("Left=300\r\nTop=250\r\n")) << written.constData();
}

// Where the window system keeps windows in front, the option has no such word.
TEST_F(InFrontRefusedTest, TheOptionSaysNothingWhereWindowsAreKeptInFront) {
    platform::WindowSystem::setInstance(nullptr);
    writeItems({{"A", "a"}});
    writeSettings("A", {.front = "1"});
    start();
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(notice()->isVisible());
    openOptions();
    EXPECT_TRUE(stayInFrontCheck()->toolTip().isEmpty());
    optionsCloseButton()->click();
}

}  // namespace
