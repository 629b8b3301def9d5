#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QWheelEvent>

#include "platform/HelpViewer.h"
#include "platform/HelpWindow.h"

namespace {

// A desktop of its own for each test: an "xdg-mime" on the PATH that names the application
// "penoka-test-viewer.desktop" as the default for the help file's type, that application's
// .desktop file in XDG_DATA_HOME, and a viewer program that writes its arguments, one a line,
// to a file and then waits to be closed.
class DesktopViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path() + QStringLiteral("/help folder/");
        ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("bin")));
        ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("data/applications")));
        helpFile_ = root_ + QStringLiteral("ペノカ.hlp");
        argumentsFile_ = root_ + QStringLiteral("arguments.txt");
        viewerProgram_ = root_ + QStringLiteral("bin/viewer");

        saveEnvironment("PATH");
        saveEnvironment("XDG_DATA_HOME");
        qputenv("PATH", (root_ + QStringLiteral("bin:")).toLocal8Bit() + saved_["PATH"]);
        qputenv("XDG_DATA_HOME", (root_ + QStringLiteral("data")).toLocal8Bit());

        const QString helpType = QMimeDatabase().mimeTypeForFile(helpFile_).name();
        writeProgram(root_ + QStringLiteral("bin/xdg-mime"),
                     "#!/bin/sh\n"
                     "if [ \"$1 $2 $3\" = \"query default " +
                         helpType.toUtf8() + "\" ]; then echo penoka-test-viewer.desktop; fi\n");
        writeProgram(viewerProgram_, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                                         argumentsFile_.toUtf8() + "'\nexec sleep 60\n");
        setExecLine("\"" + viewerProgram_.toUtf8() + "\" %f");
    }

    void TearDown() override {
        for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }

    void setExecLine(const QByteArray& exec) {
        writeFile(root_ + QStringLiteral("data/applications/penoka-test-viewer.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + exec + "\n");
    }

    // A file in the original binary help format: its signature, then anything.
    void writeHelpFile() { writeFile(helpFile_, QByteArray("?_\3\0help", 8)); }

    // The arguments the viewer was started with, once it has written them.
    QStringList viewerArguments() const {
        const bool written = QTest::qWaitFor([&] { return QFile::exists(argumentsFile_); });
        if (!written)
            return {};
        QStringList arguments;
        const bool complete = QTest::qWaitFor([&] {
            QFile file(argumentsFile_);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QByteArray content = file.readAll();
            arguments = QString::fromUtf8(content).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            return content.endsWith('\n');
        });
        return complete ? arguments : QStringList();
    }

    bool viewerWasStarted() const { return QFile::exists(argumentsFile_); }

    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    static void writeProgram(const QString& path, const QByteArray& script) {
        writeFile(path, script);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void saveEnvironment(const char* name) {
        saved_[name] = qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray();
    }

    QTemporaryDir dir_;
    QString root_;
    QString helpFile_;
    QString argumentsFile_;
    QString viewerProgram_;
    QMap<QByteArray, QByteArray> saved_;
    platform::DesktopHelpViewer viewer_;
};

TEST_F(DesktopViewerTest, QuitWithoutContentsDoesNothing) {
    writeHelpFile();
    viewer_.quit(helpFile_);
    EXPECT_FALSE(viewer_.viewerRunning());
    EXPECT_FALSE(viewerWasStarted());

    // The viewer can still be opened afterwards.
    viewer_.contents(nullptr, helpFile_);
    EXPECT_EQ(viewerArguments(), QStringList{helpFile_});
}

TEST_F(DesktopViewerTest, MissingHelpFileShowsNothing) {
    viewer_.contents(nullptr, helpFile_);
    EXPECT_FALSE(viewer_.viewerRunning());
    EXPECT_FALSE(viewerWasStarted());
    viewer_.quit(helpFile_);
    EXPECT_FALSE(viewer_.viewerRunning());
}

TEST_F(DesktopViewerTest, ContentsStartsTheDesktopsViewerAndQuitClosesIt) {
    writeHelpFile();
    viewer_.contents(nullptr, helpFile_);
    // The path, with its blank and its Japanese name, arrives as one argument.
    EXPECT_EQ(viewerArguments(), QStringList{helpFile_});
    EXPECT_TRUE(viewer_.viewerRunning());

    // A second contents leaves the open viewer as it is.
    QFile::remove(argumentsFile_);
    viewer_.contents(nullptr, helpFile_);
    EXPECT_TRUE(viewer_.viewerRunning());
    EXPECT_FALSE(viewerWasStarted());

    // Quit for another file leaves this viewer alone; quit for the help file closes it.
    viewer_.quit(root_ + QStringLiteral("other.hlp"));
    EXPECT_TRUE(viewer_.viewerRunning());
    viewer_.quit(helpFile_);
    EXPECT_FALSE(viewer_.viewerRunning());
}

TEST_F(DesktopViewerTest, ExecLineArgumentsQuotingAndFieldCodes) {
    writeHelpFile();
    // As the .desktop file holds it: a quoted program path, a quoted argument with blanks, an
    // escaped quote and backslash inside quotes, field codes that are dropped, %% and the file
    // inside an argument.
    setExecLine("\"" + viewerProgram_.toUtf8() + "\" --title \"two words\" " +
                R"("say \\"hi\\" C:\\\\dir")" + " %i --rate=100%% \"--file=%f\" %k");
    viewer_.contents(nullptr, helpFile_);
    const QStringList expected{QStringLiteral("--title"), QStringLiteral("two words"),
                               QStringLiteral("say \"hi\" C:\\dir"), QStringLiteral("--rate=100%"),
                               QStringLiteral("--file=") + helpFile_};
    EXPECT_EQ(viewerArguments(), expected);
    viewer_.quit(helpFile_);
}

TEST_F(DesktopViewerTest, ExecLineWithoutFileCodeGetsTheFileLast) {
    writeHelpFile();
    setExecLine("\"" + viewerProgram_.toUtf8() + "\" --contents");
    viewer_.contents(nullptr, helpFile_);
    const QStringList expected{QStringLiteral("--contents"), helpFile_};
    EXPECT_EQ(viewerArguments(), expected);
    viewer_.quit(helpFile_);
}

TEST_F(DesktopViewerTest, NoApplicationForTheTypeShowsNothing) {
    writeHelpFile();
    writeProgram(root_ + QStringLiteral("bin/xdg-mime"), "#!/bin/sh\nexit 0\n");
    viewer_.contents(nullptr, helpFile_);
    EXPECT_FALSE(viewer_.viewerRunning());
    EXPECT_FALSE(viewerWasStarted());
}

TEST_F(DesktopViewerTest, ApplicationWithoutDesktopFileShowsNothing) {
    writeHelpFile();
    QFile::remove(root_ + QStringLiteral("data/applications/penoka-test-viewer.desktop"));
    viewer_.contents(nullptr, helpFile_);
    EXPECT_FALSE(viewer_.viewerRunning());
    EXPECT_FALSE(viewerWasStarted());
}

// A help document in the program's own window.
TEST_F(DesktopViewerTest, DocumentOpensAtItsTopInAWindowOfItsOwn) {
    QByteArray html = "<html><head><title>ペノカ ヘルプ</title></head><body><h1>ペノカ</h1>";
    for (int i = 0; i < 200; ++i)
        html += "<p>行 " + QByteArray::number(i) + "</p>";
    html += "</body></html>";
    writeFile(helpFile_, html);

    viewer_.contents(nullptr, helpFile_);
    platform::HelpWindow* window = viewer_.documentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ペノカ ヘルプ"));
    EXPECT_TRUE(window->text()->toPlainText().startsWith(QStringLiteral("ペノカ")));
    EXPECT_EQ(window->text()->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(viewerWasStarted()) << "no desktop viewer for a document";

    // Contents again: the same window, brought forward.
    QScrollBar* scrollBar = window->text()->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum());
    window->showMinimized();
    viewer_.contents(nullptr, helpFile_);
    EXPECT_EQ(viewer_.documentWindow(), window);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());

    // Quit for another file leaves it; quit for the help file closes it.
    viewer_.quit(root_ + QStringLiteral("other.hlp"));
    EXPECT_TRUE(window->isVisible());
    const QPointer<platform::HelpWindow> closed(window);
    viewer_.quit(helpFile_);
    EXPECT_EQ(viewer_.documentWindow(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }));

    // Opened again, it starts at the top.
    viewer_.contents(nullptr, helpFile_);
    ASSERT_NE(viewer_.documentWindow(), nullptr);
    EXPECT_EQ(viewer_.documentWindow()->text()->verticalScrollBar()->value(), 0);
    viewer_.quit(helpFile_);
}

