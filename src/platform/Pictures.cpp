#include "platform/Pictures.h"

#include <QApplication>
#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace platform {

QPixmap Picture(const QString& path) {
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

namespace {

// The pictures of a tool icon, one for each mode, kept at their own size. The larger sizes that
// screens scaled to 150 % and 200 % ask for are made when drawn: each pixel a block of its own
// colour, up to three times the size, so that the pictures stay crisp instead of being smoothed,
// then smoothed down to sizes in between. A disabled picture that is not given is the style's
// greyed form of the normal one, as for any icon.
class CrispPictures : public QIconEngine {
public:
    static constexpr int kLargestFactor = 3;

    CrispPictures(const QPixmap& normal, const QPixmap& disabled)
        : normal_(normal), disabled_(disabled) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const bool ownDisabled = mode == QIcon::Disabled && !disabled_.isNull();
        QPixmap picture = ownDisabled ? disabled_ : normal_;
        if (picture.isNull() || size.isEmpty())
            return {};
        if (size != picture.size()) {
            const int factor =
                std::clamp(int(std::ceil(std::max(qreal(size.width()) / picture.width(),
                                                  qreal(size.height()) / picture.height()))),
                           1, kLargestFactor);
            if (factor > 1)
                picture = picture.scaled(picture.size() * factor, Qt::IgnoreAspectRatio,
                                         Qt::FastTransformation);
            if (picture.width() > size.width() || picture.height() > size.height())
                picture = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        if (mode == QIcon::Normal || ownDisabled)
            return picture;
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, picture, &option);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (normal_.isNull())
            return {};
        // The largest picture, scaled down to fit the size.
        QSize largest = normal_.size() * kLargestFactor;
        if (largest.width() > size.width() || largest.height() > size.height())
            largest = largest.scaled(size, Qt::KeepAspectRatio);
        return largest;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State) override {
        const QPixmap& picture =
            mode == QIcon::Disabled && !disabled_.isNull() ? disabled_ : normal_;
        QList<QSize> sizes;
        if (!picture.isNull()) {
            for (int factor = 1; factor <= kLargestFactor; ++factor)
                sizes.append(picture.size() * factor);
        }
        return sizes;
    }

    QIconEngine* clone() const override { return new CrispPictures(*this); }
    QString key() const override { return QStringLiteral("CrispPictures"); }

private:
    QPixmap normal_;
    QPixmap disabled_;
};

class ReadWhenDrawn : public QIconEngine {
public:
    ReadWhenDrawn(const QString& pattern, QList<int> sizes) : pattern_(pattern), sizes_(sizes) {
        std::sort(sizes_.begin(), sizes_.end());
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (sizes_.isEmpty() || size.isEmpty())
            return {};
        // The smallest picture that fills the size, else the largest there is.
        const int side = std::max(size.width(), size.height());
        const auto fitting = std::lower_bound(sizes_.cbegin(), sizes_.cend(), side);
        const QPixmap picture =
            Picture(pattern_.arg(fitting == sizes_.cend() ? sizes_.last() : *fitting));
        if (picture.isNull() || picture.size() == size)
            return picture;
        return picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : std::as_const(sizes_))
            sizes.append(QSize(side, side));
        return sizes;
    }

    QIconEngine* clone() const override { return new ReadWhenDrawn(*this); }
    QString key() const override { return QStringLiteral("ReadWhenDrawn"); }

private:
    QString pattern_;
    QList<int> sizes_;
};

}  // namespace

QIcon IconReadWhenDrawn(const QString& pattern, const QList<int>& sizes) {
    return QIcon(new ReadWhenDrawn(pattern, sizes));
}

QIcon ToolIcon(const QString& normal, const QString& disabled) {
    return QIcon(
        new CrispPictures(Picture(normal), disabled.isEmpty() ? QPixmap() : Picture(disabled)));
}

}  // namespace platform
