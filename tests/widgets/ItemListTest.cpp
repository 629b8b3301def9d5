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
#include <QWheelEvent>

#include <algorithm>
#include <functional>

#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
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

// The other versions of an item kept one after another list in the order they were kept: the
// one of the minute, then those of its seconds, each second's numbered ones in turn.
TEST_F(ItemListTest, OtherVersionsListInTheOrderTheyWereKept) {
    const storage::ItemName item = cp932::Encode(QStringLiteral("買い物"));
    QStringList kept;
    for (const QString& second : {QStringLiteral("10"), QStringLiteral("11")}) {
        for (int number = second == QStringLiteral("10") ? 0 : 1; number < 10; ++number)
            kept.append(cp932::Decode(storage::OtherVersionCandidate(
                item, QStringLiteral("2026-12-15 2236"), second, number)));
    }
    kept.append(QStringLiteral("買い物 (別の版 2026-12-15 2237)"));
    QStringList shuffled = kept;
    std::reverse(shuffled.begin(), shuffled.end());
    shuffled.append(QStringLiteral("買い物"));
    list.setEntries(shuffled);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("買い物")} + kept);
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

// A listing of these names, in this order.
ItemList::Listing ListingOf(QStringList names) {
    return [names](const auto& visit) {
        for (const QString& name : names)
            visit(name);
    };
}

// The names of a list, sorted as the list sorts them.
QStringList SortedAsTheList(const QStringList& names) {
    ItemList sorted;
    sorted.setEntries(names);
    QStringList result;
    for (int i = 0; i < sorted.count(); ++i)
        result.append(sorted.itemText(i));
    return result;
}