TEST_F(DesktopViewerTest, MarkdownDocumentAndTheWindowOwnedByTheProgram) {
    writeFile(helpFile_, "# ペノカ\n\n**項目**は短いメモです。\n");
    QWidget owner;
    viewer_.contents(&owner, helpFile_);
    platform::HelpWindow* window = viewer_.documentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), &owner);
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->text()->toPlainText(), QStringLiteral("ペノカ\n項目は短いメモです。"));
    viewer_.quit(helpFile_);
}

TEST_F(DesktopViewerTest, BinaryHelpFileIsRecognisedBySignature) {
    writeHelpFile();
    EXPECT_TRUE(platform::DesktopHelpViewer::isBinaryHelpFile(helpFile_));
    viewer_.contents(nullptr, helpFile_);
    EXPECT_EQ(viewer_.documentWindow(), nullptr);
    EXPECT_EQ(viewerArguments(), QStringList{helpFile_});
    viewer_.quit(helpFile_);

    writeFile(helpFile_, "<html><body>?_</body></html>");
    EXPECT_FALSE(platform::DesktopHelpViewer::isBinaryHelpFile(helpFile_));
}

// The document that the program ships: it opens and names every key of the shortcut table.
TEST_F(DesktopViewerTest, ShippedDocumentOpens) {
    const QString shipped =
        QStringLiteral(PENOKA_SOURCE_DIR) + QStringLiteral("/resources/help/penoka-help.html");
    ASSERT_TRUE(QFile::copy(shipped, helpFile_));
    viewer_.contents(nullptr, helpFile_);
    ASSERT_NE(viewer_.documentWindow(), nullptr);
    const QString text = viewer_.documentWindow()->text()->toPlainText();
    for (const char* key : {"Ctrl+↓",
                            "Ctrl+↑",
                            "Ctrl+N",
                            "Ctrl+テンキーの＋",
                            "Ctrl+Delete",
                            "Ctrl+テンキーの－",
                            "Ctrl+R",
                            "Ctrl+O",
                            "Ctrl+P",
                            "Ctrl+D",
                            "F1",
                            "Alt+F4",
                            "Ctrl+F",
                            "F3",
                            "Shift+F3",
                            "Shift+Enter",
                            "Esc",
                            "項目ダイアログ",
                            "オプション",
                            "メモ内の検索",
                            "ひらがなとカタカナ",
                            "Penmemo",
                            "Windows"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(key))) << key;
    viewer_.quit(helpFile_);
}

