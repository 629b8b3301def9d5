/*
 * Picks the folder for memos and settings, and words the notice for when that pick leaves older
 * memos behind. DataFolder() gathers the real permissions and environment for ChooseDataFolder(),
 * which reads neither itself. MovedMemosNotice() looks at the disk but changes nothing there.
 */
#include "platform/DataFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "storage/FileSystem.h"
#include "storage/ItemFiles.h"

namespace platform {
namespace {

QString WithSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

bool FolderIsWritable(const QString& folder) {
    return QFileInfo(folder).isDir() && !storage::fs::IsFolderReadOnly(folder);
}

// With a relative XDG_DATA_HOME such as "data" and the home "/home/u", the result is
// "/home/u/.local/share/penoka/".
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

QString MovedMemosNotice(const QString& programFolder, const QString& dataFolder) {
    // Cleaned paths are compared because one may end in "/" and the other not.
    if (QDir::cleanPath(programFolder) == QDir::cleanPath(dataFolder))
        return {};
    const QString oldMemos = storage::MemoFolderPath(programFolder);
    const QString newMemos = storage::MemoFolderPath(dataFolder);
    if (QFileInfo::exists(newMemos))
        return {};
    QDirIterator items(oldMemos, {QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden);
    if (!items.hasNext())
        return {};
    // The three paths go into one arg() call, so that a "%2" within a folder's name is not taken
    // for a placeholder.
    return QStringLiteral(
               "ﾌｫﾙﾀﾞ %1 には書き込めないため、ﾒﾓ は今後 %2 に保存します。"
               "これまでの ﾒﾓ は %3 に残っています。")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(programFolder)),
             QDir::toNativeSeparators(QDir::cleanPath(newMemos)),
             QDir::toNativeSeparators(QDir::cleanPath(oldMemos)));
}

}  // namespace platform
