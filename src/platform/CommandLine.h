#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform::cli {

// The program's command line:
//
//   penoka                    start, or bring the running copy forward
//   penoka --new [TEXT | -]   a new item (the next default name) holding TEXT, or standard input
//                             for "-", in the running copy, which is brought forward (started
//                             when none runs); "--new -- TEXT" takes TEXT as it is, also "-"
//   penoka --show [ITEM]      bring the running copy forward (start it when none runs), showing
//                             ITEM when given
//   penoka --help, -h         the usage
//   penoka --version          the version
//
// The toolkit's own options (-platform NAME, -style NAME, -session ID, -reverse, ...) are left
// to it; any other word that begins with a dash is an unknown option. Messages are in Japanese in a
// Japanese locale, in English otherwise.

// The exit codes.
enum ExitCode : int {
    kExitDone = 0,         // done (also a start that ran and ended normally)
    kExitNotDone = 1,      // the request could not be carried out: no such item, a text no memo
                           // can hold, an error of the running copy, no display to show on
    kExitUsage = 2,        // the command line is wrong
    kExitNotAnswered = 3,  // the running copy did not take the request: a version that does not
                           // know it, or no answer in time
};

struct Invocation {
    enum class Action { Start, New, Show, Help, Version, Wrong };
    Action action = Action::Start;
    // New: the text; Show: the item (empty for none).
    QString argument;
    // New: the text is standard input's.
    bool fromStandardInput = false;
    // Wrong: what is wrong, as the message says it.
    QString error;
};

// The arguments after the program's name.
Invocation Parse(const QStringList& arguments);

// Whether the messages are in Japanese: the locale of messages (LC_ALL, else LC_MESSAGES, else
// LANG) is a Japanese one.
bool JapaneseMessages();
// The Japanese text in a Japanese locale, the English one otherwise.
QString InUsersLanguage(const QString& japanese, const QString& english);

QString HelpText();
QString VersionText();

// A memo text for a new item as the item file holds it (code page 932, CR LF line breaks), or
// the message why it cannot be one: a character code page 932 cannot hold (the forms input
// methods give for the code page's own characters are taken as those), or more than maxBytes
// bytes. Line breaks of any kind become CR LF.
struct MemoTextOrError {
    std::optional<QByteArray> bytes;
    QString error;
};
MemoTextOrError MemoTextFor(const QString& text, qsizetype maxBytes);
// Bytes of standard input as a memo text: UTF-8, then as MemoTextFor.
MemoTextOrError MemoTextOfInput(const QByteArray& input, qsizetype maxBytes);

// The messages of the command line, each for the user's language.
QString UnknownItemMessage(const QString& item);
QString NotTextMessage();
QString BusyMessage();
QString NotAnsweredMessage();
QString NotKnownMessage();
QString NoDisplayMessage();

}  // namespace platform::cli
