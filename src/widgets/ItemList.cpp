#include "widgets/ItemList.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QRandomGenerator>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QtEndian>

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <ranges>
#include <vector>

#include "platform/Memory.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"

namespace {

// Room for most names when the names of a listing are kept in one piece.
constexpr qsizetype kTypicalNameLength = 16;

const UChar* Utf16(QStringView text) {
    return reinterpret_cast<const UChar*>(text.utf16());
}

int32_t Length(QStringView text) {
    return int32_t(text.size());
}

// A sort key's first eight bytes, big end first, as a number, with zeros after the key's end.
// The key's terminating zero byte sorts lowest, so the numbers order as the keys' beginnings do.
quint64 SortKeyHead(const char* key) {
    char head[8] = {};
    for (size_t i = 0; i < sizeof head && key[i] != '\0'; ++i)
        head[i] = key[i];
    return qFromBigEndian<quint64>(head);
}

}  // namespace

// The order of the entries: Japanese collation with letter case ignored. It is the collation
// that QCollator makes for the Japanese locale and Qt::CaseInsensitive (ICU's, at the secondary
// strength), taken from ICU itself: QCollatorSortKey allocates twice for every name and keeps
// its bytes out of reach, which made sorting the names the slowest step of a start with many
// items.
class ItemList::Collation {
public:
    Collation() {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* collator = ucol_open("ja", &status);
        if (U_FAILURE(status)) {
            qWarning("No Japanese collation (ICU error %d): names sort by code", int(status));
            return;
        }
        collator_.reset(collator);
        // As QCollator sets them: normalised text, letter case ignored, digits one by one and
        // punctuation counted. (These attributes exist in every collator: nothing can fail.)
        set(UCOL_NORMALIZATION_MODE, UCOL_ON);
        set(UCOL_STRENGTH, UCOL_SECONDARY);
        set(UCOL_NUMERIC_COLLATION, UCOL_OFF);
        set(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE);
    }

    int compare(QStringView a, QStringView b) const {
        if (!collator_)
            return a.compare(b, Qt::CaseInsensitive);
        return ucol_strcoll(collator_.get(), Utf16(a), Length(a), Utf16(b), Length(b));
    }

    // The positions of the names in sorted order; equal names keep their order.
    std::vector<qsizetype> sortedOrder(const QStringList& names) const {
        std::vector<qsizetype> order(names.size());
        std::iota(order.begin(), order.end(), 0);
        if (!collator_) {
            std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
                return compare(names[a], names[b]) < 0;
            });
            return order;
        }
        // One sort key per name, all in one buffer. ICU's keys compare as byte strings, and
        // the first eight bytes of each, held as a number, decide most comparisons without
        // reading the buffer at all.
        struct Keyed {
            quint64 head;
            qsizetype offset;
            qsizetype position;
        };
        QByteArray keys(names.size() * kTypicalKeyBytes + kKeyRoom, Qt::Uninitialized);
        qsizetype used = 0;
        std::vector<Keyed> keyed(names.size());
        for (const qsizetype position : order) {
            const int32_t length = writeSortKey(keys, used, names[position]);
            keyed[position] = {SortKeyHead(keys.constData() + used), used, position};
            used += length;
        }
        const char* base = keys.constData();
        std::sort(keyed.begin(), keyed.end(), [base](const Keyed& a, const Keyed& b) {
            if (a.head != b.head)
                return a.head < b.head;
            const int byKey = std::strcmp(base + a.offset, base + b.offset);
            return byKey != 0 ? byKey < 0 : a.position < b.position;
        });
        std::transform(keyed.begin(), keyed.end(), order.begin(),
                       [](const Keyed& k) { return k.position; });
        return order;
    }

