// The floor of the start-up comparison (see startup_bench.cpp): a bare Qt program with the
// program's client area, one window 202×174 with an editable combo box as the item list (no
// items) and a plain-text edit showing the same short memo text, or the text of the file that
// PENOKA_FLOOR_MEMO names. It shows the window and runs the
// event loop until it is killed.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QWidget>

#include "startup_memo.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("ペノカ"));
    window.resize(202, 174);
    auto* list = new QComboBox(&window);
    list->setEditable(true);
    list->setGeometry(4, 32, 195, 20);
    auto* memo = new QPlainTextEdit(&window);
    memo->setGeometry(4, 56, 195, 114);
    // With PENOKA_FLOOR_MEMO, the UTF-8 text of that file in place of the short memo.
    QFile file(qEnvironmentVariable("PENOKA_FLOOR_MEMO"));
    memo->setPlainText(file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)
                           ? QString::fromUtf8(kStartupMemoText)
                           : QString::fromUtf8(file.readAll()));
    window.show();
    return app.exec();
}