// The help window's keys, pressed as the user presses them: into the focused widget of the
// active window.
class HelpWindowKeysTest : public DesktopViewerTest {
protected:
    void SetUp() override {
        DesktopViewerTest::SetUp();
        QByteArray html =
            "<html><head><title>ヘルプ</title></head><body><h1>目次</h1>"
            "<p><a href=\"#second\">第二節へ</a></p><p>目印はここに一つ。</p>";
        for (int i = 0; i < 150; ++i)
            html += "<p>段落 " + QByteArray::number(i) + "</p>";
        html += "<h2><a name=\"second\"></a>第二節</h2><p>目印は第二節にも。</p>";
        for (int i = 0; i < 150; ++i)
            html += "<p>終わりの段落 " + QByteArray::number(i) + "</p>";
        html += "</body></html>";
        writeFile(helpFile_, html);
        viewer_.contents(nullptr, helpFile_);
        window_ = viewer_.documentWindow();
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    }

    void TearDown() override {
        viewer_.quit(helpFile_);
        DesktopViewerTest::TearDown();
    }

    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key(key), modifiers);
    }

    // Japanese text arrives from the input method, committed.
    static void type(const QString& text) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(QApplication::focusWidget(), &commit);
    }

    int selectionStart() const { return window_->text()->textCursor().selectionStart(); }
    QString selected() const { return window_->text()->textCursor().selectedText(); }
    qreal textSize() const { return window_->text()->font().pointSizeF(); }

    QPointer<platform::HelpWindow> window_;
};

TEST_F(HelpWindowKeysTest, EscapeClosesTheWindow) {
    EXPECT_TRUE(window_->text()->hasFocus());
    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_.isNull(); }));
    EXPECT_EQ(viewer_.documentWindow(), nullptr);
}

