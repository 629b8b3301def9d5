#include "platform/Pictures.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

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

}  // namespace

QIcon ToolIcon(const QString& normal, const QString& disabled) {
    QIcon icon;
    AddPicture(icon, normal, QIcon::Normal);
    if (!disabled.isEmpty())
        AddPicture(icon, disabled, QIcon::Disabled);
    return icon;
}

}  // namespace platform
