#pragma once
// The edit controls with which the dialogs and tool windows choose a user, a
// client, a project, a date or a search text, and the two one-line fields
// that add a task or a history entry without a dialog. Each is an edit with
// a button at its right edge; the key pickers look up the typed text
// (bound, LIKE patterns matching as typed), pick a unique match at once and
// open their picker dialog otherwise.

#include "base/KLIncludes.h"
#include "base/dzKLPickerBase.h"
#include "rtl/DateUtils.h"

#include <QDateEdit>
#include <QStringList>

#include <functional>

class QAction;
class QCalendarWidget;

namespace kl {

enum TKLPickerProjectDisplayOption {
    dopShowClientname, dopShowParentProjectname, dopShowProjectnumber, dopMainprojectsOnly, dopFilterByUser,
    dopFilterByClient
};
using TKLPickerProjectDisplayOptions = unsigned; // bit (1 << option) per member
enum TKLPickerClientDisplayOption { docShowOnlyClientsHavingProjects };
using TKLPickerClientDisplayOptions = unsigned;

constexpr TKLPickerProjectDisplayOptions DefaultProjectDisplayOptions =
    (1u << dopShowClientname) | (1u << dopShowParentProjectname) | (1u << dopShowProjectnumber)
    | (1u << dopFilterByClient);
constexpr TKLPickerClientDisplayOptions DefaultClientDisplayOptions = 1u << docShowOnlyClientsHavingProjects;

using TKLOnAfterAddEvent = std::function<void(QObject* Sender, const QString& todo_nr, bool AutoStart)>;
using TKLOnAfterAddHistoryEvent = std::function<void(QObject* Sender, const QString& history_nr)>;

// The key of the built-in administrator and the pseudo key "none".
extern const char* const BuiltInAdminUserNr;
extern const char* const PseudoNoneNr;

namespace dzKLPicker {

// The edit with its button and the grey hint text of an empty field.
class TKLCustomSearchPicker : public kl::TKLCustomSearchPicker {
    Q_OBJECT
public:
    explicit TKLCustomSearchPicker(QWidget* Parent = nullptr);

    QString EmptyText() const { return FEmptyText; }
    void SetEmptyText(const QString& Value);
    bool CheckOnExit = true;
    // The typed text; empty while the field shows EmptyText.
    QString Searchtext() const;
    void SetSearchtext(const QString& Value);
    QAction* Button() const { return FButton; }
    // The button was pressed (after the control's own handling).
    TNotifyEvent OnButtonClick;

    void ClearText();
    // Shows the hint as a form does after loading.
    void Loaded();
    // Presses the button.
    void ButtonClick();
    bool ShowsEmptyText() const;

protected:
    virtual void DoButtonClick();
    void SetGrey(bool Grey);
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void SetButtonImage(int ImageIndex);
    void SetButtonHint(const QString& Hint);

    QString FEmptyText;
    QAction* FButton = nullptr;
};

} // namespace dzKLPicker

// The search field of the list windows: Enter and F3 press the button.
class TKLSearchEdit : public dzKLPicker::TKLCustomSearchPicker {
    Q_OBJECT
public:
    explicit TKLSearchEdit(QWidget* Parent = nullptr);
    // Never narrower than its hint text beside its button: squeezed into a
    // narrow pane, it showed only the hint's last letters.
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};

// What the three key pickers share: filter, dialog header, events, the
// quick search and the leaving check.
class TKLCustomPicker : public dzKLPicker::TKLCustomSearchPicker {
    Q_OBJECT
public:
    explicit TKLCustomPicker(QWidget* Parent = nullptr);

    // An extra condition of the program's own (never outside text).
    QString FilterSQL;
    QString Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }
    const QStringList& Titletext() const { return FTitletext; }
    void SetTitletext(const QStringList& Value) { FTitletext = Value; }
    bool TitleUseAsFilter() const { return FTitleUseAsFilter; }
    virtual void SetTitleUseAsFilter(bool Value);

    TNotifyEvent OnSelectionChanged;
    TNotifyEvent OnBeforeSelectionDialog;
    TNotifyEvent OnAfterSelectionDialog;

