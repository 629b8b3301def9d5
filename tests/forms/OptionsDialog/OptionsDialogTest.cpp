// The options dialog: the stay-in-front option written at once, the lock, the memo's font and
// background colour, the keys and the dialog protocol with the main window.

#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>

#include <QFontInfo>
#include <QLineEdit>
#include <QWheelEvent>
#include "forms/WindowFixture.h"
#include "widgets/FontColorDialog.h"
#include "widgets/MemoEdit.h"

namespace {

// Most cases follow one path: write the files, start the program, open the dialog, act on it,
// close it. The stay-in-front state lives in three places that change at different times. The
// settings file changes on a click, the dialog holds the state in frontState() while it is open,
// and the main window gets it back at the close. The cases therefore check the file before the
// close and the window after it.
class OptionsDialogTest : public WindowTest {
protected:
    // Items A and B, A shown on a white memo; a settings file without "前面".
    void startProgram(bool unlocked = true) {
        // The files have to be in place before start(), because the start-up reads them, the lock
        // among other things.
        writeItems({{"A", "text A"}, {"B", "text B"}});
        // Without an entry for the front state, storedFrontState() gives nullopt until something
        // writes one, so a case can tell "not written" from "written as normal".
        writeSettings("A", {.back = "clWhite", .unlocked = unlocked});
        start();
    }

    // The whole file as raw bytes: comparing two readings shows a change anywhere in it, not just
    // in the entry a case is about.
    QByteArray settingsBytes() const { return folder().readFile(QStringLiteral("ペノカ.ini")); }

    // The buttons' own state, also while the main window is disabled.
    bool locked() const {
        // isEnabled() would be false for both buttons whenever the options dialog has disabled the
        // main window. isEnabledTo(window) leaves the window's own state out.
        return !addButton()->isEnabledTo(window.get()) &&
               !deleteButton()->isEnabledTo(window.get());
    }
    // Not the negation of locked(): with one button enabled and the other disabled both functions
    // return false, so a half-applied lock fails whichever of the two a case expects.
    bool unlocked() const {
        return addButton()->isEnabledTo(window.get()) && deleteButton()->isEnabledTo(window.get());
    }

    // color() without a group reads the palette's current group. For a widget in a disabled window
    // that is the Disabled group, so a check made while the dialog is open sees the colours of the
    // disabled list.
    QColor listTextColor() const { return itemList()->palette().color(QPalette::Text); }
    QColor listBackColor() const { return itemList()->palette().color(QPalette::Base); }

