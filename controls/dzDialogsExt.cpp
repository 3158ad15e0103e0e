/*
 * Shows task dialogs, remembers their answers and offers ready-made questions, notices, warnings
 * and errors. The wrappers add a heading and buttons and end in ShowTaskMessage or ShowTaskChoice,
 * which pick a parent, let SetUpDialog fill the dialog and hand it to ExecuteRemembered. That
 * returns a stored answer or runs the dialog, through DialogResponder if one is set.
 * InstallDialogLayer registers these routines in the handlers for modal forms and task dialogs.
 * The input boxes, hint window and centred message box at the end do not use the remembered
 * answers.
 */
#include "controls/dzDialogsExt.h"

#include "base/dzDialogHook.h"
#include "base/dzSettings.h"
#include "base/dzAppTitle.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzHint.h"
#include "controls/KLEditLimits.h"
#include "controls/dzResourcePictures.h"
#include "rtl/Classes.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <QtGui/qguiapplication_platform.h>

namespace kl {

// When set, remembered answers are kept in this list instead of the registry. Nothing here creates
// or frees it.
TStringList* DialogUserParams = nullptr;
// One icon shared by all calls that name one: each successful load overwrites it. SetUpDialog
// takes the picture over before the dialog opens.
QIcon DialogIcon;
// When set, it supplies the answer in place of the user; see Execute.
TDialogResponder DialogResponder;

namespace {

// The flag "do not show" and the remembered button of a dialog are stored under the same key, one
// in each of these two sections.
const QString sDontShowGUIDS = QStringLiteral("DontShowGUIDS");
const QString sDontShowButtons = QStringLiteral("DontShowButtons");
const QString sDontShowAgain = QStringLiteral("Dialog nicht wieder anzeigen");

const QString sHeadingQuestion = QStringLiteral("Frage");
const QString sHeadingInfo = QStringLiteral("Hinweis");
const QString sHeadingWarning = QStringLiteral("Warnung");
const QString sHeadingConfirmation = QStringLiteral("Bestätigung");
const QString sHeadingError = QStringLiteral("Fehler");
const QString sHeadingSaveChanges = QStringLiteral("Änderungen speichern");

constexpr int NoCode = 7;         // the code of a remembered dialog without one

// Defined at the end, after the X11 headers. Known tells "not pressed" apart from "could not be
// found out".
bool X11LeftShiftDown(bool& Known);

bool SystemLeftShiftDown()
{
    bool Known = false;
    const bool Down = X11LeftShiftDown(Known);
    if (Known)
        return Down;
    // Without X11 the two Shift keys cannot be told apart.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

QString Heading(const QString& Instruction, const QString& Default)
{
    return Instruction.isEmpty() ? Default : Instruction;
}

// The always-on-top tool windows of the time-recording program; a dialog is
// never placed on them.
bool IsToolWindow(const QWidget* W)
{
    // Compared by class name, so another window that must not become a parent needs its class name
    // in this list.
    static const char* const Names[] = {"TFrmTimePanel", "TFrmToDoList", "TFrmFavorites",
                                        "TFrmTimePanelREST", "TFrmToDoListREST", "TFrmFavoritesREST"};
    const QString Class = FormClassName(W);
    for (const char* N : Names)
        if (Class.compare(QLatin1String(N), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The program's main window: its first top-level QMainWindow.
QWidget* MainForm()
{
    for (QWidget* W : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(W))
            return W;
    return nullptr;
}

// A given form wins, then the visible main window, then the active window unless it is a tool
// window. Null is a valid result: SetUpDialog then makes the application the parent and centres on
// the screen.
QWidget* ChooseParent(QWidget* ParentForm)
{
    if (ParentForm)
        return FindParentForm(ParentForm);
    if (QWidget* M = MainForm(); M && M->isVisible())
        return M;
    if (QWidget* A = QApplication::activeWindow(); A && A->isVisible() && !IsToolWindow(A))
        return A;
    return nullptr;
}

bool TopMostWindowShown()
{
    for (const QWidget* W : QApplication::topLevelWidgets())
        if (W->isVisible() && W->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return true;
    return false;
}

// Where the remembered answers of one dialog live.
struct TRememberStore {
    TStringList* Params;  // nil: the registry

    // Without an entry this reads as false, so a dialog with a new key is shown.
    bool ReadFlag(const QString& Key) const
    {
        return (Params ? ReadUserParams(Params, sDontShowGUIDS, Key, false)
                       : ReadRegistryValue(sDontShowGUIDS, Key, false)).toBool();
    }
    int ReadCode(const QString& Key) const
    {
        return (Params ? ReadUserParams(Params, sDontShowButtons, Key, NoCode)
                       : ReadRegistryValue(sDontShowButtons, Key, NoCode)).toInt();
    }
    void WriteFlag(const QString& Key, bool Value) const
    {
        if (Params)
            WriteUserParams(*Params, sDontShowGUIDS, Key, Value);
        else
            WriteRegistryValue(sDontShowGUIDS, Key, Value);
    }
    void WriteCode(const QString& Key, int Value) const
    {
        if (Params)
            WriteUserParams(*Params, sDontShowButtons, Key, Value);
        else
            WriteRegistryValue(sDontShowButtons, Key, Value);
    }
};

// Steps common to both core routines: the window settings of the layer.
void SetUpDialog(TdzTaskDialog& D, QWidget* Parent, unsigned char RememberMode, TTaskDialogIcon Icon,
                 const QIcon* CustomIcon, unsigned TimeoutSecs, int TimeoutButton)
{
    D.Owner = Parent;
    D.ApplicationIsParent = Parent == nullptr;
    // A hidden parent still owns the dialog but is not used for centring.
    D.DialogPosition = Parent && Parent->isVisible() ? dpOwnerFormCenter : dpScreenCenter;
    // DialogVerifyClick finds the mode here; it receives nothing but the dialog.
    D.Tag = RememberMode;
    D.Title = ApplicationTitle();
    D.Icon = Icon;
    // Assigned, not added: a caller's extra options, such as doCommandLinks, must be set after
    // this call.
    D.Options = doAllowDialogCancel;
    D.NonNativeMinFormWidth = 400;
    if (CustomIcon)
        D.CustomIcon = *CustomIcon;
    D.OnDialogVerifyClick = &TdzTaskDialog::DialogVerifyClick;
    // 0 seconds means no count-down. Title and Content are copied here, so the caller must have
    // filled Content before. CountdownTick builds each new title from the kept original; otherwise
    // the remaining times would pile up in it.
    if (TimeoutSecs > 0) {
        D.TimeOutActive = true;
        D.TimeOutTitleOriginal = D.Title;
        D.TimeOutMessagetext = D.Content;
        D.Options |= doTimer;
        // Counted in seconds, so that count-downs of an hour or more work too.
        D.TimeOut = IncSecond(Now(), TimeoutSecs);
        D.TimeOutButton = quint32(TimeoutButton);
        D.OnDialogTimer = &TdzTaskDialog::CountdownTick;
    }
}

int Execute(TdzTaskDialog& D, const QString& DontShowKey)
{
    // The responder replaces only the showing of the dialog. The handling of remembered answers in
    // ExecuteRemembered is the same either way.
    if (DialogResponder)
        return D.ExecuteHeadless([&](TAdvTaskDialog&) { return DialogResponder(D, DontShowKey); });
    return D.Execute();
}

// Shows the dialog unless its answer is remembered; remembers the new answer.
int ExecuteRemembered(TdzTaskDialog& D, const QString& DontShowKey, unsigned char RememberMode,
                      const TRememberStore& Store)
{
    // Without a key nothing is read or stored, and the dialog gets no text for a check box.
    if (DontShowKey.isEmpty())
        return Execute(D, DontShowKey);
    D.VerificationText = sDontShowAgain;
    D.VerifyResult = false;
    // The code counts only while the flag is set, so an old code without the flag does no harm.
    const int Remembered = Store.ReadCode(DontShowKey);
    const bool DontShow = Store.ReadFlag(DontShowKey);
    // Holding the left Shift key brings a suppressed dialog back. Its box starts unticked, so an
    // answer other than Cancel given without ticking it again clears the stored flag.
    if (DontShow && !LeftShiftDown())
        return Remembered;
    const int Result = Execute(D, DontShowKey);
    // Cancel leaves the stored state as it was. In mode 1, Yes with the box ticked stores the flag
    // and tdrYes, and the next call returns tdrYes without a dialog; No clears the flag, so the
    // question comes again.
    if (Result != tdrCancel) {
        if (RemembersResult(RememberMode, Result)) {
            Store.WriteFlag(DontShowKey, D.VerifyResult);
            Store.WriteCode(DontShowKey, Result);
        } else {
            Store.WriteFlag(DontShowKey, false);
        }
    }
    return Result;
}

const QIcon* LoadedIcon(const QString& IconName)
{
    if (IconName.isEmpty())
        return nullptr;
    // Throws for an unknown name, and no dialog is shown then.
    LoadDialogIcon(IconName);
    // The address of the shared icon: the next load changes the picture behind it.
    return &DialogIcon;
}

// Other icons give an empty heading.
QString DefaultHeading(TTaskDialogIcon Icon)
{
    switch (Icon) {
    case tiError: return sHeadingError;
    case tiWarning: return sHeadingWarning;
    case tiInformation: return sHeadingInfo;
    case tiQuestion: return sHeadingQuestion;
    default: return {};
    }
}

} // namespace

// A variable, so another test can be assigned in place of the keyboard query; ExecuteRemembered
// asks through it.
std::function<bool()> LeftShiftDown = SystemLeftShiftDown;

// Modes 0 and 3 keep each answer except Cancel, 1 the agreeing ones, 2 the refusing ones, and 4, 5
// and 6 just the first, second or third custom button. Unknown modes keep nothing.
// DialogVerifyClick disables buttons by the same modes, so a change here needs one there.
bool RemembersResult(unsigned char RememberMode, int Code)
{
    if (Code == tdrCancel)
        return false;
    switch (RememberMode) {
    case 0:
    case 3: return true;
    case 1: return Code == tdrOK || Code == tdrYes || Code == tdrCustomBase;
    case 2: return Code == tdrNo || Code == tdrCustomBase + 1;
    case 4: return Code == tdrCustomBase;
    case 5: return Code == tdrCustomBase + 1;
    case 6: return Code == tdrCustomBase + 2;
    default: return false;
    }
}

// Looks for a .png, then .svg, then .ico among the Qt icons, and after that for a PNG resource of
// the same name. DialogIcon changes only on success; otherwise EResNotFound is thrown and the
// previous icon stays.
void LoadDialogIcon(const QString& IconName)
{
    if (IconName.isEmpty())
        throw EResNotFound(QStringLiteral("Ressource ohne Namen"));
    for (const char* Ext : {".png", ".svg", ".ico"}) {
        const QString Path = QStringLiteral(":/icons/") + IconName + QLatin1String(Ext);
        if (QFile::exists(Path)) {
            DialogIcon = QIcon(Path);
            return;
        }
    }
    if (QImage Image; FindPngResource(IconName, Image)) {
        DialogIcon = QIcon(QPixmap::fromImage(Image));
        return;
    }
    throw EResNotFound(Format(QStringLiteral("Ressource %s wurde nicht gefunden"), IconName));
}

// --- the dialog object -------------------------------------------------------------

void TdzTaskDialog::DialogVerifyClick(TAdvTaskDialog& Sender)
{
    const int Mode = Sender.Tag;
    // Unticking the box enables the same buttons again.
    const bool Enabled = !Sender.VerifyResult;
    int First = 0, Second = 0;  // the positions disabled while the box is ticked
    // Standard buttons are addressed by position from 1: with Yes, No and Cancel, mode 1 disables
    // 2 and 3 and leaves Yes. Custom buttons count from 100: mode 2 disables 100 and 102 and
    // leaves the second one.
    if (Sender.CustomButtons.isEmpty()) {
        if (Mode == 1 || Mode == 4)
            First = 2, Second = 3;
        else if (Mode == 2 || Mode == 5 || Mode == 6)
            First = 1, Second = 3;
    } else {
        // Only the answers the mode keeps stay enabled.
        if (Mode == 1 || Mode == 4)
            First = 101, Second = 102;
        else if (Mode == 2 || Mode == 5)
            First = 100, Second = 102;
        else if (Mode == 6)
            First = 100, Second = 101;
    }
    // Modes 0 and 3 keep each of the answers, so First stays 0 and no button changes.
    if (First != 0) {
        Sender.EnableButton(First, Enabled);
        Sender.EnableButton(Second, Enabled);
    }
}

void TdzTaskDialog::CountdownTick(TAdvTaskDialog& Sender)
{
    // The cast holds because SetUpDialog installs this handler on a TdzTaskDialog.
    auto& D = static_cast<TdzTaskDialog&>(Sender);
    if (!D.TimeOutActive)
        return;
    // Worked out from the clock at each tick, so late or missed ticks do not lengthen the
    // count-down. Once the end has passed, the time shown stays at zero.
    const qint64 Ms = DateTimeToMilliseconds(D.TimeOut) - DateTimeToMilliseconds(Now());
    const qint64 Secs = std::max<qint64>(Ms, 0) / MSecsPerSec;
    // Minutes and seconds have two digits each, and hours are put in front only from one hour on:
    // 65 seconds give "01:05" and 3725 give "1:02:05".
    QString Remaining = QStringLiteral("%1:%2")
                            .arg(Secs / SecsPerMin % MinsPerHour, 2, 10, QChar(u'0'))
                            .arg(Secs % SecsPerMin, 2, 10, QChar(u'0'));
    if (Secs >= SecsPerMin * MinsPerHour)
        Remaining = QString::number(Secs / (SecsPerMin * MinsPerHour)) + u':' + Remaining;
    D.Title = D.TimeOutTitleOriginal + QStringLiteral(" (") + Remaining + u')';
    // The open window gets the new title directly as well.
    if (QWidget* Form = D.DialogForm())
        Form->setWindowTitle(D.Title);
    // The last second, or later when the timer came late.
    if (Ms < MSecsPerSec) {
        // Button codes 2 and 7 press the second position and all others the first. It is enabled
        // beforehand because a ticked check box may have disabled it.
        const int Position = D.TimeOutButton == 2 || D.TimeOutButton == 7 ? 2 : 1;
        D.EnableButton(Position, true);
        D.ClickButton(Position);
    }
}

// --- core routines -------------------------------------------------------------------

int ShowTaskMessage(const QString& Content, const QString& Instruction, TTaskDialogIcon Icon,
                    TCommonButtons CommonButtons, const QString& DontShowKey, unsigned char RememberMode,
                    const QIcon* CustomIcon, QWidget* ParentForm, unsigned TimeoutSecs, int TimeoutButton)
{
    // A QPointer, because the focused widget may be deleted while the dialog is open; the pointer
    // then turns null instead of dangling.
    const QPointer<QWidget> Focus = QApplication::focusWidget();
    QWidget* Parent = ChooseParent(ParentForm);
    int Result;
    {
        // The inner block destroys the dialog before the focus goes back to the earlier widget.
        TdzTaskDialog D;
        D.CommonButtons = CommonButtons;
        // Content gets a line break when it is not empty and another when there is a heading. Both
        // must be in place before SetUpDialog copies the text for the count-down.
        if (!Content.isEmpty())
            D.Content = Content + QStringLiteral("\r\n");
        D.Instruction = Instruction;
        if (!Instruction.isEmpty())
            D.Content += QStringLiteral("\r\n");
        SetUpDialog(D, Parent, RememberMode, Icon, CustomIcon, TimeoutSecs, TimeoutButton);
        Result = ExecuteRemembered(D, DontShowKey, RememberMode, TRememberStore{DialogUserParams});
    }
    SafeSetFocus(Focus);
    return Result;
}

int ShowTaskChoice(const QString& Content, const QString& Instruction, TTaskDialogIcon Icon,
                   const QStringList& Buttons, int DefaultButton, const QString& DontShowKey,
                   unsigned char RememberMode, bool CommandLinks, const QString& Footer,
                   const QIcon* CustomIcon, QWidget* ParentForm, TTaskDialogFooterIcon FooterIcon,
                   unsigned TimeoutSecs, int TimeoutButton)
{
    // The program's top-most windows must not cover the choice.
    const bool AboveTopMosts = TopMostWindowShown();
    // ChooseParent may fall back on the active window, so the program is brought to the front
    // before it is asked.
    ForceAppForeground();
    const QPointer<QWidget> Focus = QApplication::focusWidget();
    QWidget* Parent = ChooseParent(ParentForm);
    int Result;
    {
        TdzTaskDialog D;
        D.CustomButtons = Buttons;
        // Callers count buttons from 0, the dialog from tdrCustomBase.
        D.DefaultButton = DefaultButton + tdrCustomBase;
        D.Content = Content;
        D.Instruction = Instruction;
        D.Footer = Footer;
        if (!Footer.isEmpty())
            D.FooterIcon = FooterIcon;
        SetUpDialog(D, Parent, RememberMode, Icon, CustomIcon, TimeoutSecs, TimeoutButton);
        if (CommandLinks)
            D.Options |= doCommandLinks;
        // Needed only without a parent, and only if a visible top-most window was found before the
        // dialog was built.
        D.StayOnTop = AboveTopMosts && !Parent;
        // An empty list counts as no list here, and the answers go to the registry;
        // ShowTaskMessage passes the list on even when it is empty.
        TStringList* Params = DialogUserParams && DialogUserParams->Count() > 0 ? DialogUserParams : nullptr;
        // Taking the base off turns the code back into an index from 0. tdrCancel is shifted too
        // and arrives as tdrCancel - tdrCustomBase. The stored code is the unshifted one, so
        // remembered answers pass through the same subtraction.
        Result = ExecuteRemembered(D, DontShowKey, RememberMode, TRememberStore{Params}) - tdrCustomBase;
    }
    SafeSetFocus(Focus);
    return Result;
}

int ShowModalFormLayer(QDialog& Form)
{
    QPointer<QWidget> Focus = QApplication::focusWidget();
    const int Result = Form.exec();
    // A widget deleted or hidden in the meantime is left alone. Its window is activated first,
    // because giving a widget the focus does not by itself bring its window to the front.
    if (Focus && Focus->isVisible()) {
        Focus->window()->activateWindow();
        SafeSetFocus(Focus);
    }
    return Result;
}

// Fills the two handler variables, so requests made through them end in the routines here. A task
// dialog request serves for messages and choices alike; IsChoice decides which of its fields are
// used.
void InstallDialogLayer()
{
    ModalFormHandler = ShowModalFormLayer;
    TaskDialogHandler = [](const TTaskDialogRequest& R) -> int {
        if (R.IsChoice) {
            // A named icon takes precedence over the Icon value of the request.
            if (!R.IconName.isEmpty())
                return ShowTaskChoiceIcon(R.Content, R.Instruction, R.IconName, R.Buttons, R.DefaultButton,
                                          R.DontShowKey, R.RememberMode, R.CommandLinks, R.Footer, nullptr,
                                          R.FooterIcon, R.TimeoutSecs, R.TimeoutButton);
            return ShowTaskChoice(R.Content, R.Instruction, R.Icon, R.Buttons, R.DefaultButton, R.DontShowKey,
                                  R.RememberMode, R.CommandLinks, R.Footer, nullptr, nullptr, R.FooterIcon,
                                  R.TimeoutSecs, R.TimeoutButton);
        }
        // A message without a heading gets the one belonging to its icon, even if a named icon is
        // shown instead. A choice keeps its heading as given, empty or not.
        const QString Instruction = Heading(R.Instruction, DefaultHeading(R.Icon));
        if (!R.IconName.isEmpty())
            return ShowTaskMessageIcon(R.Content, Instruction, R.IconName, R.CommonButtons, R.DontShowKey,
                                       R.RememberMode, nullptr, R.TimeoutSecs, R.TimeoutButton);
        return ShowTaskMessage(R.Content, Instruction, R.Icon, R.CommonButtons, R.DontShowKey, R.RememberMode,
                               nullptr, nullptr, R.TimeoutSecs, R.TimeoutButton);
    };
}

// --- wrappers ----------------------------------------------------------------------

int ShowTaskMessageIcon(const QString& Content, const QString& Instruction, const QString& IconName,
                        TCommonButtons CommonButtons, const QString& DontShowKey, unsigned char RememberMode,
                        QWidget* ParentForm, unsigned TimeoutSecs, int TimeoutButton)
{
    // With an empty IconName no custom icon is set, and tiQuestion is the icon that remains.
    return ShowTaskMessage(Content, Instruction, tiQuestion, CommonButtons, DontShowKey, RememberMode,
                           LoadedIcon(IconName), ParentForm, TimeoutSecs, TimeoutButton);
}

int ShowTaskChoiceIcon(const QString& Content, const QString& Instruction, const QString& IconName,
                       const QStringList& Buttons, int DefaultButton, const QString& DontShowKey,
                       unsigned char RememberMode, bool CommandLinks, const QString& Footer,
                       QWidget* ParentForm, TTaskDialogFooterIcon FooterIcon, unsigned TimeoutSecs,
                       int TimeoutButton)
{
    return ShowTaskChoice(Content, Instruction, tiQuestion, Buttons, DefaultButton, DontShowKey, RememberMode,
                          CommandLinks, Footer, LoadedIcon(IconName), ParentForm, FooterIcon, TimeoutSecs,
                          TimeoutButton);
}

int AskSaveChanges(const QString& Content, const QString& Instruction, const QString& DontShowKey,
                   unsigned char RememberMode, QWidget* ParentForm)
{
    // The result is the index of the button: 0 to save, 1 to go back, 2 to discard. A cancelled
    // dialog gives tdrCancel - tdrCustomBase. The first button is the default.
    return ShowTaskChoiceIcon(
        Content.isEmpty() ? QStringLiteral("Sie haben Änderungen vorgenommen, wollen Sie diese Änderungen speichern?")
                          : Content,
        Heading(Instruction, sHeadingSaveChanges), QStringLiteral("icoSave"),
        {QStringLiteral("&Speichern"), QStringLiteral("Zurück"), QStringLiteral("&Nicht speichern")}, 0,
        DontShowKey, RememberMode, true,
        QStringLiteral("Wenn Sie \"Nicht speichern\" wählen, werden Ihre Änderungen verworfen."), ParentForm,
        tfiWarning);
}

int AskSaveChangesOnClose(const QString& Content, const QString& Instruction, const QString& DontShowKey,
                          unsigned char RememberMode, QWidget* ParentForm)
{
    // Same order of answers as in AskSaveChanges, so callers can treat 0, 1 and 2 alike. The empty
    // footer leaves the footer icon unset too.
    return ShowTaskChoiceIcon(
        Content.isEmpty() ? QStringLiteral("Sie haben Ihre Änderungen noch nicht gespeichert.\r\n\r\n"
                                           "Wollen Sie die Änderungen vor dem Beenden noch speichern?")
                          : Content,
        Heading(Instruction, sHeadingSaveChanges), QStringLiteral("icoSave"),
        {QStringLiteral("&Speichern und schließen"), QStringLiteral("Zurück"),
         QStringLiteral("Änderungen &verwerfen und schließen")},
        0, DontShowKey, RememberMode, true, QString(), ParentForm);
}

bool AskYesNoIcon(const QString& Content, const QString& Instruction, const QString& DontShowKey,
                  unsigned char RememberMode, const QString& IconName, QWidget* ParentForm, unsigned TimeoutSecs)
{
    // Only Yes gives true; No and a closed dialog are both false. Yes is also the button for the
    // count-down, so with TimeoutSecs above 0 a question nobody answers counts as agreed.
    return ShowTaskMessageIcon(Content, Heading(Instruction, sHeadingQuestion), IconName, cbYes | cbNo,
                               DontShowKey, RememberMode, ParentForm, TimeoutSecs, tdrYes)
           == tdrYes;
}

bool AskYesNoOwner(QWidget* Owner, const QString& Content, const QString& Instruction, const QString& DontShowKey,
                   unsigned char RememberMode, const QString& IconName, unsigned TimeoutSecs)
{
    return AskYesNoIcon(Content, Instruction, DontShowKey, RememberMode, IconName, Owner, TimeoutSecs);
}

bool AskYesNo(const QString& Content, const QString& Instruction, const QString& DontShowKey,
              unsigned char RememberMode, const QIcon* CustomIcon, unsigned TimeoutSecs)
{
    // Like AskYesNoIcon, but the caller supplies the icon itself. The parent is looked up by
    // ChooseParent.
    return ShowTaskMessage(Content, Heading(Instruction, sHeadingQuestion), tiQuestion, cbYes | cbNo, DontShowKey,
                           RememberMode, CustomIcon, nullptr, TimeoutSecs, tdrYes)
           == tdrYes;
}

int AskYesNoCancel(const QString& Content, const QString& Instruction, const QString& DontShowKey,
                   unsigned char RememberMode, const QString& IconName)
{
    // The code is returned as it is, so No and Cancel can be told apart.
    return ShowTaskMessageIcon(Content, Heading(Instruction, sHeadingQuestion), IconName, cbYes | cbNo | cbCancel,
                               DontShowKey, RememberMode);
}

void ShowInfoTimed(const QString& Content, const QString& Instruction, const QString& DontShowKey,
                   const QIcon* CustomIcon, unsigned TimeoutSecs)
{
    // Mode 0 keeps OK as an answer, so ticking the box is enough to suppress the notice from then
    // on. That takes a DontShowKey.
    ShowTaskMessage(Content, Heading(Instruction, sHeadingInfo), tiInformation, cbOK, DontShowKey, 0, CustomIcon,
                    nullptr, TimeoutSecs);
}

void ShowInfoMessage(const QString& Content, const QString& Instruction, const QString& DontShowKey,
                     const QIcon* CustomIcon)
{
    // 0 seconds: the notice stays until it is answered.
    ShowInfoTimed(Content, Instruction, DontShowKey, CustomIcon, 0);
}

void ShowInfoIconTimed(const QString& Content, const QString& Instruction, const QString& DontShowKey,
                       const QString& IconName, QWidget* ParentForm, unsigned TimeoutSecs)
{
    ShowTaskMessageIcon(Content, Heading(Instruction, sHeadingInfo), IconName, cbOK, DontShowKey, 0, ParentForm,
                        TimeoutSecs, tdrOK);
}

void ShowInfoIcon(const QString& Content, const QString& Instruction, const QString& DontShowKey,
                  const QString& IconName, QWidget* ParentForm)
{
    ShowInfoIconTimed(Content, Instruction, DontShowKey, IconName, ParentForm, 0);
}

void ShowInfoOwner(QWidget* Owner, const QString& Content, const QString& Instruction, const QString& DontShowKey,
                   const QString& IconName)
{
    ShowInfoIconTimed(Content, Instruction, DontShowKey, IconName, Owner, 0);
}

namespace {

void Warning(const QString& Content, const QString& Instruction, const QString& DontShowKey, QWidget* ParentForm,
             unsigned TimeoutSecs)
{
    // Shared by ShowWarning and ShowWarningOwner, which differ only in the parent; null makes
    // ChooseParent look for one.
    ShowTaskMessage(Content, Heading(Instruction, sHeadingWarning), tiWarning, cbOK, DontShowKey, 0, nullptr,
                    ParentForm, TimeoutSecs);
}

int Confirmation(const QString& Content, const QString& Instruction, const QString& DontShowKey,
                 unsigned char RememberMode, const QIcon* CustomIcon, QWidget* ParentForm, unsigned TimeoutSecs)
{
    // Returns the code itself, and Yes is the button for the count-down, as in AskYesNo.
    return ShowTaskMessage(Content, Heading(Instruction, sHeadingConfirmation), tiQuestion,
                           cbYes | cbNo | cbCancel, DontShowKey, RememberMode, CustomIcon, ParentForm, TimeoutSecs,
                           tdrYes);
}

} // namespace

void ShowWarning(const QString& Content, const QString& Instruction, const QString& DontShowKey, unsigned TimeoutSecs)
{
    Warning(Content, Instruction, DontShowKey, nullptr, TimeoutSecs);
}

void ShowWarningOwner(QWidget* Owner, const QString& Content, const QString& Instruction,
                      const QString& DontShowKey, unsigned TimeoutSecs)
{
    Warning(Content, Instruction, DontShowKey, Owner, TimeoutSecs);
}

int AskConfirmation(const QString& Content, const QString& Instruction, const QString& DontShowKey,
                    unsigned char RememberMode, const QIcon* CustomIcon, unsigned TimeoutSecs)
{
    return Confirmation(Content, Instruction, DontShowKey, RememberMode, CustomIcon, nullptr, TimeoutSecs);
}

int AskConfirmationOwner(QWidget* Owner, const QString& Content, const QString& Instruction,
                         const QString& DontShowKey, unsigned char RememberMode, const QIcon* CustomIcon,
                         unsigned TimeoutSecs)
{
    return Confirmation(Content, Instruction, DontShowKey, RememberMode, CustomIcon, Owner, TimeoutSecs);
}

bool AskWarning(const QString& Content, const QString& Instruction, const QString& DontShowKey,
                unsigned char RememberMode, QWidget* ParentForm, unsigned TimeoutSecs)
{
    // No and Cancel both give false. AskWarningResult offers the same three buttons and returns
    // the code for callers that must tell them apart.
    return ShowTaskMessage(Content, Heading(Instruction, sHeadingWarning), tiWarning, cbYes | cbNo | cbCancel,
                           DontShowKey, RememberMode, nullptr, ParentForm, TimeoutSecs)
           == tdrYes;
}

int AskWarningResult(const QString& Content, const QString& Instruction, const QString& DontShowKey,
                     unsigned char RememberMode)
{
    return ShowTaskMessage(Content, Heading(Instruction, sHeadingWarning), tiWarning, cbYes | cbNo | cbCancel,
                           DontShowKey, RememberMode);
}

bool AskError(const QString& Content, const QString& Instruction, const QString& DontShowKey,
              unsigned char RememberMode)
{
    // True only for Yes, so Cancel counts as a refusal.
    return ShowTaskMessage(Content, Heading(Instruction, sHeadingError), tiError, cbYes | cbNo | cbCancel,
                           DontShowKey, RememberMode)
           == tdrYes;
}

void ShowError(const QString& Content, const QString& Instruction, const QString& DontShowKey,
               QWidget* ParentForm, unsigned TimeoutSecs)
{
    ShowTaskMessage(Content, Heading(Instruction, sHeadingError), tiError, cbOK, DontShowKey, 0, nullptr,
                    ParentForm, TimeoutSecs);
}

void ShowErrorOwner(QWidget* Owner, const QString& Content, const QString& Instruction,
                    const QString& DontShowKey, unsigned TimeoutSecs)
{
    ShowError(Content, Instruction, DontShowKey, Owner, TimeoutSecs);
}

} // namespace kl

// X11 last: its macros clash with Qt's names.
#if QT_CONFIG(xcb)
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

namespace kl {
namespace {

bool X11LeftShiftDown(bool& Known)
{
    // Each early return leaves this false, which sends SystemLeftShiftDown to its fallback.
    Known = false;
#if QT_CONFIG(xcb)
    // Null without an application object, and also when Qt runs on a platform other than X11, such
    // as Wayland.
    auto* X11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* Dpy = X11 ? X11->display() : nullptr;
    if (!Dpy)
        return false;
    // The code of the key depends on the keyboard mapping, so it is looked up each time; 0 means
    // no key is mapped to left Shift.
    const KeyCode Code = XKeysymToKeycode(Dpy, XK_Shift_L);
    if (Code == 0)
        return false;
    // One bit for each of 256 key codes, lowest bit first: code 50 is bit 2 of byte 6.
    char Keys[32];
    XQueryKeymap(Dpy, Keys);
    Known = true;
    return (Keys[Code / 8] & (1 << (Code % 8))) != 0;
#else
    return false;
#endif
}

} // namespace
// --- input dialogs, hint message, centred message box ---------------------------

namespace {

// Scales sizes with the font: a horizontal unit is a quarter of the mean letter width, a vertical
// one an eighth of the height. Adding half the divisor rounds: with cw = 7, five units are (35 +
// 2) / 4 = 9 pixels.
struct DialogUnits {
    int cw = 1;
    int ch = 1;
    int X(int Units) const { return (Units * cw + 2) / 4; }  // rounded to the nearest pixel
    int Y(int Units) const { return (Units * ch + 4) / 8; }
};

DialogUnits MeasureDialogUnits(const QWidget& Form)
{
    const QFontMetrics M(Form.font());
    const QString Letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DialogUnits U;
    // The text has 52 letters, so this is their mean width. The minimum of 1 keeps sizes from
    // collapsing to zero.
    U.cw = qMax(1, M.horizontalAdvance(Letters) / 52);
    U.ch = qMax(1, M.height());
    return U;
}

// Lays out the prompt, editor and buttons from top to bottom in pixels, each placed by the bottom
// of the one above, so the order of the blocks matters. Value is written only after OK; otherwise
// the caller's text stays untouched and the result is false.
bool InputQuery(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Value, int Width,
                int Height, bool Memo, int MaxLength)
{
    QDialog Form(Owner ? Owner->window() : nullptr);
    Form.setObjectName(QStringLiteral("frmInputQuery"));
    Form.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Form.setWindowTitle(Caption);
    const DialogUnits U = MeasureDialogUnits(Form);
    const int ClientWidth = U.X(Width);

    auto* Label = new QLabel(Prompt, &Form);
    Label->setObjectName(QStringLiteral("lbPrompt"));
    Label->setWordWrap(true);
    // Each carriage return adds a line: "a\r\nb" counts as two.
    const int Lines = 1 + int(Prompt.count(QLatin1Char('\r')));
    const int LabelHeight = QFontMetrics(Label->font()).height() * Lines;
    Label->setGeometry(8, 8, ClientWidth - 8, LabelHeight);

    // A one-line prompt 13 pixels high puts the editor at 8 + 13 + 8 + 4 = 33.
    const int EditTop = 8 + LabelHeight + 8 + 4;
    QWidget* Edit = nullptr;
    if (Memo) {
        auto* M = new QPlainTextEdit(&Form);
        M->setObjectName(QStringLiteral("meValue"));
        M->setPlainText(Value);
        M->setTabChangesFocus(true);
        M->selectAll();
        M->setGeometry(8, EditTop, ClientWidth - 16, U.Y(Height));
        Edit = M;
    } else {
        auto* E = new QLineEdit(Value, &Form);
        E->setObjectName(QStringLiteral("edValue"));
        E->selectAll();
        E->setGeometry(8, EditTop, ClientWidth - 16, E->sizeHint().height());
        Edit = E;
    }
    LimitEditToSize(Edit, MaxLength);
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first free row and 8
    // is the gap.
    const int ButtonTop = Edit->geometry().bottom() + 1 + 8;
    auto* Ok = new QPushButton(QStringLiteral("OK"), &Form);
    Ok->setObjectName(QStringLiteral("btnOk"));
    auto* Cancel = new QPushButton(QStringLiteral("Abbrechen"), &Form);
    Cancel->setObjectName(QStringLiteral("btnCancel"));
    const QSize B(75, 25);
    // Placed from the right edge: with a ClientWidth of 300, OK starts at 132 and Cancel at 211.
    Ok->setGeometry(ClientWidth - 2 * (B.width() + 4) - 10, ButtonTop, B.width(), B.height());
    Cancel->setGeometry(ClientWidth - (B.width() + 4) - 10, ButtonTop, B.width(), B.height());
    // Enter in the one-line editor presses OK. Without auto-default, Cancel cannot take over that
    // role when it has the focus.
    Ok->setDefault(true);
    Cancel->setAutoDefault(false);
    // In a memo Enter starts a new line and Tab leaves the editor, so there OK stays a tab stop
    // and can be reached by keyboard.
    if (!Memo)
        Ok->setFocusPolicy(Qt::ClickFocus);  // no tab stop
    Cancel->setFocusPolicy(Qt::ClickFocus);
    // The lambdas refer to the local Form, whose destruction ends both connections.
    QObject::connect(Ok, &QPushButton::clicked, &Form, [&Form] { Form.done(mrOk); });
    QObject::connect(Cancel, &QPushButton::clicked, &Form, [&Form] { Form.done(mrCancel); });
    Form.setFixedSize(ClientWidth, Cancel->geometry().bottom() + 1 + 8);
    Edit->setFocus();

    SetFormPosition(&Form, poScreenCenter);
    PlaceForm(&Form);
    if (ShowModalForm(Form) != mrOk)
        return false;
    // Memo also decided which editor was created, so it tells which cast is valid.
    Value = Memo ? static_cast<QPlainTextEdit*>(Edit)->toPlainText() : static_cast<QLineEdit*>(Edit)->text();
    return true;
}

QRect ScreenGeometry()
{
    const QScreen* S = QGuiApplication::primaryScreen();
    // Without a screen a fixed size is assumed, so the centring still has something to work with.
    return S ? S->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

bool InputQueryEdit(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Value, int Width,
                    int MaxLength)
{
    // The height is used only for a memo; a one-line editor takes its own size hint.
    return InputQuery(Owner, Caption, Prompt, Value, Width, 0, false, MaxLength);
}

bool InputQueryMemo(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Value, int Width,
                    int Height, int MaxLength)
{
    return InputQuery(Owner, Caption, Prompt, Value, Width, Height, true, MaxLength);
}

THintWindow* ShowHintMessageAt(int X, int Y, const QString& Text, QWidget* Form, TColor Color,
                               THintWindow* HintWindow)
{
    // A window passed in is reused. A new one has no parent, so the returned pointer is the
    // caller's handle on it, to be passed in again when the text changes.
    THintWindow* W = HintWindow ? HintWindow : new THintWindow(nullptr);
    W->SetColor(Color == clNone ? clInfoBk : Color);
    // A hidden form counts as none, and the hint is then placed on the screen.
    const bool OnForm = Form && Form->isVisible();
    const QRect Screen = ScreenGeometry();
    const QRect F = OnForm ? Form->frameGeometry() : QRect();
    const QRect R = W->CalcHintRect(OnForm ? F.width() : Screen.width(), Text);
    // -1 asks for centring on that axis and cannot be used as a real coordinate. A form at left
    // 100 and 400 wide with a hint 200 wide gives X = 200.
    if (X == -1)
        X = OnForm ? F.left() + (F.width() - R.width()) / 2 : (Screen.width() - R.width()) / 2;
    if (Y == -1)
        Y = OnForm ? F.top() + (F.height() - R.height()) / 2 : (Screen.height() - R.height()) / 2;
    // A reused window keeps its top and height and changes only its left edge and width; Y matters
    // only for a new one.
    if (HintWindow) {
        W->SetCaption(Text);
        W->setGeometry(X, W->y(), R.width(), W->height());
    } else {
        W->ActivateHint(QRect(X, Y, R.width(), R.height()), Text);
    }
    // Draws at once instead of waiting for the event loop, so the text is visible even if the
    // caller goes straight on with long work.
    W->repaint();
    return W;
}

THintWindow* ShowHintMessage(const QString& Text, QWidget* Form, THintWindow* HintWindow)
{
    return ShowHintMessageAt(-1, -1, Text, Form, clNone, HintWindow);
}

int MessageDlgCentered(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, QWidget* Form)
{
    struct Kind { QString Caption; QStyle::StandardPixmap Icon; bool HasIcon; };
    // Indexed by DlgType, so the order must follow the values of that enumeration. The last entry
    // shows the program's title and no icon.
    const Kind Kinds[] = {
        {QStringLiteral("Warnung"), QStyle::SP_MessageBoxWarning, true},
        {QStringLiteral("Fehler"), QStyle::SP_MessageBoxCritical, true},
        {QStringLiteral("Information"), QStyle::SP_MessageBoxInformation, true},
        {QStringLiteral("Bestätigen"), QStyle::SP_MessageBoxQuestion, true},
        {ApplicationTitle(), QStyle::SP_MessageBoxInformation, false},
    };
    struct Btn { TMsgDlgBtn Flag; const char* Name; QString Caption; int Result; };
    // Buttons appear in the order of this table, whatever flags are combined. A Result of 0, as
    // for Help, marks a button that does not close the box.
    const Btn Btns[] = {
        {mbYes, "Yes", QStringLiteral("&Ja"), mrYes},
        {mbNo, "No", QStringLiteral("&Nein"), mrNo},
        {mbOK, "OK", QStringLiteral("OK"), mrOk},
        {mbCancel, "Cancel", QStringLiteral("Abbrechen"), mrCancel},
        {mbAbort, "Abort", QStringLiteral("&Abbrechen"), mrAbort},
        {mbRetry, "Retry", QStringLiteral("&Wiederholen"), mrRetry},
        {mbIgnore, "Ignore", QStringLiteral("&Ignorieren"), mrIgnore},
        {mbAll, "All", QStringLiteral("&Alle"), 8},
        {mbNoToAll, "NoToAll", QStringLiteral("N&ein für alle"), 9},
        {mbYesToAll, "YesToAll", QStringLiteral("Ja für &alle"), 10},
        {mbHelp, "Help", QStringLiteral("&Hilfe"), 0},
        {mbClose, "Close", QStringLiteral("&Schließen"), 11},
    };
    const Kind& K = Kinds[DlgType];
    QDialog Box(Form ? Form->window() : nullptr);
    Box.setObjectName(QStringLiteral("MessageDlg"));
    Box.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Box.setWindowTitle(K.Caption);
    auto* Layout = new QVBoxLayout(&Box);
    auto* Row = new QHBoxLayout;
    if (K.HasIcon) {
        auto* Icon = new QLabel(&Box);
        Icon->setObjectName(QStringLiteral("Image"));
        Icon->setPixmap(Box.style()->standardIcon(K.Icon).pixmap(32, 32));
        Icon->setAlignment(Qt::AlignTop);
        Row->addWidget(Icon);
    }
    auto* Text = new QLabel(Msg, &Box);
    Text->setObjectName(QStringLiteral("Message"));
    Text->setWordWrap(true);
    Row->addWidget(Text, 1);
    Layout->addLayout(Row);
    auto* Buttons_ = new QHBoxLayout;
    Buttons_->addStretch(1);
    // Esc and the close box answer as Cancel, else No, else OK.
    const int Escape = (Buttons & mbCancel) ? mrCancel : (Buttons & mbNo) ? mrNo : (Buttons & mbOK) ? mrOk : mrCancel;
    bool First = true;
    for (const Btn& B : Btns) {
        if (!(Buttons & B.Flag))
            continue;
        auto* P = new QPushButton(B.Caption, &Box);
        P->setObjectName(QLatin1String(B.Name));
        // The first button shown is the default. With auto-default off, moving the focus does not
        // make another button the default.
        P->setDefault(First);
        P->setAutoDefault(false);
        First = false;
        // A copy for the lambda to capture by value, since the button is clicked after this loop
        // has ended.
        const int Result = B.Result;
        if (Result != 0)
            QObject::connect(P, &QPushButton::clicked, &Box, [&Box, Result] { Box.done(Result); });
        Buttons_->addWidget(P);
    }
    Layout->addLayout(Buttons_);
    // The box needs its final size before it can be centred.
    Box.adjustSize();
    QWidget* Center = Form ? Form : QApplication::activeWindow();
    if (Center && Center != &Box) {
        const QRect F = Center->frameGeometry();
        const QRect B = Box.frameGeometry();
        // Keeps the top left corner at or above 0: over a window at left 0 and 300 wide, a box 400
        // wide would start at -50 and is moved to 0.
        Box.move(qMax(0, F.left() + (F.width() - B.width()) / 2), qMax(0, F.top() + (F.height() - B.height()) / 2));
    }
    const int Result = ShowModalForm(Box);
    // Esc and the close box end with QDialog::Rejected, which is 0. No button closes the box with
    // 0, so this cannot be mistaken for a click.
    return Result == QDialog::Rejected ? Escape : Result;
}

int ShowMessageCentered(const QString& Msg, QWidget* Form)
{
    // OK is the only button and so also the answer for Esc, which makes the result mrOk however
    // the box is closed.
    return MessageDlgCentered(Msg, mtCustom, mbOK, Form);
}

} // namespace kl
