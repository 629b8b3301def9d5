#pragma once

#include <QString>

namespace platform {

// The folder of the single-instance token and its channel: one that only this user can enter,
// so that no other local user can hold the token (and keep every start from opening a window),
// reach the channel, or put a link where the token is opened.
//
// $XDG_RUNTIME_DIR when it is set, absolute, and a private folder (PrivateFolderStatus); else
// <temporary folder>/penoka-<user id>, made with mode 0700 when missing and used only when it is
// a private folder that is no symbolic link; else <the user's cache folder>/penoka/runtime,
// likewise. Empty when none of them is private: the program then refuses to start
// (RuntimeFolderRefusal says why).
QString PrivateRuntimeFolder();

// PrivateRuntimeFolder with its inputs given: the value of XDG_RUNTIME_DIR, the temporary folder
// and the user's cache folder for the program (.../penoka).
QString ChoosePrivateRuntimeFolder(const QString& xdgRuntimeDir, const QString& temporaryFolder,
                                   const QString& cacheFolder);

// True when the folder is a folder (a symbolic link to one only when followLink) owned by this
// user that gives no access at all to its group and to others.
bool IsPrivateFolder(const QString& folder, bool followLink);

// The message the program shows when no private runtime folder can be had: it names the folder
// in the temporary folder, which another user has taken.
QString RuntimeFolderRefusal();

}  // namespace platform