    // Gives the list other looks, so that a test sees what the dialog gives it.
    void disguiseList() {
        // The family is a name that is not installed. QFont::family() returns the name asked for,
        // not the face drawn, so a later comparison still notices if this name was left in place.
        QFont font = itemList()->font();
        font.setFamily(QStringLiteral("NoSuchFamily"));
        itemList()->setFont(font);
        QPalette palette = itemList()->palette();
        // setColor() without a group sets the colour in all groups, so the disguise also shows
        // while the main window, and the list with it, is disabled.
        palette.setColor(QPalette::Text, QColor(1, 2, 3));
        palette.setColor(QPalette::Base, QColor(4, 5, 6));
        itemList()->setPalette(palette);
    }
};

// --- The stay-in-front option -----------------------------------------------------------------

TEST_F(OptionsDialogTest, FirstShowingWritesFrontOnlyWhenTheMainWindowStaysInFront) {
    for (const bool inFront : {true, false}) {
        SCOPED_TRACE(inFront ? "in front" : "normal");
        fresh();
        startProgram();
        // Set before the opening, because the dialog takes over the main window's state when it is
        // first activated and drops it from the window.
        window->setStaysInFront(inFront);

        openOptions();

        EXPECT_EQ(stayInFrontCheck()->isChecked(), inFront);
        // Only the in-front state leaves an entry, the value 1. For a normal window the opening
        // writes nothing, and the file stays without the entry.
        EXPECT_EQ(storedFrontState(), inFront ? std::optional<int>(1) : std::nullopt);
        EXPECT_EQ(optionsDialog()->frontState(),
                  inFront ? storage::FrontState::InFront : storage::FrontState::Normal);
        // The window is out of front in both rounds while the dialog is open. In the in-front
        // round the state survives only in the dialog's frontState(), from which the close
        // restores it.
        EXPECT_FALSE(window->staysInFront());
        EXPECT_FALSE(window->isEnabled());
        EXPECT_TRUE(boxTexts().isEmpty());

        optionsCloseButton()->click();
        EXPECT_EQ(window->staysInFront(), inFront);
        EXPECT_TRUE(window->isEnabled());
        EXPECT_FALSE(optionsDialog()->isVisible());
    }
}

TEST_F(OptionsDialogTest, TickingWritesAtOnceAndTheMainWindowFollowsAfterTheClose) {
    startProgram();
    openOptions();

    QTest::mouseClick(stayInFrontCheck(), Qt::LeftButton);
    EXPECT_EQ(storedFrontState(), 1);
    // The click has reached the file, but the window must not go in front of the open dialog, so
    // it changes only at the close.
    EXPECT_FALSE(window->staysInFront());
    optionsCloseButton()->click();
    EXPECT_TRUE(window->staysInFront());

    openOptions();
    EXPECT_TRUE(stayInFrontCheck()->isChecked());
    EXPECT_FALSE(window->staysInFront());
    QTest::mouseClick(stayInFrontCheck(), Qt::LeftButton);
    // Unticking stores 2 and does not remove the entry. The stored states are thus 1 for in front,
    // 2 for normal, and no entry at all before the first write.
    EXPECT_EQ(storedFrontState(), 2);
    optionsCloseButton()->click();
    EXPECT_FALSE(window->staysInFront());
}

TEST_F(OptionsDialogTest, TickingAndUntickingBeforeTheCloseWritesTwiceAndTheLastStateWins) {
    startProgram();
    openOptions();

    stayInFrontCheck()->setFocus();
    // The Space key takes the same route as the mouse: each flip of the box writes at once, first
    // 1, then 2.
    QTest::keyClick(stayInFrontCheck(), Qt::Key_Space);
    EXPECT_EQ(storedFrontState(), 1);
    QTest::keyClick(stayInFrontCheck(), Qt::Key_Space);
    EXPECT_EQ(storedFrontState(), 2);
    optionsCloseButton()->click();
    EXPECT_FALSE(window->staysInFront());

    openOptions();
    // The box starts unticked, as the first half left it, so three clicks go on, off, on, and the
    // last write is 1.
    QTest::mouseClick(stayInFrontCheck(), Qt::LeftButton);
    QTest::mouseClick(stayInFrontCheck(), Qt::LeftButton);
    QTest::mouseClick(stayInFrontCheck(), Qt::LeftButton);
    EXPECT_EQ(storedFrontState(), 1);
    optionsDialog()->close();
    EXPECT_TRUE(window->staysInFront());
}

TEST_F(OptionsDialogTest, ReopeningShowsTheBoxesInTheMainWindowsPresentState) {
    startProgram();
    openOptions();
    optionsCloseButton()->click();
    ASSERT_EQ(storedFrontState(), std::nullopt);

    // The main window went in front by other means since the last close.
    window->setStaysInFront(true);
    // The first opening found a normal window and wrote nothing. This one finds the window in
    // front, so it ticks the box and writes 1: the state is read anew at each opening, not
    // remembered from the last one.
    openOptions();
    EXPECT_TRUE(stayInFrontCheck()->isChecked());
    EXPECT_EQ(storedFrontState(), 1);
    EXPECT_FALSE(lockCheck()->isChecked());
    optionsCloseButton()->click();

    // Locked by other means (the start-up reads the lock from the settings file).
    addButton()->setEnabled(false);
    // Just the add button has been disabled, and the delete button is still enabled. That is
    // enough to tick the lock box, and locked() then shows that the delete button has followed.
    openOptions();
    EXPECT_TRUE(lockCheck()->isChecked());
    EXPECT_TRUE(locked());  // the activation's click handling locks both
    optionsCloseButton()->click();
}

TEST_F(OptionsDialogTest, AFailedWriteDuringTheActivationIsShownAndTheActivationFinishes) {
    // Started locked, so that the ticked lock box checked below shows that the activation went on
    // past the failed write.
    startProgram(/*unlocked=*/false);
    // The file turns read-only after the start, since startProgram() itself has to write it.
    TempFolder::makeReadOnly(folder().settingsPath());
    const QByteArray before = settingsBytes();
    // An opening writes only for a window that stays in front. Without this line there would be no
    // write to fail.
    window->setStaysInFront(true);

    openOptions();

    ASSERT_EQ(Box::history().size(), 1);
    EXPECT_EQ(Box::history()[0].kind, Box::Error);
    EXPECT_EQ(Box::history()[0].text,
              QStringLiteral("%1 に書き込めません.").arg(folder().settingsPath()));
    EXPECT_EQ(settingsBytes(), before);
    EXPECT_TRUE(stayInFrontCheck()->isChecked());
    EXPECT_TRUE(lockCheck()->isChecked());
    EXPECT_FALSE(window->staysInFront());
    // The failed write costs the file entry alone: the dialog still holds the state, and the close
    // gives it back to the window.
    EXPECT_EQ(optionsDialog()->frontState(), storage::FrontState::InFront);

    optionsCloseButton()->click();
    EXPECT_TRUE(window->staysInFront());
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(OptionsDialogTest, AFailedWriteOnAClickLeavesTheFlagForTheClose) {
    startProgram();
    TempFolder::makeReadOnly(folder().settingsPath());
    // The main window is normal here, so the opening tries no write, and the single message
    // expected below can come only from the click.
    openOptions();

    QTest::mouseClick(stayInFrontCheck(), Qt::LeftButton);

    EXPECT_EQ(boxTexts(),
              QStringList{QStringLiteral("%1 に書き込めません.").arg(folder().settingsPath())});
    // The file still has no entry although the box is ticked. The close goes by the dialog's flag
    // and not by the file, so the window comes to the front all the same.
    EXPECT_EQ(storedFrontState(), std::nullopt);
    optionsCloseButton()->click();
    EXPECT_TRUE(window->staysInFront());
}

// --- The lock ---------------------------------------------------------------------------------

TEST_F(OptionsDialogTest, TheLockBoxSwitchesBothButtonsAtOnceWithoutWriting) {
    startProgram();
    openOptions();
    // Taken after the opening, which may write the front state itself. From here on the lock is
    // the only thing that changes.
    const QByteArray before = settingsBytes();

    QTest::mouseClick(lockCheck(), Qt::LeftButton);
    EXPECT_TRUE(locked());
    EXPECT_TRUE(optionsDialog()->isVisible());

    QTest::mouseClick(lockCheck(), Qt::LeftButton);
    EXPECT_TRUE(unlocked());

    QTest::mouseClick(lockCheck(), Qt::LeftButton);
    optionsCloseButton()->click();
    EXPECT_TRUE(locked());
    // Compared after the close, so this covers the three clicks and the closing as well.
    EXPECT_EQ(settingsBytes(), before);
}

// --- Keys -------------------------------------------------------------------------------------

TEST_F(OptionsDialogTest, EnterReleasedOnAFocusedBoxFlipsIt) {
    startProgram();
    openOptions();

    stayInFrontCheck()->setFocus();
    QTest::keyPress(stayInFrontCheck(), Qt::Key_Return);
    EXPECT_FALSE(stayInFrontCheck()->isChecked());  // the press does nothing
    // Released with Shift held, and below with Ctrl: modifiers do not keep Enter from flipping the
    // box.
    QTest::keyRelease(stayInFrontCheck(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(stayInFrontCheck()->isChecked());
    EXPECT_EQ(storedFrontState(), 1);

    lockCheck()->setFocus();
    // The keypad's Enter is a key code of its own in Qt, Key_Enter beside Key_Return, so it needs
    // its own check.
    QTest::keyClick(lockCheck(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(lockCheck()->isChecked());
    EXPECT_TRUE(locked());
    QTest::keyClick(lockCheck(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(lockCheck()->isChecked());
    EXPECT_TRUE(unlocked());

    EXPECT_TRUE(optionsDialog()->isVisible());  // there is no default button
}

TEST_F(OptionsDialogTest, EnterOnTheCloseButtonCloses) {
    startProgram();
    openOptions();
    optionsCloseButton()->setFocus();

    // keyClick() sends the press and the release, so this case does not tell which of the two
    // closes the dialog.
    QTest::keyClick(optionsCloseButton(), Qt::Key_Return);

    EXPECT_FALSE(optionsDialog()->isVisible());
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(OptionsDialogTest, EscapeAndTheCloseBoxCloseLikeTheCloseButton) {
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "close box");
        fresh();
        startProgram();
        openOptions();
        QTest::mouseClick(stayInFrontCheck(), Qt::LeftButton);
        QTest::mouseClick(lockCheck(), Qt::LeftButton);

        if (byEscape) {
            lockCheck()->setFocus();
            QTest::keyPress(lockCheck(), Qt::Key_Escape);
            EXPECT_TRUE(optionsDialog()->isVisible());  // the press closes nothing
            // The dialog acts on the release, here with Ctrl held to show that modifiers do not
            // matter.
            QTest::keyRelease(lockCheck(), Qt::Key_Escape, Qt::ControlModifier);
        } else {
            optionsDialog()->close();
        }

        EXPECT_FALSE(optionsDialog()->isVisible());
        EXPECT_TRUE(window->isEnabled());
        EXPECT_TRUE(window->staysInFront());
        EXPECT_TRUE(locked());
        // The close also hands the focus back to the memo, so the user can type on at once.
        EXPECT_EQ(window->focusWidget(), memo());

        // Hidden, not destroyed: the boxes keep their state.
        openOptions();
        EXPECT_TRUE(stayInFrontCheck()->isChecked());
        EXPECT_TRUE(lockCheck()->isChecked());
    }
}

TEST_F(OptionsDialogTest, LaidOutAsAFixedDialogOfItsOwn) {
    startProgram();
    openOptions();
    EXPECT_EQ(optionsDialog()->size(), QSize(221, 204));
    // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
    EXPECT_EQ(optionsDialog()->minimumSize(), optionsDialog()->maximumSize());
    EXPECT_EQ(optionsDialog()->windowTitle(), QStringLiteral("ｵﾌﾟｼｮﾝ"));
    EXPECT_TRUE(optionsDialog()->isWindow());
    EXPECT_EQ(optionsDialog()->parentWidget(), nullptr);
    EXPECT_FALSE(optionsDialog()->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_TRUE(optionsDialog()->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(optionsDialog()->focusWidget(), stayInFrontCheck());
    EXPECT_EQ(fontButton()->parentWidget(), memoGroup());
}

// --- Font and background colour ---------------------------------------------------------------

// An installed family that is neither the memo's nor the one that stands in for it.
QString OtherFamily(const QString& used) {
    // QFontInfo names the face really drawn when the asked-for one is not installed. Choosing that
    // face would change the name but not the look, so it is ruled out too.
    const QString standIn = QFontInfo(QFont(used)).family();
    // The dialog offers only fonts that can show Japanese.
    for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
        if (family != used && family != standIn && !QFontDatabase::isPrivateFamily(family))
            return family;
    }
    // Getting the passed name back means that no other family was found. The confirming case
    // asserts on this, as it would otherwise test a change that is none.
    return used;
}

TEST_F(OptionsDialogTest, AConfirmedFontReachesTheMemoWholeAndTheListByFaceAndColour) {
    startProgram();
    openOptions();
    const QFont listBefore = itemList()->font();
    const QString family = OtherFamily(memo()->font().family());
    ASSERT_NE(family, memo()->font().family());

    // Filled in by the callback below. A failed ASSERT inside a lambda leaves just the lambda and
    // not the test, so the checks after withModal() also catch a callback that stopped early.
    QFont chosen;
    storage::ColorValue chosenColor = 0;
    withModal([&] { fontButton()->click(); },
              [&](QWidget* modal) {
                  auto* dialog = qobject_cast<FontColorDialog*>(modal);
                  ASSERT_NE(dialog, nullptr);
                  auto* fontDialog = dialog->findChild<QFontDialog*>(QStringLiteral("fontDialog"));
                  auto* colorBox = dialog->findChild<QComboBox*>(QStringLiteral("colorBox"));
                  ASSERT_NE(fontDialog, nullptr);
                  ASSERT_NE(colorBox, nullptr);
                  // The dialog opens with the memo's font and colour.
                  EXPECT_EQ(dialog->currentFont().family(), memo()->font().family());
                  EXPECT_EQ(fontDialog->currentFont().pointSize(), 9);
                  EXPECT_EQ(dialog->currentColor(), 0);  // clBlack

                  QFont font(family);
                  font.setPointSize(20);
                  font.setUnderline(true);
                  font.setStrikeOut(true);
                  fontDialog->setCurrentFont(font);
                  colorBox->setCurrentIndex(9);  // clRed
                  // Read back from the dialog, so that the memo and the list are compared with
                  // what the dialog reports and not with what was put in.
                  chosen = dialog->currentFont();
                  chosenColor = dialog->currentColor();
                  dialog->accept();
              });

    ASSERT_EQ(chosen.family(), family);
    // A stored colour has red in its lowest byte, then green, then blue. Pure red is therefore
    // 0x0000FF and not 0xFF0000.
    ASSERT_EQ(chosenColor, 0x0000FF);
    EXPECT_EQ(memo()->font().family(), chosen.family());
    EXPECT_EQ(settings().memo.fontSize, 20);
    EXPECT_EQ(settings().memo.fontStyle & 0x0C, 0x0C);  // underline and strike-out
    EXPECT_EQ(settings().memo.fontColor, 0x0000FF);

    EXPECT_EQ(itemList()->font().family(), chosen.family());
    EXPECT_EQ(listTextColor(), QColor(255, 0, 0));
    // A QFont holds its size in pixels or in points and returns -1 for the other. Comparing both
    // covers the list's font whichever way it was set: the chosen 20 points must not reach it.
    EXPECT_EQ(itemList()->font().pixelSize(), listBefore.pixelSize());
    EXPECT_EQ(itemList()->font().pointSize(), listBefore.pointSize());
    EXPECT_FALSE(itemList()->font().underline());
    EXPECT_FALSE(itemList()->font().strikeOut());
    EXPECT_EQ(itemList()->font().bold(), listBefore.bold());
    EXPECT_TRUE(optionsDialog()->isVisible());
}

TEST_F(OptionsDialogTest, ACancelledFontLeavesTheMemoAndGivesTheListTheMemosFaceAndColour) {
    startProgram();
    openOptions();
    // A colour other than the black of the settings. Its bytes read blue 0x80, green 0x80, red 0,
    // which gives the QColor(0, 128, 128) expected of the list.
    changeMemoLook([](storage::MemoLook& look) { look.fontColor = 0x808000; });  // clTeal
    const QFont memoBefore = memo()->font();
    // Without the disguise the list could already have the memo's face and colour, and the case
    // would pass even if cancelling did nothing to it.
    disguiseList();

    withModal(
        [&] { fontButton()->click(); },
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<FontColorDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            QFont font(OtherFamily(memoBefore.family()));
            font.setPointSize(30);
            dialog->findChild<QFontDialog*>(QStringLiteral("fontDialog"))->setCurrentFont(font);
            dialog->findChild<QComboBox*>(QStringLiteral("colorBox"))->setCurrentIndex(12);
            // Both values were changed in the dialog before the rejection, so neither may show up
            // in the memo or in the list.
            dialog->reject();
        });

    EXPECT_EQ(memo()->font(), memoBefore);
    EXPECT_EQ(settings().memo.fontColor, 0x808000);
    EXPECT_EQ(itemList()->font().family(), memoBefore.family());
    EXPECT_EQ(listTextColor(), QColor(0, 128, 128));
}

TEST_F(OptionsDialogTest, ConfirmingUnchangedKeepsAFaceNotInstalledAndAColourOutsideTheSixteen) {
    startProgram();
    openOptions();
    changeMemoLook([](storage::MemoLook& look) { look.fontColor = 0x123456; });
    changeMemoLook([](storage::MemoLook& look) {
        look.fontStyle = 0x31;
    });  // bold, and bits that only travel along
    const QString face = memo()->font().family();
    // A precondition: with the face installed, keeping its name would prove nothing, because the
    // font dialog could offer that very name.
    ASSERT_FALSE(QFontDatabase::families().contains(face));

    withModal([&] { fontButton()->click(); },
              [&](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });

    EXPECT_EQ(settings().memo.fontColor, 0x123456);
    EXPECT_EQ(memo()->font().family(), face);
    EXPECT_EQ(settings().memo.fontSize, 9);
    // Of 0x31 the mask 0xF0 leaves 0x30: the bits with no meaning for the font come through a
    // confirmation unchanged.
    EXPECT_EQ(settings().memo.fontStyle & 0xF0, 0x30);
    EXPECT_EQ(itemList()->font().family(), face);
}

// A confirmed colour reaches the memo and the list; a cancelled one leaves the memo and gives
// the list the memo's colour.
TEST_F(OptionsDialogTest, TheColourDialogGivesTheListTheMemosColour) {
    struct Case {
        const char* what;
        // With nullopt the memo keeps the clWhite that startProgram() wrote.
        std::optional<storage::ColorValue> memoBack;  // set before the dialog opens
        QColor opensOn;
        QColor chosen;
        bool confirmed;
        storage::ColorValue stored;
        QColor list;
    };
    // The first case stores 10 | 20 << 8 | 30 << 16, which is 0x1E140A, red in the lowest byte. In
    // the second, 0x80FFFF is read the same way: red 255, green 255, blue 128.
    const Case cases[] = {
        {"confirmed", std::nullopt, QColor(Qt::white) /* the memo's clWhite */, QColor(10, 20, 30),
         true, 10 | 20 << 8 | 30 << 16, QColor(10, 20, 30)},
        {"cancelled", 0x80FFFF, QColor(255, 255, 128), QColor(200, 0, 0), false, 0x80FFFF,
         QColor(255, 255, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        startProgram();
        openOptions();
        if (c.memoBack)
            changeMemoLook([&](storage::MemoLook& look) { look.backColor = *c.memoBack; });
        // The list's colours now match neither the memo's nor the chosen one, so the colour found
        // afterwards must have come from the dialog's handling, also when it was cancelled.
        disguiseList();

        withModal([&] { backColorButton()->click(); },
                  [&](QWidget* modal) {
                      auto* dialog = qobject_cast<QColorDialog*>(modal);
                      ASSERT_NE(dialog, nullptr);
                      EXPECT_EQ(dialog->currentColor(), c.opensOn);
                      dialog->setCurrentColor(c.chosen);
                      if (c.confirmed)
                          dialog->accept();
                      else
                          dialog->reject();
                  });

        EXPECT_EQ(settings().memo.backColor, c.stored);
        EXPECT_EQ(listBackColor(), c.list);
        // Ties the two together: the list shows the memo's stored colour whether the dialog was
        // confirmed or cancelled.
        EXPECT_EQ(ToQColor(settings().memo.backColor), c.list);
    }
}

TEST_F(OptionsDialogTest, TheCommonDialogsAreNoNewActivation) {
    startProgram();
    window->setStaysInFront(true);
    openOptions();
    ASSERT_EQ(optionsDialog()->frontState(), storage::FrontState::InFront);

    withModal([&] { backColorButton()->click(); },
              [&](QWidget* modal) {
                  // Waits until the colour dialog is really active, so that the options dialog has
                  // lost the activation and gets it back afterwards.
                  EXPECT_TRUE(waitActive(modal));
                  static_cast<QDialog*>(modal)->reject();
              });
    optionsDialog()->activateWindow();
    ASSERT_TRUE(waitActive(optionsDialog()));

    // The main window is out of front while the dialog is open. Taking its state over again now
    // would turn the flag to Normal, and the close would no longer bring the window back in front.
    EXPECT_EQ(optionsDialog()->frontState(), storage::FrontState::InFront);
    EXPECT_FALSE(window->staysInFront());
    optionsCloseButton()->click();
    EXPECT_TRUE(window->staysInFront());
}

// The memo zoomed with Ctrl and the wheel: the font dialog opens on the size set, not the size
// shown, also for the size 0, which leaves the height to the platform; the memo then shows the
// size confirmed.
TEST_F(OptionsDialogTest, FontDialogOpensOnTheSizeSetWhileTheMemoIsZoomed) {
    writeItems({{"A", "text A"}});
    writeSettingsText(
        "[項目]\r\n項目名=A\r\n[ﾌｫﾝﾄ]\r\n種類=ＭＳ Ｐゴシック\r\nｻｲｽﾞ=0\r\n"
        "色=clBlack\r\nStyle=0\r\n[ﾌｫｰﾑ]\r\nBack=clWhite\r\nLeft=10\r\n"
        "Top=20\r\nWidth=300\r\nHeight=250\r\n[ｵﾌﾟｼｮﾝ]\r\nLock=1\r\n");
    start();
    ASSERT_EQ(settings().memo.fontSize, 0);
    const int platform = memo()->font().pointSize();
    // pointSize() is -1 for a font sized in pixels, and the sums below need a real point size.
    ASSERT_GT(platform, 0);
    QWidget* viewport = memo()->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // A wheel notch is an angle delta of 120, so this is three notches up. The pixel delta stays
    // empty, as with a plain mouse wheel.
    QWheelEvent notches(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 3 * 120), Qt::NoButton,
                        Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &notches);
    // One point for each notch: a platform size of 9 would now show as 12, while the size set is
    // still the 9.
    ASSERT_EQ(memo()->font().pointSize(), platform + 3);
    openOptions();
    withModal([&] { fontButton()->click(); },
              [&](QWidget* modal) {
                  auto* dialog = qobject_cast<FontColorDialog*>(modal);
                  ASSERT_NE(dialog, nullptr);
                  EXPECT_EQ(dialog->currentFont().pointSize(), platform);
                  dialog->accept();
              });
    // Confirming replaces the stored 0 by the size the dialog showed, so the height is no longer
    // left to the platform. The zoom is gone as well, as the memo shows exactly that size.
    EXPECT_EQ(settings().memo.fontSize, platform);
    EXPECT_EQ(memo()->font().pointSize(), platform);
    optionsCloseButton()->click();
}

// Escape in the font dialog or the colour dialog closes that dialog alone: the options dialog,
// which closes on Escape's release, never gets the release.
TEST_F(OptionsDialogTest, EscapeInTheFontAndColourDialogsClosesOnlyThem) {
    startProgram();
    openOptions();
    // Both dialogs run in one session of the options dialog, so the second round also shows that
    // the first one left it usable.
    for (QPushButton* opener : {fontButton(), backColorButton()}) {
        SCOPED_TRACE(opener->objectName().toStdString());
        withModal([&] { opener->click(); },
                  [&](QWidget* modal) {
                      ASSERT_TRUE(waitActive(modal));
                      QWidget* focused = QApplication::focusWidget();
                      ASSERT_NE(focused, nullptr);
                      QTest::keyPress(focused, Qt::Key_Escape);
                      // The release goes where the focus is then: to the options dialog when
                      // the press has closed the modal dialog.
                      QWidget* releasedIn = modal->isVisible() ? QApplication::focusWidget()
                                                               : optionsDialog()->focusWidget();
                      ASSERT_NE(releasedIn, nullptr);
                      QTest::keyRelease(releasedIn, Qt::Key_Escape);
                      // By now the modal dialog must be closed, whether it went on the press or on
                      // the release.
                      EXPECT_FALSE(modal->isVisible());
                  });
        EXPECT_TRUE(optionsDialog()->isVisible());
        EXPECT_FALSE(window->isEnabled()) << "the options dialog is still open";
    }
    optionsCloseButton()->click();
}

// The font dialog opens on the face the memo draws with, lists only fonts that can show
// Japanese with a Japanese sample, and gives the asked-for name back when nothing changed.
TEST_F(OptionsDialogTest, FontDialogOpensOnTheDrawnFaceFilteredToJapanese) {
    startProgram();  // the program's stand-ins for the Windows faces are in place
    const QFont asked(QStringLiteral("ＭＳ Ｐゴシック"), 9);
    // Made on its own, without the options dialog, so what is checked here is the font dialog's
    // own doing.
    FontColorDialog dialog;
    dialog.setCurrentFont(asked);
    auto* fontDialog = dialog.findChild<QFontDialog*>(QStringLiteral("fontDialog"));
    ASSERT_NE(fontDialog, nullptr);
    EXPECT_EQ(fontDialog->currentFont().family(), QFontInfo(asked).family());
    auto* writingSystems = fontDialog->findChild<QComboBox*>();
    ASSERT_NE(writingSystems, nullptr);
    // The font dialog's writing systems stand in the order of the enumeration, so the index can be
    // compared with the enumerator itself.
    EXPECT_EQ(writingSystems->currentIndex(), int(QFontDatabase::Japanese));
    auto* sample = fontDialog->findChild<QLineEdit*>(QString(), Qt::FindChildrenRecursively);
    bool japaneseSample = false;
    // The font dialog has several line edits, the sample being one of them. They are searched by
    // content, and the one found above serves just for the failure message.
    for (QLineEdit* edit : fontDialog->findChildren<QLineEdit*>())
        japaneseSample |=
            edit->text() == QFontDatabase::writingSystemSample(QFontDatabase::Japanese);
    EXPECT_TRUE(japaneseSample) << (sample ? sample->text().toStdString() : "");
    EXPECT_EQ(dialog.currentFont().family(), asked.family());
}

}  // namespace
