// The main window in a process of its own, driven as the process tests need it, so that they can
// end it with SIGKILL at any moment:
//   penoka_driver type <program folder> <item> <text>
//       starts on the folder, switches to the item as a choice in the list would, types the text
//       (UTF-8) into the memo key by key, prints "typed" and runs on.
//   penoka_driver erase <program folder> <item> <count>
//       the same, but presses Backspace count times at the end of the memo, then prints "erased".
//   penoka_driver delete <program folder> <item>
//       starts on the folder, switches to the item as a choice in the list would, deletes it with
//       the delete command, prints "deleted" and runs on.
//   penoka_driver saves <program folder>
//       starts on the folder and, for k = 1, 2, ..., replaces the first and the last line of the
//       memo with "first k" and "last k" and saves the item, printing "saving k" before and
//       "saved k" after each save.
//   penoka_driver watch <program folder>
//       starts on the folder and tells what the user sees whenever it changes: "list" and the
//       list's entries, "shown" and the list's shown text, "memo" and the memo's text, each
//       percent-encoded (UTF-8) and separated by spaces. It takes commands on its input, one a
//       line: "show <name>" switches to the item as a choice in the list would, "type <text>"
//       types the text into the memo at its end key by key (both percent-encoded); each is
//       answered by "done" once the window has handled it.
#include <QApplication>
#include <QSocketNotifier>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

#include <cstdio>

#include "forms/MainWindow.h"
#include "session/ItemSession.h"
#include "support/BoxRecorder.h"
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

QByteArray Encoded(const QString& text) {
    return QUrl::toPercentEncoding(text);
}

// What the user sees of the list and the memo, as the watch mode tells it.
QByteArray Seen(const ItemList& list, const MemoEdit& memo) {
    QByteArray entries = "list";
    for (int i = 0; i < list.count(); ++i)
        entries += ' ' + Encoded(list.itemText(i));
    return entries + "\nshown " + Encoded(list.shownText()) + "\nmemo " +
           Encoded(memo.toPlainText());
}

void TypeInto(MemoEdit* memo, const QString& text) {
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    // One key per character, of any script.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return 2;
    // No box may wait for an answer nobody gives.
    BoxRecorder::install(BoxRecorder::Ok);
    MainWindow window(args[2] + QLatin1Char('/'));
    window.show();
    MemoEdit* memo = window.findChild<MemoEdit*>(QStringLiteral("memo"));
    ItemList* list = window.findChild<ItemList*>(QStringLiteral("itemList"));
    if (!memo || !list)
        return 2;

    if (args[1] == QLatin1String("type") && args.size() == 5) {
        list->setShownText(args[3]);
        window.onItemChosen();
        TypeInto(memo, args[4]);
        Say("typed");
        return app.exec();
    }
    if (args[1] == QLatin1String("erase") && args.size() == 5) {
        list->setShownText(args[3]);
        window.onItemChosen();
        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        for (int i = args[4].toInt(); i > 0; --i)
            QTest::keyClick(memo, Qt::Key_Backspace);
        Say("erased");
        return app.exec();
    }
    if (args[1] == QLatin1String("delete") && args.size() == 4) {
        list->setShownText(args[3]);
        window.onItemChosen();
        window.run(MainWindow::Command::Delete);
        Say("deleted");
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
    if (args[1] == QLatin1String("watch") && args.size() == 3) {
        QByteArray told;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            const QByteArray seen = Seen(*list, *memo);
            if (seen != told)
                Say(told = seen);
        });
        look.start(20);
        QByteArray input;
        QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&commands, &QSocketNotifier::activated, [&] {
            char buffer[4096];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // The test's end of the pipe closed: the test is over.
            if (n <= 0) {
                commands.setEnabled(false);
                app.quit();
                return;
            }
            input.append(buffer, n);
            for (qsizetype end; (end = input.indexOf('\n')) >= 0;) {
                const QByteArray line = input.left(end);
                input.remove(0, end + 1);
                const qsizetype space = line.indexOf(' ');
                const QByteArray command = line.left(space);
                const QString argument =
                    QUrl::fromPercentEncoding(space < 0 ? QByteArray() : line.mid(space + 1));
                if (command == "show") {
                    list->setShownText(argument);
                    window.onItemChosen();
                } else if (command == "type") {
                    TypeInto(memo, argument);
                } else {
                    Say("unknown " + command);
                    continue;
                }
                Say(told = Seen(*list, *memo));
                Say("done");
            }
        });
        return app.exec();
    }
    return 2;
}
