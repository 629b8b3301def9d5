#include "widgets/NameEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QValidator>

#include "storage/Cp932.h"
#include "storage/ItemFiles.h"

// Looks at each edit as the text before it and the text after it: the part that differs is what
// was typed, pasted or dropped, and only that part is fitted to the room that is left.
class NameEdit::Limiter : public QValidator {
public:
    explicit Limiter(NameEdit* edit) : QValidator(edit), edit_(edit) {}

    State validate(QString& input, int& pos) const override {
        const QString& before = edit_->lastText_;
        const qsizetype common = qMin(before.size(), input.size());
        qsizetype prefix = 0;
        while (prefix < common && before[prefix] == input[prefix])
            ++prefix;
        if (prefix > 0 && input[prefix - 1].isHighSurrogate())
            --prefix;  // never split a surrogate pair
        qsizetype suffix = 0;
        while (suffix < common - prefix &&
               before[before.size() - 1 - suffix] == input[input.size() - 1 - suffix])
            ++suffix;
        if (suffix > 0 && input[input.size() - suffix].isLowSurrogate())
            --suffix;

        const QStringView head = QStringView(input).left(prefix);
        const QStringView tail = QStringView(input).right(suffix);
        const QStringView inserted = QStringView(input).mid(prefix, input.size() - prefix - suffix);
        const qsizetype room =
            edit_->maxBytes_ - cp932::EncodedLength(head) - cp932::EncodedLength(tail);
        const QString fitted = Fitting(inserted, qMax<qsizetype>(room, 0));
        if (fitted != inserted) {
            input = head.toString() + fitted + tail.toString();
            pos = int(prefix + fitted.size());
        }
        return Acceptable;
    }

private:
    NameEdit* edit_;
};

NameEdit::NameEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new Limiter(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { lastText_ = text; });
}

QByteArray NameEdit::bytes() const {
    return cp932::Encode(text());
}

QString NameEdit::Fitting(QStringView entered, qsizetype maxBytes) {
    // The characters that the code page holds in other forms enter in the code page's own.
    const QString text = cp932::Folded(entered);
    QString result;
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        const QStringView character = QStringView(text).mid(i, length);
        i += length;
        if (storage::IsControlCharacter(character.front().unicode()))
            continue;  // a line break or any other control character never enters a name
        const std::optional<QByteArray> encoded = cp932::EncodeStrict(character);
        if (!encoded)
            continue;  // the code page cannot hold it: it never enters a name
        if (used + encoded->size() > maxBytes)
            break;
        used += encoded->size();
        result += character;
    }
    return result;
}

QString NameEdit::filterTyped(const QString& typed) const {
    QString passed;
    for (const QChar c : typed) {
        if (typingFilter_(c))
            passed += c;
    }
    return passed;
}

void NameEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool typesText =
        !typed.isEmpty() && typed.front().isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typingFilter_ && typesText && !isReadOnly()) {
        const QString passed = filterTyped(typed);
        if (passed != typed) {
            if (!passed.isEmpty())
                insert(passed);
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void NameEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString committed = event->commitString();
    if (typingFilter_ && !committed.isEmpty() && !isReadOnly()) {
        const QString passed = filterTyped(committed);
        if (passed != committed) {
            QInputMethodEvent filtered(event->preeditString(), event->attributes());
            filtered.setCommitString(passed, event->replacementStart(), event->replacementLength());
            QLineEdit::inputMethodEvent(&filtered);
            event->accept();
            return;
        }
    }
    QLineEdit::inputMethodEvent(event);
}
