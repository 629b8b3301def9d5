#pragma once

#include <QComboBox>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>

class QMenu;

// The item list: a drop-down list whose edit field shows any text but cannot be typed into.
//
// Entries are kept sorted (Japanese collation, letter case ignored); adding an entry, removing
// all entries and setting the shown text never change the shown text or run the change
// handling, which runs only for the user's choice (the drop-down, or Up and Down).
//
// Keys: only Up and Down (with any modifiers) reach the list; Alt+Down opens the drop-down;
// every other key press and all input-method input are dropped, while Tab and Shift+Tab still
// move the focus on. Key releases are left to whoever watches the edit field.
//
// The entries can be given as a listing that runs later (setEntriesLater), and the check of the
// entries after a rename (refillEntries, where nothing else keeps the entries equal to the folder)
// waits likewise: until the list is next painted, or when anything reads
// or changes the entries before that: the entry count and texts, the search, adding and removing,
// the selection, the drop-down, Up and Down and the mouse wheel, and the model. Whoever reads the
// list always sees every entry as the folder has it.
class ItemList : public QComboBox {
    Q_OBJECT
public:
    // Typing is refused altogether, so no length limit applies: entries and the shown text are
    // never cut, however long a name is.
    static constexpr int kVisibleEntries = 8;

    explicit ItemList(QWidget* parent = nullptr);
    ~ItemList() override;

    QString shownText() const;
    void setShownText(const QString& text);  // does not select the entry of that name

    // Inserts at the sorted place; nothing is selected by it and the shown text stays.
    void addEntry(const QString& name);
    // Replaces all entries by these names in sorted order; nothing is selected, the text stays.
    void setEntries(QStringList names);
    // setEntries with the names that listing gives, once it has run: after the list is first
    // painted, or before that at the first read or change of the entries. The shown text is
    // left alone meanwhile.
    void setEntriesLater(std::function<QStringList()> listing);
    // A listing of names: it calls visit with each name, which is held only for the time of the
    // call.
    using Listing = std::function<void(const std::function<void(QStringView name)>& visit)>;
    // After the entry named from (letter case ignored) was renamed to: that entry moves to the
    // sorted place of to at once, and the entries are checked against a new listing of the
    // folder once the list is painted again, or before that at the first read or change of the
    // entries. When the listing holds anything else than the entries (the rename did not happen,
    // or another program changed the folder), the listed names replace all entries. Nothing is
    // selected afterwards; the shown text stays.
    void refillEntries(Listing listing, const QString& from, const QString& to);
    // After the entry named from (letter case ignored) was renamed to, where whoever keeps the
    // entries equal to the folder checks them: only that entry moves, to the sorted place of to.
    // Nothing is selected afterwards; the shown text stays. Returns the text of the entry that
    // moved, or an empty string when none named from.
    QString renameEntry(const QString& from, const QString& to);
    // The number of entries whose text is name exactly, and the first of them (or -1).
    int countEntries(QStringView name) const;
    int findExactEntry(QStringView name) const;
    // Removes one entry whose text is name exactly (nothing when there is none); the shown text
    // stays. Removing the selected entry selects the one before it (none when it was the first),
    // so that stepping down goes on with the entry that followed it.
    void removeEntryNamed(QStringView name);
    // Removes all entries; the shown text stays.
    void clearEntries();
    // Removes one entry; the shown text stays. Which entry is selected afterwards is the list's
    // matter: select one explicitly.
    void removeEntry(int index);
    // Calls visit with the text of each entry, in order, each held only for the time of the call.
    void forEachEntry(const std::function<void(QStringView entry)>& visit) const;
    // The first entry that names the same item as name (letter case ignored), or -1.
    int findEntry(const QString& name) const;
    // Selects the entry, which puts its name into the shown text (the change handling does not
    // run). index -1 clears the selection and keeps the text.
    void selectEntry(int index);
    int selectedEntry() const { return currentIndex(); }

    // The entries as QComboBox has them, with what waits for the next painting run first.
    int count() const;
    QString itemText(int index) const;
    QAbstractItemModel* model() const;

    void showPopup() override;

    // The list's context menu, in place of the edit field's own.
    void setContextMenu(QMenu* menu);

signals:
    // The user chose an entry (the drop-down, or Up and Down in the list).
    void userChoice();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Runs a change made by the program with the shown text kept as it was.
    template <typename Change>
    void keepingShownText(Change&& change);
    // The first place whose entry sorts after name, so that equal names keep their arrival
    // order; with Bound::Before, the first place whose entry does not sort before name.
    enum class Bound { Before, After };
    int sortedPosition(const QString& name, Bound bound = Bound::After) const;
    // Calls visit with each row whose entry sorts as name does (the same name, letter case
    // ignored), in order, until it returns false.
    template <typename Visit>
    void forEachSortedAs(QStringView name, Visit&& visit) const;
    // Runs what waits for the next painting: the first filling, or the check after a rename.
    void ensureFilled() const;
    // Runs work on the entries after the list is next painted, or before that at the first
    // read or change of the entries.
    void runAfterPainting(std::function<void()> work);
    void showContextMenu(QWidget* source, const QPoint& pos);

    class Collation;
    std::unique_ptr<Collation> collation_;
    class Entries;
    Entries* entries_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    std::function<void()> pending_;
    bool pendingPosted_ = false;

    // The entries as a whole, for telling cheaply whether a listing is the entries with one name
    // changed: the sum, modulo 2^64, of a seeded hash of every entry's text (see the .cpp).
    // Changes of the entries made by the list keep it up to date; any other change of the model
    // marks it unknown, and it is worked out again when it is next needed.
    quint64 nameHash(QStringView name) const;
    quint64 hashSum(const QStringList& names) const;
    void setSortedEntries(const QStringList& names, quint64 sum);
    quint64 entrySum();
    QString moveEntry(const QString& from, const QString& to);
    void checkEntries(const Listing& listing);
    const size_t hashSeed_;
    quint64 entrySum_ = 0;
    bool entrySumKnown_ = true;
    bool changingEntries_ = false;
};
