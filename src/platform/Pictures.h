#pragma once

#include <QIcon>
#include <QString>

namespace platform {

// The icon of a tool button or a button with a glyph: the first picture shows normally, the
// second when the button is disabled. Without a second picture Qt draws its own greyed form.
QIcon ToolIcon(const QString& normal, const QString& disabled = {});

}  // namespace platform
