// Printing the memo from the main window: the display lines as the memo shows them, the print
// dialog, the stay-in-front state around the command and the failures.

#include <QFileDialog>
#include <QTemporaryDir>
#include <QTextBlock>

#include "forms/WindowFixture.h"
#include "support/ToolsSupport.h"

namespace {

using namespace tools;

class PrintTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(pdfFolder_.isValid());
        setup_ = std::make_shared<PdfPrinting::Setup>();
        setup_->pdfPath = pdfFolder_.filePath(QStringLiteral("printed.pdf"));
        platform::Printing::setInstance(std::make_unique<PdfPrinting>(setup_));
    }

    void TearDown() override {
        WindowTest::TearDown();
        platform::Printing::setInstance(nullptr);
    }

    // Puts another text into the item and loads it.
    void reload(const char* text) {
        writeItems({{"メモ1", text}});
        window->openItem(Sjis("メモ1"));
    }

    // Prints by the tool button; returns the printed pages, or nothing when no file was made.
    QList<QStringList> print() {
        QFile::remove(setup_->pdfPath);
        printButton()->click();
        if (!QFile::exists(setup_->pdfPath))
            return {};
        return PdfPages(setup_->pdfPath);
    }

    // The lines as the memo shows them now, found by moving a cursor down line by line.
    QStringList shownLines() const {
        QStringList lines;
        QTextCursor cursor(memo()->document());
        do {
            // The end of a wrapped line is the start of the next: go down from the start.
            cursor.movePosition(QTextCursor::StartOfLine);
            const int start = cursor.position();
            cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
            lines.append(Folded(cursor.selectedText()));
            cursor.setPosition(start);
        } while (cursor.movePosition(QTextCursor::Down));
        return lines;
    }

    QTemporaryDir pdfFolder_;
    std::shared_ptr<PdfPrinting::Setup> setup_;
};

TEST_F(PrintTest, LongLinePrintsAsManyLinesAsTheMemoShowsForIt) {
    startWith(
        "ペノカをご使用下さりありがとうございます。 A memo pad that wraps its long lines "
        "at the width of the memo, on screen and on paper alike.");
    const QStringList shown = shownLines();
    ASSERT_GT(shown.size(), 3);

    const QList<QStringList> printed = print();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0], shown);

    // The lines of the moment: a narrower memo wraps, and prints, into more lines.
    window->resize(window->width() - 60, window->height());
    const QStringList narrower = shownLines();
    ASSERT_GT(narrower.size(), shown.size());
    const QList<QStringList> printedNarrower = print();
    ASSERT_EQ(printedNarrower.size(), 1);
    EXPECT_EQ(printedNarrower[0], narrower);
    EXPECT_EQ(PdfTitle(setup_->pdfPath), QString());
}

TEST_F(PrintTest, FinalLineBreakPrintsNoEmptyLastLine) {
    // A small sheet; first find how many lines fill a page.
    setup_->pageSize = QPageSize(QPageSize::A7);
    QByteArray many;
    for (int i = 1; i <= 80; ++i)
        many += "L" + QByteArray::number(i) + "\r\n";
    startWith(many.constData());
    const QList<QStringList> full = print();
    ASSERT_GE(full.size(), 2);
    const qsizetype perPage = full[0].size();

    QByteArray page;
    for (qsizetype i = 1; i <= perPage; ++i)
        page += "L" + QByteArray::number(i) + "\r\n";
    // A page full of lines ending in a line break fills one page ...
    reload(page.constData());
    EXPECT_EQ(print().size(), 1);
    EXPECT_EQ(PdfPageCount(setup_->pdfPath), 1);
    // ... while an empty line after them is printed, on a page of its own.
    reload((page + "\r\n").constData());
    print();
    EXPECT_EQ(PdfPageCount(setup_->pdfPath), 2);
}

