// What a later start asks of the running window (penoka --new, --show): the item made or shown as
// the commands of the window make and show them, and nothing while a dialog is open.

#include "forms/WindowFixture.h"

namespace {

using platform::InstanceAnswer;
using Result = InstanceAnswer::Result;

class RequestsTest : public WindowTest {};

TEST_F(RequestsTest, NewItemHoldsTheTextAndTheMemoLeftIsSaved) {
    startWith("one");
    typeIntoMemo("+typed");

    const InstanceAnswer answer = window->addItemFromOutside(Sjis("新しい\r\n二行"));

    EXPECT_EQ(answer.result, Result::Done);
    EXPECT_EQ(currentItem(), QStringLiteral("メモ2"));
    EXPECT_EQ(itemBytes("メモ2"), Sjis("新しい\r\n二行"));
    EXPECT_EQ(itemBytes("メモ1"), Sjis("one+typed"));
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("新しい\n二行"));
    EXPECT_FALSE(memo()->isModified());
    EXPECT_EQ(entries(), (QStringList{"メモ1", "メモ2"}));
    EXPECT_TRUE(Box::history().isEmpty());
}

// Bytes that are no memo text are refused before anything changes.
TEST_F(RequestsTest, NewItemOfBytesNoMemoHoldsChangesNothing) {
    const QByteArray cases[] = {
        QByteArray("\x81"),                                               // a lone lead byte
        QByteArray(static_cast<int>(MemoEdit::kMaxTypedBytes) + 1, 'a'),  // more than typing takes
    };
    startWith("one");
    for (const QByteArray& bytes : cases) {
        EXPECT_EQ(window->addItemFromOutside(bytes).result, Result::NotText);
        EXPECT_EQ(entries(), (QStringList{"メモ1"}));
        EXPECT_EQ(currentItem(), QStringLiteral("メモ1"));
    }
}

TEST_F(RequestsTest, ShowOpensTheItemAsTheListDoes) {
    startWithThreeItems();
    typeIntoMemo("+typed");

    EXPECT_EQ(window->showItemFromOutside("C").result, Result::Done);
    EXPECT_EQ(currentItem(), QStringLiteral("C"));
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("gamma"));
    EXPECT_EQ(itemBytes("B"), QByteArray("beta+typed"));

    EXPECT_EQ(window->showItemFromOutside("D").result, Result::NoSuchItem);
    EXPECT_EQ(currentItem(), QStringLiteral("C"));
}

// While a dialog of the window is open, a later start's request changes nothing; once it is
// closed, the same request is carried out.
TEST_F(RequestsTest, NothingIsDoneWhileADialogIsOpen) {
    const struct {
        const char* dialog;
        std::function<InstanceAnswer(MainWindow&)> request;
        QString shownAfter;
    } cases[] = {
        {"item", [](MainWindow& w) { return w.addItemFromOutside("x"); }, QStringLiteral("メモ1")},
        {"options", [](MainWindow& w) { return w.addItemFromOutside("x"); },
         QStringLiteral("メモ1")},
        {"item", [](MainWindow& w) { return w.showItemFromOutside("C"); }, QStringLiteral("C")},
        {"options", [](MainWindow& w) { return w.showItemFromOutside("C"); }, QStringLiteral("C")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        fresh();
        startWithThreeItems();
        const QStringList before = entries();
        QPushButton* close = nullptr;
        if (std::string(c.dialog) == "item") {
            ASSERT_NO_FATAL_FAILURE(openItemDialog());
            close = itemDialogCloseButton();
        } else {
            ASSERT_NO_FATAL_FAILURE(openOptions());
            close = optionsCloseButton();
        }

        EXPECT_EQ(c.request(*window).result, Result::Busy);
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(currentItem(), QStringLiteral("B"));

        close->click();
        ASSERT_TRUE(window->isEnabled());
        EXPECT_EQ(c.request(*window).result, Result::Done);
        EXPECT_EQ(currentItem(), c.shownAfter);
    }
}

}  // namespace