private:
    // Room for most keys: a name of a dozen characters takes 12 to 20 bytes.
    static constexpr qsizetype kTypicalKeyBytes = 24;
    static constexpr int32_t kKeyRoom = 64;

    void set(UColAttribute attribute, UColAttributeValue value) {
        UErrorCode status = U_ZERO_ERROR;
        ucol_setAttribute(collator_.get(), attribute, value, &status);
    }

    // Writes the name's sort key, with its terminating zero byte, at offset in keys, which
    // grows as needed; returns the key's length.
    int32_t writeSortKey(QByteArray& keys, qsizetype offset, QStringView name) const {
        const auto write = [&](int32_t room) {
            if (keys.size() < offset + room)
                keys.resize(std::max(2 * keys.size(), offset + room));
            auto* key = reinterpret_cast<uint8_t*>(keys.data() + offset);
            return ucol_getSortKey(collator_.get(), Utf16(name), Length(name), key, room);
        };
        int32_t length = write(kKeyRoom);
        // Too long for the room: ICU has told the length, and the key is made again.
        if (length > kKeyRoom)
            length = write(length);
        if (length > 0)
            return length;
        // No key (an internal error): the name sorts first.
        keys[offset] = '\0';
        return 1;
    }

    struct CloseCollator {
        void operator()(UCollator* collator) const { ucol_close(collator); }
    };
    std::unique_ptr<UCollator, CloseCollator> collator_;
};

// The entries in one piece: their texts one after another and where each ends. A list of
// thousands of names takes a fraction of the memory that a string for each would take.
class ItemList::Entries : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(ends_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!holds(index) || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return text(index.row()).toString();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!holds(index))
            return QAbstractListModel::flags(index);
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable |
               Qt::ItemNeverHasChildren;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!holds(index) || (role != Qt::DisplayRole && role != Qt::EditRole))
            return false;
        const int row = index.row();
        const qsizetype begin = beginOf(row);
        const QString replacement = value.toString();
        const qsizetype grown = replacement.size() - (ends_[size_t(row)] - begin);
        texts_.replace(begin, ends_[size_t(row)] - begin, replacement);
        shiftEnds(row, grown);
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        return true;
    }

    // New rows are empty.
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override {
        if (parent.isValid() || count < 1 || row < 0 || row > rowCount())
            return false;
        beginInsertRows({}, row, row + count - 1);
        ends_.insert(ends_.begin() + row, size_t(count), beginOf(row));
        endInsertRows();
        return true;
    }

    bool removeRows(int row, int count, const QModelIndex& parent = {}) override {
        if (parent.isValid() || count < 1 || row < 0 || row + count > rowCount())
            return false;
        beginRemoveRows({}, row, row + count - 1);
        const qsizetype begin = beginOf(row);
        const qsizetype length = ends_[size_t(row + count - 1)] - begin;
        texts_.remove(begin, length);
        ends_.erase(ends_.begin() + row, ends_.begin() + row + count);
        shiftEnds(row, -length);
        endRemoveRows();
        return true;
    }

    QStringView text(int row) const {
        const qsizetype begin = beginOf(row);
        return QStringView(texts_).sliced(begin, ends_[size_t(row)] - begin);
    }

    // All rows anew: the names in the order given by the positions.
    void setTexts(const QStringList& names, const std::vector<qsizetype>& order) {
        beginResetModel();
        qsizetype length = 0;
        for (const QString& name : names)
            length += name.size();
        texts_.clear();
        texts_.reserve(length);
        ends_.clear();
        ends_.reserve(order.size());
        for (const qsizetype position : order) {
            texts_.append(names[position]);
            ends_.push_back(texts_.size());
        }
        ends_.shrink_to_fit();
        endResetModel();
    }

private:
    bool holds(const QModelIndex& index) const {
        return index.isValid() && index.model() == this && index.row() < rowCount();
    }
    qsizetype beginOf(int row) const { return row == 0 ? 0 : ends_[size_t(row - 1)]; }
    // The rows from row on end by that much later.
    void shiftEnds(int row, qsizetype by) {
        if (by != 0)
            std::for_each(ends_.begin() + row, ends_.end(), [by](qsizetype& end) { end += by; });
    }

    QString texts_;
    std::vector<qsizetype> ends_;
};

