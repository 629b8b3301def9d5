#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

#include "platform/FolderWatcher.h"

class ItemList;

// Keeps the item list equal to the memo folder while other programs change it: it watches the
// folder, and after each batch of changes the entries of the names whose files came or went are
// added or removed one by one, until the list holds each name as often as the folder has files
// that give it (what a fresh listing gives). The list's shown text, its selected entry and
// everything else stay; only when changes were lost (the platform's queue overflowed, or the
// folder itself went away) are all entries listed anew.
//
// It knows which files the list stands for (a 64-bit hash of each file's name and of the item
// name it gives, a few bytes a file), so that a file that replaced another, or a change already
// in the list, adds nothing twice. Changes the program makes to the entries itself, together
// with their files, are checked the same way once its events have been read (checkLater).
class ItemListFollower : public QObject {
    Q_OBJECT
public:
    explicit ItemListFollower(ItemList& list, QObject* parent = nullptr);
    ~ItemListFollower() override;

    // Starts watching the memo folder of dataFolder, then lists it: the names for the list's
    // entries, from the listing that tells the follower the folder's files as well. When the
    // folder cannot be watched the names are listed all the same and isFollowing() is false.
    // Throws what the listing throws. The file names of sync tools' conflict copies, which give
    // no entry, go into syncConflicts when that is given.
    QStringList startAndList(const QString& dataFolder, QStringList* syncConflicts = nullptr);
    bool isFollowing() const { return following_; }

    // The program changed the entries of these names (letter case as the entries have it)
    // together with their files: after the event loop's next round, once the changes waiting
    // then have been followed, an entry missing for a file of these names is added (an entry
    // without a file stays: the program may keep one for an item whose file is still to come).
    void checkLater(const QStringList& names);
    // Follows at once every change that has happened so far, and the checks asked for.
    void catchUp();

    // What one batch of changes touched.
    struct Followed {
        QStringList files;          // the file names that came, changed, went or were renamed
        QStringList names;          // the item names those files give (each once)
        QStringList unlistedFiles;  // files that came or were renamed to and give no entry (after
                                    // a relisting: the conflict copies found)
        bool relisted = false;      // changes were lost: all entries were listed anew
    };

signals:
    void followed(const ItemListFollower::Followed& followed);

private:
    void follow(const QList<platform::FolderChange>& batch);
    // Lists the folder; the known files are then exactly its item files. Conflict copies as
    // startAndList gives them.
    QStringList listAnew(QStringList* syncConflicts = nullptr);
    void relist(QStringList* syncConflicts = nullptr);
    // Adds entries of name until the list holds it as often as the known files do, and removes
    // those beyond that unless removal is Kept: the program's own entry of an item whose file is
    // still to come (text given back from a journal, saved at the next save) stays.
    enum class Removal { Done, Kept };
    void match(const QString& name, Removal removal = Removal::Done);

    quint64 hashOf(QStringView text) const;
    static bool holds(const std::vector<quint64>& sorted, quint64 hash);
    static void insert(std::vector<quint64>& sorted, quint64 hash);
    static void erase(std::vector<quint64>& sorted, quint64 hash);

    ItemList& list_;
    platform::FolderWatcher watcher_;
    QString dataFolder_;
    QString memoFolder_;
    bool following_ = false;
    const size_t seed_;
    // Sorted hashes: of the known files' names, and of the item name each of them gives.
    std::vector<quint64> files_;
    std::vector<quint64> names_;
    QStringList checks_;
    bool checkPosted_ = false;
};
