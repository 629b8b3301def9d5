// The windows as people see and hear them: every text readable in the default light palette and
// in a dark one (a contrast of at least 4.5:1 to what it is drawn on), the item dialog's headings
// in the palette's own colours, a Japanese name for every control that a screen reader reads,
// and the memo's zoom, which stays out of the settings file.

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QWheelEvent>

#include "forms/SearchDialog.h"
#include "forms/WindowFixture.h"
#include "support/Accessibility.h"
#include "support/Contrast.h"
#include "widgets/SearchResultList.h"

namespace {

// A drop shadow: a label that another label with the same text, drawn after it, overlaps.
bool IsDropShadow(QWidget* widget) {
    auto* label = qobject_cast<QLabel*>(widget);
    if (!label || !label->parentWidget())
        return false;
    const QObjectList siblings = label->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(label) + 1; i < siblings.size(); ++i) {
        auto* above = qobject_cast<QLabel*>(siblings[i]);
        if (above && above->text() == label->text() &&
            above->geometry().intersects(label->geometry()))
            return true;
    }
    return false;
}

class LookTest : public WindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        saved_ = QApplication::palette();
        if (dark())
            QApplication::setPalette(contrast::DarkPalette());
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        QApplication::setPalette(saved_);
    }

    bool dark() const { return GetParam(); }

    // Every text of the window readable; a picture of it in $PENOKA_SCREENSHOTS when set.
    void expectReadable(QWidget* shown, const char* name) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
        const auto findings = contrast::LowContrastTexts(shown, IsDropShadow);
        EXPECT_TRUE(findings.isEmpty()) << name << ":" << contrast::Describe(findings);
        const QString folder = qEnvironmentVariable("PENOKA_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            shown->grab().save(QStringLiteral("%1/%2-%3.png")
                                   .arg(folder, QString::fromLatin1(name),
                                        dark() ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }

    QPalette saved_;
};

TEST_P(LookTest, EveryWindowIsReadable) {
    startWith("ペノカ\n");
    expectReadable(window.get(), "main-window");
    openItemDialog();
    expectReadable(itemDialog(), "item-dialog");
    itemDialogCloseButton()->click();
    openOptions();
    expectReadable(optionsDialog(), "options-dialog");
    optionsCloseButton()->click();
    window->run(MainWindow::Command::SearchItems);
    ASSERT_NE(window->searchDialog(), nullptr);
    expectReadable(window->searchDialog(), "search-dialog");
}

// The find bar where it lives, under the memo in the main window, with each of its messages.
TEST_P(LookTest, TheFindBarIsReadableInTheMainWindow) {
    startWith("ペノカ\n");
    memo()->setFocus();
    QTest::keyClick(memo(), Qt::Key_F, Qt::ControlModifier);
    auto* field = Child<QLineEdit>(*window, "findField");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    type(field, QStringLiteral("ない"));
    ASSERT_EQ(Child<QLabel>(*window, "findMessage")->text(), QStringLiteral("見つかりません"));
    expectReadable(window.get(), "find-bar");
}

// The matches in the search's lines are marked on a colour of their own that keeps them as
// readable as the rest of the line, on the selected row and the others.
TEST_P(LookTest, TheSearchMarksItsMatchesReadably) {
    writeItems({{"A", "one ペノカ line"}, {"B", "two ﾍﾟﾉｶ lines"}});
    writeSettings("A");
    start();
    window->run(MainWindow::Command::SearchItems);
    SearchDialog* dialog = window->searchDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* list = Child<SearchResultList>(*dialog, "resultList");
    type(Child<QLineEdit>(*dialog, "searchField"), QStringLiteral("ぺのか"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->waiting() && list->resultCount() == 2; }));

    const QPalette palette = list->palette();
    const QTextCharFormat plain = SearchResultList::matchFormat(palette, false);
    const QColor mark = plain.background().color();
    EXPECT_NE(mark, palette.color(QPalette::Base)) << "the match is marked";
    EXPECT_GE(contrast::Ratio(plain.foreground().color(), mark), contrast::kReadable);
    EXPECT_EQ(plain.fontWeight(), QFont::Bold);
    const QTextCharFormat selected = SearchResultList::matchFormat(palette, true);
    EXPECT_GE(contrast::Ratio(selected.foreground().color(), palette.color(QPalette::Highlight)),
              contrast::kReadable);
    EXPECT_TRUE(selected.fontUnderline());
    EXPECT_EQ(SearchResultList::textColor(palette, true), selected.foreground().color());
    EXPECT_GE(
        contrast::Ratio(SearchResultList::textColor(palette, false), palette.color(QPalette::Base)),
        contrast::kReadable);

    // The mark is drawn where the second row's match is, and nowhere on the first (selected) row.
    const QImage image = list->viewport()->grab().toImage();
    const auto markedPixels = [&](int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                count += image.pixel(x, y) == mark.rgb();
        }
        return count;
    };
    EXPECT_GT(markedPixels(1), 20);
    EXPECT_EQ(markedPixels(0), 0);
}

