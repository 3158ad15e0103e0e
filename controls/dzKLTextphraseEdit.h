#pragma once
// Text phrases ("Textbausteine") in the free-text fields: a phrase's
// shortcut typed and F4 (or Space, with automatic insertion on) replaces the
// word by the phrase; the context menu lists the phrases of the field's
// group, the editing commands, user name, date and time, and the switch for
// automatic insertion.
//
// TTextphraseEdit is the behaviour shared by the memo, the data-aware memo
// and the rich edit; each derives from it over its own editor base and
// overrides the points where they differ.

#include "controls/dzPopupmenu.h"

#include "core/KLFuncsProduct.h"   // KLTextphraseGroupID
#include "rtl/Classes.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QShowEvent>
#include <QTextCursor>

#include <memory>

namespace kl {

// The three text-phrase rights, as one HasRight argument.
extern const char* const TextphraseRights;

// A character of a shortcut: upper-cased "A" to "Z", "0" to "9" or one of "_ßÄÜÖ".
bool IsTextphraseWordChar(QChar C);

// The word at the caret over Text (0-based): the range from the word's start
// to the first non-word character after it (included) or the end of the text.
struct TTextphraseWord {
    int Start = 0;
    int End = 0;   // one past the range
    QString Word;  // the range's text, trimmed
};
TTextphraseWord FindTextphraseWord(const QString& Text, int SelStart, int SelLength);

// The queries of the shortcut cache and of the menu, with their bound values.
QString TextphraseLookupSQL(KLTextphraseGroupID Group, QVariantList& Params);
QString TextphraseMenuSQL(KLTextphraseGroupID Group, bool OnlyWithText, QVariantList& Params);
// "n. " + the first 40 characters on one line, "..." for longer phrases, " [SHORTCUT]".
QString TextphraseMenuCaption(int Number, const QString& Phrase, const QString& Shortcut);

// The menu's item tags.
enum TTextphraseMenuTag {
    tmPhrase = 0,
    tmAutoCorrect = 2,
    tmCopy = 20,
    tmPaste = 21,
    tmCut = 22,
    tmSelectAll = 26,
    tmUserName = 27,
    tmDate = 28,
    tmTime = 29
};

// What the editors differ in.
class TTextphraseSource {
public:
    virtual ~TTextphraseSource() = default;
    // Lines "shortcut;textphrase_nr".
    virtual void FillShortcuts(const QString& SQL, const QVariantList& Params, TStringList& List) = 0;
    // Phrase, shortcut and key of the menu query; false when it could not be read.
    struct Row {
        QString Phrase, Shortcut, Key;
    };
    virtual bool MenuRows(const QString& SQL, const QVariantList& Params, std::vector<Row>& Rows) = 0;
    virtual QString PhraseText(const QString& Key) = 0;
};

// The data layer (memo, rich edit) or the database connection directly (data-aware memo).
std::unique_ptr<TTextphraseSource> DataLayerTextphraseSource();
std::unique_ptr<TTextphraseSource> DirectTextphraseSource();

// The part of the behaviour that needs no editor type.
class TTextphraseCore {
public:
    explicit TTextphraseCore(std::unique_ptr<TTextphraseSource> Source);
    KLTextphraseGroupID TextphrasesGroupID = kltpGeneral;
    bool TextphraseVariables = true;
    bool TextphrasesAutoCorrect = true;
    bool TextphrasesAutoCorrectInMenu = true;
    bool FActive = true;
    bool FLoaded = false;
    TStringList slTextbausteine;
    TTextphraseSource* Source() const { return FSource.get(); }
    // The phrase key of a shortcut (filling the cache when empty); "" when none.
    QString FindShortcut(const QString& Word);

private:
    std::unique_ptr<TTextphraseSource> FSource;
};

// Builds the menu (the editor-independent part) into Menu; Handler receives the tag and item.
struct TTextphraseMenuSpec {
    bool PhrasesActive = false;      // phrase submenu and switch
    bool PhrasePart = false;         // phrase submenu
    bool ReadOnly = false;
    bool PasteEnabled = true;
    bool SwitchShown = false;
    bool OnlyWithText = true;        // the menu query skips empty phrases
};
void BuildTextphraseMenuItems(QMenu* Menu, TTextphraseCore& Core, const TTextphraseMenuSpec& Spec,
                              const std::function<void(TdzMenuItem*)>& Handler);

template <class Editor>
class TTextphraseEdit : public Editor {
public:
    explicit TTextphraseEdit(std::unique_ptr<TTextphraseSource> Source, QWidget* Parent = nullptr)
        : Editor(Parent), FCore(std::move(Source))
    {
        this->setContextMenuPolicy(Qt::DefaultContextMenu);
    }

