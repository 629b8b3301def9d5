#include "platform/Pictures.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

namespace platform {

namespace {

// The picture read in the format its name ends in: with the format known, Qt loads no other
// image plug-in to guess it, which would slow down every start.
QPixmap Picture(const QString& path) {
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

}  // namespace

QIcon ToolIcon(const QString& normal, const QString& disabled) {
    QIcon icon;
    icon.addPixmap(Picture(normal), QIcon::Normal);
    if (!disabled.isEmpty())
        icon.addPixmap(Picture(disabled), QIcon::Disabled);
    return icon;
}

}  // namespace platform