    // The text for Key (empty: the current key).
    virtual QString GetDisplayText(const QString& Key = QString()) = 0;
    virtual QString Key() const = 0;
    virtual void SetKey(const QString& Value) = 0;

protected:
    // The keys of the rows matching Text (bound), at most two.
    virtual QStringList QuickSearch(const QString& Text) = 0;
    // Opens the picker dialog with SearchText; true on OK (the keys written).
    virtual bool OpenDialog(const QString& SearchText) = 0;
    // The text an Enter hands to the dialog.
    virtual QString DialogSearchText() { return Searchtext(); }
    // Runs a dialog of this picker (its focus changes are not a leaving).
    bool RunDialog(const std::function<bool()>& Dialog);
    virtual QString CleanSearchText(const QString& Text) const { return Text; }
    // Writes Key: display text, hint, colour, OnSelectionChanged.
    void WriteKey(QString& Stored, const QString& Value, const QString& NoneHint);
    void RunQuickSearch(bool ByEnter);
    void DoButtonClick() override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void SetFilterTitle(const QString& FilterTitle, const QString& FilterText);

    QString FTitle;
    QStringList FTitletext;
    bool FTitleUseAsFilter = false;
    bool FInDialog = false;
};

class TKLPickUser : public TKLCustomPicker {
    Q_OBJECT
public:
    explicit TKLPickUser(QWidget* Parent = nullptr);

    QString user_nr() const { return Fuser_nr; }
    void Setuser_nr(const QString& Value);
    QString project_nr;
    QString FilterWorkgroup_Nr;

    QString GetDisplayText(const QString& Key = QString()) override;
    QString Key() const override { return Fuser_nr; }
    void SetKey(const QString& Value) override { Setuser_nr(Value); }
    void SetTitleUseAsFilter(bool Value) override;

protected:
    QStringList QuickSearch(const QString& Text) override;
    bool OpenDialog(const QString& SearchText) override;

private:
    QString Fuser_nr;
};

class TKLPickClient : public TKLCustomPicker {
    Q_OBJECT
public:
    explicit TKLPickClient(QWidget* Parent = nullptr);

    QString client_nr() const { return Fclient_nr; }
    void Setclient_nr(const QString& Value);
    TKLPickerClientDisplayOptions DisplayOptions = DefaultClientDisplayOptions;

    QString GetDisplayText(const QString& Key = QString()) override;
    QString Key() const override { return Fclient_nr; }
    void SetKey(const QString& Value) override { Setclient_nr(Value); }
    void SetTitleUseAsFilter(bool Value) override;

protected:
    QStringList QuickSearch(const QString& Text) override;
    bool OpenDialog(const QString& SearchText) override;
    QString CleanSearchText(const QString& Text) const override;
    QString DialogSearchText() override;

private:
    QString Fclient_nr;
};

class TKLPickProject : public TKLCustomPicker {
    Q_OBJECT
public:
    explicit TKLPickProject(QWidget* Parent = nullptr);

    QString project_nr() const { return Fproject_nr; }
    void Setproject_nr(const QString& Value);
    QString client_nr() const { return Fclient_nr; }
    void Setclient_nr(const QString& Value);
    QString user_nr() const { return Fuser_nr; }
    void Setuser_nr(const QString& Value);
    QString parent_project_nr() const { return Fparent_project_nr; }
    QString clientname() const { return Fclientname; }
    QString projectname() const { return Fprojectname; }
    QString parent_projectname() const { return Fparent_projectname; }
    QString projectnumber() const { return Fprojectnumber; }
    QString projectnameonly() const;
    TKLPickerProjectDisplayOptions DisplayOptions() const { return FDisplayOptions; }
    void SetDisplayOptions(TKLPickerProjectDisplayOptions Value);
    bool HasDisplayOption(TKLPickerProjectDisplayOption O) const { return (FDisplayOptions & (1u << O)) != 0; }

