#include "widgets/EscapeOnRelease.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

#include <utility>

EscapeOnRelease::EscapeOnRelease(QDialog* dialog, Close close)
    : QObject(dialog), dialog_(dialog), close_(std::move(close)) {
    // Every widget of the dialog, also those made later (the toolkit's dialogs build some parts
    // when they are first shown): the application's events pass here first.
    qApp->installEventFilter(this);
}

EscapeOnRelease::~EscapeOnRelease() {
    qApp->removeEventFilter(this);
}

bool EscapeOnRelease::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show && watched == dialog_)
        pressed_ = false;
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (key->key() != Qt::Key_Escape || !widget || widget->window() != dialog_ ||
        !dialog_->isVisible())
        return false;
    if (type == QEvent::ShortcutOverride)
        return false;
    if (type == QEvent::KeyPress) {
        pressed_ = true;
    } else if (pressed_ && !key->isAutoRepeat()) {
        pressed_ = false;
        if (close_)
            close_(*key);
        else
            dialog_->reject();
    }
    key->accept();
    return true;
}
