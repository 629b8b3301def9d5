// The item list on its own: sorted entries, a shown text that only the program sets, and the
// change handling that only the user's choice runs.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCollator>
#include <QLineEdit>
#include <QLocale>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

#include <algorithm>

#include "widgets/ItemList.h"

namespace {

class ItemListTest : public ::testing::Test {
protected:
    QStringList entries() const {
        QStringList names;
        for (int i = 0; i < list.count(); ++i)
            names.append(list.itemText(i));
        return names;
    }

    ItemList list;
    QSignalSpy choices{&list, &ItemList::userChoice};
};

TEST_F(ItemListTest, EntriesTakeTheirSortedPlaceWithoutRegardToCase) {
    list.setEntries({"b", "C", "メモ2", "a", "B", "メモ10", "メモ1"});
    list.addEntry(QStringLiteral("A2"));
    list.addEntry(QStringLiteral("あ"));
    list.addEntry(QStringLiteral("b"));  // a second entry of a name stays

    const QStringList sorted = entries();
    ASSERT_EQ(sorted.size(), 10);
    EXPECT_EQ(sorted.mid(0, 6), (QStringList{"a", "A2", "b", "B", "b", "C"}));
    EXPECT_EQ(sorted.count(QStringLiteral("b")), 2);
    EXPECT_LT(sorted.indexOf(QStringLiteral("あ")), sorted.indexOf(QStringLiteral("メモ1")));
}

TEST_F(ItemListTest, ManyNamesAtOnceTakeTheOrderOfJapaneseCollationWithoutCase) {
    // Case twins, the kinds of Japanese characters, and names whose sort keys share a long
    // beginning, in no particular order.
    QStringList names = {"メモ10", "b",      "",       "予定", "あ", "ア",    "ｱ",
                         "亜",     "Ａ",     "a",      "A",    "ä",  "メモ1", "B",
                         "メモ2",  "ITEM 2", "item 1", "Z",    "１", "1",     "."};
    for (int i = 0; i < 300; ++i)
        names.append(QStringLiteral("%1 %2").arg(i % 2 ? "Item" : "ITEM").arg(i * 37 % 300));
    // Qt's own collation for the Japanese locale, letter case ignored; equal names keep their
    // order.
    QCollator collator(QLocale(QLocale::Japanese, QLocale::Japan));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList expected = names;
    std::stable_sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });

    list.setEntries(names);
    EXPECT_EQ(entries(), expected);

    // Added one by one, the names take the same places.
    ItemList oneByOne;
    for (const QString& name : names)
        oneByOne.addEntry(name);
    QStringList added;
    for (int i = 0; i < oneByOne.count(); ++i)
        added.append(oneByOne.itemText(i));
    EXPECT_EQ(added, expected);
}

TEST_F(ItemListTest, ChangesByTheProgramKeepTheShownTextAndAreNoChoice) {
    list.setShownText(QStringLiteral("shown"));

    list.addEntry(QStringLiteral("first"));  // into the empty list: nothing gets selected
    EXPECT_EQ(list.shownText(), QStringLiteral("shown"));
    EXPECT_EQ(list.selectedEntry(), -1);

    list.setEntries({"x", "shown", "y"});
    EXPECT_EQ(list.shownText(), QStringLiteral("shown"));
    EXPECT_EQ(list.selectedEntry(), -1);  // the shown text selects nothing

    list.selectEntry(2);
    EXPECT_EQ(list.shownText(), QStringLiteral("y"));
    list.setShownText(QStringLiteral("a name of 40 characters, never cut at 30"));
    EXPECT_EQ(list.shownText(), QStringLiteral("a name of 40 characters, never cut at 30"));
    EXPECT_EQ(list.selectedEntry(), 2);
    list.selectEntry(2);  // selecting the selected entry puts its name back
    EXPECT_EQ(list.shownText(), QStringLiteral("y"));

    list.removeEntry(2);
    EXPECT_EQ(list.shownText(), QStringLiteral("y"));
    list.clearEntries();
    EXPECT_EQ(list.shownText(), QStringLiteral("y"));
    EXPECT_EQ(list.count(), 0);

    EXPECT_EQ(choices.count(), 0);
}