TEST_F(PrintTest, EmptyMemoPrintsOneEmptyPage) {
    startWith("");
    EXPECT_TRUE(print().value(0).isEmpty());
    EXPECT_EQ(PdfPageCount(setup_->pdfPath), 1);
    EXPECT_TRUE(PdfWords(setup_->pdfPath).isEmpty());
}

TEST_F(PrintTest, CtrlPPrintsAndAFormFeedBeginsANewPage) {
    startWith("one\x0ctwo\r\nthree");
    QFile::remove(setup_->pdfPath);

    QTest::keyClick(memo(), Qt::Key_P, Qt::ControlModifier);

    EXPECT_EQ(setup_->dialogsShown, 1);
    EXPECT_EQ(PdfPageCount(setup_->pdfPath), 2);
    EXPECT_EQ(PdfPages(setup_->pdfPath), (QList<QStringList>{{"one"}, {"two", "three"}}));
}

TEST_F(PrintTest, TextLongerThanAPageGoesOnOnTheNextPages) {
    setup_->pageSize = QPageSize(QPageSize::A6);
    QByteArray text;
    QStringList lines;
    for (int i = 1; i <= 100; ++i) {
        text += QByteArray::number(i) + "\r\n";
        lines.append(QString::number(i));
    }
    startWith(text.constData());

    const QList<QStringList> pages = print();
    ASSERT_GE(pages.size(), 2);
    QStringList printed;
    for (const QStringList& page : pages)
        printed += page;
    EXPECT_EQ(printed, lines);
}

