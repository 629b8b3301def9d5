#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

#include "storage/Folding.h"
#include "storage/ItemFiles.h"

struct sqlite3;

// The full-text index of the items of one data folder, for the search across all items: an
// SQLite database with an FTS5 table, kept as a cache in $XDG_CACHE_HOME/penoka (by default
// ~/.cache/penoka), named by a hash of the data folder's path. Deleting it loses nothing: it is
// built again from the item files. A file there that is no index of this program, or a damaged
// one, is deleted and built again, never trusted.
//
// The index holds each item's text and its folded text split into overlapping pairs of
// characters (and, where a line or the text ends, the last character alone), each a token of its
// own. A query of two characters or more asks for the items that hold each of its pairs; a query
// of one character asks for the tokens that begin with it. The items found are then searched
// for the query itself (in their folded text), which gives the lines and the places of the
// matches.
//
// One Index belongs to one thread at a time. Nothing is opened before the first call that needs
// the database.
namespace search {

using storage::ItemName;
namespace fold = storage::fold;

// One line that holds the query: the item, the line's number (from 1), its text without the line
// break, and the matches in it (whole characters of the line's text, in UTF-16 units).
struct LineMatch {
    ItemName item;
    qint32 line = 0;
    QString text;
    QList<fold::SourceRange> ranges;
    bool operator==(const LineMatch&) const = default;
};

struct SyncReport {
    qint32 read = 0;        // items read from their files (new or changed)
    qint32 removed = 0;     // items gone from the folder
    qint32 unreadable = 0;  // item files that could not be read: left out of the index
    bool stopped = false;   // the sync was told to stop before the last item
};

struct QueryResult {
    QList<LineMatch> lines;
    qint32 items = 0;      // the items with a match among those searched
    bool complete = true;  // false when the limit stopped the search before the last item
    bool partial = false;  // the first lines only: the answer up to the whole limit follows
};

// The index's version, which an index file of another version is rebuilt for: the layout of its
// tables and tokens (kLayoutVersion, changed by hand with them) and the folding's table (by its
// hash, so that a change of the folding can never leave tokens folded the old way behind, where a
// deletion, which folds the old text again, would no longer find them).
inline constexpr int kLayoutVersion = 3;
int SchemaVersion(quint32 foldingTableHash);

// How the index file was found when it was opened.
enum class Opened { Existing, Created, Rebuilt };

// The folder of the index files: $XDG_CACHE_HOME/penoka, or ~/.cache/penoka when the variable
// is unset, empty or not an absolute path.
QString CacheFolder();
// The index file of the data folder (with or without a trailing separator).
QString IndexPath(const QString& dataFolder);

class Index {
public:
    explicit Index(QString dataFolder, QString path = {});
    ~Index();
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;

    QString path() const { return path_; }

    // Opens the database, creating it or (when it is damaged or no index of this program)
    // deleting and creating it again. Called by every other operation; the result is kept.
    // Throws StorageError when the file cannot be made at all.
    Opened open();

    // Puts the item's text in the index, as of the given file size and time of change (in
    // milliseconds since the epoch). The memo's unsaved text goes in with size -1, so that
    // the next sync reads the file again.
    void update(const ItemName& name, qint64 size, qint64 modified, QStringView text);
    void remove(const ItemName& name);

    // Brings the index up to date with the memo folder: the items whose file is new or whose
    // size or time of change differs are read again, the items gone are removed. The work is
    // committed in batches of items; `stop` is asked between items, and when it says so the sync
    // ends there with what was committed kept (report.stopped), for the next sync to go on from.
    SyncReport sync(const std::function<bool()>& stop = {});

    // Reads the item's file again, as sync does for one item: a file that is gone takes the
    // item out of the index, one that cannot be read too (and counts as unreadable).
    SyncReport refresh(const ItemName& name);

    // The lines that hold the query (folded as the index folds), in the order of the items in
    // `order` (item names, as the list shows them) and then of the lines; items not in `order`
    // come last, by name. Stops after `limit` lines when limit > 0. A query that holds a line
    // break or a zero character finds nothing.
    QueryResult query(QStringView query, const QList<ItemName>& order, qint32 limit = 0);

    // The number of items in the index.
    qint64 itemCount();

    // Closes and deletes the index file (after a failure that may come from damage the opening
    // check did not see): the next use builds it again.
    void discard();

private:
    class Writer;
    void close();
    bool valid();
    void createSchema();

    // The row of each item, read once for the queries until the next change.
    const QHash<ItemName, qint64>& itemIds();
    // The rows of the items of the list, worked out again only for another list or after a
    // change: the list of 100,000 items is looked up once, not at every keystroke.
    const std::vector<qint64>& rowsOf(const QList<ItemName>& order);

    QString dataFolder_;
    QString path_;
    sqlite3* db_ = nullptr;
    std::optional<Opened> opened_;
    std::optional<QHash<ItemName, qint64>> ids_;
    std::vector<ItemName> names_;  // by row, with ids_
    QList<ItemName> order_;
    std::vector<qint64> orderIds_;
    bool orderStale_ = true;
};

// The FTS5 query that finds the candidates of a folded query, or an empty string when the query
// has no character to search for or holds a zero character. Exposed for tests.
QByteArray MatchExpression(QStringView foldedQuery);

}  // namespace search