// A refill after a rename: the renamed entry moves at once, before the folder is listed; when
// the listing is then the entries as they are (one row left, one came, no reset of all rows),
// nothing more changes; whatever else the listing is, its names replace all entries. Either way
// the list holds the listed names, sorted.
TEST_F(ItemListTest, RefillingMovesTheRenamedEntryOrTakesAllListedNames) {
    const QStringList before = {"メモ2", "b", "メモ10", "a", "x", "x", "予定"};
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        QStringList listed;
        bool moves;  // only the renamed entry moves
    };
    const Case cases[] = {
        {"one name changed", "予定", "あ", {"メモ2", "b", "メモ10", "a", "x", "x", "あ"}, true},
        {"one of two twins changed",
         "x",
         "z",
         {"メモ2", "b", "メモ10", "a", "x", "z", "予定"},
         true},
        {"a name in another case", "b", "B", {"メモ2", "B", "メモ10", "a", "x", "x", "予定"}, true},
        {"renamed to the first place",
         "予定",
         "0",
         {"メモ2", "b", "メモ10", "a", "x", "x", "0"},
         true},
        {"renamed to the last place",
         "a",
         "龠",
         {"メモ2", "b", "メモ10", "龠", "x", "x", "予定"},
         true},
        {"the first entry renamed to the last place",
         "A",
         "龠",
         {"メモ2", "b", "メモ10", "龠", "x", "x", "予定"},
         true},
        {"the rename did not happen", "予定", "あ", before, false},
        {"another name changed instead",
         "予定",
         "あ",
         {"メモ2", "c", "メモ10", "a", "x", "x", "予定"},
         false},
        {"the renamed name in another case",
         "予定",
         "c",
         {"メモ2", "b", "メモ10", "a", "x", "x", "C"},
         false},
        {"the renamed entry and one more",
         "予定",
         "あ",
         {"メモ2", "b", "メモ10", "a", "x", "x", "あ", "c"},
         false},
        {"the renamed entry and one fewer",
         "予定",
         "あ",
         {"メモ2", "b", "メモ10", "a", "x", "あ"},
         false},
        {"the renamed entry and one other changed",
         "メモ2",
         "メモ3",
         {"メモ3", "b", "メモ10", "a", "x", "x", "ア"},
         false},
        {"one more", "予定", "あ", {"メモ2", "b", "メモ10", "a", "x", "x", "予定", "c"}, false},
        {"one fewer", "x", "y", {"メモ2", "b", "メモ10", "a", "x", "x"}, false},
        {"an entry that is not there renamed",
         "q",
         "r",
         {"メモ2", "b", "メモ10", "a", "x", "x", "r"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.setEntries(before);
        list.selectEntry(2);
        list.setShownText(QStringLiteral("shown"));
        QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
        QSignalSpy removals(list.model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy insertions(list.model(), &QAbstractItemModel::rowsInserted);

        int listings = 0;
        const ItemList::Listing listing = ListingOf(c.listed);
        list.refillEntries([&](const auto& visit) { ++listings, listing(visit); },
                           QString::fromUtf8(c.from), QString::fromUtf8(c.to));
        // Moved before anything is listed, as the list holds it.
        const auto& held = static_cast<const QComboBox&>(list);
        if (c.moves) {
            EXPECT_GE(held.findText(QString::fromUtf8(c.to)), 0);
            EXPECT_EQ(held.count(), before.size());
        }
        EXPECT_EQ(listings, 0);

        EXPECT_EQ(entries(), SortedAsTheList(c.listed));
        EXPECT_EQ(listings, 1);
        EXPECT_EQ(resets.count(), c.moves ? 0 : 1);
        if (c.moves) {
            EXPECT_EQ(removals.count() + insertions.count(), 2);
        }
        EXPECT_EQ(list.selectedEntry(), -1);
        EXPECT_EQ(list.shownText(), QStringLiteral("shown"));
    }
    EXPECT_EQ(choices.count(), 0);
}

// Refills one after another, with entries added and removed between them, as renames, adds and
// deletes follow each other: each gives what setting all the listed names gives, and a rename
// with nothing else changed moves one entry.
TEST_F(ItemListTest, RefillsAfterOtherChangesGiveTheEntriesThatSettingAllGives) {
    QStringList folder = {"メモ1", "b", "a", "x", "x", "予定"};
    list.setEntries(folder);
    QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
    const auto rename = [&](const QString& from, const QString& to) {
        folder[folder.indexOf(from)] = to;
        list.refillEntries(ListingOf(folder), from, to);
        EXPECT_EQ(entries(), SortedAsTheList(folder))
            << qPrintable(from) << " -> " << qPrintable(to);
        EXPECT_EQ(resets.count(), 0) << qPrintable(from) << " -> " << qPrintable(to);
    };
    rename("b", "c");
    rename("x", "y");  // one of two twins
    list.addEntry(QStringLiteral("メモ2"));
    folder.append(QStringLiteral("メモ2"));
    rename("メモ2", "z");
    list.removeEntry(list.findEntry(QStringLiteral("a")));
    folder.removeAll(QStringLiteral("a"));
    rename("y", "x");  // twins again
    rename("x", "a");
    list.addEntry(QStringLiteral("a"));  // an entry of a name listed once
    folder.append(QStringLiteral("q"));
    list.refillEntries(ListingOf(folder), "a", "q");  // the second "a" is gone, "q" came
    EXPECT_EQ(entries(), SortedAsTheList(folder));
    EXPECT_EQ(resets.count(), 0);
    // A change that the list did not make itself, through its model.
    list.model()->setData(list.model()->index(0, 0), QStringLiteral("changed"));
    folder[folder.indexOf(QStringLiteral("a"))] = QStringLiteral("changed");
    rename("c", "d");
    list.model()->removeRow(0);
    folder.removeOne(QStringLiteral("changed"));
    rename("d", "e");
    list.clearEntries();
    list.addEntry(QStringLiteral("only"));
    list.refillEntries(ListingOf({"other"}), "only", "other");
    EXPECT_EQ(entries(), QStringList{"other"});
    list.removeEntry(0);
    list.refillEntries(ListingOf({"other"}), "only", "other");
    EXPECT_EQ(entries(), QStringList{"other"});
    EXPECT_EQ(choices.count(), 0);
}

// --- Entries listed later ----------------------------------------------------------------------

// A list whose entries come from a listing that runs later, and how often it ran.
struct LaterList {
    ItemList list;
    int listings = 0;
    static inline const QStringList kNames = {"c", "B", "メモ2", "a", "メモ10"};
    static inline const QStringList kSorted = {"a", "B", "c", "メモ10", "メモ2"};

    LaterList() {
        list.setShownText(QStringLiteral("B"));
        list.setEntriesLater([this] {
            ++listings;
            return kNames;
        });
    }
    // The entries as QComboBox holds them, without running the listing.
    int heldEntries() const { return static_cast<const QComboBox&>(list).count(); }
    QStringList entries() const {
        QStringList names;
        for (int i = 0; i < list.count(); ++i)
            names.append(list.itemText(i));
        return names;
    }
};

TEST(ItemListLater, EveryReadOrChangeOfTheEntriesRunsTheListingFirst) {
    struct Case {
        const char* what;
        std::function<void(ItemList&)> use;
        QStringList after;  // the entries afterwards
    };
    const QStringList sorted = LaterList::kSorted;
    const Case cases[] = {
        {"count", [](ItemList& l) { EXPECT_EQ(l.count(), 5); }, sorted},
        {"entry text", [](ItemList& l) { EXPECT_EQ(l.itemText(4), QStringLiteral("メモ2")); },
         sorted},
        {"model", [](ItemList& l) { EXPECT_EQ(l.model()->rowCount(), 5); }, sorted},
        {"find", [](ItemList& l) { EXPECT_EQ(l.findEntry(QStringLiteral("C")), 2); }, sorted},
        {"select", [](ItemList& l) { l.selectEntry(4); }, sorted},
        {"add",
         [](ItemList& l) { l.addEntry(QStringLiteral("b2")); },
         {"a", "B", "b2", "c", "メモ10", "メモ2"}},
        {"remove", [](ItemList& l) { l.removeEntry(0); }, {"B", "c", "メモ10", "メモ2"}},
        {"refill with one name changed",
         [](ItemList& l) {
             l.refillEntries(ListingOf({"c", "B", "メモ2", "a", "メモ3"}), "メモ10", "メモ3");
         },
         {"a", "B", "c", "メモ2", "メモ3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaterList later;
        ASSERT_EQ(later.heldEntries(), 0);
        ASSERT_EQ(later.listings, 0);
        c.use(later.list);
        EXPECT_EQ(later.heldEntries(), c.after.size());
        EXPECT_EQ(later.entries(), c.after);
        EXPECT_LE(later.listings, 1);
        EXPECT_EQ(later.list.shownText(), c.what == std::string("select") ? "メモ2" : "B");
    }
}

TEST(ItemListLater, SettingOrClearingAllEntriesDropsTheListing) {
    LaterList set;
    set.list.setEntries({"x", "w"});
    EXPECT_EQ(set.entries(), (QStringList{"w", "x"}));
    LaterList cleared;
    cleared.list.clearEntries();
    EXPECT_EQ(cleared.entries(), QStringList());
    EXPECT_EQ(set.listings + cleared.listings, 0);
}

TEST(ItemListLater, TheUsersWaysIntoTheListSeeEveryEntry) {
    struct Case {
        const char* what;
        std::function<void(ItemList&)> use;
        const char* shown;  // the shown text afterwards
    };
    const Case cases[] = {
        // From before the first entry: Down chooses the first one, as with every entry there.
        {"Down", [](ItemList& l) { QTest::keyClick(l.lineEdit(), Qt::Key_Down); }, "a"},
        {"Alt+Down opens the drop-down",
         [](ItemList& l) {
             QTest::keyClick(l.lineEdit(), Qt::Key_Down, Qt::AltModifier);
             EXPECT_TRUE(QTest::qWaitForWindowExposed(l.view()->window()));
             EXPECT_EQ(l.view()->model()->rowCount(), 5);
             l.hidePopup();
         },
         "B"},
        {"drop-down",
         [](ItemList& l) {
             l.showPopup();
             EXPECT_TRUE(QTest::qWaitForWindowExposed(l.view()->window()));
             EXPECT_EQ(l.view()->model()->rowCount(), 5);
             l.hidePopup();
         },
         "B"},
        {"wheel",
         [](ItemList& l) {
             const QPointF at = l.rect().center();
             QWheelEvent wheel(at, l.mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {},
                               Qt::NoScrollPhase, false);
             QApplication::sendEvent(&l, &wheel);
         },
         "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaterList later;
        // Shown but not yet painted: nothing is listed before the user's way in.
        later.list.setAttribute(Qt::WA_DontShowOnScreen);
        later.list.show();
        later.list.activateWindow();
        ASSERT_EQ(later.listings, 0);
        c.use(later.list);
        EXPECT_EQ(later.listings, 1);
        EXPECT_EQ(later.heldEntries(), 5);
        EXPECT_EQ(later.list.shownText(), QString::fromUtf8(c.shown));
    }
}

TEST(ItemListLater, TheListingFollowsTheFirstPainting) {
    LaterList later;
    QCoreApplication::processEvents();
    EXPECT_EQ(later.listings, 0);  // never painted: nothing is listed

    later.list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&later.list));
    // Listed after the painting, without anyone reading the list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return later.heldEntries() == 5; }));
    EXPECT_EQ(later.listings, 1);
    EXPECT_EQ(later.entries(), LaterList::kSorted);
    EXPECT_EQ(later.list.shownText(), QStringLiteral("B"));
    EXPECT_EQ(later.list.selectedEntry(), -1);
}

// On the screen the renamed entry has moved before the folder is listed for the check, which
// follows the next painting without anyone reading the list; what the check finds then shows.
TEST_F(ItemListTest, TheCheckAfterARenameFollowsThePaintingOfTheMovedEntry) {
    list.setEntries({"b", "a", "c"});
    list.setShownText(QStringLiteral("a"));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    struct Check {
        const char* what;
        QStringList listed;
        QStringList after;
    };
    const Check checks[] = {
        {"the folder as expected", {"b", "z", "c"}, {"b", "c", "z"}},
        {"another program changed the folder too", {"b", "y", "c", "d"}, {"b", "c", "d", "y"}},
    };
    const auto& held = static_cast<const QComboBox&>(list);
    for (const Check& c : checks) {
        SCOPED_TRACE(c.what);
        const QString from = list.shownText();
        const QString to = c.listed[1];
        QStringList heldWhenListed;
        list.refillEntries(
            [&](const auto& visit) {
                for (int i = 0; i < held.count(); ++i)
                    heldWhenListed.append(held.itemText(i));
                for (const QString& name : c.listed)
                    visit(name);
            },
            from, to);
        list.setShownText(to);

        EXPECT_TRUE(QTest::qWaitFor([&] { return !heldWhenListed.isEmpty(); }));
        EXPECT_TRUE(heldWhenListed.contains(to));
        EXPECT_FALSE(heldWhenListed.contains(from));
        QStringList now;
        for (int i = 0; i < held.count(); ++i)
            now.append(held.itemText(i));
        EXPECT_EQ(now, c.after);
    }
    EXPECT_EQ(list.shownText(), QStringLiteral("y"));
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
