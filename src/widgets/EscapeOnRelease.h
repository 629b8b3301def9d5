#pragma once

#include <QObject>

class QDialog;

// Makes Escape close a modal dialog when the key is released rather than when it is pressed, and
// keeps both the press and the release within the dialog. A dialog that closed on the press would
// leave the release to the window behind it, which may act on it: a dialog that closes on Escape's
// release would close as well.
//
// A release whose press the dialog did not see (it went to another window) closes nothing. A list
// that is open over the dialog (a combo box's) keeps its own Escape.
class EscapeOnRelease : public QObject {
    Q_OBJECT
public:
    // Watches the dialog for as long as both live.
    explicit EscapeOnRelease(QDialog* dialog);
    ~EscapeOnRelease() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDialog* dialog_;
    bool pressed_ = false;  // Escape went down in the dialog and is not yet released
};
