#include "forms/SearchDialog.h"

#include "ui_SearchDialog.h"

#include <QKeyEvent>

#include "platform/ClearButton.h"
#include "platform/WindowSystem.h"
#include "search/SearchWorker.h"
#include "storage/Folding.h"
#include "widgets/EscapeOnRelease.h"
#include "widgets/SearchResultList.h"

namespace {

const QString kSearching = QStringLiteral("検索中…");
const QString kNothingFound = QStringLiteral("見つかりません");
const QString kLines = QStringLiteral("%1 件");
const QString kLinesAndMore = QStringLiteral("%1 件以上");
const QString kUnreadable = QStringLiteral("（読めないﾌｧｲﾙ %1 件）");

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

SearchDialog::SearchDialog(QWidget* parent, SearchWorker& worker,
                           std::function<QList<storage::ItemName>()> order,
                           std::function<void()> beforeQuery)
    : QDialog(parent),
      ui_(std::make_unique<Ui::SearchDialog>()),
      worker_(worker),
      order_(std::move(order)),
      beforeQuery_(std::move(beforeQuery)) {
    ui_->setupUi(this);
    platform::EnableNamedClearButton(ui_->searchField, QStringLiteral("検索する文字を消す"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);
    new EscapeOnRelease(this);
    ui_->searchField->installEventFilter(this);
    ui_->resultList->installEventFilter(this);
    connect(ui_->searchField, &QLineEdit::textChanged, this, &SearchDialog::search);
    connect(ui_->resultList, &QAbstractItemView::activated, this, &SearchDialog::choose);
    connect(&worker_, &SearchWorker::results, this, &SearchDialog::showResults);
    connect(&worker_, &SearchWorker::synced, this, [this](const search::SyncReport& r) {
        synced_ = true;
        unreadable_ = r.unreadable;
        updateCount();
    });
    // Items read again (a save, or another program's change) while their lines may be shown:
    // the lines are asked for again, so that none of an item gone or changed stays.
    connect(&worker_, &SearchWorker::refreshed, this, [this] {
        if (isVisible() && !queryText().isEmpty())
            search();
    });
    connect(&worker_, &SearchWorker::failed, this, [this](const QString& message, quint64 query) {
        // The index starts afresh: the next search reads the items again before it answers.
        if (query != 0 && query == pendingQuery_)
            pendingQuery_ = 0;
        synced_ = false;
        syncAgain_ = true;
        ui_->countLabel->setText(message);
    });
}

SearchDialog::~SearchDialog() = default;

void SearchDialog::showSearch() {
    enterPressed_ = false;
    chooseWhenAnswered_ = false;
    show();
    raise();
    activateWindow();
    ui_->searchField->setFocus();
    ui_->searchField->selectAll();
    search();
}

QString SearchDialog::queryText() const {
    return storage::fold::QueryText(ui_->searchField->text());
}

void SearchDialog::search() {
    const QString text = queryText();
    chooseWhenAnswered_ = false;
    if (text.isEmpty()) {
        pendingQuery_ = 0;
        shownQuery_.clear();
        shownPartial_ = false;
        ui_->resultList->clearResults();
        updateCount();
        return;
    }
    if (syncAgain_) {
        syncAgain_ = false;
        worker_.sync();
    }
    if (beforeQuery_)
        beforeQuery_();
    pendingQuery_ = worker_.query(text, order_ ? order_() : QList<storage::ItemName>{}, kLineLimit,
                                  kFirstLines);
    updateCount();
}

void SearchDialog::showResults(quint64 query, const search::QueryResult& result) {
    if (query != pendingQuery_)
        return;  // the answer to a text typed over since
    const QString text = queryText();
    if (!result.partial)
        pendingQuery_ = 0;
    // The whole answer after its first lines: they stay, and so does the row chosen among them.
    if (shownQuery_ == text && shownPartial_ && !result.partial)
        ui_->resultList->appendResults(result.lines.mid(ui_->resultList->resultCount()));
    else
        ui_->resultList->setResults(result.lines);
    shownQuery_ = text;
    shownPartial_ = result.partial;
    shownComplete_ = result.complete;
    updateCount();
    if (chooseWhenAnswered_) {
        chooseWhenAnswered_ = false;
        choose();
    }
}

QString SearchDialog::countText() const {
    return ui_->countLabel->text();
}

void SearchDialog::updateCount() {
    QString text;
    if (pendingQuery_ != 0 && !synced_)
        text = kSearching;
    else if (!shownQuery_.isEmpty() && ui_->resultList->resultCount() == 0)
        text = kNothingFound;
    else if (!shownQuery_.isEmpty())
        text = (shownComplete_ ? kLines : kLinesAndMore).arg(ui_->resultList->resultCount());
    if (synced_ && unreadable_ > 0)
        text += kUnreadable.arg(unreadable_);
    ui_->countLabel->setText(text);
}

void SearchDialog::choose() {
    // Only lines of what the field holds now: Enter typed before the first of them chooses the
    // first line when it comes.
    if (shownQuery_ != queryText()) {
        chooseWhenAnswered_ = pendingQuery_ != 0;
        return;
    }
    const std::optional<search::LineMatch> line = ui_->resultList->currentResult();
    if (!line)
        return;
    hide();
    emit chosen(*line, shownQuery_);
}

void SearchDialog::onEnterReleased(const QKeyEvent& release) {
    if (release.timestamp() == 0 || platform::WindowSystem::instance().releasesHeldKeysOnce()) {
        choose();
        return;
    }
    // Where a held key repeats as pairs of a release and a press with one time stamp, the
    // release is final only when no press of the same stamp follows it.
    enterReleaseStamp_ = release.timestamp();
    QMetaObject::invokeMethod(
        this,
        [this, stamp = release.timestamp()] {
            if (enterReleaseStamp_ != stamp)
                return;
            enterReleaseStamp_ = 0;
            choose();
        },
        Qt::QueuedConnection);
}

bool SearchDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsEnter(key->key())) {
        if (event->type() == QEvent::KeyPress) {
            if (enterReleaseStamp_ != 0 && key->timestamp() == enterReleaseStamp_)
                enterReleaseStamp_ = 0;  // a repeat: the key is still held
            enterPressed_ = true;
        } else if (enterPressed_ && !key->isAutoRepeat()) {
            enterPressed_ = false;
            onEnterReleased(*key);
        }
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == ui_->searchField) {
        const int page = std::max(1, ui_->resultList->viewport()->height() /
                                         std::max(1, ui_->resultList->sizeHintForRow(0)));
        switch (key->key()) {
            case Qt::Key_Up:
                ui_->resultList->moveCurrent(-1);
                return true;
            case Qt::Key_Down:
                ui_->resultList->moveCurrent(+1);
                return true;
            case Qt::Key_PageUp:
                ui_->resultList->moveCurrent(-page);
                return true;
            case Qt::Key_PageDown:
                ui_->resultList->moveCurrent(+page);
                return true;
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