// The desktop's printing layer in a print module that cannot be loaded: the command acts as with
// no printer installed, showing its message and no dialog.
TEST_F(PrintTest, UnloadablePrintModuleActsAsNoPrinterInstalled) {
    const struct {
        const char* name;
        QByteArray content;  // of the module file; empty: there is no file
    } cases[] = {
        {"missing", QByteArray()},
        {"not a library", QByteArray("\x7f"
                                     "ELF but nothing more")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const QString module = pdfFolder_.filePath(platform::PrintModuleFileName());
        QFile::remove(module);
        if (!c.content.isEmpty()) {
            QFile file(module);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(c.content), c.content.size());
        }
        platform::Printing::setInstance(platform::PrintingFromModule(module));
        startWith("text");

        EXPECT_EQ(print(), QList<QStringList>());

        ASSERT_EQ(Box::history().size(), 1);
        EXPECT_EQ(Box::history()[0].kind, Box::Error);
        EXPECT_EQ(Box::history()[0].text, QStringLiteral("ﾃﾞﾌｫﾙﾄ ﾌﾟﾘﾝﾀが存在しません."));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// Without a printer the message offers a PDF file instead: the memo's pages go into the file
// named in the file dialog (".pdf" added to a name without it), their text selectable; "OK" and a
// cancelled file dialog write nothing.
TEST_F(PrintTest, WithoutAPrinterTheMessageOffersAPdfFile) {
    const struct {
        const char* name;
        Box::Button answer;
        bool chooseFile;
        bool written;
    } cases[] = {
        {"OK", Box::Ok, false, false},
        {"PDF, file dialog cancelled", Box::Offer, false, false},
        {"PDF", Box::Offer, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        setup_->hasDefaultPrinter = false;
        startWith("一行目\r\n\r\n3 行目");
        const QString chosen = pdfFolder_.filePath(QStringLiteral("メモの控え"));
        QFile::remove(chosen + QStringLiteral(".pdf"));
        Box::setNextAnswer(c.answer);
        const auto click = [&] { printButton()->click(); };
        if (c.answer == Box::Offer) {
            withModal(click, [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
                if (!c.chooseFile) {
                    dialog->reject();
                    return;
                }
                dialog->selectFile(chosen);
                QMetaObject::invokeMethod(dialog, "accept");
            });
        } else {
            click();
        }

        ASSERT_EQ(Box::history().size(), 1);
        EXPECT_EQ(Box::history()[0].kind, Box::Error);
        EXPECT_EQ(Box::history()[0].text, QStringLiteral("ﾃﾞﾌｫﾙﾄ ﾌﾟﾘﾝﾀが存在しません."));
        EXPECT_EQ(Box::history()[0].offer, QStringLiteral("PDF ﾌｧｲﾙに保存..."));
        EXPECT_EQ(setup_->dialogsShown, 0);
        EXPECT_EQ(QFile::exists(chosen + QStringLiteral(".pdf")), c.written);
        if (c.written) {
            EXPECT_EQ(PdfPages(chosen + QStringLiteral(".pdf")),
                      (QList<QStringList>{{QStringLiteral("一行目"), QStringLiteral("3行目")}}));
        }
    }
}

TEST_F(PrintTest, StayInFrontStateIsDroppedForTheCommandAndRestoredHoweverItEnds) {
    enum Outcome { Printed, Cancelled, NoPrinter, CannotStart, CannotBeginPage };
    struct Case {
        Outcome outcome;
        const char* name;
        const char* message;  // of the error display, or nullptr
    };
    const Case cases[] = {
        {Printed, "printed", nullptr},
        {Cancelled, "cancelled", nullptr},
        {NoPrinter, "no printer", "ﾃﾞﾌｫﾙﾄ ﾌﾟﾘﾝﾀが存在しません."},
        {CannotStart, "cannot start", "印刷を開始できません."},
        {CannotBeginPage, "cannot begin a page", "新しいページを開始できません."},
    };
    struct OnePagePrinter : QPrinter {
        OnePagePrinter() : QPrinter(QPrinter::HighResolution) {}
        bool newPage() override { return false; }
    };

    for (bool inFront : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inFront ? ", in front" : ", normal"));
            fresh();
            setup_->hasDefaultPrinter = c.outcome != NoPrinter;
            setup_->choosePrint = c.outcome != Cancelled;
            if (c.outcome == CannotStart)
                setup_->pdfPath = pdfFolder_.filePath(QStringLiteral("missing/printed.pdf"));
            if (c.outcome == CannotBeginPage)
                setup_->makePrinter = [] { return std::make_unique<OnePagePrinter>(); };
            std::optional<bool> frontWhileOpen;
            setup_->whileOpen = [&] { frontWhileOpen = window->staysInFront(); };

            startWith("page one\x0cpage two");
            window->setStaysInFront(inFront);
            QFile::remove(setup_->pdfPath);

            printButton()->click();

            EXPECT_EQ(window->staysInFront(), inFront);
            EXPECT_EQ(window->printFrontState(),
                      inFront ? storage::FrontState::InFront : storage::FrontState::Normal);
            if (c.outcome == NoPrinter) {
                EXPECT_EQ(setup_->dialogsShown, 0);
            } else {
                EXPECT_EQ(setup_->dialogsShown, 1);
                EXPECT_EQ(frontWhileOpen, std::optional<bool>(false));
            }
            if (c.message) {
                ASSERT_EQ(Box::history().size(), 1);
                EXPECT_EQ(Box::history()[0].kind, Box::Error);
                EXPECT_EQ(Box::history()[0].title, QStringLiteral("ペノカ"));
                EXPECT_EQ(Box::history()[0].text, QString::fromUtf8(c.message));
            } else {
                EXPECT_TRUE(boxTexts().isEmpty());
            }
            const bool fileMade = QFile::exists(setup_->pdfPath);
            switch (c.outcome) {
                case Printed:
                    ASSERT_TRUE(fileMade);
                    EXPECT_EQ(PdfPageCount(setup_->pdfPath), 2);
                    break;
                case CannotBeginPage:
                    // The job is closed with the page printed so far.
                    ASSERT_TRUE(fileMade);
                    EXPECT_EQ(PdfPages(setup_->pdfPath), QList<QStringList>{{"pageone"}});
                    break;
                default:
                    EXPECT_FALSE(fileMade);
                    break;
            }
            // The memo is left as it was.
            EXPECT_EQ(memoText(), QStringLiteral("page one\fpage two"));
            EXPECT_FALSE(memo()->isModified());
        }
    }
}

}  // namespace
