#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include "platform/HelpViewer.h"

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
    QTextBrowser* window = viewer_.documentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ペノカ ヘルプ"));
    EXPECT_TRUE(window->toPlainText().startsWith(QStringLiteral("ペノカ")));
    EXPECT_EQ(window->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(viewerWasStarted()) << "no desktop viewer for a document";

    // Contents again: the same window, brought forward.
    window->verticalScrollBar()->setValue(window->verticalScrollBar()->maximum());
    window->showMinimized();
    viewer_.contents(nullptr, helpFile_);
    EXPECT_EQ(viewer_.documentWindow(), window);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());

    // Quit for another file leaves it; quit for the help file closes it.
    viewer_.quit(root_ + QStringLiteral("other.hlp"));
    EXPECT_TRUE(window->isVisible());
    const QPointer<QTextBrowser> closed(window);
    viewer_.quit(helpFile_);
    EXPECT_EQ(viewer_.documentWindow(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }));

    // Opened again, it starts at the top.
    viewer_.contents(nullptr, helpFile_);
    ASSERT_NE(viewer_.documentWindow(), nullptr);
    EXPECT_EQ(viewer_.documentWindow()->verticalScrollBar()->value(), 0);
    viewer_.quit(helpFile_);
}

TEST_F(DesktopViewerTest, MarkdownDocumentAndTheWindowOwnedByTheProgram) {
    writeFile(helpFile_, "# ペノカ\n\n**項目**は短いメモです。\n");
    QWidget owner;
    viewer_.contents(&owner, helpFile_);
    QTextBrowser* window = viewer_.documentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), &owner);
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->toPlainText(), QStringLiteral("ペノカ\n項目は短いメモです。"));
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
    const QString text = viewer_.documentWindow()->toPlainText();
    for (const char* key : {"Ctrl+↓", "Ctrl+↑", "Ctrl+N", "Ctrl+テンキーの＋", "Ctrl+Delete",
                            "Ctrl+テンキーの－", "Ctrl+R", "Ctrl+O", "Ctrl+P", "Ctrl+D", "F1",
                            "Alt+F4", "項目ダイアログ", "オプション", "Penmemo", "Windows"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(key))) << key;
    viewer_.quit(helpFile_);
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