TEST_P(LookTest, ItemDialogHeadingsTakeThePalettesTextColourOverALighterShadow) {
    start();
    openItemDialog();
    const QColor text = itemDialog()->palette().color(QPalette::WindowText);
    const QColor back = itemDialog()->palette().color(QPalette::Window);
    int headings = 0, shadows = 0;
    for (QLabel* label : itemDialog()->findChildren<QLabel*>()) {
        if (label->text() != QStringLiteral("項目追加") &&
            label->text() != QStringLiteral("項目名変更"))
            continue;
        const QColor colour = label->palette().color(QPalette::WindowText);
        if (IsDropShadow(label)) {
            ++shadows;
            // Between the text and the background: a shadow, softer than the text.
            EXPECT_LT(contrast::Ratio(colour, back), contrast::Ratio(text, back));
            EXPECT_GT(contrast::Ratio(colour, back), 1.5);
        } else {
            ++headings;
            EXPECT_EQ(colour, text);
        }
    }
    EXPECT_EQ(headings, 2);
    EXPECT_EQ(shadows, 2);
    if (!dark()) {
        // In a light palette the headings look as they always have: black over a grey shadow.
        EXPECT_LT(contrast::Luminance(text), 0.05);
    }
    itemDialogCloseButton()->click();
}

INSTANTIATE_TEST_SUITE_P(Palettes, LookTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

class AccessibleTest : public WindowTest {};

TEST_F(AccessibleTest, EveryControlOfEveryWindowHasAJapaneseName) {
    start();
    accessibility::ExpectNamedInJapanese(window.get());
    openItemDialog();
    accessibility::ExpectNamedInJapanese(itemDialog());
    itemDialogCloseButton()->click();
    openOptions();
    accessibility::ExpectNamedInJapanese(optionsDialog());
    optionsCloseButton()->click();
    window->run(MainWindow::Command::SearchItems);
    ASSERT_NE(window->searchDialog(), nullptr);
    // With text in the field, its button that empties it shows as well.
    window->searchDialog()
        ->findChild<QLineEdit*>(QStringLiteral("searchField"))
        ->setText(QStringLiteral("めも"));
    accessibility::ExpectNamedInJapanese(window->searchDialog());
}

TEST_F(AccessibleTest, ToolButtonsAreNamedForWhatTheyDoAndSayTheirKeys) {
    start();
    const std::pair<QToolButton*, const char*> buttons[] = {
        {closeButton(), "閉じる"},       {addButton(), "項目の追加"},
        {deleteButton(), "項目の削除"},  {itemDialogButton(), "項目ダイアログ"},
        {optionsButton(), "オプション"}, {printButton(), "印刷"},
        {helpButton(), "ヘルプ"},        {dateButton(), "日付の挿入"}};
    for (const auto& [button, name] : buttons) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(name));
        EXPECT_FALSE(node->text(QAccessible::Description).isEmpty()) << name;
        // The hint stays as the desktop shows it.
        EXPECT_FALSE(button->toolTip().isEmpty()) << name;
    }
}

// The memo's zoom is for this run: the settings keep the size set in the options.
TEST_F(WindowTest, MemoZoomStaysOutOfTheSettingsFile) {
    MemoEdit& memo = startWith("ペノカ\n");
    const int set = memo.font().pointSize();
    QWidget* viewport = memo.viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent notch(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 3 * 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &notch);
    ASSERT_EQ(memo.font().pointSize(), set + 3);
    ASSERT_TRUE(window->requestClose());
    const QString settings = *cp932::DecodeStrict(folder().readFile(QStringLiteral("ペノカ.ini")));
    EXPECT_TRUE(settings.contains(QStringLiteral("ｻｲｽﾞ=%1\r\n").arg(set)))
        << settings.toStdString();
}

}  // namespace
