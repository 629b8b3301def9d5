// A desktop that keeps no window in front for a program (Wayland's compositors): the setting is
// kept, the window is never made anew (which would bring it up over an open dialog), and the user
// is told once, in the window and on the option.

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
