#pragma once

#include <QString>
#include <functional>

class QWidget;

// The program's kinds of message box, with a seam for tests: a stand-in that is handed the boxes
// in place of the desktop.
namespace platform {

class MessageBox {
public:
    enum Kind { Warning, Error, Notice };
    enum Button { NoButton, Ok, Cancel, Offer };

    struct Shown {
        Kind kind;
        QString title;
        QString text;
        // The caption of a button beside "OK" that offers a way on; empty for none.
        QString offer = {};
    };

    // The warning signal: the exclamation beep, then a box titled "警告" with a warning icon
    // and the buttons "OK" and "ｷｬﾝｾﾙ". Returns the button pressed.
    static Button warning(QWidget* parent, const QString& message);

    // The error display: a box titled "ペノカ" with the stop icon and "OK"; the text is the
    // message followed by ".".
    static Button error(QWidget* parent, const QString& message);
    // The error display with a second button, captioned offer, beside "OK" (which stays the
    // default and Escape's); Offer when it was pressed.
    static Button errorWithOffer(QWidget* parent, const QString& message, const QString& offer);

    // A notice that waits for nobody: a box titled "ペノカ" with the information icon and "OK",
    // shown without blocking the program. The text is shown as given.
    static void notice(QWidget* parent, const QString& message);

    // A stand-in for the desktop, for tests: while one is set, every box is handed to it first.
    // Its answer is the box's answer (a notice's is not used); NoButton shows the box as usual.
    // The program never sets one and keeps nothing of its boxes; the tests' support does
    // (tests/support/BoxRecorder.h).
    using StandIn = std::function<Button(const Shown&)>;
    // An empty one leaves the boxes to the desktop again.
    static void setStandIn(StandIn standIn);

private:
    static Button show(QWidget* parent, Kind kind, const QString& title, const QString& text,
                       const QString& offer = {});
};

}  // namespace platform