TEST_F(HelpWindowKeysTest, CtrlFFindsForwardBackwardAndAroundAndEscapeClosesTheFindBar) {
    EXPECT_FALSE(window_->findBarVisible());
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(window_->findBarVisible());
    EXPECT_TRUE(window_->findField()->hasFocus());

    // Typing finds the first place; Enter the next, then around to the first again.
    type(QStringLiteral("目印"));
    EXPECT_EQ(selected(), QStringLiteral("目印"));
    const int first = selectionStart();
    press(Qt::Key_Return);
    EXPECT_EQ(selected(), QStringLiteral("目印"));
    const int second = selectionStart();
    EXPECT_GT(second, first);
    EXPECT_GT(window_->text()->verticalScrollBar()->value(), 0) << "the place found is shown";
    press(Qt::Key_Return);
    EXPECT_EQ(selectionStart(), first);
    // Shift+Enter goes back, around the beginning to the last place.
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(selectionStart(), second);
    press(Qt::Key_F3);
    EXPECT_EQ(selectionStart(), first);

    // Text that is not there: said so, and the selection stays.
    press(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("無い言葉"));
    EXPECT_FALSE(window_->findNext());
    EXPECT_EQ(window_->findChild<QLabel*>(QStringLiteral("HelpFindStatus"))->text(),
              QStringLiteral("見つかりません"));

    // Escape in the find field closes the find bar only; the next one closes the window.
    press(Qt::Key_Escape);
    EXPECT_FALSE(window_->findBarVisible());
    ASSERT_FALSE(window_.isNull());
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(window_->text()->hasFocus());
    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_.isNull(); }));
}

TEST_F(HelpWindowKeysTest, AltLeftAndAltRightGoBackAndForwardThroughTheLinksFollowed) {
    QTextBrowser* text = window_->text();
    // Click the link as the mouse does.
    const QTextCursor link = text->document()->find(QStringLiteral("第二節へ"));
    ASSERT_FALSE(link.isNull());
    QTextCursor middle(text->document());
    middle.setPosition(link.selectionStart() + 2);
    const QPoint at = text->cursorRect(middle).center();
    QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->source().fragment() == "second"; }));
    const int linked = text->verticalScrollBar()->value();
    EXPECT_GT(linked, 0);

    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(text->source().fragment().isEmpty());
    EXPECT_EQ(text->verticalScrollBar()->value(), 0);
    press(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(text->source().fragment(), QStringLiteral("second"));
    EXPECT_EQ(text->verticalScrollBar()->value(), linked);
}

TEST_F(HelpWindowKeysTest, CtrlPlusMinusAndCtrlWheelZoomAndCtrlZeroGoesBack) {
    const qreal first = textSize();
    ASSERT_GT(first, 0);
    press(Qt::Key_Plus, Qt::ControlModifier);
    const qreal larger = textSize();
    EXPECT_GT(larger, first);
    press(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(textSize(), first);
    press(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(textSize(), first);
    press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(textSize(), first);

    // The wheel turned one notch away from the user with Ctrl held, then two towards.
    const auto wheel = [&](int notches) {
        QWidget* viewport = window_->text()->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    wheel(1);
    EXPECT_GT(textSize(), first);
    wheel(-2);
    EXPECT_LT(textSize(), first);
    EXPECT_EQ(window_->text()->verticalScrollBar()->value(), 0) << "Ctrl+wheel does not scroll";
}

TEST_F(HelpWindowKeysTest, OpensAtASizeThatFitsTheScreensAvailableArea) {
    const QRect available = window_->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window_->frameGeometry()))
        << "window " << window_->frameGeometry().width() << "x" << window_->frameGeometry().height()
        << " on a screen of " << available.width() << "x" << available.height();
    EXPECT_LE(window_->width(), platform::HelpWindow::kPreferredSize.width());
    EXPECT_LE(window_->height(), platform::HelpWindow::kPreferredSize.height());
    // Where the screen has room, the window takes its preferred width.
    if (available.width() > 2 * platform::HelpWindow::kPreferredSize.width()) {
        EXPECT_EQ(window_->width(), platform::HelpWindow::kPreferredSize.width());
    }
}

// Japanese writing: kanji, kana, and the punctuation and full-width forms that go with them. The
// half-width katakana of the program's own messages, which keep their blanks, are left out.
bool IsJapanese(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0xFF61 && u <= 0xFF9F)
        return false;
    const QChar::Script script = c.script();
    return script == QChar::Script_Han || script == QChar::Script_Hiragana ||
           script == QChar::Script_Katakana || (u >= 0x3000 && u <= 0x303F) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

// The places in text where blanks stand between two Japanese characters, with a little of the
// text around each: runs with a line break (lineBreaks), as a source line broken inside a
// sentence has, or runs of spaces alone (!lineBreaks), as a shown text has where the source
// was broken; a shown paragraph's end is a line break of its own and no fault.
QStringList BlanksBetweenJapanese(const QString& text, bool lineBreaks) {
    QStringList places;
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\n'); };
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        if (!blank(text[i]) || !IsJapanese(text[i - 1]))
            continue;
        qsizetype next = i;
        bool broken = false;
        while (next < text.size() && blank(text[next])) {
            broken = broken || text[next] == QLatin1Char('\n');
            ++next;
        }
        if (broken == lineBreaks && next < text.size() && IsJapanese(text[next]))
            places.append(text.mid(qMax<qsizetype>(0, i - 8), next - i + 16));
        i = next;
    }
    return places;
}

