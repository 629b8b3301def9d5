#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// The find field under the memo: the field, the buttons for the previous and the next match and
// a button that closes the bar, and under them, while there is one, a short message (no match, or
// the search went on from the other end). It searches nothing itself: the window that places it
// hears what the user asks for and tells it what came of it. Its keys are the window's as well.
class FindBar : public QWidget {
    Q_OBJECT
public:
    // What came of the last search, as the message says it.
    enum class Outcome {
        None,            // no message
        Found,           // no message
        NotFound,        // "見つかりません"
        WrappedToStart,  // "先頭に戻りました": found by going on from the start
        WrappedToEnd,    // "末尾に戻りました": found by going on from the end, backwards
    };

    explicit FindBar(QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QString query() const;
    // The field's text, as the user would have typed it; the message is cleared.
    void setQuery(const QString& text);
    // Shows the bar with the focus in the field and its text selected.
    void open();
    void showOutcome(Outcome outcome);
    Outcome outcome() const { return outcome_; }
    QString message() const;

signals:
    // The user changed the field's text (not setQuery).
    void queryEdited(const QString& query);
    void nextRequested();
    void previousRequested();
    void closeRequested();
    // The message came or went: the bar wants another height (sizeHint).
    void heightChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setMessage(Outcome outcome);
    // The bar draws on the window it lives in (the main window's own colour): its texts and its
    // buttons' texts take a colour readable there, whatever the desktop's palette says.
    void keepTextReadable();

    QLineEdit* field_;
    QLabel* message_;
    Outcome outcome_ = Outcome::None;
};
