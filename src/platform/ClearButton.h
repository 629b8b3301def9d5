#pragma once

#include <QLineEdit>
#include <QString>
#include <QToolButton>

namespace platform {

// Shows the field's own button that empties it while it holds text, named for screen readers
// and with that name as its tooltip: the toolkit's button has neither.
inline void EnableNamedClearButton(QLineEdit* field, const QString& name) {
    field->setClearButtonEnabled(true);
    for (QToolButton* button : field->findChildren<QToolButton*>()) {
        button->setAccessibleName(name);
        button->setToolTip(name);
    }
}

}  // namespace platform
