#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "widgets/MemoEdit.h"

namespace {

// The memo's zoom for the moment, with the wheel turned over the memo as the mouse turns it.
class MemoZoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        memo_.resize(300, 200);
        memo_.setFontSize(10);
        QString text;
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("行 %1\n").arg(i);
        memo_.setPlainText(text);
        memo_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo_));
    }

    void wheel(int delta, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QWidget* viewport = memo_.viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }

    int shown() const { return memo_.font().pointSize(); }
    int scrolled() const { return memo_.verticalScrollBar()->value(); }

    MemoEdit memo_;
};

TEST_F(MemoZoomTest, CtrlWheelZoomsWhatIsShownAndKeepsTheSizeSet) {
    ASSERT_EQ(shown(), 10);
    wheel(120);
    EXPECT_EQ(shown(), 11);
    EXPECT_EQ(memo_.fontSize(), 10) << "the size set stays";
    wheel(-240);
    EXPECT_EQ(shown(), 9);
    EXPECT_EQ(memo_.fontSize(), 10);
    EXPECT_EQ(memo_.fontAsSet().pointSize(), 10);
    EXPECT_EQ(memo_.fontAsSet().family(), memo_.font().family());
    EXPECT_EQ(scrolled(), 0) << "Ctrl with the wheel does not scroll";

    // A touchpad's small parts add up to a notch.
    wheel(60);
    EXPECT_EQ(shown(), 9);
    wheel(60);
    EXPECT_EQ(shown(), 10);

    // The wheel alone scrolls and leaves the size.
    wheel(-120, Qt::NoModifier);
    EXPECT_GT(scrolled(), 0);
    EXPECT_EQ(shown(), 10);

    // Style and face changes keep the zoom; a size set ends it.
    wheel(360);
    memo_.setFontStyle(1);
    EXPECT_EQ(shown(), 13);
    EXPECT_TRUE(memo_.font().bold());
    memo_.setFontSize(12);
    EXPECT_EQ(shown(), 12);
    EXPECT_EQ(memo_.zoomSteps(), 0);
}

TEST_F(MemoZoomTest, ZoomStopsAtItsBoundsAndTurnsBackAtOnce) {
    wheel(120 * 500);
    EXPECT_EQ(shown(), MemoEdit::kMaxZoomedPoints);
    wheel(-120);
    EXPECT_EQ(shown(), MemoEdit::kMaxZoomedPoints - 1);
    wheel(-120 * 500);
    EXPECT_EQ(shown(), MemoEdit::kMinZoomedPoints);
    wheel(120);
    EXPECT_EQ(shown(), MemoEdit::kMinZoomedPoints + 1);
    EXPECT_EQ(memo_.fontSize(), 10);
}

// A size of 0 leaves the height to the platform; the zoom goes from there and the font as set
// keeps the platform's height.
TEST_F(MemoZoomTest, ZoomFromThePlatformsHeight) {
    memo_.setFontSize(0);
    const qreal platform = memo_.font().pointSizeF();
    wheel(240);
    EXPECT_EQ(memo_.font().pointSizeF(), platform + 2);
    EXPECT_EQ(memo_.fontAsSet().pointSizeF(), platform);
    EXPECT_EQ(memo_.fontSize(), 0);
}

}  // namespace
