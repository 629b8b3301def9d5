#pragma once

#include <memory>

#include "widgets/ModelessDialog.h"

class TfrmPenoka;
namespace storage {
class SettingsTarget;
}

namespace Ui {
class TForm2;
}

// The options dialog: whether the main window stays in front (written to the settings file at
// once), the lock on adding and deleting items, the memo's font and its background colour.
//
// The controls come from resources/forms/OptionsDialog.ui and carry their names as object names
// (chZen, chLock, GroupBox1, Button1, Button2, Button3); they are its own. It has no default
// button and no cancel button.
class TForm2 : public ModelessDialog {
    Q_OBJECT
public:
    explicit TForm2(TfrmPenoka* mainWindow);
    ~TForm2() override;

    // --- Handlers ----------------------------------------------------------------------------
    void chZenClick();   // runs whenever chZen changes its state
    void chLockClick();  // runs whenever chLock changes its state
    void chZenKeyUp(QKeyEvent* event);
    void chLockKeyUp(QKeyEvent* event);
    void Button1Click();  // memo font
    void Button2Click();  // memo background colour
    void Button3Click();  // close

protected:
    void FormShow() override;
    void FormActivate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TForm2> ui;
    TfrmPenoka* const frmPenoka;
    // The memo's font and colours as the settings file keeps them: the main window's.
    storage::SettingsTarget& memoSettings;
};
