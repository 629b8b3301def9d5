#pragma once

#include <QCollator>
#include <QComboBox>

// The item list: a drop-down list whose edit field shows any text but cannot be typed into.
//
// Entries are kept sorted (Japanese collation, letter case ignored); adding an entry, removing
// all entries and setting the shown text never change the shown text or run the change
// handling, which runs only for the user's choice (the drop-down, or Up and Down).
class ItemList : public QComboBox {
    Q_OBJECT
public:
    explicit ItemList(QWidget* parent = nullptr);

    QString shownText() const;
    void setShownText(const QString& text);  // does not select the entry of that name

    // Inserts at the sorted place; nothing is selected by it and the shown text stays.
    void addEntry(const QString& name);
    // Replaces all entries by these names in sorted order; nothing is selected, the text stays.
    void setEntries(QStringList names);
    // Removes all entries; the shown text stays.
    void clearEntries();
    // Selects the entry, which puts its name into the shown text (the change handling does not
    // run). index -1 clears the selection and keeps the text.
    void selectEntry(int index);
    int selectedEntry() const { return currentIndex(); }

signals:
    // The user chose an entry (the drop-down, or Up and Down in the list).
    void userChoice();

private:
    int sortedPosition(const QString& name) const;

    QCollator collator_;
};