    QString GetDisplayText(const QString& Key = QString()) override;
    QString Key() const override { return Fproject_nr; }
    void SetKey(const QString& Value) override { Setproject_nr(Value); }
    void SetTitleUseAsFilter(bool Value) override;

protected:
    QStringList QuickSearch(const QString& Text) override;
    bool OpenDialog(const QString& SearchText) override;
    QString CleanSearchText(const QString& Text) const override;
    QString DialogSearchText() override;

private:
    QString Fproject_nr, Fclient_nr, Fuser_nr;
    QString Fparent_project_nr, Fclientname, Fprojectname, Fparent_projectname, Fprojectnumber;
    TKLPickerProjectDisplayOptions FDisplayOptions = DefaultProjectDisplayOptions;
};

// A date edit with the calendar pop-up: weeks from Monday, Enter checks the
// typed date; Date 0 means no date. A date outside MinDate/MaxDate (each
// bound only when not 0) raises EConvertError and keeps the previous date.
// The date is typed as text ("14.12.2026", "14.12.26", "14.12", "14"),
// taken on Enter and on leaving the field; an empty field is no date, and
// its calendar opens at today.
class TKLPickDate : public QDateEdit {
    Q_OBJECT
public:
    explicit TKLPickDate(QWidget* Parent = nullptr);

    TDateTime Date() const;
    void SetDate(TDateTime Value);
    // The title of the calendar pop-up.
    QString DialogTitle() const;
    void SetDialogTitle(const QString& Title);
    TDateTime MinDate = 0, MaxDate = 0;
    bool DateAutoBetween = false;

    QValidator::State validate(QString& Input, int& Pos) const override;
    // A text that is no date is not mended: the previous date stays.
    void fixup(QString&) const override {}
    void stepBy(int Steps) override;
    // A text that is no date ("31.02.2026") is typed, or was refused: Enter
    // and leaving the field show the previous date again, marked as not
    // standing for what was typed until the next key; its owner must not
    // take Date() for it.
    bool HasUnreadableText() const;

signals:
    // The text of the field changed (typed or set).
    void TextChanged();

protected:
    QDateTime dateTimeFromText(const QString& Text) const override;
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The pop-up calendar, set up at the first use.
    QCalendarWidget* Calendar() const;
    // Shows (or takes back) that the typed text Typed is refused.
    void MarkRefused(bool On, const QString& Typed);
    void RefuseTypedText();

    TDateTime FDate = 0;
    bool FRefused = false;
    mutable QCalendarWidget* FCalendar = nullptr;
};

// The shared part of the two quick entries: the grey idle text, Enter.
class TKLQuickEntryBase : public kl::TKLCustomSearchPicker {
    Q_OBJECT
public:
    explicit TKLQuickEntryBase(QWidget* Parent = nullptr);
    // Presses the button.
    virtual void ButtonClick() = 0;
    QAction* Button() const { return FButton; }
    TNotifyEvent OnBeforeAdd;
    // The idle text is shown, or nothing worth storing is typed.
    bool NothingTyped() const;

protected:
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    virtual void UpdateHint() = 0;
    void ShowIdleText();
    QAction* FButton = nullptr;
};

class TKLQuickTaskEntry : public TKLQuickEntryBase {
    Q_OBJECT
public:
    explicit TKLQuickTaskEntry(QWidget* Parent = nullptr);

    QString Project_Nr, User_Nr, todocategory_nr;
    TKLPriority Priority = klpriNormal;
    TKLOnAfterAddEvent OnAfterAdd;

    void ButtonClick() override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void UpdateHint() override;
    // The task's subject takes what its column holds.
    void focusInEvent(QFocusEvent* Event) override;

private:
    bool AutoStart = false;
};

class TKLQuickHistoryEntry : public TKLQuickEntryBase {
    Q_OBJECT
public:
    explicit TKLQuickHistoryEntry(QWidget* Parent = nullptr);

    QString Project_Nr, User_Nr;
    TDateTime Itemdate = 0;
    TKLOnAfterAddHistoryEvent OnAfterAdd;

    void ButtonClick() override;
    QString HintText() const;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void UpdateHint() override;
};

} // namespace kl
