#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace platform {

// The picture read in the format its name ends in: with the format known, Qt loads no image
// plug-in to guess it, which would slow down every start.
QPixmap Picture(const QString& path);

// The icon of a tool button or a button with a glyph: the first picture shows normally, the
// second when the button is disabled. Without a second picture Qt draws its own greyed form.
QIcon ToolIcon(const QString& normal, const QString& disabled = {});

// An icon drawn in several sizes, one picture file for each: pattern holds %1 for the size in
// pixels (square pictures). The pictures are read each time the icon is drawn and are not kept:
// for an icon drawn rarely, such as the windows' own, whose large sizes would otherwise stay in
// memory for as long as the program runs.
QIcon IconReadWhenDrawn(const QString& pattern, const QList<int>& sizes);

}  // namespace platform
