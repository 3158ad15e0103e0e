#pragma once
// TdzMRUComboBox: a free-text combo box that remembers the texts the user
// entered, most recent first, in a section of the user's parameters (one
// entry "1", "2", ... per text, at most the drop-down count), with a list of
// defaults while at most one text is stored.
// TdzComboBoxEx: a fixed list in which a typed letter or digit jumps to the
// next item that starts with it.

#include "rtl/Classes.h"

#include <QComboBox>

#include <functional>

namespace kl {

class TdzMRUComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TdzMRUComboBox(QWidget* Parent = nullptr);

    QString Section;
    const TStringList& DefaultItemStrings() const { return FDefaultItemStrings; }
    void SetDefaultItemStrings(const TStringList& Value) { FDefaultItemStrings.Assign(Value); }

    // The number of texts the list keeps (the drop-down count).
    int DropDownCount() const { return maxVisibleItems(); }
    void SetDropDownCount(int Value) { setMaxVisibleItems(Value); }

    // Binds the parameter list (not owned) and, unless initonly, loads the
    // section into the items. False (with an error message) without a list.
    bool Open(TStringList* aUserparams, bool initonly = false);
    // Writes the list into the section and clears the items.
    void Close();

    // The texts as kept now.
    const TStringList& Items() const { return FList; }

    std::function<void(TdzMRUComboBox* Sender)> OnClick;

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    void TakeText();
    void FillItems();

    TStringList FDefaultItemStrings;
    TStringList FList;
    TStringList* Userparams = nullptr;
    bool noEvents = false;
};

class TdzComboBoxEx : public QComboBox {
    Q_OBJECT
public:
    explicit TdzComboBoxEx(QWidget* Parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};

} // namespace kl
