/*
 * Checks what warning and error boxes show, return and count as beeps, once with answers set in
 * advance and once with a real QMessageBox on screen. The fixture installs the recorder with
 * NoButton, so a box without a set answer really opens. A test then either sets the next answer or
 * arms a timer that clicks inside the modal box. History and beep count are reached through static
 * calls and outlive a single box, so the looping tests clear both before each row.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>

#include "platform/Beep.h"
#include "platform/MessageBox.h"
#include "support/BoxRecorder.h"

using platform::Beep;
// The recorder is the tests' stand-in; it is a MessageBox with a history.
using MessageBox = BoxRecorder;

namespace {

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Boxes are shown unless a test answers the next one.
        MessageBox::install(MessageBox::NoButton);
        // The count is static and carries over between tests; the order test below expects exactly
        // 2 without a reset of its own.
        Beep::resetCount();
    }
    void TearDown() override { MessageBox::uninstall(); }
};

// Any kind other than Warning goes to error(), so a further kind would need its own branch here.
MessageBox::Button ask(MessageBox::Kind kind, const QString& message) {
    return kind == MessageBox::Warning ? MessageBox::warning(nullptr, message)
                                       : MessageBox::error(nullptr, message);
}

// One row for a box answered without being shown: what goes in, the answer set for it, and what
// the history and beep count must hold afterwards.
struct AnsweredCase {
    MessageBox::Kind kind;
    const char* message;
    MessageBox::Button answer;
    const char* title;
    const char* text;
    int beeps;
};

// Warnings keep their text and beep once; errors take the other title, gain a full stop and stay
// silent. An empty error message therefore gives just ".".
const AnsweredCase kAnsweredCases[] = {
    {MessageBox::Warning, "「\\/:.,;*?\"<>|」は使用できません", MessageBox::Cancel, "警告",
     "「\\/:.,;*?\"<>|」は使用できません", 1},
    {MessageBox::Warning, "この項目はロックされています", MessageBox::Ok, "警告",
     "この項目はロックされています", 1},
    {MessageBox::Error, "ﾌｧｲﾙ /tmp/Penmemo/メモ1.txt は開けません", MessageBox::Ok, "ペノカ",
     "ﾌｧｲﾙ /tmp/Penmemo/メモ1.txt は開けません.", 0},
    {MessageBox::Error, "'' は整数ではありません", MessageBox::Ok, "ペノカ",
     "'' は整数ではありません.", 0},
    // The full stop is appended whatever the message ends with.
    {MessageBox::Error, "終わり.", MessageBox::Ok, "ペノカ", "終わり..", 0},
    {MessageBox::Error, "", MessageBox::Ok, "ペノカ", ".", 0},
};

}  // namespace

TEST_F(MessageBoxTest, AnsweredBoxesAreRecordedAndReturnTheSetAnswer) {
    for (const AnsweredCase& c : kAnsweredCases) {
        SCOPED_TRACE(c.message);
        MessageBox::clearHistory();
        Beep::resetCount();
        // Must come before ask(): the standing answer is NoButton, so an unanswered box would open
        // and wait for a click.
        MessageBox::setNextAnswer(c.answer);

        EXPECT_EQ(ask(c.kind, QString::fromUtf8(c.message)), c.answer);

        const QList<MessageBox::Shown> shown = MessageBox::history();
        // An ASSERT, because shown[0] below needs an element to read.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].kind, c.kind);
        EXPECT_EQ(shown[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(shown[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(Beep::count(), c.beeps);
    }
}

// A set answer answers the next box only; the boxes after it get the standing answer.
TEST_F(MessageBoxTest, AnAnswerAnswersTheNextBoxOnlyAndHistoryKeepsTheOrder) {
    // Replaces the fixture's NoButton, so the second and third boxes return Ok without opening.
    MessageBox::install(MessageBox::Ok);
    MessageBox::setNextAnswer(MessageBox::Cancel);
    EXPECT_EQ(MessageBox::warning(nullptr, QStringLiteral("一")), MessageBox::Cancel);
    EXPECT_EQ(MessageBox::error(nullptr, QStringLiteral("二")), MessageBox::Ok);
    EXPECT_EQ(MessageBox::warning(nullptr, QStringLiteral("三")), MessageBox::Ok);

    const QList<MessageBox::Shown> shown = MessageBox::history();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].text, QStringLiteral("一"));
    EXPECT_EQ(shown[1].text, QStringLiteral("二."));
    EXPECT_EQ(shown[1].kind, MessageBox::Error);
    EXPECT_EQ(shown[2].text, QStringLiteral("三"));
    // The two warnings beep and the error does not.
    EXPECT_EQ(Beep::count(), 2);

    MessageBox::clearHistory();
    EXPECT_TRUE(MessageBox::history().isEmpty());
}

namespace {

// Filled in by the timer while the box is open; found stays false if no box was seen in time.
struct ShownBox {
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString text;
    bool found = false;
};

// Waits for the modal box to come up, notes what it shows and clicks the named button.
void clickWhenShown(const QString& buttonText, ShownBox& seen, int triesLeft = 500) {
    // Each miss arms a new 10 ms timer with one try less. Starting at 500 and still looking at 0,
    // that makes 501 looks, a little over five seconds. The button text is copied, but seen is
    // held by reference and must live until the last look.
    QTimer::singleShot(10, [buttonText, &seen, triesLeft] {
        QMessageBox* box = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* candidate = qobject_cast<QMessageBox*>(widget);
                candidate && candidate->isVisible())
                box = candidate;
        }
        if (!box) {
            if (triesLeft > 0)
                clickWhenShown(buttonText, seen, triesLeft - 1);
            return;
        }
        seen.found = true;
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        seen.text = box->text();
        QAbstractButton* target = nullptr;
        // Runs through to the end even after a match, since the whole list of button texts is
        // compared later.
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons << button->text();
            if (button->text() == buttonText)
                target = button;
        }
        // Close the box in any case, so that a wrong button text cannot hang the test.
        if (target)
            target->click();
        else
            box->reject();
    });
}

// One row for a box really shown: click is the text on the button to press, expected the value
// that press must return.
struct RealCase {
    MessageBox::Kind kind;
    const char* message;
    const char* click;
    MessageBox::Button expected;
    const char* title;
    QMessageBox::Icon icon;
    // Compared as a list, so the order counts as well as the texts.
    QStringList buttons;
    const char* text;
};

}  // namespace

TEST_F(MessageBoxTest, RealBoxShowsTitleIconButtonsAndTextAndReturnsTheClickedButton) {
    const RealCase cases[] = {
        {MessageBox::Warning,
         "同名項目 <b>a</b>",
         "ｷｬﾝｾﾙ",
         MessageBox::Cancel,
         "警告",
         QMessageBox::Warning,
         {QStringLiteral("OK"), QStringLiteral("ｷｬﾝｾﾙ")},
         "同名項目 <b>a</b>"},
        {MessageBox::Warning,
         "空白",
         "OK",
         MessageBox::Ok,
         "警告",
         QMessageBox::Warning,
         {QStringLiteral("OK"), QStringLiteral("ｷｬﾝｾﾙ")},
         "空白"},
        {MessageBox::Error,
         "ﾌｧｲﾙ x は開けません",
         "OK",
         MessageBox::Ok,
         "ペノカ",
         QMessageBox::Critical,
         {QStringLiteral("OK")},
         "ﾌｧｲﾙ x は開けません."},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.message);
        MessageBox::clearHistory();
        Beep::resetCount();
        ShownBox seen;
        // Armed before ask(), which blocks until the box closes; the box's own event loop runs the
        // timer. As the click is what lets ask() return, seen is still alive when it is written.
        clickWhenShown(QString::fromUtf8(c.click), seen);

        const MessageBox::Button pressed = ask(c.kind, QString::fromUtf8(c.message));

        ASSERT_TRUE(seen.found);
        EXPECT_EQ(pressed, c.expected);
        EXPECT_EQ(seen.title, QString::fromUtf8(c.title));
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.text, QString::fromUtf8(c.text));
        // A box answered by hand goes into the history too, just like one with a set answer.
        EXPECT_EQ(MessageBox::history().size(), 1);
        EXPECT_EQ(Beep::count(), c.kind == MessageBox::Warning ? 1 : 0);
    }
}
