/*
 * Checks the picture files in the source tree and the icons made from them. A table gives each
 * file's size and a colour rule, which is applied pixel by pixel, and the resource list is
 * compared with the table and with the files on disk. The later tests draw ToolIcon and
 * IconReadWhenDrawn at several sizes and compare the result with the source pictures. Those for
 * IconReadWhenDrawn write their own one-colour pictures, so that a colour tells which file was
 * drawn.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <functional>

#include "platform/Pictures.h"

namespace {

// The test binary does not carry the resources; it reads the pictures from the source tree.
QString iconPath(const QString& file) {
    // The macro must expand to a string literal, as it is joined to the path at compile time.
    return QStringLiteral(PENOKA_SOURCE_DIR "/resources/icons/") + file;
}

// Everything is brought to one format so that images can be compared with == and pixel by pixel. A
// file that cannot be read gives a null image, which stays null through the conversion.
QImage load(const QString& file) {
    return QImage(iconPath(file)).convertToFormat(QImage::Format_ARGB32);
}

// Counts the opaque pixels for which the test holds, and all opaque pixels.
struct PixelCount {
    int matching = 0;
    int opaque = 0;
    int transparent = 0;
};

// Only alpha 0 counts as transparent; a pixel with alpha 1 already counts as opaque and is put to
// the test.
PixelCount countPixels(const QImage& image, const std::function<bool(QColor)>& test) {
    PixelCount count;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.alpha() == 0) {
                ++count.transparent;
                continue;
            }
            ++count.opaque;
            // Counted only among opaque pixels, so matching equals opaque exactly when each of
            // them passed.
            count.matching += test(colour) ? 1 : 0;
        }
    }
    return count;
}

// Black and white pass as well, being equal in all three channels.
bool isGrey(QColor c) {
    return c.red() == c.green() && c.green() == c.blue();
}
// QColor's comparison includes alpha, so a half-transparent black does not pass.
bool isBlackOrWhite(QColor c) {
    return c == Qt::black || c == Qt::white;
}
// The limits are exclusive: 160 in red fails, 161 passes. Yellow fails because its green is not
// below 80.
bool isRed(QColor c) {
    return c.red() > 160 && c.green() < 80 && c.blue() < 80;
}
bool isYellow(QColor c) {
    return c.red() > 200 && c.green() > 200 && c.blue() < 80;
}
bool isGreen(QColor c) {
    return c.green() > 150 && c.red() < 80 && c.blue() < 80;
}
bool isBlack(QColor c) {
    return c == Qt::black;
}

struct Picture {
    const char* file;
    int size;
    // Some pixels that show what the picture is, and whether every opaque pixel must pass.
    std::function<bool(QColor)> colour;
    // When false, a single matching pixel is enough.
    bool everyPixel;
};

// Each _disabled row must be grey throughout. The add, delete and help pictures have no such twin.
const Picture kPictures[] = {
    {"close.xpm", 16, isRed, false},         {"close_disabled.xpm", 16, isGrey, true},
    {"add.xpm", 14, isBlackOrWhite, true},   {"delete.xpm", 14, isBlackOrWhite, true},
    {"itemdialog.xpm", 16, isYellow, false}, {"itemdialog_disabled.xpm", 16, isGrey, true},
    {"print.xpm", 16, isRed, false},         {"print_disabled.xpm", 16, isGrey, true},
    {"help.xpm", 16, isYellow, false},       {"ok.xpm", 16, isGreen, false},
    {"ok_disabled.xpm", 16, isGrey, true},
};

// Gives the text of each file element, a path relative to the resources folder such as
// icons/close.xpm. The checks are EXPECTs because an ASSERT cannot be used in a function that
// returns a value.
QSet<QString> resourceFiles() {
    QFile qrc(QStringLiteral(PENOKA_SOURCE_DIR "/resources/penoka.qrc"));
    EXPECT_TRUE(qrc.open(QIODevice::ReadOnly));
    QSet<QString> files;
    QXmlStreamReader xml(&qrc);
    // The reader is also at its end after a syntax error, so the loop stops on bad XML and the
    // error has to be asked for afterwards.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QStringLiteral("file"))
            files.insert(xml.readElementText());
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return files;
}

}  // namespace

TEST(Pictures, EveryPictureLoadsWithItsSizeTransparencyAndColours) {
    for (const Picture& picture : kPictures) {
        SCOPED_TRACE(picture.file);
        const QImage image = load(QString::fromLatin1(picture.file));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(picture.size, picture.size));

        const PixelCount count = countPixels(image, picture.colour);
        EXPECT_GT(count.transparent, 0);
        EXPECT_GT(count.opaque, 0);
        if (picture.everyPixel)
            EXPECT_EQ(count.matching, count.opaque);
        else
            EXPECT_GT(count.matching, 0);
    }
}

TEST(Pictures, OutlinedPicturesHaveABlackRim) {
    for (const char* file : {"add.xpm", "delete.xpm", "help.xpm"}) {
        SCOPED_TRACE(file);
        const QImage image = load(QString::fromLatin1(file));
        // Every opaque pixel next to a transparent one is black.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).alpha() == 0)
                    continue;
                bool edge = false;
                for (const QPoint& d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint p = QPoint(x, y) + d;
                    // The area outside the picture counts as transparent: at x = 0 the left
                    // neighbour is -1, which makes the pixel an edge. The bounds are tested first
                    // so that no pixel outside is read. Diagonal neighbours do not count.
                    edge |= !image.rect().contains(p) || image.pixelColor(p).alpha() == 0;
                }
                if (edge) {
                    EXPECT_TRUE(isBlack(image.pixelColor(x, y))) << x << "," << y;
                }
            }
        }
    }
}

TEST(Pictures, ResourceFileListsEveryPicture) {
    const QSet<QString> listed = resourceFiles();
    for (const Picture& picture : kPictures)
        EXPECT_TRUE(listed.contains(QStringLiteral("icons/") + QString::fromLatin1(picture.file)))
            << picture.file;
    // The other direction: the list may name files that are not in the table, but each must exist.
    for (const QString& file : listed)
        EXPECT_TRUE(QFile::exists(QStringLiteral(PENOKA_SOURCE_DIR "/resources/") + file))
            << file.toStdString();
}

TEST(Pictures, ToolIconUsesTheSecondPictureWhenDisabled) {
    const QIcon icon = platform::ToolIcon(iconPath(QStringLiteral("close.xpm")),
                                          iconPath(QStringLiteral("close_disabled.xpm")));
    // Drawn at the picture's own size, so the comparison with the file can be exact.
    const QImage normal =
        icon.pixmap(16, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage disabled =
        icon.pixmap(16, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);

    EXPECT_EQ(normal, load(QStringLiteral("close.xpm")));
    EXPECT_EQ(disabled, load(QStringLiteral("close_disabled.xpm")));
    EXPECT_NE(normal, disabled);
}

TEST(Pictures, ToolIconWithOnePictureGreysItWhenDisabled) {
    const QIcon icon = platform::ToolIcon(iconPath(QStringLiteral("add.xpm")));
    const QImage normal =
        icon.pixmap(14, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage disabled =
        icon.pixmap(14, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);

    EXPECT_EQ(normal, load(QStringLiteral("add.xpm")));
    // A null image would also differ from normal, so the check below needs this one first.
    ASSERT_FALSE(disabled.isNull());
    EXPECT_NE(disabled, normal);
}

// At 200 % every pixel of the picture becomes a 2x2 block of its colour: crisp, not smoothed.
TEST(Pictures, ToolIconIsCrispAtTwiceItsSize) {
    const QIcon icon = platform::ToolIcon(iconPath(QStringLiteral("close.xpm")),
                                          iconPath(QStringLiteral("close_disabled.xpm")));
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        const QImage expected =
            load(QString::fromLatin1(mode == QIcon::Normal ? "close.xpm" : "close_disabled.xpm"));
        const QImage doubled =
            icon.pixmap(QSize(16, 16), 2.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(doubled.size(), QSize(32, 32));
        // Pixel (3, 5), for example, must fill (6, 10), (7, 10), (6, 11) and (7, 11).
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                for (const QPoint& d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
                    ASSERT_EQ(doubled.pixel(2 * x + d.x(), 2 * y + d.y()), expected.pixel(x, y))
                        << x << "," << y;
    }
}

// Pictures of one colour each in a temporary folder, named as the icon's pattern names them.
struct PictureFiles {
    // The folder is deleted with this object, so it must outlive the drawing of any icon that
    // reads from it.
    QTemporaryDir dir;
    QString pattern() const { return dir.path() + QStringLiteral("/picture-%1.png"); }
    // Overwrites a picture of the same side. A failed ASSERT leaves only this method; the calling
    // test goes on.
    void write(int side, QColor colour) const {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(pattern().arg(side), "PNG"));
    }
};

// One pixel is enough, as each picture has a single colour; the centre keeps clear of the edges
// when the picture is scaled.
QColor CentreColour(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(Pictures, IconReadWhenDrawnTakesThePictureThatFillsTheSize) {
    PictureFiles files;
    files.write(16, Qt::red);
    files.write(32, Qt::green);
    files.write(64, Qt::blue);
    // The sizes go in unsorted and must come back in ascending order.
    const QIcon icon = platform::IconReadWhenDrawn(files.pattern(), {64, 16, 32});
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {64, 64}}));
    struct Case {
        int side;
        QColor colour;  // of the picture drawn
    };
    // The smallest picture at least as large as the size asked is taken: 20 passes over 16 and
    // takes 32. Where none is large enough, as for 128, the largest is scaled up.
    const Case cases[] = {{16, Qt::red},   {8, Qt::red},   {32, Qt::green},
                          {20, Qt::green}, {64, Qt::blue}, {128, Qt::blue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        const QPixmap pixmap = icon.pixmap(QSize(c.side, c.side));
        EXPECT_EQ(pixmap.size(), QSize(c.side, c.side));
        EXPECT_EQ(CentreColour(pixmap), c.colour);
    }
}

// Read anew each time it is drawn: a picture changed on disk shows at once, none is kept.
TEST(Pictures, IconReadWhenDrawnKeepsNoPicture) {
    PictureFiles files;
    files.write(32, Qt::red);
    const QIcon icon = platform::IconReadWhenDrawn(files.pattern(), {32});
    // This first drawing matters: without it there would be no earlier picture that the icon could
    // have kept.
    EXPECT_EQ(CentreColour(icon.pixmap(QSize(32, 32))), QColor(Qt::red));
    files.write(32, Qt::blue);
    EXPECT_EQ(CentreColour(icon.pixmap(QSize(32, 32))), QColor(Qt::blue));
    ASSERT_TRUE(QFile::remove(files.pattern().arg(32)));
    EXPECT_TRUE(icon.pixmap(QSize(32, 32)).isNull());
}

// The sizes a tool icon gives: its own size and crisp blocks up to three times it, sizes in
// between smoothed down from the next larger, and never more than three times.
TEST(Pictures, ToolIconSizesUpToThreeTimesItsOwn) {
    const QIcon icon = platform::ToolIcon(iconPath(QStringLiteral("close.xpm")));
    const QImage own = load(QStringLiteral("close.xpm"));
    ASSERT_EQ(own.size(), QSize(16, 16));
    struct Case {
        int asked;
        int actual;  // the size actualSize tells
        int factor;  // blocks of this many pixels, 0 where smoothed
    };
    // 64 is cut to 48, three times 16. The rows with factor 0 are checked for size only.
    const Case cases[] = {{16, 16, 1}, {32, 32, 2}, {48, 48, 3},
                          {24, 24, 0}, {64, 48, 0}, {8, 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(icon.actualSize(QSize(c.asked, c.asked)), QSize(c.actual, c.actual));
        const QImage image = icon.pixmap(QSize(c.asked, c.asked), 1.0)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        // Must hold before the loop: with 48 and factor 3 the last column reads own at 47 / 3 =
        // 15, but a larger image would read outside it.
        ASSERT_EQ(image.size(), QSize(c.actual, c.actual));
        if (c.factor == 0)
            continue;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixel(x, y), own.pixel(x / c.factor, y / c.factor))
                    << x << "," << y;
    }
    // Only the crisp sizes are listed, although others such as 24 can be drawn.
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
}