ItemList::ItemList(QWidget* parent)
    : QComboBox(parent),
      collation_(std::make_unique<Collation>()),
      hashSeed_(size_t(QRandomGenerator::system()->generate64())) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    setMaxVisibleItems(kVisibleEntries);
    // The scrolling list view even in styles that would show the entries as a menu, which
    // ignores the number of visible entries. Other styles show it anyway and go without the
    // style sheet, which would slow down the window's start and every painting of the list.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (style()->styleHint(QStyle::SH_ComboBox_Popup, &option, this))
        setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    setCompleter(nullptr);
    // A plain list of names: filled in one piece at start-up, where thousands of entries would
    // otherwise make thousands of model items.
    auto* entries = entries_ = new Entries(this);
    setModel(entries);
    // The hash sum follows the list's own changes; a change made elsewhere leaves it unknown.
    const auto changedElsewhere = [this] {
        if (!changingEntries_)
            entrySumKnown_ = false;
    };
    connect(entries, &QAbstractItemModel::rowsInserted, this, changedElsewhere);
    connect(entries, &QAbstractItemModel::rowsRemoved, this, changedElsewhere);
    connect(entries, &QAbstractItemModel::dataChanged, this, changedElsewhere);
    connect(entries, &QAbstractItemModel::modelReset, this, changedElsewhere);
    // Every entry is one line of the same font: the drop-down need not measure each of them,
    // which for thousands of entries would take longer than everything else at start-up.
    if (auto* listView = qobject_cast<QListView*>(view()))
        listView->setUniformItemSizes(true);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    QLineEdit* edit = lineEdit();
    edit->setReadOnly(true);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    // QComboBox would take the edit field's text as a choice when the field loses the focus or
    // Enter is pressed; the program sets that text itself, so it must never count as a choice.
    disconnect(edit, &QLineEdit::editingFinished, this, nullptr);
    disconnect(edit, &QLineEdit::returnPressed, this, nullptr);
    edit->installEventFilter(this);
    installEventFilter(this);

    // QComboBox reports every user's choice, and only those, as activated: the drop-down,
    // the arrow keys and the mouse wheel. Changes made by the program never emit it.
    connect(this, &QComboBox::activated, this, &ItemList::userChoice);

    // What a screen reader says of the list, its field and its drop-down.
    setAccessibleName(QStringLiteral("項目"));
    setAccessibleDescription(
        QStringLiteral("表示する項目を選ぶ一覧。Ctrl+↓ と Ctrl+↑ で次と前の項目に移ります。"));
    edit->setAccessibleName(QStringLiteral("表示中の項目名"));
    view()->setAccessibleName(QStringLiteral("項目の一覧"));
}

ItemList::~ItemList() = default;

QString ItemList::shownText() const {
    return lineEdit()->text();
}

void ItemList::setShownText(const QString& text) {
    // Straight into the edit field: QComboBox::setEditText would do the same, but this keeps
    // clear that the selected entry is left as it is.
    lineEdit()->setText(text);
}

template <typename Change>
void ItemList::keepingShownText(Change&& change) {
    const QString text = shownText();
    {
        // The list's own change: whoever makes it keeps the hash sum up to date.
        const QScopedValueRollback ownChange(changingEntries_, true);
        change();
    }
    if (shownText() != text)
        setShownText(text);
}

int ItemList::sortedPosition(const QString& name, Bound bound) const {
    ensureFilled();
    const auto before = [&](int row) {
        const int order = collation_->compare(entries_->text(row), name);
        return bound == Bound::After ? order <= 0 : order < 0;
    };
    return *std::ranges::partition_point(std::views::iota(0, entries_->rowCount()), before);
}

void ItemList::ensureFilled() const {
    if (!pending_)
        return;
    // Taken first: whatever the work does meanwhile reads the list as it stands.
    const std::function<void()> work =
        std::exchange(const_cast<ItemList*>(this)->pending_, nullptr);
    work();
}

int ItemList::count() const {
    ensureFilled();
    return QComboBox::count();
}

QString ItemList::itemText(int index) const {
    ensureFilled();
    return QComboBox::itemText(index);
}

QAbstractItemModel* ItemList::model() const {
    ensureFilled();
    return QComboBox::model();
}

void ItemList::runAfterPainting(std::function<void()> work) {
    pending_ = std::move(work);
    // Painted already (the list was shown before): the work follows at once after the events
    // now waiting and the painting.
    if (isVisible())
        update();
}

void ItemList::setEntriesLater(std::function<QStringList()> listing) {
    if (!listing) {
        pending_ = nullptr;
        return;
    }
    runAfterPainting([this, listing = std::move(listing)] {
        setEntries(listing());
        // The listing's and the sorting's temporaries, thousands of small blocks for a large
        // folder, would otherwise stay with the program for as long as it runs.
        platform::ReleaseFreeMemory();
    });
}

void ItemList::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    // What waits for the list follows its painting, once the window is on the screen.
    if (pending_ && !pendingPosted_) {
        pendingPosted_ = true;
        QTimer::singleShot(0, this, [this] {
            pendingPosted_ = false;
            ensureFilled();
        });
    }
}

void ItemList::showPopup() {
    ensureFilled();
    QComboBox::showPopup();
}

