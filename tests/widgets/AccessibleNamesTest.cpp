// The widgets as a screen reader finds them through Qt's accessibility interface: every control
// has a name, in Japanese, and the memo and the list say what they are for.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "platform/HelpWindow.h"
#include "support/Accessibility.h"
#include "support/FindBarWindow.h"
#include "widgets/FontColorDialog.h"
#include "widgets/ItemList.h"
#include "widgets/MemoEdit.h"

namespace {

TEST(AccessibleNames, TheListAndTheMemo) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* list = new ItemList(&window);
    auto* memo = new MemoEdit(&window);
    layout->addWidget(list);
    layout->addWidget(memo);
    list->addItem(QStringLiteral("メモ1"));
    window.show();
    accessibility::ExpectNamedInJapanese(&window);

    QAccessibleInterface* memoNode = QAccessible::queryAccessibleInterface(memo);
    ASSERT_NE(memoNode, nullptr);
    EXPECT_EQ(memoNode->text(QAccessible::Name), QStringLiteral("メモ"));
    EXPECT_FALSE(memoNode->text(QAccessible::Description).isEmpty());
    QAccessibleInterface* listNode = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(listNode, nullptr);
    EXPECT_FALSE(listNode->text(QAccessible::Description).isEmpty());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(list->lineEdit())->text(QAccessible::Name),
              QStringLiteral("表示中の項目名"));
}

TEST(AccessibleNames, TheHelpWindowWithItsFindBar) {
    platform::HelpWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(window.findBarVisible());
    // With text in the field, its button that empties it shows as well.
    window.findField()->setText(QStringLiteral("めも"));
    accessibility::ExpectNamedInJapanese(&window);
}

TEST(AccessibleNames, TheMemosFindBarAndItsMessage) {
    FindBarWindow shown;
    QWidget& window = shown.window;
    FindBar* bar = shown.bar;
    // With text in the field, its button that empties it shows as well.
    bar->setQuery(QStringLiteral("めも"));
    bar->showOutcome(FindBar::Outcome::NotFound);
    accessibility::ExpectNamedInJapanese(&window);

    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(bar->field());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("メモ内を検索"));
    EXPECT_TRUE(field->text(QAccessible::Description).contains(QStringLiteral("Esc")));
    QAccessibleInterface* message = QAccessible::queryAccessibleInterface(
        bar->findChild<QWidget*>(QStringLiteral("findMessage")));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(QAccessible::Name), QStringLiteral("検索の結果"));
    EXPECT_EQ(message->text(QAccessible::Description), QStringLiteral("見つかりません"))
        << "a screen reader reads the message with the name";
}

TEST(AccessibleNames, TheFontDialog) {
    FontColorDialog dialog;
    dialog.show();
    accessibility::ExpectNamedInJapanese(&dialog);
}

}  // namespace
