#include "platform/DataFolder.h"

#include <QDir>
#include <QFileInfo>

#include "storage/FileSystem.h"

namespace platform {
namespace {

QString WithSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

bool FolderIsWritable(const QString& folder) {
    return QFileInfo(folder).isDir() && !storage::fs::IsFolderReadOnly(folder);
}

QString ChooseDataFolder(const QString& programFolder, bool programFolderWritable,
                         const QString& xdgDataHome, const QString& home) {
    if (programFolderWritable)
        return WithSeparator(programFolder);
    // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
    const QString dataHome = !xdgDataHome.isEmpty() && QDir::isAbsolutePath(xdgDataHome)
                                 ? xdgDataHome
                                 : WithSeparator(home) + QStringLiteral(".local/share");
    return WithSeparator(dataHome) + QStringLiteral("penoka/");
}

QString DataFolder(const QString& programFolder) {
    return ChooseDataFolder(programFolder, FolderIsWritable(programFolder),
                            qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath());
}

}  // namespace platform