void ItemList::keyPressEvent(QKeyEvent* event) {
    ensureFilled();
    QComboBox::keyPressEvent(event);
}

void ItemList::wheelEvent(QWheelEvent* event) {
    ensureFilled();
    QComboBox::wheelEvent(event);
}

void ItemList::addEntry(const QString& name) {
    ensureFilled();
    keepingShownText([&] {
        const bool wasEmpty = count() == 0;
        insertItem(sortedPosition(name), name);
        entrySum_ += nameHash(name);
        // QComboBox selects the first entry put into an empty list; nothing is selected here.
        if (wasEmpty)
            setCurrentIndex(-1);
    });
}

void ItemList::setEntries(QStringList names) {
    const quint64 sum = hashSum(names);
    setSortedEntries(names, sum);
}

void ItemList::setSortedEntries(const QStringList& names, quint64 sum) {
    // These names replace whatever a pending listing would give.
    pending_ = nullptr;
    const std::vector<qsizetype> order = collation_->sortedOrder(names);
    keepingShownText([&] {
        entries_->setTexts(names, order);
        setCurrentIndex(-1);
    });
    entrySum_ = sum;
    entrySumKnown_ = true;
}

void ItemList::clearEntries() {
    pending_ = nullptr;
    keepingShownText([&] { clear(); });
    entrySum_ = 0;
    entrySumKnown_ = true;
}

void ItemList::removeEntry(int index) {
    ensureFilled();
    if (index < 0 || index >= QComboBox::count())
        return;
    entrySum_ -= nameHash(entries_->text(index));
    keepingShownText([&] { removeItem(index); });
}

void ItemList::forEachEntry(const std::function<void(QStringView entry)>& visit) const {
    ensureFilled();
    for (int row = 0; row < entries_->rowCount(); ++row)
        visit(entries_->text(row));
}

int ItemList::findEntry(const QString& name) const {
    // Every entry and the shown text are names as cp932::Decode gives them, which encoding and
    // decoding again leaves as they are: the names compare as SameItemName compares them. The
    // selected entry is the shown item after every step, so it is tried first.
    ensureFilled();
    const auto same = [&](int row) {
        return entries_->text(row).compare(name, Qt::CaseInsensitive) == 0;
    };
    const int selected = currentIndex();
    if (selected >= 0 && selected < entries_->rowCount() && same(selected)) {
        // The first entry of that name, as the search from the top finds it.
        int first = selected;
        while (first > 0 && same(first - 1))
            --first;
        return first;
    }
    const auto rows = std::views::iota(0, entries_->rowCount());
    const auto found = std::ranges::find_if(rows, same);
    return found == rows.end() ? -1 : *found;
}

// The hash of one name, 64 bits wide on every platform.
quint64 ItemList::nameHash(QStringView name) const {
    if constexpr (sizeof(size_t) >= sizeof(quint64))
        return qHash(name, hashSeed_);
    else
        return quint64(qHash(name, hashSeed_)) << 32 | qHash(name, ~hashSeed_);
}

quint64 ItemList::hashSum(const QStringList& names) const {
    quint64 sum = 0;
    for (const QString& name : names)
        sum += nameHash(name);  // modulo 2^64
    return sum;
}

quint64 ItemList::entrySum() {
    if (!entrySumKnown_) {
        ensureFilled();
        entrySum_ = 0;
        for (int row = 0; row < entries_->rowCount(); ++row)
            entrySum_ += nameHash(entries_->text(row));
        entrySumKnown_ = true;
    }
    return entrySum_;
}

void ItemList::refillEntries(Listing listing, const QString& from, const QString& to) {
    ensureFilled();
    moveEntry(from, to);
    runAfterPainting([this, listing = std::move(listing)] { checkEntries(listing); });
}

QString ItemList::renameEntry(const QString& from, const QString& to) {
    ensureFilled();
    return moveEntry(from, to);
}

template <typename Visit>
void ItemList::forEachSortedAs(QStringView name, Visit&& visit) const {
    ensureFilled();
    const QString text = name.toString();
    const int end = sortedPosition(text);
    for (int row = sortedPosition(text, Bound::Before); row < end && visit(row); ++row) {
    }
}

int ItemList::countEntries(QStringView name) const {
    int count = 0;
    forEachSortedAs(name, [&](int row) {
        count += entries_->text(row) == name ? 1 : 0;
        return true;
    });
    return count;
}

