#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include "platform/Beep.h"

namespace platform {
namespace {

MessageBox::StandIn& standIn() {
    static MessageBox::StandIn set;
    return set;
}

// The stand-in's answer to the box, or NoButton where the desktop shows it.
MessageBox::Button StandInAnswer(const MessageBox::Shown& box) {
    // Calling an empty std::function throws, so it is tested first.
    return standIn() ? standIn()(box) : MessageBox::NoButton;
}

}  // namespace

MessageBox::Button MessageBox::warning(QWidget* parent, const QString& message) {
    Beep::exclamation();
    return show(parent, Warning, QStringLiteral("警告"), message);
}

MessageBox::Button MessageBox::error(QWidget* parent, const QString& message) {
    return show(parent, Error, QStringLiteral("ペノカ"), message + QLatin1Char('.'));
}

MessageBox::Button MessageBox::errorWithOffer(QWidget* parent, const QString& message,
                                              const QString& offer) {
    return show(parent, Error, QStringLiteral("ペノカ"), message + QLatin1Char('.'), offer);
}

void MessageBox::notice(QWidget* parent, const QString& message) {
    const QString title = QStringLiteral("ペノカ");
    if (StandInAnswer({Notice, title, message}) != NoButton)
        return;
    // On the heap, since show() returns at once; WA_DeleteOnClose frees it when the user closes
    // it.
    auto* box =
        new QMessageBox(QMessageBox::Information, title, message, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void MessageBox::setStandIn(StandIn set) {
    standIn() = std::move(set);
}

MessageBox::Button MessageBox::show(QWidget* parent, Kind kind, const QString& title,
                                    const QString& text, const QString& offer) {
    if (const Button answer = StandInAnswer({kind, title, text, offer}); answer != NoButton)
        return answer;

    const QMessageBox::Icon icon = kind == Warning ? QMessageBox::Warning : QMessageBox::Critical;
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    // Messages hold item names and characters such as "<" and ">": never read them as markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if (kind == Warning)
        cancel = box.addButton(QStringLiteral("ｷｬﾝｾﾙ"), QMessageBox::RejectRole);
    QPushButton* offered =
        offer.isEmpty() ? nullptr : box.addButton(offer, QMessageBox::ActionRole);
    box.setDefaultButton(ok);
    // Escape on a warning gives Cancel; on an error it gives Ok, even with an offer button
    // present.
    box.setEscapeButton(cancel ? static_cast<QAbstractButton*>(cancel) : ok);
    box.exec();
    // The null test keeps an absent offer button from matching a null clickedButton().
    if (offered && box.clickedButton() == offered)
        return Offer;
    return cancel && box.clickedButton() == cancel ? Cancel : Ok;
}

}  // namespace platform
