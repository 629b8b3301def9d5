#pragma once

#include <QList>
#include <QString>

class QWidget;

// The program's two kinds of message box, with a seam for tests: after setNextAnswer() the
// next box is not shown but answered at once, and every box asked for is kept in history().
namespace platform {

class MessageBox {
public:
    enum Kind { Warning, Error, Notice };
    enum Button { NoButton, Ok, Cancel };

    struct Shown {
        Kind kind;
        QString title;
        QString text;
    };

    // The warning signal: the exclamation beep, then a box titled "警告" with a warning icon
    // and the buttons "OK" and "ｷｬﾝｾﾙ". Returns the button pressed.
    static Button warning(QWidget* parent, const QString& message);

    // The error display: a box titled "ペノカ" with the stop icon and "OK"; the text is the
    // message followed by ".".
    static Button error(QWidget* parent, const QString& message);

    // A notice that waits for nobody: a box titled "ペノカ" with the information icon and "OK",
    // shown without blocking the program. The text is shown as given.
    static void notice(QWidget* parent, const QString& message);

    // Test seam: while an answer is set, no box is shown and every box returns that answer.
    static void setNextAnswer(Button button);
    static QList<Shown> history();
    static void clearHistory();

private:
    static Button show(QWidget* parent, Kind kind, const QString& title, const QString& text);
};

}  // namespace platform
