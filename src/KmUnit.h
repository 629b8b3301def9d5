#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include "widgets/ModelessDialog.h"

class NameEdit;
class TfrmPenoka;

namespace Ui {
class TKmset;
}

// The item dialog: adds an item under a typed name (upper half) and gives the current item a
// new name (lower half). It owns the rules for typed names: the typing filter of both name
// fields and the name acceptance at OK.
//
// The controls come from resources/forms/KmUnit.ui and carry their names as object names
// (edKmk, BitBtn1, Edit1, edKmk2, BitBtn4, Button3, Label1 ... Label5); they are its own.
class TKmset : public ModelessDialog {
    Q_OBJECT
public:
    static const QString kForbiddenTypedMessage;  // the typing filter's warning
    static const QString kRefusedNameMessage;     // the refusal of a name at OK
    static const QString kTooLongNameMessage;     // the refusal of a name too long for a file

    explicit TKmset(TfrmPenoka* mainWindow);
    ~TKmset() override;

    // Shows the dialog with the focus in the field of the name to add (edKmk).
    void showForAdding();

    // The field's bytes less the bytes of 0x20 and below at both ends (the double-byte space
    // stays).
    static QByteArray TrimmedName(const QByteArray& fieldBytes);

    // The name to use, or nothing when the field's text is refused: it holds a forbidden
    // character, nothing is left after trimming, or an item of that name exists.
    static std::optional<QByteArray> AcceptedName(const QString& baseFolder,
                                                  const QByteArray& fieldBytes);
    // The message for a refused field: a name refused only because its file name would be too
    // long is told so; every other refusal has the one message.
    static QString RefusalMessage(const QByteArray& fieldBytes);

    // --- Handlers ----------------------------------------------------------------------------
    void edKmkEnter();   // edKmk takes the focus: BitBtn1 becomes the default button
    void edKmk2Enter();  // edKmk2 takes the focus: BitBtn4 becomes the default button
    // The typing filter of both name fields; returns whether the field receives the character.
    bool edKmkKeyPress(QChar key);
    bool edKmk2KeyPress(QChar key);
    void BitBtn1Click();  // add an item under the typed name
    void BitBtn4Click();  // new name for the current item
    void Button3Click();  // close without action

protected:
    void FormShow() override;
    void FormActivate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpLooks();
    // The refusal of a typed name: the warning, the field emptied and focused.
    void refuseName(NameEdit* field);

    std::unique_ptr<Ui::TKmset> ui;
    TfrmPenoka* const frmPenoka;
};
