#pragma once

// Whether the texts of a window can be read: each text's colour against the colour it is drawn
// on, as the widgets' effective palettes give them, by the contrast ratio of WCAG 2 (relative
// luminance), which should be at least 4.5:1.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "widgets/Contrast.h"

namespace contrast {

// A dark palette, as a dark desktop theme gives one.
inline QPalette DarkPalette() {
    QPalette dark;
    const QColor window(0x22, 0x22, 0x22), base(0x1a, 0x1a, 0x1a), text(0xe6, 0xe6, 0xe6);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x2c));
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, QColor(0x33, 0x33, 0x33));
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::BrightText, Qt::white);
        dark.setColor(group, QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        dark.setColor(group, QPalette::HighlightedText, Qt::white);
        dark.setColor(group, QPalette::ToolTipBase, QColor(0x33, 0x33, 0x33));
        dark.setColor(group, QPalette::ToolTipText, text);
        dark.setColor(group, QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
        dark.setColor(group, QPalette::Link, QColor(0x6c, 0xb4, 0xff));
        dark.setColor(group, QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
        dark.setColor(group, QPalette::Midlight, QColor(0x3a, 0x3a, 0x3a));
        dark.setColor(group, QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
        dark.setColor(group, QPalette::Dark, QColor(0x11, 0x11, 0x11));
        dark.setColor(group, QPalette::Shadow, Qt::black);
    }
    return dark;
}

// Widgets that paint their own background with their background role.
inline bool PaintsItsBackground(const QWidget* widget) {
    if (widget->isWindow() || widget->autoFillBackground())
        return true;
    if (auto* tool = qobject_cast<const QToolButton*>(widget))
        return !tool->autoRaise();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->hasFrame();
    return qobject_cast<const QPushButton*>(widget) || qobject_cast<const QComboBox*>(widget);
}

// The colour the widget's text is drawn on.
inline QColor Background(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (PaintsItsBackground(w))
            return w->palette().color(QPalette::Active, w->backgroundRole());
    }
    return QApplication::palette().color(QPalette::Window);
}

// The widget's text, or empty when it shows none that this check can see.
inline QString TextOf(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    return {};
}

struct Finding {
    QString widget;
    QString text;
    QColor foreground;
    QColor background;
    double ratio;
};

// The visible, enabled texts of a window below kReadable, but those the skip function names
// (drop shadows, which are decoration). The memo and the other text areas are counted too:
// their text colour against their base.
template <typename Skip>
QList<Finding> LowContrastTexts(QWidget* window, Skip skip) {
    QList<Finding> findings;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(window) || !widget->isEnabled() || skip(widget))
            continue;
        QColor foreground, background;
        QString text = TextOf(widget);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
            foreground = area->viewport()->palette().color(QPalette::Active, QPalette::Text);
            background = area->viewport()->palette().color(QPalette::Active, QPalette::Base);
            text = QStringLiteral("(text area)");
        } else if (!text.isEmpty()) {
            foreground = widget->palette().color(QPalette::Active, widget->foregroundRole());
            background = Background(widget);
        } else {
            continue;
        }
        const double ratio = Ratio(foreground, background);
        if (ratio < kReadable)
            findings.append({widget->objectName().isEmpty()
                                 ? QString::fromUtf8(widget->metaObject()->className())
                                 : widget->objectName(),
                             text, foreground, background, ratio});
    }
    return findings;
}

inline QList<Finding> LowContrastTexts(QWidget* window) {
    return LowContrastTexts(window, [](QWidget*) { return false; });
}

inline std::string Describe(const QList<Finding>& findings) {
    QString described;
    for (const Finding& f : findings)
        described += QStringLiteral("\n  %1 \"%2\": %3 on %4, %5:1")
                         .arg(f.widget, f.text, f.foreground.name(), f.background.name())
                         .arg(f.ratio, 0, 'f', 2);
    return described.toStdString();
}

}  // namespace contrast
