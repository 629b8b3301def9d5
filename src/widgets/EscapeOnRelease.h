#pragma once

#include <QObject>

#include <functional>

class QDialog;
class QKeyEvent;

// Makes Escape close a modal dialog when the key is released rather than when it is pressed, and
// keeps both the press and the release within the dialog. A dialog that closed on the press would
// leave the release to the window behind it, which may act on it: a dialog that closes on Escape's
// release would close as well.
//
// A release whose press the dialog did not see closes nothing: the press went to another window,
// or an input method used it (to cancel what is being composed) and passed only the release on.
// A list that is open over the dialog (a combo box's) keeps its own Escape.
class EscapeOnRelease : public QObject {
    Q_OBJECT
public:
    // What the release does in place of rejecting the dialog.
    using Close = std::function<void(const QKeyEvent& release)>;

    // Watches the dialog for as long as both live. The release rejects the dialog unless close
    // is given.
    explicit EscapeOnRelease(QDialog* dialog, Close close = {});
    ~EscapeOnRelease() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDialog* dialog_;
    Close close_;
    bool pressed_ = false;  // Escape went down in the dialog and is not yet released
};
