#pragma once

// Stand-ins for the clock and the printers, and a reader for printed PDF files, for the tests of
// the date stamp and printing.

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <functional>
#include <memory>

#include "platform/Clock.h"
#include "platform/Printing.h"

// Kept apart from the other test helpers of this executable.
namespace tools {

// --- Clock --------------------------------------------------------------------------------------

class FixedClock : public platform::Clock {
public:
    explicit FixedClock(QDate day) : day_(day) {}
    QDate today() const override { return day_; }

private:
    QDate day_;
};

// --- Printing -----------------------------------------------------------------------------------

// A printing layer whose dialog is answered by the test and whose printer writes a PDF file.
class PdfPrinting : public platform::Printing {
public:
    struct Setup {
        bool hasDefaultPrinter = true;
        bool choosePrint = true;  // OK in the dialog; false cancels it
        QString pdfPath;
        QPageSize pageSize = QPageSize(QPageSize::A4);
        QMarginsF marginsMm = QMarginsF(10, 10, 10, 10);
        // Runs while the dialog is "open".
        std::function<void()> whileOpen;
        // Makes the printer in place of a plain QPrinter (a failing one, for instance).
        std::function<std::unique_ptr<QPrinter>()> makePrinter;
        int dialogsShown = 0;
    };

    explicit PdfPrinting(std::shared_ptr<Setup> setup) : setup_(std::move(setup)) {}

    bool hasDefaultPrinter() const override { return setup_->hasDefaultPrinter; }

    std::unique_ptr<QPagedPaintDevice> choosePrinter(QWidget*, const QString& jobTitle) override {
        ++setup_->dialogsShown;
        if (setup_->whileOpen)
            setup_->whileOpen();
        if (!setup_->choosePrint)
            return nullptr;
        std::unique_ptr<QPrinter> printer =
            setup_->makePrinter ? setup_->makePrinter()
                                : std::make_unique<QPrinter>(QPrinter::HighResolution);
        SetUpPdf(*printer, *setup_);
        printer->setDocName(jobTitle);
        return printer;
    }

    static void SetUpPdf(QPrinter& printer, const Setup& setup) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(setup.pdfPath);
        printer.setPageSize(setup.pageSize);
        printer.setPageMargins(setup.marginsMm, QPageLayout::Millimeter);
    }

private:
    std::shared_ptr<Setup> setup_;
};

// --- Reading printed PDF files ------------------------------------------------------------------

inline QByteArray RunTool(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << tool.readAllStandardError().toStdString();
        return {};
    }
    return tool.readAllStandardOutput();
}

inline int PdfPageCount(const QString& path) {
    const QString info = QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {path}));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

inline QString PdfTitle(const QString& path) {
    const QString info = QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {path}));
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^Title:[ \\t]*(.*)$"),
                                                             QRegularExpression::MultilineOption)
                                              .match(info);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

// Printed text as the reader sees it: compatibility forms folded (the PDF's text may name a
// Kangxi radical for the ideograph of the same shape) and blanks removed.
inline QString Folded(const QString& text) {
    QString folded = text.normalized(QString::NormalizationForm_KC);
    folded.remove(QRegularExpression(QStringLiteral("\\s")));
    return folded;
}

// The printed lines of every page, top to bottom, folded; lines without text are left out.
inline QList<QStringList> PdfPages(const QString& path) {
    const QString text = QString::fromUtf8(RunTool(
        QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}));
    QStringList pages = text.split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();  // after the last page's form feed
    QList<QStringList> result;
    for (const QString& page : pages) {
        QStringList lines;
        for (const QString& line : page.split(QLatin1Char('\n'))) {
            if (!Folded(line).isEmpty())
                lines.append(Folded(line));
        }
        result.append(lines);
    }
    return result;
}

// A word of a printed page with its box in points, from the top left corner of the sheet.
struct PdfWord {
    int page;
    QString text;
    double xMin, yMin, xMax, yMax;
};

inline QList<PdfWord> PdfWords(const QString& path) {
    QXmlStreamReader xml(
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}));
    QList<PdfWord> words;
    int page = 0;
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++page;
        } else if (xml.name() == QLatin1String("word")) {
            const QXmlStreamAttributes a = xml.attributes();
            PdfWord word{page,
                         {},
                         a.value("xMin").toDouble(),
                         a.value("yMin").toDouble(),
                         a.value("xMax").toDouble(),
                         a.value("yMax").toDouble()};
            word.text = xml.readElementText();
            words.append(word);
        }
    }
    return words;
}

// Millimetres in points.
inline double Points(double mm) {
    return mm * 72.0 / 25.4;
}

}  // namespace tools