int ItemList::findExactEntry(QStringView name) const {
    int found = -1;
    forEachSortedAs(name, [&](int row) {
        if (entries_->text(row) == name)
            found = row;
        return found < 0;
    });
    return found;
}

void ItemList::removeEntryNamed(QStringView name) {
    const int row = findExactEntry(name);
    if (row < 0)
        return;
    const bool wasSelected = currentIndex() == row;
    entrySum_ -= nameHash(entries_->text(row));
    keepingShownText([&] {
        removeItem(row);
        if (wasSelected)
            setCurrentIndex(row - 1);
    });
}

// The entry of from leaves and to comes at its sorted place; the other names are not sorted
// again. Of several entries that name the same item as from, the one spelt as from goes, or
// else the first of them; when none is there, to is not added (the check replaces the entries).
QString ItemList::moveEntry(const QString& from, const QString& to) {
    const int first = sortedPosition(from, Bound::Before);
    const int end = sortedPosition(from);
    int gone = -1;
    for (int at = first; at < end; ++at) {
        const QStringView entry = entries_->text(at);
        if (entry == from) {
            gone = at;
            break;
        }
        if (gone < 0 && entry.compare(from, Qt::CaseInsensitive) == 0)
            gone = at;
    }
    if (gone < 0)
        return {};
    const QString moved = entries_->text(gone).toString();
    const quint64 sum = entrySum() - nameHash(moved) + nameHash(to);
    keepingShownText([&] {
        removeItem(gone);
        insertItem(sortedPosition(to), to);
        setCurrentIndex(-1);
    });
    entrySum_ = sum;
    return moved;
}

// Whether the listed names are the entries is told by their number and by the sum of their
// hashes. Equal multisets of names always pass. Different ones pass only when their sums meet by
// chance: the hash is seeded at random for each list, so no names can be chosen or worked out
// beforehand to meet, and the chance is about 2^-64 for each check (2^-63 when every name that
// differs appears twice, and so on, as the sums run modulo 2^64). A listing that passed wrongly
// would leave another program's change out of the list until the next refill of all entries.
void ItemList::checkEntries(const Listing& listing) {
    // The listed names are hashed as they come and kept in one piece: mostly only their number
    // and their hash sum are needed.
    QString listed;
    std::vector<qsizetype> ends;
    listed.reserve(QComboBox::count() * kTypicalNameLength);
    ends.reserve(QComboBox::count());
    quint64 listedSum = 0;
    listing([&](QStringView name) {
        listedSum += nameHash(name);
        listed.append(name);
        ends.push_back(listed.size());
    });
    if (qsizetype(ends.size()) == QComboBox::count() && listedSum == entrySum())
        return;
    QStringList names;
    names.reserve(qsizetype(ends.size()));
    qsizetype begin = 0;
    for (const qsizetype end : ends) {
        names.append(listed.sliced(begin, end - begin));
        begin = end;
    }
    setSortedEntries(names, listedSum);
}

void ItemList::selectEntry(int index) {
    ensureFilled();
    if (index < 0) {
        keepingShownText([&] { setCurrentIndex(-1); });
        return;
    }
    setCurrentIndex(index);
    // setCurrentIndex leaves the field alone when the entry was selected already.
    setShownText(itemText(index));
}

void ItemList::setContextMenu(QMenu* menu) {
    contextMenu_ = menu;
}

void ItemList::showContextMenu(QWidget* source, const QPoint& pos) {
    if (contextMenu_)
        contextMenu_->popup(source->mapToGlobal(pos));
}

namespace {

// The keys that reach the list: Up and Down with any modifiers, and the focus moves, which
// Qt handles after the filter.
bool PassesKeyFilter(const QKeyEvent* key) {
    switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool ItemList::eventFilter(QObject* watched, QEvent* event) {
    if (watched != this && watched != lineEdit())
        return QComboBox::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress:
            // Dropped keys are accepted here so that they do not travel on to the window.
            return !PassesKeyFilter(static_cast<QKeyEvent*>(event));
        case QEvent::ShortcutOverride:
            // The edit field would claim Ctrl+C, Ctrl+A and the like for itself.
            event->ignore();
            return true;
        case QEvent::InputMethod:
            return true;
        case QEvent::ContextMenu: {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            showContextMenu(static_cast<QWidget*>(watched), menuEvent->pos());
            return true;
        }
        default:
            return false;
    }
}
