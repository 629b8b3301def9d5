#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/FindBar.h"
#include "widgets/MemoEdit.h"

// A memo with the find bar under it, as the main window places them: shown, the bar open with
// the focus in its field.
struct FindBarWindow {
    QWidget window;
    FindBar* bar = nullptr;

    FindBarWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new MemoEdit(&window));
        bar = new FindBar(&window);
        layout->addWidget(bar);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        bar->open();
    }
};
