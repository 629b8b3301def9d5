#pragma once

#include <QByteArray>
#include <QString>

#include "storage/Colors.h"

// What the program keeps in the settings file, and the steps that read and write it.
namespace storage {

// The main window as the settings steps see it. Each value is applied the moment it is read,
// so a failing read leaves the earlier values applied and the later ones not.
class SettingsTarget {
public:
    virtual ~SettingsTarget() = default;

    // Outer bounds of the main window, frame included, in screen pixels.
    virtual int windowLeft() const = 0;
    virtual int windowTop() const = 0;
    virtual int windowWidth() const = 0;
    virtual int windowHeight() const = 0;
    virtual void setWindowLeft(int left) = 0;
    virtual void setWindowTop(int top) = 0;
    virtual void setWindowWidth(int width) = 0;
    virtual void setWindowHeight(int height) = 0;

    virtual ColorValue memoBackColor() const = 0;
    virtual void setMemoBackColor(ColorValue color) = 0;
    virtual ColorValue memoFontColor() const = 0;
    virtual void setMemoFontColor(ColorValue color) = 0;
    virtual QByteArray memoFontName() const = 0;  // code page 932
    virtual void setMemoFontName(const QByteArray& name) = 0;
    virtual int memoFontSize() const = 0;  // points
    virtual void setMemoFontSize(int points) = 0;
    // Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out; bits 4 to 7 travel along.
    virtual int memoFontStyle() const = 0;
    virtual void setMemoFontStyle(int style) = 0;

    virtual bool addButtonEnabled() const = 0;
    virtual void setAddButtonEnabled(bool enabled) = 0;
    virtual void setDeleteButtonEnabled(bool enabled) = 0;

    virtual void setStayInFront(bool inFront) = 0;

    virtual QByteArray currentItemName() const = 0;  // code page 932
};

// dataFolder_ + "ペノカ.ini" (an existing file whose name differs only in case is used).
QString SettingsFilePath(const QString& dataFolder);

// True when the settings file exists as a file (a folder of that name does not count).
bool SettingsFileExists(const QString& dataFolder);

// The twelve reads at start-up, each applied at once, from one reading of the file. Throws
// StorageError on a colour text that is no colour; the reads after it are not made.
void LoadSettings(const QString& dataFolder, SettingsTarget& target);

// The last item's name, or the empty name when it is absent. A stored name that could reach
// outside the memo folder (it holds a path separator, ".", or another character that item names
// may not hold) is taken as the empty name.
QByteArray LoadLastItemName(const QString& dataFolder);

// The eleven writes at close, made to one copy of the file that then replaces the file in one
// atomic write. Throws StorageError when a value cannot be written or the file cannot be
// replaced; the file then stays as it was.
void SaveSettings(const QString& dataFolder, const SettingsTarget& source);

// Whether the main window stays in front of other windows. The values are the ones the settings
// file keeps under "前面".
enum class FrontState { InFront = 1, Normal = 2 };

// Writes "前面" (1 = stay in front, 2 = normal).
void SaveFrontState(const QString& dataFolder, FrontState state);

}  // namespace storage
