#pragma once

#include <QFont>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QUrl;

namespace platform {

// The window that shows a help document: the text, and below it a find bar that Ctrl+F opens.
//
// Keys: Escape closes the window (in the find field it closes the find bar); Ctrl+F finds;
// Enter and F3 find the next place, Shift+Enter and Shift+F3 the one before (from the end the
// search goes on at the beginning); Alt+Left and Alt+Right go back and forward through the
// links followed; Ctrl+plus, Ctrl+minus and Ctrl with the wheel make the text larger or smaller,
// Ctrl+0 gives it its first size. It opens at a size that fits the available area of its screen.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // The window's size when the screen has room for it, in pixels at scale 1.
    static constexpr QSize kPreferredSize{560, 640};

    explicit HelpWindow(QWidget* owner = nullptr);

    // Shows the document of the file at its top: HTML, or Markdown when it holds no markup.
    // Returns false when the file cannot be read.
    bool open(const QString& file);

    QTextBrowser* text() const { return text_; }
    QLineEdit* findField() const { return findField_; }
    bool findBarVisible() const;

    // Finds the field's text after the selection (or before it, backwards), going on from the
    // other end of the document; returns whether the text was found.
    bool findNext(bool backwards = false);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openFindBar();
    void closeFindBar();
    // One step back or forward through the links followed.
    void go(bool forward);
    // Larger (steps > 0) or smaller text; 0 gives the text its first size.
    void zoom(int steps);
    // The size that fits the available area of the screen the window goes on.
    void fitToScreen(QWidget* owner);

    QTextBrowser* text_;
    QWidget* findBar_;
    QLineEdit* findField_;
    QLabel* findStatus_;
    QFont firstFont_;
};

}  // namespace platform