    // Published properties.
    KLTextphraseGroupID TextphrasesGroupID() const { return FCore.TextphrasesGroupID; }
    void SetTextphrasesGroupID(KLTextphraseGroupID Value) { FCore.TextphrasesGroupID = Value; }
    bool TextphraseVariables() const { return FCore.TextphraseVariables; }
    void SetTextphraseVariables(bool Value) { FCore.TextphraseVariables = Value; }
    bool TextphrasesActive() const { return FCore.FActive; }
    bool TextphrasesAutoCorrect() const { return FCore.TextphrasesAutoCorrect; }
    void SetTextphrasesAutoCorrect(bool Value) { FCore.TextphrasesAutoCorrect = Value; }
    bool TextphrasesAutoCorrectInMenu() const { return FCore.TextphrasesAutoCorrectInMenu; }
    void SetTextphrasesAutoCorrectInMenu(bool Value) { FCore.TextphrasesAutoCorrectInMenu = Value; }
    const TStringList& Shortcuts() const { return FCore.slTextbausteine; }

    // The control's own context menu; nullptr while none is attached.
    QMenu* PopupMenu() const { return FPopupMenu; }

    // After the properties are set (the form's end of loading; otherwise at the first show).
    void Loaded();
    void SetTextphrasesActive(bool Value);
    // The menu builder (each popup).
    void BuildTextphraseMenu();
    void TextphraseMenuClick(TdzMenuItem* Item);

    QString SelectCurrentWord(bool SetSelection);
    virtual void InsertText(const QString& Txt);

protected:
    // The points where the editors differ.
    virtual bool ActiveNeedsConnection() const { return false; }
    virtual bool AlwaysAttachMenu() const { return false; }
    virtual bool PhrasePartAllowed() const { return true; }
    virtual bool MenuReadOnly() const { return this->isReadOnly(); }
    virtual bool PasteEnabled() const { return true; }
    virtual bool SwitchWhileInactive() const { return false; }
    virtual bool MenuOnlyWithText() const { return true; }
    // Ctrl+A/C/X/V handled (and consumed) by the control itself.
    virtual bool HandlesEditKeys() const { return false; }

