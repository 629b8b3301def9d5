#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include "storage/Settings.h"
#include "ui_PENUnit.h"

class QKeyEvent;
class TKmset;
class TForm2;

// The main window: the tool strip, the item list and the memo of the current item.
//
// The controls come from resources/forms/PENUnit.ui and carry their names as members and as
// object names (Memo1, cbFlist, Panel2, SpeedButton1 ... SpeedButton8). The dialogs reach the
// window's state directly through these members.
class TfrmPenoka : public QWidget, public Ui::TfrmPenoka, public storage::SettingsTarget {
    Q_OBJECT
public:
    // Creates the window and runs FormCreate with the given folder of the program file.
    explicit TfrmPenoka(const QString& baseFolder, QWidget* parent = nullptr);
    ~TfrmPenoka() override;

    // The dialogs, created after the main window; they live as long as the program.
    void setDialogs(TKmset* kmset, TForm2* form2);
    TKmset* Kmset() const { return Kmset_; }
    TForm2* Form2() const { return Form2_; }

    // --- State -------------------------------------------------------------------------------
    QString BaseFolder;           // the folder of the program file, ending in a separator
    int printFrontFlag = 2;       // the stay-in-front state kept around printing
    QByteArray CurrentItem;       // code page 932; the item whose text the memo shows

    bool staysInFront() const;
    void setStaysInFront(bool inFront);

    // --- The memo side of the item files -------------------------------------------------------
    void LoadItemText(const QByteArray& name);
    void SaveItemText(const QByteArray& name);

    // The list's shown text as an item name (code page 932), and the other way round.
    QByteArray shownItemName() const;
    void setShownItemName(const QByteArray& name);

    // Closes as the user would, returns whether the window closed. Runs the close sequence.
    bool requestClose();

    // --- Handlers ----------------------------------------------------------------------------
    // Start-up and close.
    void FormCreate();
    void FormClose();  // throws storage::StorageError; the close request shows it
    // Activation when the focus comes from one of the program's own windows.
    void FormActivate();
    void FormResize();

    // The item list.
    void cbFlistChange();
    // Key releases in the memo and the list: the shortcut table and stepping.
    void Memo1KeyUp(QKeyEvent* event);

    // The tool buttons.
    void SpeedButton1Click();  // close
    void SpeedButton2Click();  // add under the next default name
    void SpeedButton3Click();  // delete the current item
    void SpeedButton4Click();  // item dialog
    void SpeedButton5Click();  // options dialog
    void SpeedButton6Click();  // print
    void SpeedButton7Click();  // help
    void SpeedButton8Click();  // date stamp
    void Copy1Click();         // copy the shown name

    // --- storage::SettingsTarget --------------------------------------------------------------
    int windowLeft() const override;
    int windowTop() const override;
    int windowWidth() const override;
    int windowHeight() const override;
    void setWindowLeft(int left) override;
    void setWindowTop(int top) override;
    void setWindowWidth(int width) override;
    void setWindowHeight(int height) override;
    storage::ColorValue memoBackColor() const override;
    void setMemoBackColor(storage::ColorValue color) override;
    storage::ColorValue memoFontColor() const override;
    void setMemoFontColor(storage::ColorValue color) override;
    QByteArray memoFontName() const override;
    void setMemoFontName(const QByteArray& name) override;
    int memoFontSize() const override;
    void setMemoFontSize(int points) override;
    int memoFontStyle() const override;
    void setMemoFontStyle(int style) override;
    bool addButtonEnabled() const override;
    void setAddButtonEnabled(bool enabled) override;
    void setDeleteButtonEnabled(bool enabled) override;
    void setStayInFront(bool inFront) override { setStaysInFront(inFront); }
    QByteArray currentItemName() const override { return CurrentItem; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Steps one entry down (+1) or up (-1) in the list: the Ctrl+Down and Ctrl+Up rows.
    void stepItem(int direction);
    // Runs a handler body; a storage error is shown by the error display and ends the handler.
    template <typename Body>
    void guarded(Body&& body);

    TKmset* Kmset_ = nullptr;
    TForm2* Form2_ = nullptr;
    bool activatedOnce_ = false;
    bool closing_ = false;
};
