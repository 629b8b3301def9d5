// The widgets' texts in the default light palette and in a dark one: each keeps a contrast of
// at least 4.5:1 to what it is drawn on.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "platform/HelpWindow.h"
#include "support/Contrast.h"
#include "support/FindBarWindow.h"
#include "widgets/FontColorDialog.h"
#include "widgets/MemoEdit.h"

namespace {

// Runs each window test under two application palettes, the one in force at the start and a dark
// one, and looks for texts drawn with too little contrast. The bool parameter chooses the palette,
// and SetUp applies it before the test body creates its window. The palette belongs to the whole
// application, so TearDown puts the saved one back for the tests that follow. The ratio function
// these checks rest on is tested separately, without the fixture.
class ContrastTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        saved_ = QApplication::palette();
        if (GetParam())
            QApplication::setPalette(contrast::DarkPalette());
    }
    void TearDown() override { QApplication::setPalette(saved_); }

    QPalette saved_;
};

TEST(ContrastRatio, FollowsWcag) {
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance: 1.05 / 0.05 = 21
    // here, and 1 for equal colours.
    EXPECT_NEAR(contrast::Ratio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(contrast::Ratio(Qt::white, Qt::white), 1.0, 0.01);
    // Black on #222, as the item dialog's headings were in a dark theme.
    EXPECT_NEAR(contrast::Ratio(Qt::black, QColor(0x22, 0x22, 0x22)), 1.32, 0.01);
    EXPECT_NEAR(contrast::Ratio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
}

TEST_P(ContrastTest, HelpWindowWithItsFindBar) {
    platform::HelpWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(window.findBarVisible());
    const auto findings = contrast::LowContrastTexts(&window);
    EXPECT_TRUE(findings.isEmpty()) << contrast::Describe(findings);
}

TEST_P(ContrastTest, TheMemosFindBarWithEachMessage) {
    FindBarWindow shown;
    QWidget& window = shown.window;
    FindBar* bar = shown.bar;
    bar->setQuery(QStringLiteral("めも"));
    // Found and None are left out because they show no message, so there would be no text to
    // measure.
    for (const auto outcome : {FindBar::Outcome::NotFound, FindBar::Outcome::WrappedToStart,
                               FindBar::Outcome::WrappedToEnd}) {
        bar->showOutcome(outcome);
        ASSERT_FALSE(bar->message().isEmpty());
        const auto findings = contrast::LowContrastTexts(&window);
        EXPECT_TRUE(findings.isEmpty()) << contrast::Describe(findings);
    }
}

TEST_P(ContrastTest, FontDialog) {
    FontColorDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const auto findings = contrast::LowContrastTexts(&dialog);
    EXPECT_TRUE(findings.isEmpty()) << contrast::Describe(findings);
}

// Each TEST_P runs twice, its name ending in Light for false and Dark for true.
INSTANTIATE_TEST_SUITE_P(Palettes, ContrastTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
