#pragma once

#include <QLineEdit>
#include <functional>

class QValidator;

// A one-line field for an item name.
//
// The field holds at most maxBytes() bytes of code page 932 (a double-byte character counts
// two): typing stops at the limit, and pasted or dropped text is cut to what still fits, always
// between two characters. Characters that code page 932 cannot hold and control characters
// never enter the field; those that the code page holds in another form enter in that form
// (cp932::Folded).
// A typing filter, when set, sees every typed character first (key presses and text committed
// by the input method) and may drop it.
class NameEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr qsizetype kDefaultMaxBytes = 250;

    // Returns true when the field is to receive the typed character.
    using TypingFilter = std::function<bool(QChar)>;

    explicit NameEdit(QWidget* parent = nullptr);

    qsizetype maxBytes() const { return maxBytes_; }
    void setMaxBytes(qsizetype maxBytes) { maxBytes_ = maxBytes; }

    void setTypingFilter(TypingFilter filter) { typingFilter_ = std::move(filter); }

    // The field's text in code page 932 (exact: the field holds nothing the code page lacks).
    QByteArray bytes() const;

    // The text as it may enter the field: folded to the code page's own forms, characters that
    // code page 932 cannot hold and control characters left out, then cut between characters
    // where the bytes reach the limit.
    static QString Fitting(QStringView entered, qsizetype maxBytes);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    class Limiter;

    // The typed text that passes the typing filter.
    QString filterTyped(const QString& typed) const;

    qsizetype maxBytes_ = kDefaultMaxBytes;
    TypingFilter typingFilter_;
    QString lastText_;  // the text before the edit that the limiter is looking at
};
