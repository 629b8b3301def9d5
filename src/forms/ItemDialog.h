#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include "widgets/ModelessDialog.h"

class QLineEdit;
class ItemSession;

namespace Ui {
class ItemDialog;
}

// The item dialog: adds an item under a typed name (upper half) and gives the current item a
// new name (lower half). It owns the rules for typed names: the typing filter of both name
// fields and the name acceptance at OK.
//
// The controls come from resources/forms/ItemDialog.ui and carry their names as object names
// (newNameEdit, addOkButton, currentNameEdit, renameEdit, renameOkButton, closeButton, addHeading
// ... renameEditLabel); they are its own.
class ItemDialog : public ModelessDialog {
    Q_OBJECT
public:
    static const QString kForbiddenTypedMessage;  // the typing filter's warning
    static const QString kRefusedNameMessage;     // the one refusal of a name at OK

    // The dialog of owner's window, adding and renaming the items of session.
    ItemDialog(DialogOwner* owner, ItemSession& session);
    ~ItemDialog() override;

    // Shows the dialog with the focus in the field of the name to add (newNameEdit).
    void showForAdding();

    // The field's bytes less the bytes of 0x20 and below at both ends (the double-byte space
    // stays).
    static QByteArray trimmedName(const QByteArray& fieldBytes);

    // The name to use, or nothing when the field's text is refused: it holds a forbidden
    // character, nothing is left after trimming, or an item of that name exists.
    static std::optional<QByteArray> acceptedName(const QString& dataFolder,
                                                  const QByteArray& fieldBytes);

    // --- Handlers ----------------------------------------------------------------------------
    // A name field takes the focus: its OK button becomes the default button.
    void onNewNameEditFocused();
    void onRenameEditFocused();
    // The typing filter of both name fields; returns whether the field receives the character.
    bool filterNewNameKey(QChar key);
    bool filterRenameKey(QChar key);
    // The OK buttons: add an item under the typed name; the typed name for the current item.
    void addTypedItem();
    void renameToTypedName();
    void closeWithoutAction();

protected:
    void onShowing() override;
    void onActivated() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpLooks();
    // The refusal of a typed name: the warning, the field emptied and focused.
    void refuseName(QLineEdit* field);

    std::unique_ptr<Ui::ItemDialog> ui_;
    ItemSession& session_;
};