TEST(HelpDocument, JapaneseSentencesHaveNoLineBreaksOrBlanksInside) {
    // The cases the check must find: a line break in the source after 。 and within a sentence.
    const bool lineBreak = true, space = false;
    EXPECT_EQ(BlanksBetweenJapanese(QStringLiteral("保存します。\n次に"), lineBreak).size(), 1);
    EXPECT_EQ(BlanksBetweenJapanese(QStringLiteral("書き\n込みます"), lineBreak).size(), 1);
    EXPECT_EQ(BlanksBetweenJapanese(QStringLiteral("ファイルが\n<code>x</code>"), lineBreak).size(),
              0);
    EXPECT_EQ(BlanksBetweenJapanese(QStringLiteral("Windows とのやりとり"), space).size(), 0);
    EXPECT_EQ(BlanksBetweenJapanese(QStringLiteral("です。 次に"), space).size(), 1);
    EXPECT_EQ(BlanksBetweenJapanese(QStringLiteral("ﾃﾞﾌｫﾙﾄ ﾌﾟﾘﾝﾀが"), space).size(), 0);

    QFile source(QStringLiteral(PENOKA_SOURCE_DIR) +
                 QStringLiteral("/resources/help/penoka-help.html"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(source.readAll());
    EXPECT_EQ(BlanksBetweenJapanese(html, lineBreak), QStringList());

    // As the help window shows it.
    QTextDocument document;
    document.setHtml(html);
    const QString shown = document.toPlainText();
    // (Its paragraphs and table cells end in line breaks of their own; blanks are the fault.)
    EXPECT_EQ(BlanksBetweenJapanese(shown, space), QStringList());
    // One word for the window; no commands of the source tree for the package's users; the
    // sections on input methods, the recovery journal, the single copy and the help's keys.
    EXPECT_FALSE(shown.contains(QStringLiteral("窓")));
    EXPECT_FALSE(shown.contains(QStringLiteral("scripts/")));
    for (const char* part :
         {"日本語の入力", "fcitx5", "ibus", "入力中の文字の復旧", "~/.local/state/penoka/",
          "同時に動くのは一つだけ", "Ctrl+F", "Alt+←", "Esc"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(part))) << part;
}

TEST(HelpViewerInstance, SetInstanceReplacesAndNullRestoresTheDesktopViewer) {
    struct Counting : platform::HelpViewer {
        int* quits;
        explicit Counting(int* q) : quits(q) {}
        void contents(QWidget*, const QString&) override {}
        void quit(const QString&) override { ++*quits; }
    };
    int quits = 0;
    platform::HelpViewer::setInstance(std::make_unique<Counting>(&quits));
    platform::HelpViewer::instance().quit(QStringLiteral("x.hlp"));
    EXPECT_EQ(quits, 1);

    platform::HelpViewer::setInstance(nullptr);
    EXPECT_NE(dynamic_cast<platform::DesktopHelpViewer*>(&platform::HelpViewer::instance()),
              nullptr);
}

}  // namespace
