// The find field under the memo as a widget: what it says after a search, what its buttons and
// its field tell the window, and that it takes the focus when it opens.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "widgets/FindBar.h"

namespace {

// Drives the find bar without any memo or search behind it. Outcomes and queries are set from code
// and the message is read back, while key and mouse events stand in for the user and signal spies
// count what the bar emits. The tests share no state, as each makes its own bar.
TEST(FindBar, SaysWhatCameOfTheSearchInShortJapanese) {
    FindBar bar;
    struct Case {
        FindBar::Outcome outcome;
        const char* message;
    };
    // The order matters: Found and None each follow an outcome with a message, so they show that
    // an old message is cleared.
    const Case cases[] = {
        {FindBar::Outcome::NotFound, "見つかりません"},
        {FindBar::Outcome::WrappedToStart, "先頭に戻りました"},
        {FindBar::Outcome::WrappedToEnd, "末尾に戻りました"},
        {FindBar::Outcome::Found, ""},
        {FindBar::Outcome::NotFound, "見つかりません"},
        {FindBar::Outcome::None, ""},
    };
    for (const Case& c : cases) {
        bar.showOutcome(c.outcome);
        EXPECT_EQ(bar.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("findMessage"))->text(), bar.message());
    }
    // The loop ended with an empty message, so one is put back for setQuery to clear.
    bar.showOutcome(FindBar::Outcome::NotFound);
    bar.setQuery(QStringLiteral("新しい"));
    EXPECT_TRUE(bar.message().isEmpty()) << "a new query has no outcome yet";
}

TEST(FindBar, TellsTheWindowWhatTheUserAsksFor) {
    QWidget window;
    auto* bar = new FindBar(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The spies exist before setQuery, so a signal sent by it would be counted.
    QSignalSpy edited(bar, &FindBar::queryEdited);
    QSignalSpy next(bar, &FindBar::nextRequested);
    QSignalSpy previous(bar, &FindBar::previousRequested);
    QSignalSpy closing(bar, &FindBar::closeRequested);

    bar->setQuery(QStringLiteral("めも"));
    EXPECT_EQ(edited.count(), 0) << "only the user's typing is an edit";
    bar->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->field()->hasFocus(); }));
    EXPECT_EQ(bar->field()->selectedText(), QStringLiteral("めも"));
    // The whole query is selected, so the first key replaces it: three keys give three edits and
    // "abc", not "めもabc".
    QTest::keyClicks(bar->field(), QStringLiteral("abc"));
    EXPECT_EQ(edited.count(), 3);
    EXPECT_EQ(bar->query(), QStringLiteral("abc"));

    const struct {
        const char* button;
        QSignalSpy* spy;
    } buttons[] = {{"findNextButton", &next},
                   {"findPreviousButton", &previous},
                   {"findCloseButton", &closing}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button);
        const int before = b.spy->count();
        QTest::mouseClick(bar->findChild<QToolButton*>(QString::fromLatin1(b.button)),
                          Qt::LeftButton);
        EXPECT_EQ(b.spy->count(), before + 1);
        EXPECT_TRUE(bar->field()->hasFocus()) << "the buttons leave the focus in the field";
    }
    // Each button raised its own count by one, so a total of 3 means none also set off another's
    // signal.
    EXPECT_EQ(next.count() + previous.count() + closing.count(), 3);
}

TEST(FindBar, TakesNoLongerQueryThanTheSearchFinds) {
    FindBar bar;
    bar.setQuery(QString(5000, QLatin1Char('a')));
    EXPECT_LE(bar.query().size(), 1000);
}

}  // namespace
