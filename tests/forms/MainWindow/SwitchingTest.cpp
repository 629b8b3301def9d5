// Switching items with the list and stepping with Ctrl+Down and Ctrl+Up; the list's keys; the
// layout's resize rule and the activation.

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QSignalSpy>

#include "forms/WindowFixture.h"

namespace {

// Drives the main window as a user would, with mouse clicks and keys sent to real widgets, and
// checks which item ends up current, what the list and memo show, and what the item files hold. A
// switch runs in a fixed order: an edited memo is saved to the item being left, then the new item
// is read, and only then does the current item change. The tests break that chain at the save or
// at the load to see that memo text and item name stay paired. Stepping follows the list's
// selected entry, which can differ from the item shown. Further tests cover the designed geometry,
// how it follows a resize, and what activating the window does to the list.
class SwitchingTest : public WindowTest {
protected:
    void releaseInMemo(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        // Focus is set before each key because a test may have left it in the list. The click
        // sends a press and a release, and stepping acts on the release.
        memo()->setFocus();
        QTest::keyClick(memo(), key, modifiers);
    }

    // The user picks an entry in the open drop-down with the mouse.
    void pickFromDropDown(int index) {
        itemList()->showPopup();
        QAbstractItemView* view = itemList()->view();
        // The drop-down is a window of its own, so the click has to wait until it is on screen. A
        // failed ASSERT leaves only this helper; the calling test still runs on to its own checks.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        // visualRect() answers in viewport coordinates, which is why the click goes to the
        // viewport and not to the view.
        const QRect rect = view->visualRect(view->model()->index(index, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

// --- Switching by the list ----------------------------------------------------------------------

TEST_F(SwitchingTest, ChoosingFromTheDropDownSwitchesAndFocusesTheMemo) {
    // The fixture's start leaves B shown with "beta" in the memo, while no list entry is selected
    // yet. The entries are A, B and C at 0, 1 and 2, with the texts alpha, beta and gamma.
    startWithThreeItems();

    pickFromDropDown(2);

    EXPECT_EQ(currentItem(), QStringLiteral("C"));
    EXPECT_EQ(shownText(), QStringLiteral("C"));
    EXPECT_EQ(memoText(), QStringLiteral("gamma"));
    EXPECT_EQ(itemList()->selectedEntry(), 2);
    EXPECT_TRUE(memo()->hasFocus());
}

TEST_F(SwitchingTest, SwitchingSavesTheItemLeftOnlyWhenModified) {
    startWithThreeItems();
    // The outside text is a probe: a save made without regard to the modified mark would put
    // "beta" back into the file.
    folder().writeItem(QStringLiteral("B"), "changed outside");

    pickFromDropDown(0);  // B unedited: its file stays as it is
    EXPECT_EQ(itemBytes("B"), QByteArray("changed outside"));
    EXPECT_EQ(memoText(), QStringLiteral("alpha"));

    // The helper adds at the end of the text, so "alpha" becomes "alpha!".
    typeIntoMemo(QStringLiteral("!"));
    pickFromDropDown(2);  // A edited: written before C is shown
    EXPECT_EQ(itemBytes("A"), QByteArray("alpha!"));
    EXPECT_EQ(memoText(), QStringLiteral("gamma"));
    EXPECT_FALSE(memo()->isModified());
}

TEST_F(SwitchingTest, ChoosingTheEntryOfTheShownItemReadsItAgain) {
    startWithThreeItems();
    // The first pick makes B the selected entry. The second then changes no selection and must
    // still count as a choice, so reacting to selection changes alone would not be enough.
    pickFromDropDown(1);
    folder().writeItem(QStringLiteral("B"), "changed outside");

    pickFromDropDown(1);

    EXPECT_EQ(memoText(), QStringLiteral("changed outside"));
}

TEST_F(SwitchingTest, FailedLoadKeepsTheItemWhoseTextTheMemoShows) {
    startWithThreeItems();
    typeIntoMemo(QStringLiteral("!"));
    // The file goes after the list was filled, so entry 2 still names C and the load is what
    // fails.
    QFile::remove(itemPath("C"));

    pickFromDropDown(2);

    // Comparing the whole list of messages also proves that one box was shown and no second one.
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("ﾌｧｲﾙ %1 は開けません.").arg(itemPath("C"))});
    EXPECT_EQ(itemBytes("B"), QByteArray("beta!"));  // saved before the failing load
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    EXPECT_EQ(shownText(), QStringLiteral("B"));
    EXPECT_EQ(memoText(), QStringLiteral("beta!"));

    // A later save goes to the memo's own item; no file of C comes back with B's text.
    typeIntoMemo(QStringLiteral("?"));
    // Closing saves the edited memo. Had the failed load already made C the current item, this
    // save would create C's file with B's text.
    ASSERT_TRUE(window->requestClose());
    EXPECT_EQ(itemBytes("B"), QByteArray("beta!?"));
    EXPECT_FALSE(QFile::exists(itemPath("C")));
}

TEST_F(SwitchingTest, ItemTooLargeForTheMemoIsRefusedAndTheMemoKeepsItsItem) {
    startWithThreeItems();
    typeIntoMemo(QStringLiteral("!"));
    // A sparse file of several gigabytes: refused by its size, never read.
    QFile huge(itemPath("C"));
    // 6 << 30 is 6,442,450,944 bytes, beyond a 32-bit int, hence the cast before the shift.
    // Opening for writing drops "gamma", and resize() sets the length without writing that much
    // data.
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(6) << 30));
    huge.close();

