#include "widgets/MemoPrinter.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

namespace {

constexpr QChar kFormFeed = QChar(0x000C);
constexpr int kTabColumns = 8;
constexpr qreal kPrintPointSize = 9;

// The printing layer's messages.
QString CannotStartMessage() {
    return QStringLiteral("印刷を開始できません");
}
QString CannotBeginPageMessage() {
    return QStringLiteral("新しいページを開始できません");
}
QString CannotFinishMessage() {
    return QStringLiteral("印刷を終了できません");
}

// The installed family that stands in for "ＭＳ Ｐゴシック": a gothic (sans-serif) Japanese font of
// proportional widths when there is one, else any Japanese font.
QString JapaneseFamily() {
    for (const char* name : {"ＭＳ Ｐゴシック", "MS PGothic"}) {
        if (QFontDatabase::hasFamily(QString::fromUtf8(name)))
            return QString::fromUtf8(name);
    }
    QStringList families = QFontDatabase::families(QFontDatabase::Japanese);
    families.removeIf([](const QString& family) { return QFontDatabase::isPrivateFamily(family); });
    const auto isGothic = [](const QString& family) {
        return family.contains(QLatin1String("Gothic")) ||
               family.contains(QStringLiteral("ゴシック"));
    };
    const auto isJapaneseSans = [](const QString& family) {
        return family.contains(QLatin1String("Sans")) && family.contains(QLatin1String("JP")) &&
               !family.contains(QLatin1String("Mono"));
    };
    const auto isSans = [](const QString& family) {
        return family.contains(QLatin1String("Sans")) && !family.contains(QLatin1String("Mono"));
    };
    for (const auto& fits : {+isGothic, +isJapaneseSans, +isSans}) {
        for (const QString& family : families) {
            if (fits(family))
                return family;
        }
    }
    return families.isEmpty() ? QStringLiteral("ＭＳ Ｐゴシック") : families.first();
}

// The characters of a text as the reader sees them (grapheme clusters): a printed line is
// broken only between two of them, never inside one or between the halves of a surrogate pair.
QStringList Characters(const QString& text) {
    QStringList characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start)
            characters.append(text.mid(start, end - start));
        start = end;
    }
    return characters;
}

// Writes lines onto the pages of a device, keeping the place of the next printed line.
class TextChannel {
public:
    TextChannel(QPagedPaintDevice& device, const QFont& font)
        : device_(device),
          font_(font, &device),
          metrics_(font_, &device),
          tabWidth_(kTabColumns * metrics_.averageCharWidth()) {}

    bool open() {
        if (!painter_.begin(&device_))
            return fail(CannotStartMessage());
        painter_.setFont(font_);
        painter_.setPen(Qt::black);
        return true;
    }

    // Prints one line; the pieces between form feeds each start on a new page.
    bool writeLine(const QString& line) {
        const QStringList pieces = line.split(kFormFeed);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0 && !beginPage())
                return false;
            if (!writePiece(pieces[i]))
                return false;
        }
        return true;
    }

    // Closes the job, with what was printed so far after a failure.
    void close() {
        if (painter_.isActive() && !painter_.end())
            fail(CannotFinishMessage());
    }

    QString error() const { return error_; }

private:
    // Prints the characters from the left edge on, in as many printed lines as they need.
    bool writePiece(const QString& piece) {
        if (!makeRoom())
            return false;
        left_ = 0;
        for (const QString& character : Characters(piece)) {
            if (character == QLatin1String("\t")) {
                flushRun();
                left_ = nextTabStop(left_);
                continue;
            }
            if (!fits(character)) {
                flushRun();
                if (!nextPrintedLine())
                    return false;
            }
            run_ += character;
        }
        flushRun();
        top_ += metrics_.lineSpacing();
        return true;
    }

    // Whether the character still fits on the printed line after what is there; the first
    // character of a printed line always does, so that every character gets printed.
    bool fits(const QString& character) const {
        if (left_ == 0 && run_.isEmpty())
            return true;
        return left_ + metrics_.horizontalAdvance(run_ + character) <= device_.width();
    }

    qreal nextTabStop(qreal left) const { return (std::floor(left / tabWidth_) + 1) * tabWidth_; }

    // Draws the characters gathered since the last tab or break at their place.
    void flushRun() {
        if (run_.isEmpty())
            return;
        painter_.drawText(QPointF(left_, top_ + metrics_.ascent()), run_);
        left_ += metrics_.horizontalAdvance(run_);
        run_.clear();
    }

    bool nextPrintedLine() {
        top_ += metrics_.lineSpacing();
        left_ = 0;
        return makeRoom();
    }

    // A printed line that does not fit below the ones already on the page goes on the next page.
    bool makeRoom() {
        if (top_ > 0 && top_ + metrics_.lineSpacing() > device_.height())
            return beginPage();
        return true;
    }

    bool beginPage() {
        if (!device_.newPage())
            return fail(CannotBeginPageMessage());
        top_ = 0;
        left_ = 0;
        return true;
    }

    bool fail(const QString& message) {
        if (error_.isEmpty())
            error_ = message;
        return false;
    }

    QPagedPaintDevice& device_;
    QFont font_;
    QFontMetricsF metrics_;
    qreal tabWidth_;
    QPainter painter_;
    qreal top_ = 0;   // top of the printed line being written
    qreal left_ = 0;  // where the characters in run_ begin
    QString run_;
    QString error_;
};

// The text of one line of a block's layout, without a line separator at its end.
QString LineText(const QString& blockText, const QTextLine& line) {
    QString text = blockText.mid(line.textStart(), line.textLength());
    while (text.endsWith(QChar::LineSeparator))
        text.chop(1);
    return text;
}

}  // namespace

QStringList MemoDisplayLines(const QPlainTextEdit& memo) {
    QStringList lines;
    const QTextDocument* document = memo.document();
    QAbstractTextDocumentLayout* documentLayout = document->documentLayout();
    const QTextBlock last = document->lastBlock();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The empty last line after a final line break is no line of the text.
        if (block == last && block.text().isEmpty())
            break;
        // The memo lays blocks out when it first needs them; asking for a block's place makes
        // it lay out one that it has not yet, at the memo's present width.
        documentLayout->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        const QString text = block.text();
        for (int i = 0; i < layout->lineCount(); ++i)
            lines.append(LineText(text, layout->lineAt(i)));
    }
    return lines;
}

QFont MemoPrinter::printFont() {
    QFont font(JapaneseFamily());
    font.setPointSizeF(kPrintPointSize);
    return font;
}

QString MemoPrinter::print(QPagedPaintDevice& device, const QStringList& lines) {
    TextChannel channel(device, printFont());
    if (channel.open()) {
        for (const QString& line : lines) {
            if (!channel.writeLine(line))
                break;
        }
    }
    channel.close();
    return channel.error();
}
