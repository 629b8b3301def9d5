#pragma once

// What a screen reader finds in a window, through Qt's accessibility interface: the tree of
// accessible objects from the window down, and the controls in it that have no name.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace accessibility {

// The roles of the controls that a user works, each of which needs a name of its own.
inline bool IsControl(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::List:
        case QAccessible::SpinBox:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
            return true;
        default:
            return false;
    }
}

// One line a visible node: the role's number, the name and, after "--", the description.
struct Node {
    QAccessible::Role role;
    QString name;
    QString description;
    QObject* object;
};

inline void Collect(QAccessibleInterface* node, QList<Node>& nodes) {
    if (!node || !node->isValid() || node->state().invisible)
        return;
    nodes.append({node->role(), node->text(QAccessible::Name), node->text(QAccessible::Description),
                  node->object()});
    for (int i = 0; i < node->childCount(); ++i)
        Collect(node->child(i), nodes);
}

// The visible accessible objects of a window, the window first.
inline QList<Node> Tree(QWidget* window) {
    QList<Node> nodes;
    Collect(QAccessible::queryAccessibleInterface(window), nodes);
    return nodes;
}

// The controls of a window without a name: their object names (or class names).
inline QStringList UnnamedControls(QWidget* window) {
    QStringList unnamed;
    for (const Node& node : Tree(window)) {
        if (IsControl(node.role) && node.name.trimmed().isEmpty()) {
            const QString objectName = node.object ? node.object->objectName() : QString();
            unnamed.append(!objectName.isEmpty() ? objectName
                           : node.object ? QString::fromUtf8(node.object->metaObject()->className())
                                         : QStringLiteral("role %1").arg(int(node.role)));
        }
    }
    return unnamed;
}

// Whether text holds Japanese (kana or kanji).
inline bool HasJapanese(const QString& text) {
    for (QChar c : text) {
        const QChar::Script script = c.script();
        if (script == QChar::Script_Han || script == QChar::Script_Hiragana ||
            script == QChar::Script_Katakana)
            return true;
    }
    return false;
}

// What a screen reader finds: a Japanese name for every control, a description where the name
// is not enough. A combo box is named by its value on Linux (Qt's rule there) and says what it
// is for in its description; "OK" is Japanese enough.
inline void ExpectNamedInJapanese(QWidget* window) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(accessibility::UnnamedControls(window), QStringList());
    for (const accessibility::Node& node : accessibility::Tree(window)) {
        if (!accessibility::IsControl(node.role))
            continue;
        const QString& said = node.role == QAccessible::ComboBox ? node.description : node.name;
        EXPECT_TRUE(accessibility::HasJapanese(said) || said == QStringLiteral("OK"))
            << node.role << " " << node.name.toStdString() << " -- "
            << node.description.toStdString();
    }
}

}  // namespace accessibility