    pickFromDropDown(2);

    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("文字列の大きさが ﾒﾓ の制限を越えました.")});
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    EXPECT_EQ(shownText(), QStringLiteral("B"));
    EXPECT_EQ(memoText(), QStringLiteral("beta!"));
    // An unchanged size shows that the refused item was not written over either.
    EXPECT_EQ(QFileInfo(itemPath("C")).size(), qint64(6) << 30);
}

TEST_F(SwitchingTest, FailedSaveStopsTheSwitchBeforeTheItemChanges) {
    startWithThreeItems();
    typeIntoMemo(QStringLiteral("!"));
    // B can still be read but no longer written, so the save that comes before loading A fails.
    TempFolder::makeReadOnly(itemPath("B"));

    pickFromDropDown(0);

    EXPECT_EQ(boxTexts(),
              QStringList{QStringLiteral("ﾌｧｲﾙ %1 を作成できません.").arg(itemPath("B"))});
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    EXPECT_EQ(memoText(), QStringLiteral("beta!"));
    // The mark has to survive the failed save; without it a later switch would take the text for
    // unedited and drop it.
    EXPECT_TRUE(memo()->isModified());
}

TEST_F(SwitchingTest, LongNameIsShownWholeAndOpensItsFile) {
    const QByteArray name(40, 'n');
    folder().writeItem(QString::fromLatin1(name), "long");
    writeItems({{"A", "alpha"}});
    writeSettings("A");
    start();

    // Entry 0 is A, so the long name is entry 1.
    pickFromDropDown(1);

    EXPECT_EQ(shownText(), QString::fromLatin1(name));
    EXPECT_EQ(memoText(), QStringLiteral("long"));
}

// --- Stepping ------------------------------------------------------------------------------------