    void keyPressEvent(QKeyEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void showEvent(QShowEvent* Event) override
    {
        if (!FCore.FLoaded)
            Loaded();
        Editor::showEvent(Event);
    }
    void focusInEvent(QFocusEvent* Event) override
    {
        Editor::focusInEvent(Event);
        if (AlwaysAttachMenu() && FPopupMenu)
            BuildTextphraseMenu();
    }

    TTextphraseCore FCore;
    QPointer<QMenu> FPopupMenu;
    QPointer<QMenu> FOwnMenu;
};

// ------------------------------------------------------------ template members

bool TextphraseRightsHeld();
bool TextphraseUserLoggedIn();
bool TextphraseAutoCorrectSetting();
void StoreTextphraseAutoCorrect(bool Value);
bool TextphraseConnectionExists();
QString TextphraseUserName();
QString TextphraseDateText();
QString TextphraseTimeText();
void AttachMemoImages(QMenu* Menu);

template <class Editor>
void TTextphraseEdit<Editor>::Loaded()
{
    FCore.FLoaded = true;
    FCore.FActive = true;
    if (TextphraseUserLoggedIn()) {
        FCore.TextphrasesAutoCorrect = TextphraseAutoCorrectSetting();
        if (!TextphraseRightsHeld()) {
            FCore.FActive = false;
            FCore.TextphrasesAutoCorrect = false;
        }
    }
    SetTextphrasesActive(FCore.FActive);
    if (AlwaysAttachMenu() && !FPopupMenu) {
        if (!FOwnMenu) {
            FOwnMenu = new TdzPopupMenu(this);
            FOwnMenu->setObjectName(QStringLiteral("pmTextphrases"));
            QObject::connect(FOwnMenu.data(), &QMenu::aboutToShow, this, [this] { BuildTextphraseMenu(); });
            AttachMemoImages(FOwnMenu);
        }
        FPopupMenu = FOwnMenu;
    }
}

template <class Editor>
void TTextphraseEdit<Editor>::SetTextphrasesActive(bool Value)
{
    const bool Was = FCore.FActive && FPopupMenu;
    const bool Active = Value && (!ActiveNeedsConnection() || TextphraseConnectionExists());
    FCore.FActive = Active;
    if (Active) {
        if (!FOwnMenu) {
            FOwnMenu = new TdzPopupMenu(this);
            FOwnMenu->setObjectName(QStringLiteral("pmTextphrases"));
            QObject::connect(FOwnMenu.data(), &QMenu::aboutToShow, this, [this] { BuildTextphraseMenu(); });
        }
        AttachMemoImages(FOwnMenu);
        FPopupMenu = FOwnMenu;
        if (!AlwaysAttachMenu())
            BuildTextphraseMenu();
    } else if (Was && !AlwaysAttachMenu()) {
        FPopupMenu = nullptr;
    }
}

template <class Editor>
void TTextphraseEdit<Editor>::BuildTextphraseMenu()
{
    if (!FPopupMenu)
        return;
    TTextphraseMenuSpec Spec;
    Spec.PhrasesActive = FCore.FActive;
    Spec.PhrasePart = FCore.FActive && PhrasePartAllowed();
    Spec.ReadOnly = MenuReadOnly();
    Spec.PasteEnabled = PasteEnabled();
    Spec.SwitchShown = FCore.TextphrasesAutoCorrectInMenu && (FCore.FActive || SwitchWhileInactive());
    Spec.OnlyWithText = MenuOnlyWithText();
    BuildTextphraseMenuItems(FPopupMenu, FCore, Spec, [this](TdzMenuItem* Item) { TextphraseMenuClick(Item); });
}

template <class Editor>
void TTextphraseEdit<Editor>::TextphraseMenuClick(TdzMenuItem* Item)
{
    if (!Item)
        return;
    switch (Item->property("Tag").toInt()) {
    case tmAutoCorrect:
        FCore.TextphrasesAutoCorrect = Item->isChecked();
        if (TextphraseUserLoggedIn())
            StoreTextphraseAutoCorrect(FCore.TextphrasesAutoCorrect);
        break;
    case tmCopy:
        this->copy();
        break;
    case tmPaste:
        this->paste();
        break;
    case tmCut:
        this->cut();
        break;
    case tmSelectAll:
        this->selectAll();
        break;
    case tmUserName:
        if (TextphraseUserLoggedIn())
            InsertText(TextphraseUserName());
        break;
    case tmDate:
        InsertText(TextphraseDateText());
        break;
    case tmTime:
        InsertText(TextphraseTimeText());
        break;
    case tmPhrase:
        if (!Item->guid_nr.isEmpty()) {
            const QString Text = FCore.Source()->PhraseText(Item->guid_nr);
            if (!Text.isEmpty())
                InsertText(Text);
        }
        break;
    default:
        break;
    }
}

template <class Editor>
QString TTextphraseEdit<Editor>::SelectCurrentWord(bool SetSelection)
{
    QCoreApplication::processEvents();
    const QTextCursor C = this->textCursor();
    const TTextphraseWord W = FindTextphraseWord(this->toPlainText(), C.selectionStart(),
                                                 C.selectionEnd() - C.selectionStart());
    if (SetSelection) {
        QTextCursor S = this->textCursor();
        S.setPosition(W.Start);
        S.setPosition(W.End, QTextCursor::KeepAnchor);
        this->setTextCursor(S);
    }
    return W.Word;
}

template <class Editor>
void TTextphraseEdit<Editor>::InsertText(const QString& Txt)
{
    QTextCursor C = this->textCursor();
    C.insertText(Txt);
    C.clearSelection();
    this->setTextCursor(C);
}

template <class Editor>
void TTextphraseEdit<Editor>::keyPressEvent(QKeyEvent* Event)
{
    if (HandlesEditKeys() && (Event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier))
                                 == Qt::ControlModifier) {
        switch (Event->key()) {
        case Qt::Key_A:
            this->selectAll();
            return;
        case Qt::Key_C:
            this->copy();
            return;
        case Qt::Key_X:
            this->cut();
            return;
        case Qt::Key_V:
            this->paste();
            return;
        default:
            break;
        }
    }
    const bool Trigger = Event->key() == Qt::Key_F4 || (Event->key() == Qt::Key_Space && FCore.TextphrasesAutoCorrect);
    if (Trigger && FCore.FActive) {
        const QString Word = SelectCurrentWord(false).toUpper().trimmed();
        if (!Word.isEmpty()) {
            const QString Key = FCore.FindShortcut(Word);
            QString Phrase;
            if (!Key.isEmpty())
                Phrase = FCore.Source()->PhraseText(Key);
            if (!Phrase.isEmpty()) {
                SelectCurrentWord(true);
                // The character that ends the word stays: only the word is replaced.
                QTextCursor C = this->textCursor();
                const QString Selected = C.selectedText();
                int End = C.selectionEnd();
                if (!Selected.isEmpty() && !IsTextphraseWordChar(Selected.back()))
                    --End;
                C.setPosition(C.selectionStart());
                C.setPosition(End, QTextCursor::KeepAnchor);
                this->setTextCursor(C);
                InsertText(Phrase);
            }
        }
    }
    Editor::keyPressEvent(Event);
}

template <class Editor>
void TTextphraseEdit<Editor>::contextMenuEvent(QContextMenuEvent* Event)
{
    if (FPopupMenu) {
        FPopupMenu->exec(Event->globalPos());
        Event->accept();
        return;
    }
    Editor::contextMenuEvent(Event);
}

} // namespace kl
