// The main window in a process of its own, driven as the process tests need it, so that they can
// end it with SIGKILL at any moment:
//   penoka_driver type <program folder> <item> <text>
//       starts on the folder, switches to the item as a choice in the list would, types the text
//       (UTF-8) into the memo key by key, prints "typed" and runs on.
//   penoka_driver saves <program folder>
//       starts on the folder and, for k = 1, 2, ..., replaces the first and the last line of the
//       memo with "first k" and "last k" and saves the item, printing "saving k" before and
//       "saved k" after each save.
#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <cstdio>

#include "forms/MainWindow.h"
#include "platform/MessageBox.h"
#include "session/ItemSession.h"
#include "widgets/ItemList.h"
#include "widgets/MemoEdit.h"

namespace {

void Say(const QByteArray& line) {
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// Replaces the text of the block with text, as an edit of the user's would.
void ReplaceBlock(QTextBlock block, const QString& text) {
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return 2;
    // No box may wait for an answer nobody gives.
    platform::MessageBox::setNextAnswer(platform::MessageBox::Ok);
    MainWindow window(args[2] + QLatin1Char('/'));
    window.show();
    MemoEdit* memo = window.findChild<MemoEdit*>(QStringLiteral("memo"));
    ItemList* list = window.findChild<ItemList*>(QStringLiteral("itemList"));
    if (!memo || !list)
        return 2;

    if (args[1] == QLatin1String("type") && args.size() == 5) {
        list->setShownText(args[3]);
        window.onItemChosen();
        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        // One key per character, of any script.
        for (const QChar c : args[4])
            QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, QString(c), Qt::NoModifier);
        Say("typed");
        return app.exec();
    }
    if (args[1] == QLatin1String("saves") && args.size() == 3) {
        QTextDocument* document = memo->document();
        for (qint64 k = 1;; ++k) {
            const QByteArray number = QByteArray::number(k);
            ReplaceBlock(document->firstBlock(),
                         QStringLiteral("first ") + QString::fromLatin1(number));
            // The last line before the final line break.
            ReplaceBlock(document->lastBlock().previous(),
                         QStringLiteral("last ") + QString::fromLatin1(number));
            memo->setModified(true);
            Say("saving " + number);
            window.session().saveModifiedMemo();
            Say("saved " + number);
        }
    }
    return 2;
}
