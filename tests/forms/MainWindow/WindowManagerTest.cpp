// The main window under a real X server with a window manager that frames it: the outer position
// as the desktop measures it. Skipped on every other platform (the offscreen platform has no
// frames); tests/desktop/under_window_manager.sh runs these cases under Xvfb and openbox.
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QWindow>

#include "forms/WindowFixture.h"
#include "support/ToolsSupport.h"

namespace {

// The output of a tool, or an empty array when it failed.
QByteArray RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// Where the window manager has put the frame of the X window: the client area's position on
// the root window less the frame's extents, as xwininfo and xprop report them. Empty while the
// window is not framed.
std::optional<QPoint> RealOuterPosition(WId window) {
    const QString id = QString::number(window);
    const QByteArray info = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    const QByteArray extents = RunTool(
        QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    const auto x = QRegularExpression(QStringLiteral("Absolute upper-left X: +(-?\\d+)"))
                       .match(QString::fromLatin1(info));
    const auto y = QRegularExpression(QStringLiteral("Absolute upper-left Y: +(-?\\d+)"))
                       .match(QString::fromLatin1(info));
    const auto e = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
                       .match(QString::fromLatin1(extents));
    if (!x.hasMatch() || !y.hasMatch() || !e.hasMatch())
        return std::nullopt;
    const int left = e.captured(1).toInt();
    const int top = e.captured(3).toInt();
    if (left == 0 && top == 0)
        return std::nullopt;
    return QPoint(x.captured(1).toInt() - left, y.captured(1).toInt() - top);
}

bool UnderAWindowManager() {
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           qEnvironmentVariableIsSet("DISPLAY") &&
           RunTool(QStringLiteral("xprop"),
                   {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
               .contains("window id");
}

}  // namespace

class WindowManagerTest : public WindowTest {
protected:
    void SetUp() override {
        if (!UnderAWindowManager())
            GTEST_SKIP() << "needs an X server with a window manager";
        WindowTest::SetUp();
    }

    // Waits until the window is framed at the outer position. (The native window is asked for
    // its id: the widget's winId() can still name the one it had before a change of its flags.)
    bool waitFramedAt(const QPoint& outer) {
        return QTest::qWaitFor(
            [&] { return RealOuterPosition(window->windowHandle()->winId()) == outer; }, 10000);
    }
};

TEST_F(WindowManagerTest, CloseAfterTheStayInFrontStateWasDroppedAndRestoredWritesTheRealPosition) {
    writeItems({{"A", "alpha"}});
    writeSettings("A",
                  {.bounds = {"Left=319", "Top=216", "Width=300", "Height=250"}, .front = "1"});
    start();
    ASSERT_TRUE(waitFramedAt(QPoint(319, 216)));

    // The item dialog drops the state while it is open and restores it when it closes.
    // The window's record falls behind only now and then: several rounds, each one checked.
    for (int round = 0; round < 10; ++round) {
        openItemDialog();
        ASSERT_FALSE(window->staysInFront());
        QTest::keyClick(itemDialog(), Qt::Key_Escape);
        ASSERT_TRUE(waitActive(window.get()));
        ASSERT_TRUE(window->staysInFront());
        ASSERT_TRUE(waitFramedAt(QPoint(319, 216)));
        ASSERT_EQ(std::pair(settings().frame.left, settings().frame.top), std::pair(319, 216))
            << "after round " << round;
    }

    ASSERT_TRUE(window->requestClose());
    const QByteArray written = folder().readFile(QStringLiteral("ペノカ.ini"));
    EXPECT_TRUE(written.contains("\r\nLeft=319\r\n")) << written.constData();
    EXPECT_TRUE(written.contains("\r\nTop=216\r\n")) << written.constData();
}

// The X11 desktop binds editing actions to Ctrl and a letter (Ctrl+D deletes the next character,
// Ctrl+K the rest of the line). The window's commands on such chords act on the release; the
// press edits nothing, so the date stamp goes in without taking the character after the caret.
TEST_F(WindowManagerTest, CtrlLetterChordsEditNothingOnTheirPress) {
    const struct {
        Qt::Key key;
        const char* result;
    } cases[] = {
        {Qt::Key_D, "一行24/03/15(金)目\nはじめ"},
        {Qt::Key_K, "一行目\nはじめ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        fresh();
        platform::Clock::setInstance(std::make_unique<tools::FixedClock>(QDate(2024, 3, 15)));
        MemoEdit& memo = startWith("一行目\r\nはじめ");
        QTextCursor caret = memo.textCursor();
        caret.setPosition(2);
        memo.setTextCursor(caret);

        QTest::keyClick(&memo, c.key, Qt::ControlModifier);

        EXPECT_EQ(memoText(), QString::fromUtf8(c.result));
    }
    platform::Clock::setInstance(nullptr);
}
