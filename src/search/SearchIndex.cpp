#include "search/SearchIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include "storage/Cp932.h"
#include "storage/FileSystem.h"
#include "storage/FoldingTable.h"
#include "storage/StorageError.h"

namespace search {

using namespace storage;

int SchemaVersion(quint32 foldingTableHash) {
    return int(quint32(kLayoutVersion) << 24 | (foldingTableHash & 0xFFFFFFu));
}

namespace {

// The marks of this program's index: a file without them is no index of this program.
constexpr int kApplicationId = 0x50454E4B;  // "PENK"
const int kSchemaVersion = SchemaVersion(fold::table::kTableHash);
// The version a build from nothing writes until its last item is in: a file that still holds it
// was left by a build that never ended (a crash, a power cut) and is rebuilt.
const int kBuildingVersion = -kSchemaVersion;
constexpr const char* kTokenizer = "penoka_pairs";
// A rollback journal (one connection only, so no need of a write-ahead log, which would write
// a build from nothing twice), and a cache large enough for a build of thousands of items.
constexpr const char* kSettings =
    "PRAGMA journal_mode = DELETE; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536";
// While a build from nothing runs: no waits for the disk and the journal in memory. A crash may
// then leave a damaged file, which the version written first marks as unfinished.
constexpr const char* kBuildSettings = "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF";

// --- The tokenizer: overlapping pairs of characters of text that is already folded ----------

// The length of the UTF-8 sequence that begins with the byte (1 for a stray byte).
int SequenceLength(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

int Tokenize(Fts5Tokenizer*, void* context, int flags, const char* text, int size,
             int (*token)(void*, int, const char*, int, int, int)) {
    // Each character (line breaks left out) with the next one on its line, or alone at the end of
    // the line.
    int begin = 0;
    const bool query = (flags & FTS5_TOKENIZE_QUERY) != 0;
    // A query of one character is that character alone (asked for as a prefix).
    if (query) {
        const int length = size > 0 ? std::min(size, SequenceLength(uchar(text[0]))) : 0;
        if (length > 0 && length == size)
            return token(context, 0, text, size, 0, size);
    }
    while (begin < size) {
        if (IsLineBreak(text[begin])) {
            ++begin;
            continue;
        }
        const int first = std::min(size - begin, SequenceLength(uchar(text[begin])));
        const int next = begin + first;
        int end = next;
        if (next < size && !IsLineBreak(text[next]))
            end = next + std::min(size - next, SequenceLength(uchar(text[next])));
        else if (query)
            break;  // a query asks only for pairs
        const int rc = token(context, 0, text + begin, end - begin, begin, end);
        if (rc != SQLITE_OK)
            return rc;
        begin = next;
    }
    return SQLITE_OK;
}

int CreateTokenizer(void*, const char**, int, Fts5Tokenizer** tokenizer) {
    static int instance = 0;
    *tokenizer = reinterpret_cast<Fts5Tokenizer*>(&instance);
    return SQLITE_OK;
}

void DeleteTokenizer(Fts5Tokenizer*) {}

fts5_api* Fts5Api(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    return api;
}

// --- A small statement wrapper ----------------------------------------------------------------

// A failure of the database: what SQLite says goes to stderr for whoever looks into it; the user
// reads the program's own words, which name the file.
[[noreturn]] void FailWith(sqlite3* db, const QString& detail) {
    std::fprintf(stderr, "penoka: search index: %s\n", detail.toLocal8Bit().constData());
    const char* file = sqlite3_db_filename(db, "main");
    throw StorageError(QStringLiteral("検索用の索引ﾌｧｲﾙ %1 を使えません。次の検索で作り直します")
                           .arg(QDir::toNativeSeparators(QString::fromUtf8(file ? file : ""))));
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            Fail();
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, qint64 value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    Statement& bind(int index, QByteArrayView bytes) {
        sqlite3_bind_blob64(statement_, index, bytes.data(), sqlite3_uint64(bytes.size()),
                            SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bindText(int index, const QByteArray& utf8) {
        sqlite3_bind_text64(statement_, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
        return *this;
    }
    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            Fail();
        return false;
    }
    void run() {
        step();
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    void reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    qint64 integer(int column) const { return sqlite3_column_int64(statement_, column); }
    QByteArray blob(int column) const {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement_, column)),
                          sqlite3_column_bytes(statement_, column));
    }
    QString text(int column) const {
        return QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(statement_, column)),
            sqlite3_column_bytes(statement_, column));
    }

private:
    [[noreturn]] void Fail() const { FailWith(db_, QString::fromUtf8(sqlite3_errmsg(db_))); }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

void Execute(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        FailWith(db, text);
    }
}

// Runs the work in one transaction: all of it or nothing.
template <typename Work>
void InTransaction(sqlite3* db, Work&& work) {
    Execute(db, "BEGIN IMMEDIATE");
    try {
        work();
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    Execute(db, "COMMIT");
}

void SetVersion(sqlite3* db, int version) {
    Execute(db, ("PRAGMA user_version = " + QByteArray::number(version)).constData());
}

// A build from nothing in the fast settings, marked unfinished until it ends; the usual settings
// and version are back when it ends in any way (stopped or failed too: what was committed is a
// sound index of the items it holds).
class FastBuild {
public:
    explicit FastBuild(sqlite3* db) : db_(db) {
        SetVersion(db_, kBuildingVersion);
        Execute(db_, kBuildSettings);
    }
    ~FastBuild() {
        // With the usual settings again, the version is written with a journal and the disk's
        // confirmation: a crash before it leaves the file marked unfinished.
        try {
            Execute(db_, kSettings);
            SetVersion(db_, kSchemaVersion);
        } catch (const StorageError&) {
            // Still marked unfinished: the next opening rebuilds it.
        }
    }
    FastBuild(const FastBuild&) = delete;
    FastBuild& operator=(const FastBuild&) = delete;

private:
    sqlite3* db_;
};

void RemoveDatabaseFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// The lines of one item's text that hold the folded query.
void AppendLineMatches(const ItemName& item, const QString& text, QStringView query,
                       QList<LineMatch>& lines) {
    const fold::FoldedText folded = fold::FoldWithOrigins(text);
    qsizetype lineStart = 0;
    qint32 lineNumber = 1;
    qsizetype counted = 0;  // line breaks counted up to here
    for (qsizetype at = folded.text.indexOf(query); at >= 0;
         at = folded.text.indexOf(query, at + 1)) {
        const fold::SourceRange range = fold::ToSource(folded, at, at + query.size());
        // The line that holds the match's beginning.
        for (qsizetype nl = text.indexOf(QLatin1Char('\n'), counted); nl >= 0 && nl < range.begin;
             nl = text.indexOf(QLatin1Char('\n'), counted)) {
            ++lineNumber;
            lineStart = nl + 1;
            counted = nl + 1;
        }
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const qsizetype textEnd =
            lineEnd > lineStart && text[lineEnd - 1] == QLatin1Char('\r') ? lineEnd - 1 : lineEnd;
        const fold::SourceRange inLine{range.begin - lineStart,
                                       std::min(range.end, textEnd) - lineStart};
        if (!lines.isEmpty() && lines.last().item == item && lines.last().line == lineNumber) {
            lines.last().ranges.append(inLine);
        } else {
            lines.append({item, lineNumber, text.sliced(lineStart, textEnd - lineStart), {inLine}});
        }
        // The next match begins after this one, as a reader counts them.
        at = std::max(at, at + query.size() - 1);
    }
}

}  // namespace

QString CacheFolder() {
    return fs::UserFolder("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

QString IndexPath(const QString& dataFolder) {
    return CacheFolder() + QLatin1Char('/') + fs::FolderHash(dataFolder) +
           QStringLiteral(".search.sqlite");
}

QByteArray MatchExpression(QStringView foldedQuery) {
    // The full-text query's text ends at a zero character.
    if (foldedQuery.contains(QChar(u'\0')))
        return {};
    // The characters of the query, line breaks left out.
    QList<QStringView> characters;
    for (qsizetype i = 0; i < foldedQuery.size();) {
        const qsizetype length = foldedQuery[i].isHighSurrogate() && i + 1 < foldedQuery.size() &&
                                         foldedQuery[i + 1].isLowSurrogate()
                                     ? 2
                                     : 1;
        if (foldedQuery[i] != u'\r' && foldedQuery[i] != u'\n')
            characters.append(foldedQuery.sliced(i, length));
        i += length;
    }
    const auto quoted = [](const QString& text) {
        return '"' + text.toUtf8().replace('"', "\"\"") + '"';
    };
    if (characters.isEmpty())
        return {};
    if (characters.size() == 1)
        return quoted(characters[0].toString()) + " *";
    QByteArray expression;
    QSet<QString> pairs;
    for (qsizetype i = 0; i + 1 < characters.size(); ++i) {
        const QString pair = characters[i].toString() + characters[i + 1].toString();
        if (pairs.contains(pair))
            continue;
        pairs.insert(pair);
        if (!expression.isEmpty())
            expression += " AND ";
        expression += quoted(pair);
    }
    return expression;
}

Index::Index(QString dataFolder, QString path)
    : dataFolder_(std::move(dataFolder)),
      path_(path.isEmpty() ? IndexPath(dataFolder_) : std::move(path)) {}

Index::~Index() {
    close();
}

void Index::close() {
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Index::valid() {
    try {
        Statement id(db_, "PRAGMA application_id");
        if (!id.step() || id.integer(0) != kApplicationId)
            return false;
        Statement version(db_, "PRAGMA user_version");
        if (!version.step() || version.integer(0) != kSchemaVersion)
            return false;
        Statement tables(db_,
                         "SELECT count(*) FROM sqlite_master WHERE name IN ('items', 'words')");
        if (!tables.step() || tables.integer(0) != 2)
            return false;
        Statement check(db_, "PRAGMA quick_check");
        return check.step() && check.text(0) == QLatin1String("ok");
    } catch (const StorageError&) {
        return false;
    }
}

void Index::createSchema() {
    Execute(db_,
            "CREATE TABLE items(id INTEGER PRIMARY KEY, name BLOB NOT NULL UNIQUE,"
            " size INTEGER NOT NULL, modified INTEGER NOT NULL, text TEXT NOT NULL);"
            "CREATE VIRTUAL TABLE words USING fts5(text, content='', detail=none,"
            " tokenize='penoka_pairs');"
            // Larger batches of tokens in memory and fewer merges while thousands of items go
            // in at once.
            "INSERT INTO words(words, rank) VALUES('hashsize', 16777216);"
            "INSERT INTO words(words, rank) VALUES('automerge', 8);");
    Execute(db_, ("PRAGMA application_id = " + QByteArray::number(kApplicationId)).constData());
    SetVersion(db_, kSchemaVersion);
}

Opened Index::open() {
    if (opened_)
        return *opened_;
    if (!fs::MakeFolders(QFileInfo(path_).absolutePath()))
        throw StorageError(QStringLiteral("ﾌｧｲﾙ %1 を作成できません").arg(path_));
    const bool existed = QFileInfo::exists(path_);
    Opened how = existed ? Opened::Existing : Opened::Created;
    for (int attempt = 0; attempt < 2; ++attempt) {
        close();
        // A symbolic link at the index's path is never followed: SQLite refuses to open it, and
        // the link is removed (never its target) for a new index in its place.
        if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                            nullptr) != SQLITE_OK) {
            close();
            RemoveDatabaseFiles(path_);
            how = Opened::Rebuilt;
            continue;
        }
        sqlite3_busy_timeout(db_, 5000);
        // FTS5 keeps its own copy of the functions.
        fts5_tokenizer tokenizer{CreateTokenizer, DeleteTokenizer, Tokenize};
        fts5_api* api = Fts5Api(db_);
        if (!api ||
            api->xCreateTokenizer(api, kTokenizer, nullptr, &tokenizer, nullptr) != SQLITE_OK) {
            close();
            FailWith(db_, QStringLiteral("no full-text search in SQLite"));
        }
        bool fresh = false;
        try {
            Statement tables(db_, "SELECT count(*) FROM sqlite_master");
            Statement id(db_, "PRAGMA application_id");
            fresh = tables.step() && tables.integer(0) == 0 && id.step() && id.integer(0) == 0;
        } catch (const StorageError&) {
            fresh = false;  // no database at all
        }
        try {
            if (fresh) {
                Execute(db_, kSettings);
                createSchema();
                opened_ = how;
                return how;
            }
            if (valid()) {
                Execute(db_, kSettings);
                opened_ = how;
                return how;
            }
        } catch (const StorageError&) {
        }
        // Damaged, foreign or of another version: nothing in it is trusted.
        close();
        RemoveDatabaseFiles(path_);
        how = Opened::Rebuilt;
    }
    close();
    throw StorageError(QStringLiteral("ﾌｧｲﾙ %1 を作成できません").arg(path_));
}

namespace {

// The items of one transaction of a sync: enough to make the commits' cost small, few enough
// that a stop waits for little and a build that is stopped keeps most of its work.
constexpr qsizetype kSyncBatch = 1000;

}  // namespace

// The statements that put items into the index and take them out, prepared once per batch.
class Index::Writer {
public:
    explicit Writer(sqlite3* db)
        : db_(db),
          rowOfName_(db, "SELECT id FROM items WHERE name = ?1"),
          oldTextById_(db, "SELECT text FROM items WHERE id = ?1"),
          forget_(db, "INSERT INTO words(words, rowid, text) VALUES('delete', ?1, ?2)"),
          drop_(db, "DELETE FROM items WHERE id = ?1"),
          put_(db,
               "INSERT INTO items(name, size, modified, text) VALUES(?1, ?2, ?3, ?4)"
               " ON CONFLICT(name) DO UPDATE SET size = ?2, modified = ?3, text = ?4"
               " RETURNING id"),
          words_(db, "INSERT INTO words(rowid, text) VALUES(?1, ?2)") {}

    // Takes the row's words out of the full-text table, then the row.
    void removeRow(qint64 id) {
        forgetWords(id);
        drop_.bind(1, id).run();
    }

    // The row of the name, or -1.
    qint64 rowOf(const ItemName& name) {
        rowOfName_.bind(1, name);
        const qint64 id = rowOfName_.step() ? rowOfName_.integer(0) : -1;
        rowOfName_.reset();
        return id;
    }

    // Puts the item in (its old words taken out first when it has a row); returns its row.
    qint64 put(const ItemName& name, qint64 size, qint64 modified, QStringView text,
               qint64 oldRow) {
        if (oldRow >= 0)
            forgetWords(oldRow);
        put_.bind(1, name).bind(2, size).bind(3, modified).bindText(4, text.toUtf8());
        if (!put_.step())
            FailWith(db_, QStringLiteral("no row"));
        const qint64 id = put_.integer(0);
        put_.reset();
        words_.bind(1, id).bindText(2, fold::Fold(text).toUtf8()).run();
        return id;
    }

private:
    // The words of the row's text out of the full-text table (which keeps no text of its own, so
    // it is told the words to take out).
    void forgetWords(qint64 id) {
        oldTextById_.bind(1, id);
        if (oldTextById_.step()) {
            const QByteArray folded = fold::Fold(oldTextById_.text(0)).toUtf8();
            oldTextById_.reset();
            forget_.bind(1, id).bindText(2, folded).run();
        } else {
            oldTextById_.reset();
        }
    }

    sqlite3* db_;
    Statement rowOfName_;
    Statement oldTextById_;
    Statement forget_;
    Statement drop_;
    Statement put_;
    Statement words_;
};

void Index::update(const ItemName& name, qint64 size, qint64 modified, QStringView text) {
    open();
    qint64 row = -1;
    InTransaction(db_, [&] {
        Writer writer(db_);
        row = writer.put(name, size, modified, text, writer.rowOf(name));
    });
    if (ids_) {
        ids_->insert(name, row);
        if (size_t(row) >= names_.size())
            names_.resize(size_t(row) + 1);
        names_[size_t(row)] = name;
    }
    orderStale_ = true;
}

void Index::remove(const ItemName& name) {
    open();
    if (ids_) {
        const qint64 row = ids_->take(name);
        if (row >= 0 && size_t(row) < names_.size())
            names_[size_t(row)] = ItemName();
    }
    orderStale_ = true;
    InTransaction(db_, [&] {
        Writer writer(db_);
        if (const qint64 row = writer.rowOf(name); row >= 0)
            writer.removeRow(row);
    });
}

SyncReport Index::sync(const std::function<bool()>& stop) {
    open();
    ids_.reset();
    SyncReport report;
    struct Known {
        qint64 id;
        qint64 size;
        qint64 modified;
    };
    QHash<ItemName, Known> known;
    {
        Statement rows(db_, "SELECT id, name, size, modified FROM items");
        while (rows.step())
            known.insert(rows.blob(1), {rows.integer(0), rows.integer(2), rows.integer(3)});
    }
    const QList<ItemFileStamp> stamps = ListItemStamps(dataFolder_);
    std::optional<FastBuild> fast;
    if (known.isEmpty() && !stamps.isEmpty())
        fast.emplace(db_);
    QSet<ItemName> listed;
    qsizetype next = 0;
    while (next < stamps.size()) {
        if (stop && stop()) {
            report.stopped = true;
            return report;
        }
        InTransaction(db_, [&] {
            Writer writer(db_);
            for (qsizetype done = 0; next < stamps.size() && done < kSyncBatch; ++next) {
                const ItemFileStamp& stamp = stamps[next];
                if (listed.contains(stamp.name))
                    continue;  // a second file of the same item ("a.txt", "a.b.txt")
                listed.insert(stamp.name);
                const auto it = known.constFind(stamp.name);
                if (it != known.cend() && it->size == stamp.size && it->modified == stamp.modified)
                    continue;
                ++done;
                QString text;
                try {
                    text = cp932::Decode(ReadItemText(dataFolder_, stamp.name).text);
                } catch (const StorageError&) {
                    if (it != known.cend())
                        writer.removeRow(it->id);
                    ++report.unreadable;
                    continue;
                }
                writer.put(stamp.name, stamp.size, stamp.modified, text,
                           it != known.cend() ? it->id : -1);
                ++report.read;
            }
        });
    }
    InTransaction(db_, [&] {
        Writer writer(db_);
        for (auto it = known.cbegin(); it != known.cend(); ++it) {
            if (!listed.contains(it.key())) {
                writer.removeRow(it->id);
                ++report.removed;
            }
        }
    });
    return report;
}

SyncReport Index::refresh(const ItemName& name) {
    open();
    ids_.reset();
    SyncReport report;
    const std::optional<ItemFileStamp> stamp = ItemStamp(dataFolder_, name);
    std::optional<QString> text;
    if (stamp) {
        try {
            text = cp932::Decode(ReadItemText(dataFolder_, stamp->name).text);
        } catch (const StorageError&) {
            ++report.unreadable;
        }
    }
    InTransaction(db_, [&] {
        Writer writer(db_);
        // The item's row under the name asked for and under the folder's spelling of it.
        for (const ItemName& spelling : {name, stamp ? stamp->name : name}) {
            if (text && spelling == stamp->name)
                continue;
            const qint64 row = writer.rowOf(spelling);
            if (row >= 0) {
                writer.removeRow(row);
                if (!text && !stamp)
                    ++report.removed;
            }
        }
        if (text) {
            writer.put(stamp->name, stamp->size, stamp->modified, *text, writer.rowOf(stamp->name));
            ++report.read;
        }
    });
    return report;
}

QueryResult Index::query(QStringView queryText, const QList<ItemName>& order, qint32 limit) {
    open();
    QueryResult result;
    const QString folded = fold::Fold(queryText);
    // A match is within one line, and item texts end at a zero character: a query that holds a
    // line break or a zero character finds nothing.
    if (folded.contains(QLatin1Char('\n')) || folded.contains(QLatin1Char('\r')) ||
        folded.contains(QChar(u'\0')))
        return result;
    const QByteArray expression = MatchExpression(folded);
    if (expression.isEmpty())
        return result;
    // The candidates: the items that hold every pair of the query, marked by their row.
    std::vector<bool> candidate;
    {
        Statement found(db_, "SELECT rowid FROM words WHERE words MATCH ?1");
        found.bindText(1, expression);
        while (found.step()) {
            const qint64 id = found.integer(0);
            if (id < 0)
                continue;
            if (size_t(id) >= candidate.size())
                candidate.resize(std::max(size_t(id) + 1, candidate.size() * 2));
            candidate[size_t(id)] = true;
        }
    }
    const auto isCandidate = [&](qint64 id) {
        return id >= 0 && size_t(id) < candidate.size() && candidate[size_t(id)];
    };
    const std::vector<qint64>& orderIds = rowsOf(order);
    Statement text(db_, "SELECT text FROM items WHERE id = ?1");
    // Searches the item's text; false once the limit is reached.
    const auto search = [&](const ItemName& name, qint64 id) {
        if (limit > 0 && result.lines.size() >= limit) {
            result.complete = false;
            return false;
        }
        text.bind(1, id);
        if (text.step()) {
            const qsizetype before = result.lines.size();
            AppendLineMatches(name, text.text(0), folded, result.lines);
            if (result.lines.size() > before)
                ++result.items;
        }
        text.reset();
        return true;
    };
    // In the order asked for, then the rest by name.
    std::vector<bool> searched(candidate.size(), false);
    for (size_t i = 0; i < orderIds.size(); ++i) {
        const qint64 id = orderIds[i];
        if (!isCandidate(id) || searched[size_t(id)])
            continue;
        searched[size_t(id)] = true;
        if (!search(order[qsizetype(i)], id))
            break;
    }
    if (result.complete) {
        QList<QPair<ItemName, qint64>> rest;
        for (size_t id = 0; id < candidate.size(); ++id) {
            if (candidate[id] && !searched[id] && id < names_.size() && !names_[id].isNull())
                rest.append({names_[id], qint64(id)});
        }
        std::sort(rest.begin(), rest.end());
        for (const auto& [name, id] : rest) {
            if (!search(name, id))
                break;
        }
    }
    if (limit > 0 && result.lines.size() > limit) {
        result.lines.resize(limit);
        result.complete = false;
    }
    return result;
}

const QHash<ItemName, qint64>& Index::itemIds() {
    if (!ids_) {
        QHash<ItemName, qint64> ids;
        names_.clear();
        Statement rows(db_, "SELECT id, name FROM items");
        while (rows.step()) {
            const qint64 id = rows.integer(0);
            ItemName name = rows.blob(1);
            if (id >= 0) {
                if (size_t(id) >= names_.size())
                    names_.resize(std::max(size_t(id) + 1, names_.size() * 2));
                names_[size_t(id)] = name;
            }
            ids.insert(std::move(name), id);
        }
        ids_ = std::move(ids);
        orderStale_ = true;
    }
    return *ids_;
}

const std::vector<qint64>& Index::rowsOf(const QList<ItemName>& order) {
    const QHash<ItemName, qint64>& ids = itemIds();
    // The same list as last time (a copy that shares its data): its rows are known.
    if (orderStale_ || !order.isSharedWith(order_) || order.size() != order_.size()) {
        order_ = order;
        orderIds_.clear();
        orderIds_.reserve(size_t(order.size()));
        for (const ItemName& name : order)
            orderIds_.push_back(ids.value(name, -1));
        orderStale_ = false;
    }
    return orderIds_;
}

void Index::discard() {
    close();
    RemoveDatabaseFiles(path_);
    opened_.reset();
    ids_.reset();
}

qint64 Index::itemCount() {
    open();
    Statement count(db_, "SELECT count(*) FROM items");
    return count.step() ? count.integer(0) : 0;
}

}  // namespace search
