// The printed page: where the lines go, how a line wider than the paper goes on, tabs, form
// feeds, full pages and failures of the printer.

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTemporaryDir>

#include "support/ToolsSupport.h"
#include "widgets/MemoPrinter.h"

namespace {

using namespace tools;

class MemoPrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        setup_.pdfPath = dir_.filePath(QStringLiteral("printed.pdf"));
    }

    // Prints the lines into the PDF file; returns the printing layer's message.
    QString print(const QStringList& lines) {
        QPrinter printer(QPrinter::HighResolution);
        PdfPrinting::SetUpPdf(printer, setup_);
        resolution_ = printer.resolution();
        printableWidth_ = printer.width();
        metrics_ = std::make_unique<QFontMetricsF>(MemoPrinter::printFont(), &printer);
        return MemoPrinter::print(printer, lines);
    }

    // Device units of the printer in points.
    double points(double deviceUnits) const { return deviceUnits * 72.0 / resolution_; }

    QTemporaryDir dir_;
    PdfPrinting::Setup setup_;
    int resolution_ = 0;
    int printableWidth_ = 0;
    std::unique_ptr<QFontMetricsF> metrics_;
};

TEST_F(MemoPrinterTest, FontIsAJapaneseFontOfNinePoints) {
    const QFont font = MemoPrinter::printFont();
    EXPECT_EQ(font.pointSizeF(), 9);
    const QString family = QFontInfo(font).family();
    EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese))
        << family.toStdString();
}

