#include "platform/Pictures.h"

#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace platform {

QPixmap Picture(const QString& path) {
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

namespace {

// The picture and its doubled and tripled forms, each pixel a block of its own colour, so that
// the pictures stay crisp on screens scaled to 150 % and 200 % instead of being smoothed.
void AddPicture(QIcon& icon, const QString& file, QIcon::Mode mode) {
    const QPixmap picture = Picture(file);
    icon.addPixmap(picture, mode);
    for (int factor : {2, 3})
        icon.addPixmap(
            picture.scaled(picture.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation),
            mode);
}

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
    QIcon icon;
    AddPicture(icon, normal, QIcon::Normal);
    if (!disabled.isEmpty())
        AddPicture(icon, disabled, QIcon::Disabled);
    return icon;
}

}  // namespace platform
