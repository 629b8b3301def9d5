// Date stamp, printing, help and name copy.
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QStandardPaths>
#include <array>

#include "forms/MainWindow.h"
#include "platform/Clock.h"
#include "platform/HelpViewer.h"
#include "platform/MessageBox.h"
#include "platform/Printing.h"
#include "storage/Cp932.h"
#include "ui_MainWindow.h"
#include "widgets/MemoPrinter.h"

namespace {

// The offer beside the message that there is no printer, and the title of its file dialog.
const QString kSavePdfCaption = QStringLiteral("PDF ﾌｧｲﾙに保存...");

// The short names of the days of the week, Sunday first; fixed, whatever the locale says.
const std::array<QString, 7>& DayNameTable() {
    static const std::array<QString, 7> names{
        QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("火"), QStringLiteral("水"),
        QStringLiteral("木"), QStringLiteral("金"), QStringLiteral("土")};
    return names;
}

// yy/mm/dd(aaa): two-digit year, month and day with ASCII slashes and brackets around the day
// of the week.
QString DateStampText(const QDate& date) {
    const int sundayFirst = date.dayOfWeek() % 7;  // QDate counts Monday 1 .. Sunday 7
    return QStringLiteral("%1/%2/%3(%4)")
        .arg(date.year() % 100, 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(DayNameTable()[sundayFirst]);
}

// Whether text fits the memo's limit for typed text in place of the selection.
bool StampFits(const MemoEdit& memo, const QString& stamp) {
    return memo.fitsWhole(stamp);
}

// Drops the main window's stay-in-front state for as long as it lives, keeping it in the print
// front state, and sets the state from it again when it goes, whatever way the command ends.
class PrintFrontStateScope {
public:
    PrintFrontStateScope(MainWindow& window, storage::FrontState& state)
        : window_(window), state_(state) {
        state_ =
            window_.staysInFront() ? storage::FrontState::InFront : storage::FrontState::Normal;
        if (window_.staysInFront())
            window_.setStaysInFront(false);
    }
    ~PrintFrontStateScope() {
        const bool inFront = state_ == storage::FrontState::InFront;
        if (window_.staysInFront() != inFront)
            window_.setStaysInFront(inFront);
    }
    PrintFrontStateScope(const PrintFrontStateScope&) = delete;
    PrintFrontStateScope& operator=(const PrintFrontStateScope&) = delete;

private:
    MainWindow& window_;
    storage::FrontState& state_;
};

}  // namespace

void MainWindow::printMemo() {
    PrintFrontStateScope frontState(*this, printFrontState_);
    platform::Printing& printing = platform::Printing::instance();
    if (!printing.hasDefaultPrinter()) {
        // Without a printer, the memo may go into a PDF file instead.
        if (platform::MessageBox::errorWithOffer(this, QStringLiteral("ﾃﾞﾌｫﾙﾄ ﾌﾟﾘﾝﾀが存在しません"),
                                                 kSavePdfCaption) == platform::MessageBox::Offer)
            saveMemoAsPdf();
        return;
    }
    // The print job has no title.
    const std::unique_ptr<QPagedPaintDevice> printer = printing.choosePrinter(this, QString());
    if (!printer)
        return;
    const QString failure = MemoPrinter::print(*printer, MemoDisplayLines(*ui_->memo));
    if (!failure.isEmpty())
        platform::MessageBox::error(this, failure);
}

void MainWindow::saveMemoAsPdf() {
    // In the user's documents, under the item's name (a file name already, as its file's).
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString name = cp932::Decode(currentItem());
    const QString suggested = (folder.isEmpty() ? QDir::homePath() : folder) + QLatin1Char('/') +
                              (name.isEmpty() ? QStringLiteral("penoka") : name) +
                              QStringLiteral(".pdf");
    QString path = QFileDialog::getSaveFileName(this, kSavePdfCaption, suggested,
                                                QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    // A PDF of the pages the printer would print, with the memo's text as text in it.
    QPdfWriter pdf(path);
    pdf.setTitle(cp932::Decode(currentItem()));
    pdf.setCreator(QStringLiteral("penoka"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    const QString failure = MemoPrinter::print(pdf, MemoDisplayLines(*ui_->memo));
    if (!failure.isEmpty())
        platform::MessageBox::error(this, failure);
}

void MainWindow::showHelp() {
    platform::HelpViewer::instance().contents(this, helpFolder_ + QStringLiteral("ペノカ.hlp"));
}

void MainWindow::stampDate() {
    const QString stamp = DateStampText(platform::Clock::instance().today());
    // The stamp goes in whole or not at all: a cut date would be no date.
    if (StampFits(*ui_->memo, stamp))
        ui_->memo->replaceSelectionNoUndo(stamp);
}

void MainWindow::copyShownName() {
    // setText replaces the clipboard's whole content: no other format stays behind.
    QGuiApplication::clipboard()->setText(ui_->itemList->shownText());
}
