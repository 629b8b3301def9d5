#include "widgets/FontColorDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "widgets/EscapeOnRelease.h"
#include "widgets/MemoEdit.h"

const std::array<FontColorDialog::BasicColor, 16> FontColorDialog::kBasicColors = {{
    {0x000000, "黒"},
    {0x000080, "マルーン"},
    {0x008000, "緑"},
    {0x008080, "オリーブ"},
    {0x800000, "ネイビー"},
    {0x800080, "紫"},
    {0x808000, "ティール"},
    {0x808080, "灰色"},
    {0xC0C0C0, "シルバー"},
    {0x0000FF, "赤"},
    {0x00FF00, "ライム"},
    {0x00FFFF, "黄"},
    {0xFF0000, "青"},
    {0xFF00FF, "フクシア"},
    {0xFFFF00, "水色"},
    {0xFFFFFF, "白"},
}};

namespace {

QIcon Swatch(storage::ColorValue color) {
    QPixmap pixmap(24, 12);
    pixmap.fill(ToQColor(color));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

}  // namespace

FontColorDialog::FontColorDialog(QWidget* parent)
    : QDialog(parent), fontDialog_(new QFontDialog(this)), colorBox_(new QComboBox(this)) {
    setWindowTitle(QStringLiteral("フォント"));
    setModal(true);

    fontDialog_->setObjectName(QStringLiteral("fontDialog"));
    fontDialog_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    fontDialog_->setWindowFlags(Qt::Widget);  // a part of this dialog, not a window
    fontDialog_->setSizeGripEnabled(false);
    // Only fonts that can show Japanese, with a Japanese sample: the dialog's own choice of
    // writing system (its one combo box, whose entries are the writing systems in order).
    if (auto* writingSystems = fontDialog_->findChild<QComboBox*>();
        writingSystems && writingSystems->count() > QFontDatabase::Japanese) {
        writingSystems->setCurrentIndex(QFontDatabase::Japanese);
        // The dialog filters on the user's choice (activated), not on a change made in code.
        emit writingSystems->activated(QFontDatabase::Japanese);
    }

    nameForScreenReaders();

    colorBox_->setObjectName(QStringLiteral("colorBox"));
    for (const BasicColor& basic : kBasicColors)
        colorBox_->addItem(Swatch(basic.value), QString::fromUtf8(basic.label), basic.value);

    auto* colorLabel = new QLabel(QStringLiteral("色(&C):"), this);
    colorLabel->setObjectName(QStringLiteral("colorLabel"));
    colorLabel->setBuddy(colorBox_);
    colorBox_->setAccessibleName(QStringLiteral("文字の色"));
    colorBox_->setAccessibleDescription(QStringLiteral("メモの文字の色"));
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(colorLabel);
    colorRow->addWidget(colorBox_);
    colorRow->addStretch();

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fontDialog_);
    // The colour row as one more row of the embedded dialog's grid, so that it starts where the
    // rows above it start; below the dialog, with the dialog's margins, where its layout is none.
    if (auto* grid = qobject_cast<QGridLayout*>(fontDialog_->layout()))
        grid->addLayout(colorRow, grid->rowCount(), 0, 1, grid->columnCount());
    else
        layout->addLayout(colorRow);
    layout->addWidget(buttons);

    // Escape in any part of the dialog, before the embedded dialog would close itself on the press.
    new EscapeOnRelease(this);
}

void FontColorDialog::nameForScreenReaders() {
    // The embedded dialog's fields and lists, in the order it makes them: face, style, size, and
    // the sample's field; its effects and its choice of writing system.
    const QList<QLineEdit*> fields = fontDialog_->findChildren<QLineEdit*>();
    const QList<QListView*> lists = fontDialog_->findChildren<QListView*>();
    const QList<QCheckBox*> effects = fontDialog_->findChildren<QCheckBox*>();
    const QStringList parts{QStringLiteral("フォント"), QStringLiteral("フォントスタイル"),
                            QStringLiteral("サイズ")};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i < fields.size())
            fields[i]->setAccessibleName(parts[i]);
        if (i < lists.size())
            lists[i]->setAccessibleName(parts[i] + QStringLiteral("の一覧"));
    }
    if (fields.size() > parts.size())
        fields[parts.size()]->setAccessibleName(QStringLiteral("サンプル"));
    const QStringList effectNames{QStringLiteral("取り消し線"), QStringLiteral("下線")};
    for (qsizetype i = 0; i < effects.size() && i < effectNames.size(); ++i)
        effects[i]->setAccessibleName(effectNames[i]);
    if (auto* writingSystems = fontDialog_->findChild<QComboBox*>()) {
        writingSystems->setAccessibleName(QStringLiteral("言語"));
        writingSystems->setAccessibleDescription(QStringLiteral("一覧に出すフォントの言語"));
    }
}

void FontColorDialog::showEvent(QShowEvent* event) {
    fitListsToScreen();
    QDialog::showEvent(event);
}

void FontColorDialog::fitListsToScreen() {
    const QList<QListView*> lists = fontDialog_->findChildren<QListView*>();
    if (lists.isEmpty())
        return;
    const int row = qMax(lists.first()->sizeHintForRow(0), lists.first()->fontMetrics().height());
    const int frame = 2 * lists.first()->frameWidth();
    const QScreen* shownOn = screen();
    const int room = shownOn ? shownOn->availableGeometry().height() * 9 / 10 : QWIDGETSIZE_MAX;
    // kListRows rows, or fewer where the screen's available height has no room for them.
    for (int rows = kListRows; rows >= 1; --rows) {
        for (QListView* list : lists)
            list->setMinimumHeight(rows * row + frame);
        layout()->activate();
        if (minimumSizeHint().height() <= room)
            break;
    }
    // Sized anew for the lists' rows, within the screen as a window's first size is.
    adjustSize();
}

void FontColorDialog::setCurrentFont(const QFont& font) {
    // The face the memo really draws with, not the name it asked for (which may be a face this
    // desktop lacks, shown through a substitute).
    QFont drawn = font;
    drawn.setFamily(QFontInfo(font).family());
    fontDialog_->setCurrentFont(drawn);
    givenFamily_ = font.family();
    matchedFamily_ = fontDialog_->currentFont().family();
}

QFont FontColorDialog::currentFont() const {
    QFont font = fontDialog_->currentFont();
    if (font.family() == matchedFamily_)
        font.setFamily(givenFamily_);
    return font;
}

void FontColorDialog::setCurrentColor(storage::ColorValue color) {
    int index = colorBox_->findData(color);
    if (index < 0) {
        colorBox_->addItem(Swatch(color), QStringLiteral("カスタム"), color);
        index = colorBox_->count() - 1;
    }
    colorBox_->setCurrentIndex(index);
}

storage::ColorValue FontColorDialog::currentColor() const {
    return colorBox_->currentData().toInt();
}
