// The date stamp, help with the viewer's quit at close, and the copy of the item name.

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>

#include "forms/WindowFixture.h"
#include "support/Contrast.h"
#include "support/ToolsSupport.h"

namespace {

using namespace tools;

class ToolsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        setToday(QDate(2024, 3, 15));
    }

    void TearDown() override {
        WindowTest::TearDown();
        platform::Clock::setInstance(nullptr);
    }

    static void setToday(QDate day) {
        platform::Clock::setInstance(std::make_unique<FixedClock>(day));
    }

    void select(int from, int to) {
        QTextCursor cursor = memo()->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        memo()->setTextCursor(cursor);
    }

    // Ctrl+D released in the memo, as the user types it.
    void pressCtrlD() { QTest::keyClick(memo(), Qt::Key_D, Qt::ControlModifier); }
};

// --- Date stamp ---------------------------------------------------------------------------------

// The "Date" text stays red and readable on a light and on a dark button face, also when the
// palette changes while the window is open.
TEST_F(ToolsTest, DateTextKeepsItsContrastOnLightAndDarkPalettes) {
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Button, QColor(0x35, 0x35, 0x35));
        dark.setColor(group, QPalette::Window, QColor(0x35, 0x35, 0x35));
        dark.setColor(group, QPalette::ButtonText, Qt::white);
    }
    // A desktop with a dark theme: the palette is dark before the window is made.
    QApplication::setPalette(dark);
    start();
    QToolButton* date = dateButton();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor text = date->palette().color(group, QPalette::ButtonText);
        const QColor face = date->palette().color(group, QPalette::Button);
        EXPECT_GE(contrast::Ratio(text, face), contrast::kReadable)
            << text.name().toStdString() << " on " << face.name().toStdString();
        EXPECT_EQ(text.red(), 255);
        EXPECT_EQ(text.green(), text.blue());
        EXPECT_LT(text.green(), 200) << "still red";
    }
    QApplication::setPalette(original);
}

// On a light face the text is the brightest red that keeps a contrast of 4.5:1 to it: pure red
// would not (3.5:1 on the usual light grey face), so a darker red, and red alone.
TEST_F(ToolsTest, DateTextIsTheBrightestRedThatReadsOnALightPalette) {
    start();
    const QColor text = dateButton()->palette().color(QPalette::Active, QPalette::ButtonText);
    const QColor face = dateButton()->palette().color(QPalette::Active, QPalette::Button);
    ASSERT_GE(contrast::Luminance(face), 0.18) << "a light face";
    EXPECT_EQ(text.green(), 0);
    EXPECT_EQ(text.blue(), 0);
    EXPECT_GE(contrast::Ratio(text, face), contrast::kReadable) << text.name().toStdString();
    // A step brighter would not read.
    if (text.red() < 255) {
        EXPECT_LT(contrast::Ratio(QColor(text.red() + 5, 0, 0), face), contrast::kReadable);
    }
}

TEST_F(ToolsTest, StampIsTwoDigitYearMonthDayAndTheDayOfTheWeek) {
    struct Case {
        QDate day;
        const char* stamp;
    };
    const Case cases[] = {
        {QDate(2024, 3, 15), "24/03/15(金)"},  {QDate(2005, 1, 2), "05/01/02(日)"},
        {QDate(2022, 1, 1), "22/01/01(土)"},   {QDate(2019, 10, 7), "19/10/07(月)"},
        {QDate(2023, 2, 28), "23/02/28(火)"},  {QDate(2021, 9, 8), "21/09/08(水)"},
        {QDate(2020, 2, 27), "20/02/27(木)"},  {QDate(2000, 12, 31), "00/12/31(日)"},
        {QDate(1999, 12, 31), "99/12/31(金)"},
    };
    startWith("");
    // The locale's own date separator and day names play no part.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        memo()->clearText();
        setToday(c.day);
        dateButton()->click();
        EXPECT_EQ(memoText(), QString::fromUtf8(c.stamp));
        // Twelve bytes in the file: the day's name is one double-byte character.
        EXPECT_EQ(memo()->itemText().text, Sjis(c.stamp));
        EXPECT_EQ(memo()->itemText().text.size(), 12);
    }
    QLocale::setDefault(QLocale::system());
}

TEST_F(ToolsTest, StampReplacesTheSelectionOrGoesInAtTheCaret) {
    struct Case {
        const char* text;
        int from, to;  // the selection, or the caret when equal
        const char* result;
    };
    const Case cases[] = {
        {"xxabcyy", 2, 5, "xx24/03/15(金)yy"},
        {"xxabcyy", 5, 2, "xx24/03/15(金)yy"},  // selected from right to left
        {"xxabcyy", 4, 4, "xxab24/03/15(金)cyy"},
        {"xxabcyy", 0, 0, "24/03/15(金)xxabcyy"},
        {"xxabcyy", 7, 7, "xxabcyy24/03/15(金)"},
        {"ab\r\ncd", 1, 4, "a24/03/15(金)d"},  // a selection over a line break
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.from) + "-" +
                     std::to_string(c.to));
        fresh();
        startWith(c.text);
        select(c.from, c.to);
        ASSERT_FALSE(memo()->isModified());

        pressCtrlD();

        const QString result = QString::fromUtf8(c.result);
        EXPECT_EQ(memoText(), result);
        const QTextCursor caret = memo()->textCursor();
        EXPECT_FALSE(caret.hasSelection());
        EXPECT_EQ(caret.position(), result.indexOf(QStringLiteral("(金)")) + 3);
        EXPECT_TRUE(memo()->isModified());
    }
}

