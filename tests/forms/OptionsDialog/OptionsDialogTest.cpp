// The options dialog: the stay-in-front option written at once, the lock, the memo's font and
// background colour, the keys and the dialog protocol with the main window.

#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>

#include <QFontInfo>
#include <QLineEdit>
#include "forms/WindowFixture.h"
#include "widgets/FontColorDialog.h"
#include "widgets/MemoEdit.h"

namespace {

class Form2Test : public WindowTest {
protected:
    // Items A and B, A shown on a white memo; a settings file without "前面".
    void startProgram(bool unlocked = true) {
        writeItems({{"A", "text A"}, {"B", "text B"}});
        writeSettings("A", {.back = "clWhite", .unlocked = unlocked});
        start();
    }

    QByteArray settingsBytes() const { return folder().readFile(QStringLiteral("ペノカ.ini")); }

    // The buttons' own state, also while the main window is disabled.
    bool locked() const {
        return !SpeedButton2()->isEnabledTo(window.get()) &&
               !SpeedButton3()->isEnabledTo(window.get());
    }
    bool unlocked() const {
        return SpeedButton2()->isEnabledTo(window.get()) &&
               SpeedButton3()->isEnabledTo(window.get());
    }

    QColor listTextColor() const { return cbFlist()->palette().color(QPalette::Text); }
    QColor listBackColor() const { return cbFlist()->palette().color(QPalette::Base); }