TEST_F(ItemListTest, FindsEntriesWithoutRegardToCase) {
    list.setEntries({"Memo", "ｍｅｍｏ", "other"});
    EXPECT_EQ(list.findEntry(QStringLiteral("MEMO")), 0);
    EXPECT_EQ(list.findEntry(QStringLiteral("other")), 2);
    EXPECT_EQ(list.findEntry(QStringLiteral("none")), -1);

    // The selected entry is looked at first, but the first entry of the name is the answer.
    list.setEntries({"a", "A", "b", "c"});
    list.selectEntry(1);
    EXPECT_EQ(list.findEntry(QStringLiteral("a")), 0);
    list.selectEntry(3);
    EXPECT_EQ(list.findEntry(QStringLiteral("C")), 3);
    EXPECT_EQ(list.findEntry(QStringLiteral("B")), 2);
}

TEST_F(ItemListTest, RefillingGivesTheEntriesThatSettingAllGives) {
    const QStringList before = {"メモ2", "b", "メモ10", "a", "x", "x", "予定"};
    struct Case {
        const char* what;
        QStringList listed;
    };
    const Case cases[] = {
        {"one name changed", {"メモ2", "b", "メモ10", "a", "x", "x", "あ"}},
        {"one of two twins changed", {"メモ2", "b", "メモ10", "a", "x", "z", "予定"}},
        {"a name in another case", {"メモ2", "B", "メモ10", "a", "x", "x", "予定"}},
        {"nothing changed", before},
        {"one more", {"メモ2", "b", "メモ10", "a", "x", "x", "予定", "c"}},
        {"two changed", {"メモ3", "b", "メモ10", "a", "x", "x", "ア"}},
        {"one fewer", {"メモ2", "b", "メモ10", "a", "x", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.setEntries(before);
        list.selectEntry(2);
        list.setShownText(QStringLiteral("shown"));
        ItemList expected;
        expected.setEntries(c.listed);
        QStringList expectedEntries;
        for (int i = 0; i < expected.count(); ++i)
            expectedEntries.append(expected.itemText(i));

        list.refillEntries(c.listed);

        EXPECT_EQ(entries(), expectedEntries);
        EXPECT_EQ(list.selectedEntry(), -1);
        EXPECT_EQ(list.shownText(), QStringLiteral("shown"));
    }
    EXPECT_EQ(choices.count(), 0);
}

TEST_F(ItemListTest, ShowsEightEntriesAtATimeAndCannotBeTypedInto) {
    EXPECT_EQ(list.maxVisibleItems(), 8);
    EXPECT_TRUE(list.lineEdit()->isReadOnly());
    EXPECT_FALSE(list.lineEdit()->testAttribute(Qt::WA_InputMethodEnabled));
}

// A style that shows a drop-down's entries as a menu, as some desktops do.
class MenuDropDownStyle : public QProxyStyle {
public:
    MenuDropDownStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ComboBox_Popup)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

TEST(ItemListDropDown, ShowsEightEntriesAtATimeInEveryStyle) {
    struct Case {
        const char* what;
        QStyle* (*style)();
    };
    const Case cases[] = {
        {"Fusion", [] { return QStyleFactory::create(QStringLiteral("Fusion")); }},
        {"entries as a menu", []() -> QStyle* { return new MenuDropDownStyle; }},
    };
    // The application's style comes back when the test ends, however it ends.
    struct StyleRestorer {
        QString name = QApplication::style()->name();
        ~StyleRestorer() { QApplication::setStyle(name); }
    } restorer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QApplication::setStyle(c.style());
        ItemList list;
        QStringList names;
        for (int i = 0; i < 20; ++i)
            names.append(QStringLiteral("name %1").arg(i));
        list.setEntries(names);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

        list.showPopup();
        QAbstractItemView* view = list.view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        EXPECT_EQ(view->viewport()->height() / view->sizeHintForRow(0), 8);
        list.hidePopup();
    }
}

TEST_F(ItemListTest, ArrowKeysAreTheUsersChoice) {
    list.setEntries({"a", "b", "c"});
    list.setShownText(QStringLiteral("b"));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));

    QTest::keyClick(list.lineEdit(), Qt::Key_Down);  // from before the first entry
    EXPECT_EQ(choices.count(), 1);
    EXPECT_EQ(list.shownText(), QStringLiteral("a"));
    QTest::keyClick(list.lineEdit(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(choices.count(), 2);
    EXPECT_EQ(list.shownText(), QStringLiteral("b"));
    QTest::keyClick(list.lineEdit(), Qt::Key_Up);
    EXPECT_EQ(choices.count(), 3);
    EXPECT_EQ(list.shownText(), QStringLiteral("a"));
}

}  // namespace
