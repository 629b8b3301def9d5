#include "platform/Pictures.h"

#include <QPixmap>

namespace platform {

QIcon ToolIcon(const QString& normal, const QString& disabled) {
    QIcon icon;
    icon.addPixmap(QPixmap(normal), QIcon::Normal);
    if (!disabled.isEmpty())
        icon.addPixmap(QPixmap(disabled), QIcon::Disabled);
    return icon;
}

}  // namespace platform
