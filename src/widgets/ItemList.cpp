#include "widgets/ItemList.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QStringListModel>

#include <algorithm>

#include "storage/Cp932.h"
#include "storage/ItemFiles.h"

ItemList::ItemList(QWidget* parent)
    : QComboBox(parent), collator_(QLocale(QLocale::Japanese, QLocale::Japan)) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);

    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    setMaxVisibleItems(kVisibleEntries);
    // The scrolling list view even in styles that would show the entries as a menu, which
    // ignores the number of visible entries.
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    setCompleter(nullptr);
    // A plain list of names: filled in one piece at start-up, where thousands of entries would
    // otherwise make thousands of model items.
    setModel(new QStringListModel(this));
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
}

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
    change();
    if (shownText() != text)
        setShownText(text);
}

int ItemList::sortedPosition(const QString& name) const {
    // The first place whose entry sorts after name, so equal names keep their arrival order.
    int low = 0;
    int high = count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (collator_.compare(name, itemText(middle)) < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

void ItemList::addEntry(const QString& name) {
    keepingShownText([&] {
        const bool wasEmpty = count() == 0;
        insertItem(sortedPosition(name), name);
        // QComboBox selects the first entry put into an empty list; nothing is selected here.
        if (wasEmpty)
            setCurrentIndex(-1);
    });
}

void ItemList::setEntries(QStringList names) {
    // Sort keys are made once per name, which is far quicker for long lists than comparing
    // the names themselves again and again.
    struct Keyed {
        QCollatorSortKey key;
        qsizetype arrival;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        keyed.push_back({collator_.sortKey(names.at(i)), i});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key.compare(b.key) < 0; });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const Keyed& k : keyed)
        sorted.append(names.at(k.arrival));

    keepingShownText([&] {
        static_cast<QStringListModel*>(model())->setStringList(sorted);
        setCurrentIndex(-1);
    });
}

void ItemList::clearEntries() {
    keepingShownText([&] { clear(); });
}

void ItemList::removeEntry(int index) {
    keepingShownText([&] { removeItem(index); });
}

int ItemList::findEntry(const QString& name) const {
    const QByteArray wanted = cp932::Encode(name);
    for (int i = 0; i < count(); ++i) {
        if (storage::SameItemName(cp932::Encode(itemText(i)), wanted))
            return i;
    }
    return -1;
}

void ItemList::selectEntry(int index) {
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