    // Gives the list other looks, so that a test sees what the dialog gives it.
    void disguiseList() {
        QFont font = cbFlist()->font();
        font.setFamily(QStringLiteral("NoSuchFamily"));
        cbFlist()->setFont(font);
        QPalette palette = cbFlist()->palette();
        palette.setColor(QPalette::Text, QColor(1, 2, 3));
        palette.setColor(QPalette::Base, QColor(4, 5, 6));
        cbFlist()->setPalette(palette);
    }
};

// --- The stay-in-front option -----------------------------------------------------------------

TEST_F(Form2Test, FirstShowingWritesFrontOnlyWhenTheMainWindowStaysInFront) {
    for (const bool inFront : {true, false}) {
        SCOPED_TRACE(inFront ? "in front" : "normal");
        fresh();
        startProgram();
        window->setStaysInFront(inFront);

        openOptions();

        EXPECT_EQ(chZen()->isChecked(), inFront);
        EXPECT_EQ(storedFrontFlag(), inFront ? std::optional<int>(1) : std::nullopt);
        EXPECT_EQ(form2()->FrontFlag, inFront ? 1 : 2);
        EXPECT_FALSE(window->staysInFront());
        EXPECT_FALSE(window->isEnabled());
        EXPECT_TRUE(boxTexts().isEmpty());

        form2Button3()->click();
        EXPECT_EQ(window->staysInFront(), inFront);
        EXPECT_TRUE(window->isEnabled());
        EXPECT_FALSE(form2()->isVisible());
    }
}

TEST_F(Form2Test, TickingWritesAtOnceAndTheMainWindowFollowsAfterTheClose) {
    startProgram();
    openOptions();

    QTest::mouseClick(chZen(), Qt::LeftButton);
    EXPECT_EQ(storedFrontFlag(), 1);
    EXPECT_FALSE(window->staysInFront());
    form2Button3()->click();
    EXPECT_TRUE(window->staysInFront());

    openOptions();
    EXPECT_TRUE(chZen()->isChecked());
    EXPECT_FALSE(window->staysInFront());
    QTest::mouseClick(chZen(), Qt::LeftButton);
    EXPECT_EQ(storedFrontFlag(), 2);
    form2Button3()->click();
    EXPECT_FALSE(window->staysInFront());
}

TEST_F(Form2Test, TickingAndUntickingBeforeTheCloseWritesTwiceAndTheLastStateWins) {
    startProgram();
    openOptions();

    chZen()->setFocus();
    QTest::keyClick(chZen(), Qt::Key_Space);
    EXPECT_EQ(storedFrontFlag(), 1);
    QTest::keyClick(chZen(), Qt::Key_Space);
    EXPECT_EQ(storedFrontFlag(), 2);
    form2Button3()->click();
    EXPECT_FALSE(window->staysInFront());

    openOptions();
    QTest::mouseClick(chZen(), Qt::LeftButton);
    QTest::mouseClick(chZen(), Qt::LeftButton);
    QTest::mouseClick(chZen(), Qt::LeftButton);
    EXPECT_EQ(storedFrontFlag(), 1);
    form2()->close();
    EXPECT_TRUE(window->staysInFront());
}

TEST_F(Form2Test, ReopeningShowsTheBoxesInTheMainWindowsPresentState) {
    startProgram();
    openOptions();
    form2Button3()->click();
    ASSERT_EQ(storedFrontFlag(), std::nullopt);

    // The main window went in front by other means since the last close.
    window->setStaysInFront(true);
    openOptions();
    EXPECT_TRUE(chZen()->isChecked());
    EXPECT_EQ(storedFrontFlag(), 1);
    EXPECT_FALSE(chLock()->isChecked());
    form2Button3()->click();

    // Locked by other means (the start-up reads the lock from the settings file).
    SpeedButton2()->setEnabled(false);
    openOptions();
    EXPECT_TRUE(chLock()->isChecked());
    EXPECT_TRUE(locked());  // the activation's click handling locks both
    form2Button3()->click();
}

TEST_F(Form2Test, AFailedWriteDuringTheActivationIsShownAndTheActivationFinishes) {
    startProgram(/*unlocked=*/false);
    TempFolder::makeReadOnly(folder().settingsPath());
    const QByteArray before = settingsBytes();
    window->setStaysInFront(true);

    openOptions();

    ASSERT_EQ(Box::history().size(), 1);
    EXPECT_EQ(Box::history()[0].kind, Box::Error);
    EXPECT_EQ(Box::history()[0].text,
              QStringLiteral("%1 に書き込めません.").arg(folder().settingsPath()));
    EXPECT_EQ(settingsBytes(), before);
    EXPECT_TRUE(chZen()->isChecked());
    EXPECT_TRUE(chLock()->isChecked());
    EXPECT_FALSE(window->staysInFront());
    EXPECT_EQ(form2()->FrontFlag, 1);

    form2Button3()->click();
    EXPECT_TRUE(window->staysInFront());
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(Form2Test, AFailedWriteOnAClickLeavesTheFlagForTheClose) {
    startProgram();
    TempFolder::makeReadOnly(folder().settingsPath());
    openOptions();

    QTest::mouseClick(chZen(), Qt::LeftButton);

    EXPECT_EQ(boxTexts(),
              QStringList{QStringLiteral("%1 に書き込めません.").arg(folder().settingsPath())});
    EXPECT_EQ(storedFrontFlag(), std::nullopt);
    form2Button3()->click();
    EXPECT_TRUE(window->staysInFront());
}

// --- The lock ---------------------------------------------------------------------------------

TEST_F(Form2Test, TheLockBoxSwitchesBothButtonsAtOnceWithoutWriting) {
    startProgram();
    openOptions();
    const QByteArray before = settingsBytes();

    QTest::mouseClick(chLock(), Qt::LeftButton);
    EXPECT_TRUE(locked());
    EXPECT_TRUE(form2()->isVisible());

    QTest::mouseClick(chLock(), Qt::LeftButton);
    EXPECT_TRUE(unlocked());

    QTest::mouseClick(chLock(), Qt::LeftButton);
    form2Button3()->click();
    EXPECT_TRUE(locked());
    EXPECT_EQ(settingsBytes(), before);
}

// --- Keys -------------------------------------------------------------------------------------

TEST_F(Form2Test, EnterReleasedOnAFocusedBoxFlipsIt) {
    startProgram();
    openOptions();

    chZen()->setFocus();
    QTest::keyPress(chZen(), Qt::Key_Return);
    EXPECT_FALSE(chZen()->isChecked());  // the press does nothing
    QTest::keyRelease(chZen(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(chZen()->isChecked());
    EXPECT_EQ(storedFrontFlag(), 1);

    chLock()->setFocus();
    QTest::keyClick(chLock(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(chLock()->isChecked());
    EXPECT_TRUE(locked());
    QTest::keyClick(chLock(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(chLock()->isChecked());
    EXPECT_TRUE(unlocked());

    EXPECT_TRUE(form2()->isVisible());  // there is no default button
}

TEST_F(Form2Test, EnterOnTheCloseButtonCloses) {
    startProgram();
    openOptions();
    form2Button3()->setFocus();

    QTest::keyClick(form2Button3(), Qt::Key_Return);

    EXPECT_FALSE(form2()->isVisible());
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(Form2Test, EscapeAndTheCloseBoxCloseLikeTheCloseButton) {
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "close box");
        fresh();
        startProgram();
        openOptions();
        QTest::mouseClick(chZen(), Qt::LeftButton);
        QTest::mouseClick(chLock(), Qt::LeftButton);

        if (byEscape) {
            chLock()->setFocus();
            QTest::keyPress(chLock(), Qt::Key_Escape);
            EXPECT_TRUE(form2()->isVisible());  // the press closes nothing
            QTest::keyRelease(chLock(), Qt::Key_Escape, Qt::ControlModifier);
        } else {
            form2()->close();
        }

        EXPECT_FALSE(form2()->isVisible());
        EXPECT_TRUE(window->isEnabled());
        EXPECT_TRUE(window->staysInFront());
        EXPECT_TRUE(locked());
        EXPECT_EQ(window->focusWidget(), Memo1());

        // Hidden, not destroyed: the boxes keep their state.
        openOptions();
        EXPECT_TRUE(chZen()->isChecked());
        EXPECT_TRUE(chLock()->isChecked());
    }
}

TEST_F(Form2Test, LaidOutAsAFixedDialogOfItsOwn) {
    startProgram();
    openOptions();
    EXPECT_EQ(form2()->size(), QSize(221, 204));
    EXPECT_EQ(form2()->minimumSize(), form2()->maximumSize());
    EXPECT_EQ(form2()->windowTitle(), QStringLiteral("ｵﾌﾟｼｮﾝ"));
    EXPECT_TRUE(form2()->isWindow());
    EXPECT_EQ(form2()->parentWidget(), nullptr);
    EXPECT_FALSE(form2()->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_TRUE(form2()->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form2()->focusWidget(), chZen());
    EXPECT_EQ(form2Button1()->parentWidget(), GroupBox1());
}

// --- Font and background colour ---------------------------------------------------------------

// An installed family that is neither the memo's nor the one that stands in for it.
QString OtherFamily(const QString& used) {
    const QString standIn = QFontInfo(QFont(used)).family();
    // The dialog offers only fonts that can show Japanese.
    for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
        if (family != used && family != standIn && !QFontDatabase::isPrivateFamily(family))
            return family;
    }
    return used;
}

TEST_F(Form2Test, AConfirmedFontReachesTheMemoWholeAndTheListByFaceAndColour) {
    startProgram();
    openOptions();
    const QFont listBefore = cbFlist()->font();
    const QString family = OtherFamily(Memo1()->font().family());
    ASSERT_NE(family, Memo1()->font().family());

    QFont chosen;
    storage::ColorValue chosenColor = 0;
    withModal([&] { form2Button1()->click(); },
              [&](QWidget* modal) {
                  auto* dialog = qobject_cast<FontColorDialog*>(modal);
                  ASSERT_NE(dialog, nullptr);
                  auto* fontDialog = dialog->findChild<QFontDialog*>(QStringLiteral("fontDialog"));
                  auto* colorBox = dialog->findChild<QComboBox*>(QStringLiteral("colorBox"));
                  ASSERT_NE(fontDialog, nullptr);
                  ASSERT_NE(colorBox, nullptr);
                  // The dialog opens with the memo's font and colour.
                  EXPECT_EQ(dialog->currentFont().family(), Memo1()->font().family());
                  EXPECT_EQ(fontDialog->currentFont().pointSize(), 9);
                  EXPECT_EQ(dialog->currentColor(), 0);  // clBlack

                  QFont font(family);
                  font.setPointSize(20);
                  font.setUnderline(true);
                  font.setStrikeOut(true);
                  fontDialog->setCurrentFont(font);
                  colorBox->setCurrentIndex(9);  // clRed
                  chosen = dialog->currentFont();
                  chosenColor = dialog->currentColor();
                  dialog->accept();
              });

    ASSERT_EQ(chosen.family(), family);
    ASSERT_EQ(chosenColor, 0x0000FF);
    EXPECT_EQ(Memo1()->font().family(), chosen.family());
    EXPECT_EQ(settings().memoFontSize(), 20);
    EXPECT_EQ(settings().memoFontStyle() & 0x0C, 0x0C);  // underline and strike-out
    EXPECT_EQ(settings().memoFontColor(), 0x0000FF);

    EXPECT_EQ(cbFlist()->font().family(), chosen.family());
    EXPECT_EQ(listTextColor(), QColor(255, 0, 0));
    EXPECT_EQ(cbFlist()->font().pixelSize(), listBefore.pixelSize());
    EXPECT_EQ(cbFlist()->font().pointSize(), listBefore.pointSize());
    EXPECT_FALSE(cbFlist()->font().underline());
    EXPECT_FALSE(cbFlist()->font().strikeOut());
    EXPECT_EQ(cbFlist()->font().bold(), listBefore.bold());
    EXPECT_TRUE(form2()->isVisible());
}

TEST_F(Form2Test, ACancelledFontLeavesTheMemoAndGivesTheListTheMemosFaceAndColour) {
    startProgram();
    openOptions();
    settings().setMemoFontColor(0x808000);  // clTeal
    const QFont memoBefore = Memo1()->font();
    disguiseList();

    withModal(
        [&] { form2Button1()->click(); },
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<FontColorDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            QFont font(OtherFamily(memoBefore.family()));
            font.setPointSize(30);
            dialog->findChild<QFontDialog*>(QStringLiteral("fontDialog"))->setCurrentFont(font);
            dialog->findChild<QComboBox*>(QStringLiteral("colorBox"))->setCurrentIndex(12);
            dialog->reject();
        });

    EXPECT_EQ(Memo1()->font(), memoBefore);
    EXPECT_EQ(settings().memoFontColor(), 0x808000);
    EXPECT_EQ(cbFlist()->font().family(), memoBefore.family());
    EXPECT_EQ(listTextColor(), QColor(0, 128, 128));
}

TEST_F(Form2Test, ConfirmingUnchangedKeepsAFaceNotInstalledAndAColourOutsideTheSixteen) {
    startProgram();
    openOptions();
    settings().setMemoFontColor(0x123456);
    settings().setMemoFontStyle(0x31);  // bold, and bits that only travel along
    const QString face = Memo1()->font().family();
    ASSERT_FALSE(QFontDatabase::families().contains(face));

    withModal([&] { form2Button1()->click(); },
              [&](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });

    EXPECT_EQ(settings().memoFontColor(), 0x123456);
    EXPECT_EQ(Memo1()->font().family(), face);
    EXPECT_EQ(settings().memoFontSize(), 9);
    EXPECT_EQ(settings().memoFontStyle() & 0xF0, 0x30);
    EXPECT_EQ(cbFlist()->font().family(), face);
}

TEST_F(Form2Test, AConfirmedColourReachesTheMemoAndTheList) {
    startProgram();
    openOptions();
    disguiseList();

    withModal([&] { form2Button2()->click(); },
              [&](QWidget* modal) {
                  auto* dialog = qobject_cast<QColorDialog*>(modal);
                  ASSERT_NE(dialog, nullptr);
                  EXPECT_EQ(dialog->currentColor(), QColor(Qt::white));  // the memo's clWhite
                  dialog->setCurrentColor(QColor(10, 20, 30));
                  dialog->accept();
              });

    EXPECT_EQ(settings().memoBackColor(), 10 | 20 << 8 | 30 << 16);
    EXPECT_EQ(listBackColor(), QColor(10, 20, 30));
    EXPECT_EQ(ToQColor(settings().memoBackColor()), QColor(10, 20, 30));
}

TEST_F(Form2Test, ACancelledColourLeavesTheMemoAndGivesTheListTheMemosColour) {
    startProgram();
    openOptions();
    settings().setMemoBackColor(0x80FFFF);
    disguiseList();

    withModal([&] { form2Button2()->click(); },
              [&](QWidget* modal) {
                  auto* dialog = qobject_cast<QColorDialog*>(modal);
                  ASSERT_NE(dialog, nullptr);
                  dialog->setCurrentColor(QColor(200, 0, 0));
                  dialog->reject();
              });

    EXPECT_EQ(settings().memoBackColor(), 0x80FFFF);
    EXPECT_EQ(listBackColor(), QColor(255, 255, 128));
}

TEST_F(Form2Test, TheCommonDialogsAreNoNewActivation) {
    startProgram();
    window->setStaysInFront(true);
    openOptions();
    ASSERT_EQ(form2()->FrontFlag, 1);

    withModal([&] { form2Button2()->click(); },
              [&](QWidget* modal) {
                  EXPECT_TRUE(waitActive(modal));
                  static_cast<QDialog*>(modal)->reject();
              });
    form2()->activateWindow();
    ASSERT_TRUE(waitActive(form2()));

    EXPECT_EQ(form2()->FrontFlag, 1);
    EXPECT_FALSE(window->staysInFront());
    form2Button3()->click();
    EXPECT_TRUE(window->staysInFront());
}

// The font dialog opens on the face the memo draws with, lists only fonts that can show
// Japanese with a Japanese sample, and gives the asked-for name back when nothing changed.
TEST_F(Form2Test, FontDialogOpensOnTheDrawnFaceFilteredToJapanese) {
    startProgram();  // the program's stand-ins for the Windows faces are in place
    const QFont asked(QStringLiteral("ＭＳ Ｐゴシック"), 9);
    FontColorDialog dialog;
    dialog.setCurrentFont(asked);
    auto* fontDialog = dialog.findChild<QFontDialog*>(QStringLiteral("fontDialog"));
    ASSERT_NE(fontDialog, nullptr);
    EXPECT_EQ(fontDialog->currentFont().family(), QFontInfo(asked).family());
    auto* writingSystems = fontDialog->findChild<QComboBox*>();
    ASSERT_NE(writingSystems, nullptr);
    EXPECT_EQ(writingSystems->currentIndex(), int(QFontDatabase::Japanese));
    auto* sample = fontDialog->findChild<QLineEdit*>(QString(), Qt::FindChildrenRecursively);
    bool japaneseSample = false;
    for (QLineEdit* edit : fontDialog->findChildren<QLineEdit*>())
        japaneseSample |=
            edit->text() == QFontDatabase::writingSystemSample(QFontDatabase::Japanese);
    EXPECT_TRUE(japaneseSample) << (sample ? sample->text().toStdString() : "");
    EXPECT_EQ(dialog.currentFont().family(), asked.family());
}

}  // namespace