TEST_F(SwitchingTest, SteppingStartsBeforeTheFirstEntry) {
    // Stepping counts from the selected entry, not from the shown item. After the start the
    // selection is -1, so the first Down gives entry 0, A, although B is shown; counting from B
    // would give C.
    startWithThreeItems();

    releaseInMemo(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(currentItem(), QStringLiteral("A"));
    EXPECT_EQ(shownText(), QStringLiteral("A"));
    EXPECT_EQ(memoText(), QStringLiteral("alpha"));

    releaseInMemo(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    EXPECT_EQ(memoText(), QStringLiteral("beta"));
    EXPECT_TRUE(memo()->hasFocus());  // the focus stays where it was
}

TEST_F(SwitchingTest, CtrlUpWithNothingSelectedGoesToTheFirstEntry) {
    startWithThreeItems();
    // From -1 there is nothing further up, so the step ends at entry 0 rather than doing nothing.
    releaseInMemo(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(currentItem(), QStringLiteral("A"));
}

TEST_F(SwitchingTest, SteppingStopsAtBothEndsAndReadsTheItemAgain) {
    // Up twice: -1 to 0, then held at 0. Down four times: -1 to 0, 1, 2, then held at 2. The last
    // press of each case thus already meets the end of the list.
    const struct {
        Qt::Key key;
        int presses;
        const char* end;
        const char* endText;
    } cases[] = {{Qt::Key_Up, 2, "A", "alpha"}, {Qt::Key_Down, 4, "C", "gamma"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        // Each case needs its own start, since selection and file contents would carry over from
        // the case before.
        fresh();
        startWithThreeItems();
        for (int i = 0; i < c.presses; ++i)
            releaseInMemo(c.key, Qt::ControlModifier);
        ASSERT_EQ(currentItem(), QString::fromUtf8(c.end));

        // Unedited: only read again, so a change made outside shows.
        folder().writeItem(QString::fromUtf8(c.end), "outside");
        releaseInMemo(c.key, Qt::ControlModifier);
        EXPECT_EQ(currentItem(), QString::fromUtf8(c.end));
        EXPECT_EQ(memoText(), QStringLiteral("outside"));

        // Edited: saved, then read again.
        typeIntoMemo(QStringLiteral("+"));
        releaseInMemo(c.key, Qt::ControlModifier);
        EXPECT_EQ(itemBytes(c.end), QByteArray("outside+"));
        EXPECT_EQ(memoText(), QStringLiteral("outside+"));
        // The text read back equals the memo's, and the memo equals the file: unmarked.
        EXPECT_FALSE(memo()->isModified());

        // So the next step only reads the file again: a text another program wrote meanwhile
        // is shown, not overwritten.
        folder().writeItem(QString::fromUtf8(c.end), "outside again");
        releaseInMemo(c.key, Qt::ControlModifier);
        EXPECT_EQ(itemBytes(c.end), QByteArray("outside again"));
        EXPECT_EQ(memoText(), QStringLiteral("outside again"));
        EXPECT_FALSE(memo()->isModified());
    }
}

TEST_F(SwitchingTest, SteppingWantsExactlyCtrl) {
    startWithThreeItems();
    // With nothing selected, a step in either direction would land on A. B staying current
    // therefore shows that none of these combinations stepped.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier},
                 {Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier},
                 {Qt::Key_Down, Qt::AltModifier},
                 {Qt::Key_Down, Qt::NoModifier},
                 {Qt::Key_Up, Qt::ShiftModifier | Qt::ControlModifier}};
    for (const auto& c : cases) {
        releaseInMemo(c.key, c.modifiers);
        EXPECT_EQ(currentItem(), QStringLiteral("B"));
        EXPECT_EQ(memoText(), QStringLiteral("beta"));
    }
}

TEST_F(SwitchingTest, SteppingActsOnTheReleaseOnlyAndOnceForARepeatingKey) {
    startWithThreeItems();
    memo()->setFocus();

    // A press without its release; the item must not change yet.
    QTest::keyPress(memo(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    // Auto-repeat sends releases of its own before the final one.
    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_Down, Qt::ControlModifier, QString(), true);
    // The last constructor argument above marks the event as auto-repeat. sendEvent() delivers it
    // before returning, so the next check already sees its effect.
    QApplication::sendEvent(memo(), &repeated);
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    QTest::keyRelease(memo(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(currentItem(), QStringLiteral("A"));
}

TEST_F(SwitchingTest, SteppingFromTheListStepsOnce) {
    startWithThreeItems();
    listKeys()->setFocus();

    // Plain Down also moves the selection when the list has the focus, so this one key could be
    // handled twice. Entry 0, not 1, shows a single step.
    QTest::keyClick(listKeys(), Qt::Key_Down, Qt::ControlModifier);

    EXPECT_EQ(currentItem(), QStringLiteral("A"));
    EXPECT_EQ(itemList()->selectedEntry(), 0);
}

TEST_F(SwitchingTest, FailedStepKeepsTheItemWhoseTextTheMemoShows) {
    startWithThreeItems();
    QFile::remove(itemPath("A"));

    releaseInMemo(Qt::Key_Down, Qt::ControlModifier);

    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("ﾌｧｲﾙ %1 は開けません.").arg(itemPath("A"))});
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    EXPECT_EQ(shownText(), QStringLiteral("B"));
    EXPECT_EQ(memoText(), QStringLiteral("beta"));
    // Stepping goes on from the entry the failed step selected.
    releaseInMemo(Qt::Key_Down, Qt::ControlModifier);
    // The failed step had moved the selection from -1 to 0, so this one reaches entry 1, B, and
    // the next entry 2, C. Were the selection put back, each step would try the missing A again.
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    releaseInMemo(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(currentItem(), QStringLiteral("C"));
}

TEST_F(SwitchingTest, SteppingAnEmptyListLoadsNothing) {
    writeItems({{"A", "alpha"}});
    // Settings that stop the start at their absent colour: no item opened, the list stays empty.
    writeSettingsText("[ﾌｫｰﾑ]\r\n前面=0\r\n");
    start();
    ASSERT_TRUE(entries().isEmpty());
    // Drops whatever the start itself reported, so that the check below sees only messages caused
    // by the steps.
    Box::clearHistory();
    // The edit gives a step something to save, though no item is open to save it to. The mark
    // still set at the end shows that no save was taken as done.
    typeIntoMemo(QStringLiteral("!"));

    releaseInMemo(Qt::Key_Down, Qt::ControlModifier);
    releaseInMemo(Qt::Key_Up, Qt::ControlModifier);

    EXPECT_TRUE(boxTexts().isEmpty());
    EXPECT_TRUE(window->currentItem().isEmpty());
    EXPECT_FALSE(QFile::exists(itemPath("")));
    EXPECT_TRUE(memo()->isModified());
}

// --- Keys in the list ----------------------------------------------------------------------------

TEST_F(SwitchingTest, ListRefusesEveryKeyButUpAndDown) {
    startWithThreeItems();
    listKeys()->setFocus();
    // Counts choices apart from their effect: choosing B again would leave the name shown
    // unchanged and slip past the text checks.
    QSignalSpy choices(itemList(), &ItemList::userChoice);

    QTest::keyClicks(listKeys(), QStringLiteral("xyz"));
    // The set mixes keys that edit text, open a drop-down or move a selection, which is why the
    // shown text, the drop-down and the choices are each checked below.
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_F4, Qt::Key_Return,
                        Qt::Key_Escape, Qt::Key_Space, Qt::Key_Home, Qt::Key_PageDown})
        QTest::keyClick(listKeys(), key);
    QTest::keyClick(listKeys(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(listKeys(), Qt::Key_X, Qt::ControlModifier);
    // Text from an input method arrives without key presses, so a filter on key events alone would
    // let it into the edit field.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("かな"));
    QApplication::sendEvent(listKeys(), &composed);

    EXPECT_EQ(shownText(), QStringLiteral("B"));
    EXPECT_FALSE(itemList()->view()->isVisible());
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    EXPECT_EQ(choices.count(), 0);
    EXPECT_TRUE(listKeys()->hasFocus());
}

TEST_F(SwitchingTest, AltDownOpensTheDropDown) {
    startWithThreeItems();
    listKeys()->setFocus();

    QTest::keyClick(listKeys(), Qt::Key_Down, Qt::AltModifier);

    EXPECT_TRUE(itemList()->view()->isVisible());
    // Opening the drop-down is not yet a choice.
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    itemList()->hidePopup();
}

TEST_F(SwitchingTest, UpAndDownInTheListSwitchAndFocusTheMemo) {
    startWithThreeItems();

    listKeys()->setFocus();
    QTest::keyClick(listKeys(), Qt::Key_Down);
    EXPECT_EQ(currentItem(), QStringLiteral("A"));
    EXPECT_EQ(memoText(), QStringLiteral("alpha"));
    EXPECT_TRUE(memo()->hasFocus());

    // The switch before moved the focus to the memo, so the list needs it back for the second key.
    listKeys()->setFocus();
    QTest::keyClick(listKeys(), Qt::Key_Down);
    QTest::keyClick(memo(), Qt::Key_Z);  // the next key reaches the memo
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    // After a load the cursor stands at the start of the text, so the z lands before "beta".
    EXPECT_EQ(memoText(), QStringLiteral("zbeta"));
}

TEST_F(SwitchingTest, TabMovesBetweenMemoAndList) {
    startWithThreeItems();
    memo()->setFocus();

    QTest::keyClick(memo(), Qt::Key_Tab);
    EXPECT_TRUE(itemList()->hasFocus());
    QTest::keyClick(listKeys(), Qt::Key_Tab);
    EXPECT_TRUE(memo()->hasFocus());
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier.
    QTest::keyClick(memo(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(itemList()->hasFocus());

    // Leaving the list with the name of an entry shown is no choice of that entry.
    EXPECT_EQ(itemList()->selectedEntry(), -1);
    // Tab moved the focus and put no tab character into the memo.
    EXPECT_EQ(memoText(), QStringLiteral("beta"));
}

TEST_F(SwitchingTest, ContextMenuOfTheListIsListMenu) {
    startWithThreeItems();
    ASSERT_EQ(listMenu()->actions(), QList<QAction*>{copyNameAction()});
    EXPECT_EQ(copyNameAction()->text(), QStringLiteral("ｺﾋﾟｰ"));

    // The event takes the position twice, in the widget's own and in global coordinates, and the
    // two must name the same point.
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5),
                              listKeys()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(listKeys(), &request);

    EXPECT_TRUE(listMenu()->isVisible());
    listMenu()->hide();
}

// --- Layout --------------------------------------------------------------------------------------

TEST_F(SwitchingTest, DesignedLayout) {
    start();
    EXPECT_EQ(Child<QFrame>(*window, "toolStrip")->geometry(), QRect(0, 0, 202, 25));
    EXPECT_EQ(itemList()->geometry(), QRect(4, 32, 195, 20));
    // The memo ends at 4 + 195 = 199 in a strip width of 202, leaving 3 pixels at the right. The
    // list ends at 32 + 20 = 52, 4 pixels above the memo.
    EXPECT_EQ(memo()->geometry(), QRect(4, 56, 195, 114));
    const QList<QToolButton*> strip = {closeButton(),      addButton(),     deleteButton(),
                                       itemDialogButton(), optionsButton(), printButton(),
                                       dateButton(),       helpButton()};
    for (int i = 0; i < strip.size(); ++i) {
        // Buttons 25 wide stand 24 apart, so neighbours share a one-pixel column. The last begins
        // at 168 and ends at 193, within the strip's 202.
        EXPECT_EQ(strip[i]->geometry(), QRect(24 * i, 0, 25, 25))
            << strip[i]->objectName().toStdString();
        // Without a focus policy a click leaves the focus where it was, and Tab goes straight
        // between memo and list.
        EXPECT_EQ(strip[i]->focusPolicy(), Qt::NoFocus);
    }
}

// "Op" and "Date" are drawn bold in their designed sizes, whole within their buttons, by a Latin
// face that holds every letter of them: a Japanese family's bold face, several megabytes, is not
// loaded for two captions.
TEST_F(SwitchingTest, TextCaptionsAreBoldInALatinFace) {
    start();
    const struct {
        QToolButton* button;
        QString caption;
        int pixels;
    } captions[] = {{optionsButton(), QStringLiteral("Op"), 12},
                    {dateButton(), QStringLiteral("Date"), 11}};
    for (const auto& c : captions) {
        SCOPED_TRACE(c.caption.toStdString());
        EXPECT_EQ(c.button->text(), c.caption);
        // QFontInfo describes the font really used after matching, whereas the button's QFont only
        // tells what was asked for.
        const QFontInfo info(c.button->font());
        EXPECT_TRUE(info.bold());
        EXPECT_EQ(info.pixelSize(), c.pixels);
        EXPECT_FALSE(QFontDatabase::writingSystems(info.family()).contains(QFontDatabase::Japanese))
            << info.family().toStdString();
        const QFontMetrics metrics(c.button->font());
        for (QChar letter : c.caption)
            EXPECT_TRUE(metrics.inFont(letter)) << letter.toLatin1();
        EXPECT_LE(metrics.horizontalAdvance(c.caption), c.button->width());
    }
}

TEST_F(SwitchingTest, ResizeRuleKeepsListAndMemoAlongTheWindow) {
    start();
    // Measured after the start, so the checks below compare growth and do not depend on the
    // designed sizes.
    const QSize list = itemList()->size();
    const QSize memoSize = memo()->size();

    window->resize(window->width() + 100, window->height());
    EXPECT_EQ(itemList()->size(), list + QSize(100, 0));
    EXPECT_EQ(memo()->size(), memoSize + QSize(100, 0));

    window->resize(window->width(), window->height() + 50);
    EXPECT_EQ(itemList()->size(), list + QSize(100, 0));
    EXPECT_EQ(memo()->size(), memoSize + QSize(100, 50));
    EXPECT_EQ(itemList()->pos(), QPoint(4, 32));
    EXPECT_EQ(memo()->pos(), QPoint(4, 56));

    window->resize(0, 40);  // the window's smallest size, below the memo's margins
    // The window may not become as narrow as asked, so its actual width is used. The 7 is the left
    // margin of 4 plus the right margin of 3.
    EXPECT_EQ(itemList()->width(), window->width() - 7);
    // The memo begins at 56, below a window 40 high. Its height would come out negative and is
    // held at 0.
    EXPECT_EQ(memo()->size(), QSize(window->width() - 7, 0));
}

// --- Activation ------------------------------------------------------------------------------

TEST_F(SwitchingTest, ActivationMakesTheListFollowTheMemo) {
    writeItems({{"A", "alpha"}});
    // Font size and style are set to values the list must not take over: it follows the memo's
    // family and colours but keeps 12 pixels, upright and not bold.
    writeSettingsText(
        "[項目]\r\n項目名=A\r\n[ﾌｫﾝﾄ]\r\n種類=Noto Serif CJK JP\r\nｻｲｽﾞ=20\r\n色=clRed\r\n"
        "Style=3\r\n[ﾌｫｰﾑ]\r\nBack=clAqua\r\n");

    start();

    EXPECT_EQ(itemList()->palette().color(QPalette::Base), QColor(0, 255, 255));
    EXPECT_EQ(itemList()->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(itemList()->font().family(), QStringLiteral("Noto Serif CJK JP"));
    EXPECT_EQ(itemList()->font().pixelSize(), 12);
    EXPECT_FALSE(itemList()->font().bold());
    EXPECT_FALSE(itemList()->font().italic());
    EXPECT_TRUE(memo()->hasFocus());
    // And it is drawn so: the empty part of the edit field shows the memo's background.
    const QImage drawn = itemList()->grab().toImage();
    // The point lies 30 pixels in from the right edge at half height, well to the right of the
    // one-letter name.
    EXPECT_EQ(QColor(drawn.pixel(drawn.width() - 30, drawn.height() / 2)), QColor(0, 255, 255));
}

TEST_F(SwitchingTest, OnlyTheFirstActivationComesFromTheProgramItself) {
    startWithThreeItems();
    // A second window takes the activation away, so the main window can later be activated from
    // within the program.
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // The memo shows item C while the list still shows B.
    window->openItem(Sjis("C"));
    // The list gets the focus while its window is inactive, to see whether coming back moves it to
    // the memo.
    listKeys()->setFocus();

    window->activateWindow();
    // Activation arrives through the window system some time after the request, so the checks have
    // to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // Coming back from another window is no activation of the program's own.
    EXPECT_EQ(shownText(), QStringLiteral("B"));
    EXPECT_TRUE(listKeys()->hasFocus());

    // A dialog that closes runs it; while the window is disabled the shown text stays.
    window->setEnabled(false);
    // Called directly, in place of a closing dialog. The disabled window must leave the list at B;
    // once enabled, the same call brings the list to C and the focus to the memo.
    window->onActivated();
    EXPECT_EQ(shownText(), QStringLiteral("B"));
    window->setEnabled(true);
    window->onActivated();
    EXPECT_EQ(shownText(), QStringLiteral("C"));
    EXPECT_TRUE(memo()->hasFocus());
}

}  // namespace
