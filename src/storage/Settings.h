#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "storage/Colors.h"
#include "storage/StorageError.h"

// What the program keeps in the settings file from one run to the next, as a value, and the
// steps that read and write it.
namespace storage {

// The main window's outer bounds, frame and caption included, in screen pixels.
struct WindowFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

// How the memo shows its text.
struct MemoLook {
    QByteArray fontName;  // code page 932
    int fontSize = 0;     // points; 0 leaves the font's height to the platform
    // Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out; bits 4 to 7 mean nothing to the
    // font and travel along.
    int fontStyle = 0;
    ColorValue fontColor = 0;
    ColorValue backColor = kColorNone;

    friend bool operator==(const MemoLook&, const MemoLook&) = default;
};

// Everything the settings file keeps.
struct Settings {
    WindowFrame frame;
    MemoLook memo;
    // Adding and deleting items are off: the add and delete buttons are disabled. The file's
    // "Lock" key holds the opposite, the add button's enabled state (1 = not locked).
    bool locked = false;
    // The main window stays in front of other windows. Read at start-up; the close does not
    // write it (SaveFrontState does, when the options dialog changes it).
    bool stayInFront = false;
    // The item shown at the close, and shown again at the next start (code page 932).
    QByteArray lastItem;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// What LoadSettings found.
struct LoadedSettings {
    // The settings file exists as a file (a folder of that name does not count). When it does
    // not, nothing was read: settings is the value given, with an empty lastItem.
    bool fileFound = false;
    // The value given, with what the file holds in its place.
    Settings settings;
    // A colour text that is no colour: "'<text>' は整数ではありません". The reads stopped there;
    // what they read before stays in settings, the later values are those given.
    std::optional<StorageError> error;
};

// dataFolder + "ペノカ.ini" (an existing file whose name differs only in case is used).
QString SettingsFilePath(const QString& dataFolder);

// Reads the settings file with one reading and one pass over it, whatever its size. current is
// the value the window has now (its designed state at start-up). The values come from the file
// in this order, each replacing the one of current:
//  - the frame's left, top, width and height (an integer each, 0 when absent or no integer; no
//    range check);
//  - the memo's background colour, then its font colour: a text that is no colour (an absent key
//    included) stops the reads here with the error;
//  - the font's name, cut to 31 bytes between characters (an empty name leaves current's);
//  - its size (0 by default) and its style (0 by default; the low 8 bits only);
//  - the lock, when the file holds an integer for it (otherwise current's stays);
//  - stay in front: only the stored 1 means yes, every other value and none mean no.
// lastItem is the stored item name, or the empty name when it is absent or could reach outside
// the memo folder (a path separator, ".", or another character that item names may not hold);
// it is read whatever else fails.
LoadedSettings LoadSettings(const QString& dataFolder, const Settings& current);

// Writes the value at the close: the last item, the font's name, size and colour, the background
// colour, the frame, the style and the lock, in that order, applied together to one reading of
// the file and written in one atomic write; stayInFront is not written. Every other byte of the
// file stays as it was. Throws StorageError "<path> に書き込めません" when a value cannot be
// written or the file cannot be replaced; the file then stays as it was.
void SaveSettings(const QString& dataFolder, const Settings& settings);

// Whether the main window stays in front of other windows. The values are the ones the settings
// file keeps under "前面".
enum class FrontState { InFront = 1, Normal = 2 };

// Writes "前面" (1 = stay in front, 2 = normal).
void SaveFrontState(const QString& dataFolder, FrontState state);

}  // namespace storage
