// The modeless dialog on its own, with an owner window that records what the dialog asks of it:
// the showing and the activation, every way of closing, and Escape acting on its release.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "widgets/DialogOwner.h"
#include "widgets/ModelessDialog.h"

namespace {

class Owner : public QWidget, public DialogOwner {
public:
    QWidget* ownerWindow() override { return this; }
    bool staysInFront() const override { return inFront; }
    void setStaysInFront(bool front) override { inFront = front; }
    void setOwnerEnabled(bool enabled) override { setEnabled(enabled); }
    // As the main window does: it takes the focus back.
    void dialogClosed() override {
        ++closes;
        activateWindow();
    }

    bool inFront = false;
    int closes = 0;
};

// A dialog with a field, a close button and another button, its protocol handlers made of the
// base's steps as the program's dialogs make them.
class Dialog : public ModelessDialog {
public:
    explicit Dialog(Owner* owner) : ModelessDialog(owner) {
        resize(240, 120);
        field = new QLineEdit(this);
        field->setGeometry(8, 8, 120, 24);
        closeButton = new QPushButton(QStringLiteral("Close"), this);
        closeButton->setGeometry(8, 40, 80, 24);
        otherButton = new QPushButton(QStringLiteral("Other"), this);
        otherButton->setGeometry(100, 40, 80, 24);
        connect(closeButton, &QPushButton::clicked, this, [this] {
            ++closeClicks;
            closeDialog();
        });
        connect(otherButton, &QPushButton::clicked, this, [this] { ++otherClicks; });
        finishSetup(closeButton);
    }

    QLineEdit* field;
    QPushButton* closeButton;
    QPushButton* otherButton;
    int closeClicks = 0;
    int otherClicks = 0;
    int shows = 0;
    int activations = 0;

protected:
    void onShowing() override {
        ++shows;
        disableMainWindow();
    }
    void onActivated() override {
        ++activations;
        recordFrontState();
        setMainWindowNormal();
    }
};

class ModelessDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = std::make_unique<Owner>();
        owner->resize(300, 200);
        owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(owner.get()));
        dialog = std::make_unique<Dialog>(owner.get());
    }

    void TearDown() override {
        dialog.reset();
        owner.reset();
    }

    // Shows the dialog from the active owner and waits for the dialog's activation.
    void open() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == owner.get(); }));
        dialog->showDialog();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->activations > 0; }));
        dialog->field->setFocus();
    }

    // A key event sent to the dialog's focused control.
    void send(QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers, bool repeated) {
        QKeyEvent event(type, key, modifiers, QString(), repeated);
        QApplication::sendEvent(dialog->focusWidget(), &event);
    }

    std::unique_ptr<Owner> owner;
    std::unique_ptr<Dialog> dialog;
};

TEST_F(ModelessDialogTest, ShowingDisablesTheOwnerAndTheActivationSetsItNormal) {
    owner->inFront = true;
    open();
    EXPECT_EQ(dialog->shows, 1);
    EXPECT_FALSE(owner->isEnabled());
    EXPECT_EQ(dialog->frontState(), storage::FrontState::InFront);
    EXPECT_FALSE(owner->inFront);
    EXPECT_EQ(owner->closes, 0);

    // The close gives the owner back its state and tells it.
    dialog->closeButton->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(owner->isEnabled());
    EXPECT_TRUE(owner->inFront);
    EXPECT_EQ(owner->closes, 1);
}

// Escape closes on its release after its press, through the close button, and on nothing else.
TEST_F(ModelessDialogTest, TheReleaseOfEscapeClicksTheCloseButton) {
    struct Case {
        const char* what;
        std::function<void()> keys;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"Escape pressed and let go",
         [&] {
             send(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, false);
             send(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, false);
         },
         true},
        {"Escape pressed only",
         [&] { send(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, false); }, false},
        {"Shift+Escape let go",
         [&] {
             send(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier, false);
             send(QEvent::KeyRelease, Qt::Key_Escape, Qt::ShiftModifier, false);
         },
         true},
        {"Alt+Escape let go",
         [&] {
             send(QEvent::KeyPress, Qt::Key_Escape, Qt::AltModifier, false);
             send(QEvent::KeyRelease, Qt::Key_Escape, Qt::AltModifier, false);
         },
         false},
        // An input method that cancels a composition with Escape takes the press and passes the
        // release on.
        {"Escape let go whose press an input method took",
         [&] { send(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, false); }, false},
        {"a repeated release of a held Escape",
         [&] { send(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, true); }, false},
        {"another key let go", [&] { send(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, false); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        const int closesBefore = owner->closes;
        c.keys();
        EXPECT_EQ(dialog->closeClicks, c.closes ? 1 : 0);
        EXPECT_EQ(dialog->otherClicks, 0);
        EXPECT_EQ(dialog->isVisible(), !c.closes);
        EXPECT_EQ(owner->isEnabled(), c.closes);
        EXPECT_EQ(owner->closes - closesBefore, c.closes ? 1 : 0);
        if (dialog->isVisible())
            dialog->closeButton->click();
        dialog->closeClicks = 0;
        dialog->activations = 0;
    }
}

// The title bar's close box and the toolkit's reject run the same close as the button.
TEST_F(ModelessDialogTest, EveryWayOfClosingRunsTheClose) {
    struct Case {
        const char* what;
        std::function<void()> close;
    };
    const std::vector<Case> cases = {
        {"the close box", [&] { dialog->close(); }},
        {"reject", [&] { dialog->reject(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        const int closesBefore = owner->closes;
        c.close();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(owner->isEnabled());
        EXPECT_EQ(owner->closes - closesBefore, 1);
        dialog->activations = 0;
    }
}

}  // namespace