TEST_F(MemoPrinterTest, LinesStartAtTheTopLeftOfThePrintableAreaOneBelowTheOther) {
    setup_.marginsMm = QMarginsF(15, 20, 15, 20);
    ASSERT_EQ(print({QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")}),
              QString());

    const QList<PdfWord> words = PdfWords(setup_.pdfPath);
    ASSERT_EQ(words.size(), 3);
    EXPECT_NEAR(words[0].xMin, Points(15), 1.0);
    // The first line's box starts at the top of the printable area (no header, no margin of
    // its own).
    EXPECT_GE(words[0].yMin, Points(20) - 0.5);
    EXPECT_LT(words[0].yMin, Points(20) + 3.0);
    const double pitch = points(metrics_->lineSpacing());
    for (int i = 1; i < 3; ++i) {
        EXPECT_NEAR(words[i].xMin, Points(15), 1.0);
        EXPECT_NEAR(words[i].yMin - words[i - 1].yMin, pitch, 0.5);
    }
    EXPECT_EQ(PdfPageCount(setup_.pdfPath), 1);
    EXPECT_EQ(PdfTitle(setup_.pdfPath), QString());
}

TEST_F(MemoPrinterTest, TabsMoveToTheNextMultipleOfEightAverageCharacterWidths) {
    setup_.marginsMm = QMarginsF(10, 10, 10, 10);
    ASSERT_EQ(print({QStringLiteral("a\tb"), QStringLiteral("\t\tc"), QStringLiteral("ab\t\td")}),
              QString());
    const double tab = points(8 * metrics_->averageCharWidth());

    QHash<QString, double> left;
    for (const PdfWord& word : PdfWords(setup_.pdfPath))
        left[word.text] = word.xMin - Points(10);
    ASSERT_TRUE(left.contains("b") && left.contains("c") && left.contains("d"));
    EXPECT_NEAR(left["b"], tab, 0.5);
    EXPECT_NEAR(left["c"], 2 * tab, 0.5);
    EXPECT_NEAR(left["d"], 2 * tab, 0.5);
}

TEST_F(MemoPrinterTest, WideLineGoesOnInTheNextPrintedLineBrokenBetweenCharacters) {
    // A narrow sheet: about 20 wide characters to a printed line.
    setup_.pageSize = QPageSize(QSizeF(70, 120), QPageSize::Millimeter);
    setup_.marginsMm = QMarginsF(5, 5, 5, 5);
    // Characters made of two code points each (e and an accent, か and a voiced mark), which
    // must stay together, and plain text in both widths.
    const QString accented = QStringLiteral("e\u0301").repeated(70);
    const QString voiced = QStringLiteral("か\u3099").repeated(45);
    const QString mixed = QStringLiteral("Penoka ペノカ memo pad ").repeated(5);
    ASSERT_EQ(print({accented, voiced, mixed}), QString());

    const QList<QStringList> pages = PdfPages(setup_.pdfPath);
    ASSERT_EQ(pages.size(), 1);
    const QStringList printed = pages[0];
    // Each text takes more than one printed line, no printed line mixes two texts, and every
    // character is whole: no accent or voiced mark stands apart from its letter.
    const auto linesOf = [&](const QString& wanted) {
        QStringList lines;
        for (const QString& line : printed) {
            if (wanted.contains(line))
                lines.append(line);
        }
        return lines;
    };
    const QString accentedFolded = Folded(accented);
    const QString voicedFolded = Folded(voiced);
    const QString mixedFolded = Folded(mixed);
    const QStringList accentedLines = linesOf(accentedFolded);
    const QStringList voicedLines = linesOf(voicedFolded);
    EXPECT_GT(accentedLines.size(), 1);
    EXPECT_GT(voicedLines.size(), 1);
    EXPECT_EQ(accentedLines.join(QString()), accentedFolded);
    EXPECT_EQ(voicedLines.join(QString()), voicedFolded);
    EXPECT_EQ(printed.join(QString()), accentedFolded + voicedFolded + mixedFolded);
    EXPECT_GT(printed.size(), accentedLines.size() + voicedLines.size() + 1);

    // Printed lines stay inside the printable area, and use it: each full one would not have
    // taken its next character.
    for (const PdfWord& word : PdfWords(setup_.pdfPath))
        EXPECT_LE(word.xMax, 70 * 72.0 / 25.4 - Points(5) + 0.5) << word.text.toStdString();
    for (qsizetype i = 0; i + 1 < accentedLines.size(); ++i) {
        const QString line = accentedLines[i].normalized(QString::NormalizationForm_D);
        EXPECT_GT(metrics_->horizontalAdvance(line + QStringLiteral("e\u0301")), printableWidth_);
    }
}

TEST_F(MemoPrinterTest, FormFeedBeginsANewPage) {
    ASSERT_EQ(print({QStringLiteral("one\ftwo"), QStringLiteral("three"), QStringLiteral("\f"),
                     QStringLiteral("four")}),
              QString());
    EXPECT_EQ(PdfPageCount(setup_.pdfPath), 3);
    const QList<QStringList> pages = PdfPages(setup_.pdfPath);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[0], QStringList{"one"});
    EXPECT_EQ(pages[1], (QStringList{"two", "three"}));
    EXPECT_EQ(pages[2], QStringList{"four"});
    // What follows a form feed starts at the top of its page.
    for (const PdfWord& word : PdfWords(setup_.pdfPath)) {
        if (word.text == QLatin1String("two")) {
            EXPECT_LT(word.yMin, Points(10) + 3.0);
        }
    }
}

TEST_F(MemoPrinterTest, FullPageGoesOnAtTheTopOfTheNext) {
    setup_.pageSize = QPageSize(QPageSize::A6);
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines.append(QStringLiteral("行%1").arg(i, 3, 10, QLatin1Char('0')));
    ASSERT_EQ(print(lines), QString());

    const QList<QStringList> pages = PdfPages(setup_.pdfPath);
    ASSERT_GE(pages.size(), 2);
    EXPECT_EQ(PdfPageCount(setup_.pdfPath), pages.size());
    QStringList printed;
    for (const QStringList& page : pages) {
        EXPECT_LE(page.size(), pages[0].size());
        printed += page;
    }
    EXPECT_EQ(printed, lines);
    // Every page but the last is full: one more line would not have fitted.
    const double printableHeight = setup_.pageSize.sizePoints().height() - Points(20);
    EXPECT_GT(points(metrics_->lineSpacing()) * (pages[0].size() + 1), printableHeight);
    for (qsizetype i = 0; i + 1 < pages.size(); ++i)
        EXPECT_EQ(pages[i].size(), pages[0].size());
}

TEST_F(MemoPrinterTest, EmptyLinesTakeTheirRoomAndNoLinesGiveOneEmptyPage) {
    ASSERT_EQ(print({}), QString());
    EXPECT_EQ(PdfPageCount(setup_.pdfPath), 1);
    EXPECT_TRUE(PdfWords(setup_.pdfPath).isEmpty());

    ASSERT_EQ(print({QStringLiteral("top"), QString(), QString(), QStringLiteral("below")}),
              QString());
    const QList<PdfWord> words = PdfWords(setup_.pdfPath);
    ASSERT_EQ(words.size(), 2);
    EXPECT_NEAR(words[1].yMin - words[0].yMin, 3 * points(metrics_->lineSpacing()), 0.5);
}

TEST_F(MemoPrinterTest, PrinterThatCannotStartReportsAndPrintsNothing) {
    setup_.pdfPath = dir_.filePath(QStringLiteral("no such folder/printed.pdf"));
    EXPECT_EQ(print({QStringLiteral("text")}), QStringLiteral("印刷を開始できません"));
    EXPECT_FALSE(QFile::exists(setup_.pdfPath));
}

// A printer that cannot begin a second page.
class OnePagePrinter : public QPrinter {
public:
    OnePagePrinter() : QPrinter(QPrinter::HighResolution) {}
    bool newPage() override { return false; }
};

TEST_F(MemoPrinterTest, FailingNewPageReportsAndClosesTheJobWithWhatWasPrinted) {
    OnePagePrinter printer;
    PdfPrinting::SetUpPdf(printer, setup_);
    const QString message = MemoPrinter::print(
        printer, {QStringLiteral("first"), QStringLiteral("page\fsecond"), QStringLiteral("more")});
    EXPECT_EQ(message, QStringLiteral("新しいページを開始できません"));

    // The job was closed: the file is a complete document with the first page's text only.
    EXPECT_EQ(PdfPageCount(setup_.pdfPath), 1);
    const QList<QStringList> pages = PdfPages(setup_.pdfPath);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0], (QStringList{"first", "page"}));
}

}  // namespace
