// The memo's font dialog on its own: its colour row, its lists' rows on the screen it opens on, and
// Escape, which closes it and nothing behind it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QTest>

#include "widgets/EscapeOnRelease.h"
#include "widgets/FontColorDialog.h"

namespace {

// A window behind the dialog that counts the Escape releases that reach any of its widgets.
class Behind : public QWidget {
public:
    Behind() {
        resize(300, 200);
        field = new QLineEdit(this);
        field->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            ++escapeReleases;
        return false;
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape)
            ++escapeReleases;
        QWidget::keyReleaseEvent(event);
    }

    QLineEdit* field;
    int escapeReleases = 0;
};

class FontColorDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        behind.show();
        behind.field->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&behind));
        dialog = new FontColorDialog(&behind);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    }
    void TearDown() override { delete dialog; }

    // A key pressed and released as a finger does: each goes to the widget that has the focus
    // at that moment; when the press closed the dialog, the window behind it has the focus.
    void pressAndRelease(Qt::Key key) {
        QTest::keyPress(QApplication::focusWidget(), key);
        QWidget* focused = QApplication::focusWidget();
        if (!focused || !focused->isVisible())
            focused = behind.field;
        QTest::keyRelease(focused, key);
    }

    Behind behind;
    FontColorDialog* dialog = nullptr;
};

TEST_F(FontColorDialogTest, EscapeClosesTheDialogAndItsReleaseStaysInIt) {
    // From the face list, where the focus starts, and from the colour box.
    for (const bool inColorBox : {false, true}) {
        SCOPED_TRACE(inColorBox ? "colour box" : "first focus");
        if (!dialog->isVisible()) {
            dialog->open();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        }
        if (inColorBox)
            dialog->findChild<QComboBox*>(QStringLiteral("colorBox"))->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return QApplication::focusWidget() && QApplication::focusWidget()->window() == dialog;
        }));
        pressAndRelease(Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_EQ(behind.escapeReleases, 0);
    }
    // A release alone (its press went to another window) closes nothing.
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(FontColorDialogTest, ColourRowStartsWhereTheRowsAboveStart) {
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("colorLabel"));
    ASSERT_NE(label, nullptr);
    // The rows above: the face field and the effects box of the embedded dialog, leftmost.
    int left = INT_MAX;
    for (QWidget* widget : dialog->findChild<QFontDialog*>()->findChildren<QWidget*>()) {
        if (widget->isVisible() && widget != label && !widget->isAncestorOf(label) &&
            widget->parentWidget() == dialog->findChild<QFontDialog*>())
            left = qMin(left, widget->mapTo(dialog, QPoint()).x());
    }
    ASSERT_NE(left, INT_MAX);
    EXPECT_EQ(label->mapTo(dialog, QPoint()).x(), left);
}

TEST_F(FontColorDialogTest, ListsShowTheirRowsAndTheDialogFitsTheScreen) {
    const QRect available = dialog->screen()->availableGeometry();
    const QList<QListView*> lists = dialog->findChildren<QListView*>();
    ASSERT_EQ(lists.size(), 3);  // faces, styles, sizes
    for (QListView* list : lists) {
        const int rows = list->viewport()->height() / list->sizeHintForRow(0);
        // Where the screen has room (it has at a scale of 1 on the test's screen, and at 2 on a
        // screen of 1280 x 1024) the lists show their rows.
        if (available.height() >= 500) {
            EXPECT_GE(rows, FontColorDialog::kListRows - 1) << list->objectName().toStdString();
        }
        EXPECT_GT(rows, 4);
    }
    // Wholly on the screen, its buttons within reach.
    EXPECT_LE(dialog->width(), available.width());
    EXPECT_LE(dialog->height(), available.height());
}

// The toolkit's colour dialog, as the options open it, closes on Escape's press; watched, the
// release stays in it as the font dialog's does.
TEST(EscapeOnRelease, TheColourDialogKeepsItsEscape) {
    Behind behind;
    behind.show();
    behind.field->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&behind));
    QColorDialog dialog(Qt::white, &behind);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    new EscapeOnRelease(&dialog);
    for (int round = 0; round < 2; ++round) {
        dialog.open();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return QApplication::focusWidget() && QApplication::focusWidget()->window() == &dialog;
        }));
        QTest::keyPress(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible()) << "the press alone closes nothing";
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(behind.escapeReleases, 0);
    }
}

}  // namespace
