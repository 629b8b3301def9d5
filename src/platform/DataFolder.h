#pragma once

#include <QString>

namespace platform {

// Whether the folder takes new files: the user may write to it and it has at least one write
// permission bit. A folder without write bits counts as not writable also for root, who could
// write to it all the same.
bool FolderIsWritable(const QString& folder);

// The folder that holds the memo folder and the settings file, ending in "/": the program's own
// folder when it is writable (a per-user install, a copied folder), otherwise the user's data
// folder "<dataHome>/penoka/", where dataHome is XDG_DATA_HOME or, when that is unset or empty,
// "<home>/.local/share". The inputs are given so that the choice can be tried with any of them.
QString ChooseDataFolder(const QString& programFolder, bool programFolderWritable,
                         const QString& xdgDataHome, const QString& home);

// The choice for this run: the program folder's permissions, XDG_DATA_HOME and the home folder.
QString DataFolder(const QString& programFolder);

// What the first start that keeps the memos in the user's data folder tells the user when the
// program folder, which cannot take them, holds memos: where the memos are from now on and why.
// Empty when there is nothing to tell: the memos stay beside the program, the program folder
// holds no memo, or the data folder's memo folder exists already (an earlier start has told it).
// Asked before the start makes the memo folder.
QString MovedMemosNotice(const QString& programFolder, const QString& dataFolder);

}  // namespace platform
