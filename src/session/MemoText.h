#pragma once

#include "storage/ItemFiles.h"

// The memo as the item session sees it: the text that the current item's file holds or will
// hold, and the memo's own modified mark, which says that the text differs from what was last
// loaded or saved. The memo widget implements it; the session's tests use a plain one.
class MemoText {
public:
    virtual ~MemoText() = default;

    // The text as the item file holds it: code page 932, CR LF line breaks.
    virtual storage::ItemText itemText() const = 0;
    // Replaces the text by a loaded one. Whether the mark is cleared when the text was the
    // memo's already is the memo's matter: the session sets the mark itself after a load.
    virtual bool setItemText(const storage::ItemText& content) = 0;
    // Replaces the text by a newer text of the same item that another program wrote, keeping the
    // caret, the selection and the scrolling as near as the new text allows; the mark is the
    // session's to set.
    virtual void reloadItemText(const storage::ItemText& content) = 0;
    // Empties the text, as for a new item.
    virtual void clearText() = 0;
    virtual bool isModified() const = 0;
    virtual void setModified(bool modified) = 0;
};