TEST_F(ToolsTest, AHeldCtrlDStampsOnceOnItsFinalRelease) {
    for (const HeldKeyReport report : {HeldKeyReport::AsPairs, HeldKeyReport::AsPresses}) {
        for (const int repeats : {0, 1, 2, 24}) {
            SCOPED_TRACE(repeats);
            SCOPED_TRACE(report == HeldKeyReport::AsPairs ? "as pairs" : "as presses");
            fresh();
            startWith("");
            holdKey(memo(), Qt::Key_D, Qt::ControlModifier, repeats, report);
            EXPECT_EQ(memoText(), QStringLiteral("24/03/15(金)"));
        }
    }
}

TEST_F(ToolsTest, StampCannotBeUndone) {
    startWith("memo");
    memo()->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo(), "ab");

    pressCtrlD();
    QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier);
    memo()->undo();

    EXPECT_TRUE(memoText().endsWith(QStringLiteral("24/03/15(金)")));
    EXPECT_FALSE(memo()->document()->isUndoAvailable());
    EXPECT_TRUE(memo()->isModified());
}

TEST_F(ToolsTest, StampedTextIsSavedAtTheNextSwitch) {
    writeItems({{"A", "first"}, {"B", "second"}});
    writeSettings("B");
    start();
    memo()->setFocus();
    setToday(QDate(2005, 1, 2));

    pressCtrlD();
    // Ctrl+Down right after the start selects the first entry, A.
    QTest::keyClick(memo(), Qt::Key_Down, Qt::ControlModifier);

    EXPECT_EQ(currentItem(), QStringLiteral("A"));
    EXPECT_EQ(itemBytes("B"), Sjis("05/01/02(日)second"));
    EXPECT_EQ(itemBytes("A"), QByteArray("first"));
}

TEST_F(ToolsTest, StampGoesInWholeOrNotAtAllAtTheLengthLimit) {
    struct Case {
        int bytesBefore;
        int selected;  // characters selected at the end
        bool fits;
    };
    // The limit is 33699 bytes of typed text; the stamp takes 12.
    const Case cases[] = {
        {33687, 0, true},   {33688, 0, false}, {33699, 0, false},
        {33699, 12, true},  // a selection as long as the stamp makes room for it
        {33699, 11, false}, {40000, 0, false},  // a loaded text over the limit is kept, and nothing
                                                // is added
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytesBefore) + " selecting " + std::to_string(c.selected));
        fresh();
        const QByteArray before(c.bytesBefore, 'a');
        startWith(before.constData());
        // The last characters (the memo holds a long line in pieces: positions of the document
        // are no places in the text).
        const int end = memo()->document()->characterCount() - 1;
        select(end - c.selected, end);

        dateButton()->click();

        if (c.fits) {
            EXPECT_EQ(memo()->itemText().text,
                      before.left(c.bytesBefore - c.selected) + Sjis("24/03/15(金)"));
            EXPECT_TRUE(memo()->isModified());
        } else {
            EXPECT_EQ(memo()->itemText().text, before);
            EXPECT_FALSE(memo()->isModified());
        }
    }
}

// --- Help ---------------------------------------------------------------------------------------

TEST_F(ToolsTest, HelpOpensTheContentsOfTheHelpFileOwnedByTheMainWindow) {
    startWith("text");
    helpButton()->click();
    // F1 with any modifiers, in the memo and in the list.
    for (Qt::KeyboardModifiers held :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
          Qt::KeyboardModifiers(Qt::ControlModifier)})
        QTest::keyClick(memo(), Qt::Key_F1, held);
    itemList()->setFocus();
    QTest::keyClick(itemList(), Qt::Key_F1);

    EXPECT_EQ(helpLog, QList<HelpCommand>(5, contentsCommand()));
    // The program asks for the file whether it exists or not, and shows nothing itself.
    EXPECT_FALSE(QFile::exists(helpFile()));
    EXPECT_TRUE(boxTexts().isEmpty());
}

TEST_F(ToolsTest, EveryCloseTellsTheViewerToQuitAlsoWithoutHelpOpened) {
    startWith("text");
    ASSERT_TRUE(window->requestClose());
    EXPECT_EQ(helpLog, QList<HelpCommand>{quitCommand()});

    fresh();
    startWith("text");
    QTest::keyClick(memo(), Qt::Key_F1);
    QTest::keyClick(memo(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(helpLog, (QList<HelpCommand>{contentsCommand(), quitCommand()}));
}

// --- Name copy ----------------------------------------------------------------------------------

TEST_F(ToolsTest, CopyPutsTheShownNameAloneOnTheClipboard) {
    startWith("text");
    ASSERT_EQ(listMenu()->actions(), QList<QAction*>{copyNameAction()});
    EXPECT_EQ(copyNameAction()->text(), QStringLiteral("ｺﾋﾟｰ"));
    EXPECT_TRUE(copyNameAction()->shortcut().isEmpty());

    for (const QString& shown : {QStringLiteral("メモ1"), QString()}) {
        SCOPED_TRACE(shown.toStdString());
        itemList()->setShownText(shown);
        // Whatever the clipboard held before, in any format.
        auto* before = new QMimeData;
        before->setHtml(QStringLiteral("<b>old</b>"));
        before->setImageData(QImage(4, 4, QImage::Format_RGB32));
        before->setData(QStringLiteral("application/x-penoka-test"), "old");
        QGuiApplication::clipboard()->setMimeData(before);

        copyNameAction()->trigger();

        const QMimeData* now = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->text(), shown);
        EXPECT_FALSE(now->hasHtml());
        EXPECT_FALSE(now->hasImage());
        EXPECT_FALSE(now->hasFormat(QStringLiteral("application/x-penoka-test")));
        for (const QString& format : now->formats())
            EXPECT_TRUE(format.startsWith(QLatin1String("text/plain"))) << format.toStdString();
    }
}

}  // namespace
