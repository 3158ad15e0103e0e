/*
 * Keeps an editable combo box in step with a list of entries stored in one section of the user
 * parameters, and adds a second combo box that jumps to items by first character. Open remembers
 * the parameters and loads the list, TakeText puts newly typed text in front and writes it back,
 * and Close writes the list once more and empties the box. Without parameters from Open, nothing
 * is stored. Refills set noEvents, which holds back OnClick, and then restore its former value.
 */
#include "controls/dzMRUComboBox.h"

#include "base/dzSettings.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace kl {

// ============================================================ MRU combo box

TdzMRUComboBox::TdzMRUComboBox(QWidget* Parent) : QComboBox(Parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    connect(this, &QComboBox::activated, this, [this](int) {
        if (!noEvents && OnClick)
            OnClick(this);
    });
}

void TdzMRUComboBox::FillItems()
{
    const QString Typed = currentText();
    clear();
    for (int i = 0; i < FList.Count(); ++i)
        addItem(FList[i]);
    // Adding the first item to an empty combo box selects it and overwrites the edit text, so the
    // selection is dropped before the typed text is put back.
    setCurrentIndex(-1);
    setEditText(Typed);
    FitComboBoxExDropDown(this);
}

// Returns true only when the list was loaded. With initonly the parameters are remembered and the
// drop-down is emptied, but FList stays as it was.
bool TdzMRUComboBox::Open(TStringList* aUserparams, bool initonly)
{
    Userparams = aUserparams;
    const bool Saved = noEvents;
    noEvents = true;
    const QString Typed = currentText();
    clear();
    setEditText(Typed);
    bool Result = false;
    if (!Userparams) {
        ShowError(QStringLiteral("ERROR: Userparams are empty"));
    } else if (!initonly) {
        FList.Clear();
        if (!Section.isEmpty())
            ReadUserParamList(*Userparams, Section, FList);
        if (FList.Count() <= 1 && FDefaultItemStrings.Count() > 0)
            FList.Assign(FDefaultItemStrings);
        FillItems();
        Result = true;
    }
    noEvents = Saved;
    return Result;
}

void TdzMRUComboBox::Close()
{
    if (Userparams && !Section.isEmpty())
        WriteUserParamList(*Userparams, Section, FList);
    const bool Saved = noEvents;
    noEvents = true;
    clear();
    noEvents = Saved;
}

void TdzMRUComboBox::showPopup()
{
    // Reads the section again, so entries stored meanwhile by another box on the same section show
    // up.
    if (Userparams)
        Open(Userparams);
    QComboBox::showPopup();
}

void TdzMRUComboBox::TakeText()
{
    if (!Userparams)
        return;
    const QString T = currentText().trimmed();
    if (T.isEmpty())
        return;
    // Several boxes may keep one section: start from what it holds now.
    if (!Section.isEmpty()) {
        TStringList Stored;
        ReadUserParamList(*Userparams, Section, Stored);
        if (Stored.Count() > 0)
            FList.Assign(Stored);
    }
    // A match in any letter case ends here: with "Abc" listed, typing "abc" neither adds nor moves
    // an entry.
    for (int i = 0; i < FList.Count(); ++i)
        if (FList[i].compare(T, Qt::CaseInsensitive) == 0)
            return;
    FList.Insert(0, T);
    while (FList.Count() > DropDownCount())
        FList.Delete(FList.Count() - 1);
    if (!Section.isEmpty())
        WriteUserParamList(*Userparams, Section, FList);
    const bool Saved = noEvents;
    noEvents = true;
    FillItems();
    noEvents = Saved;
}

void TdzMRUComboBox::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        TakeText();
        Event->accept();
        return;
    }
    QComboBox::keyPressEvent(Event);
}

void TdzMRUComboBox::focusOutEvent(QFocusEvent* Event)
{
    QComboBox::focusOutEvent(Event);
    // Opening the popup or switching windows also takes the focus; unfinished text is not stored
    // then.
    if (Event->reason() != Qt::PopupFocusReason && Event->reason() != Qt::ActiveWindowFocusReason)
        TakeText();
}

// ============================================================ combo box with letter jumps

TdzComboBoxEx::TdzComboBoxEx(QWidget* Parent) : QComboBox(Parent)
{
}

void TdzComboBoxEx::keyPressEvent(QKeyEvent* Event)
{
    const QString T = Event->text();
    if (T.size() == 1 && T[0].isLetterOrNumber()) {
        const QString Ch = T.toUpper();
        int Found = -1;
        // The search starts below the current item and does not wrap. With Alpha, Beta, Apple,
        // repeated A selects 0, 2, nothing (-1), then 0 again.
        for (int i = currentIndex() + 1; i < count(); ++i)
            if (itemText(i).left(1).toUpper() == Ch) {
                Found = i;
                break;
            }
        setCurrentIndex(Found);
        Event->accept();
        return;
    }
    QComboBox::keyPressEvent(Event);
}

} // namespace kl
