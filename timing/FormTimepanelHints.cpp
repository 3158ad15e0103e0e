// The time bar's information windows: hovering over a value opens a small
// window below it with the running task, the open tasks, the user's working
// times, the documents or the time and cost sums of the running project.
#include "timing/FormTimepanel.h"

#include "timing/FormFavorites.h"
#include "timing/FormMain.h"
#include "timing/KLClasses.h"

#include "base/dzDb.h"
#include "base/dzString.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzHint.h"
#include "controls/dzLabel.h"
#include "controls/dzPanel.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsTexts.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace kl {

namespace {

// Pads captions of different lengths to one length before the tab: "Heute" plus 9 blanks has the
// 14 characters of "Aktuelle Woche", and "Projekt:" plus 15 the 23 of "Tagessumme:" plus 12.
// Whoever changes a caption's wording has to adapt its count.
QString Blanks(int N) { return QString(N, QLatin1Char(' ')); }

// The running project, or nullptr in a pause or without one.
TProject* RunningProject()
{
    // A missing project list and a mode other than pmProject both end in nullptr, so callers test
    // one pointer. A result that is not null also proves that GlobalProjectList exists, which the
    // handlers below rely on.
    TProjectList* PL = GlobalProjectList;
    return PL && PL->ProjectMode() == TProjectMode::pmProject ? PL->ActiveProject() : nullptr;
}

// The stamp minutes that count for the day and period totals: the totals
// hold only billable stamps, so the running one counts only when billable.
int CountedStampMinutes(int Stamp)
{
    // With 25 stamp minutes the result is 25 for a billable project, but 0 for klamNone or when no
    // project is active.
    TProjectList* PL = GlobalProjectList;
    TProject* P = PL ? PL->ActiveProject() : nullptr;
    return P && P->Accountmode != klamNone ? Stamp : 0;
}

// Count is kept beside Text so that callers can choose which windows to open without examining the
// text.
struct TDocumentRows {
    QString Text;
    int Count = 0;
};

// The documents shown in the bar's windows: live, within the user's
// security level, marked for the time bar, ordered by title, and matching
// Condition; numbered "1. title", one a line.
TDocumentRows DocumentRows(const QString& Condition, QVariantList Params)
{
    TDocumentRows R;
    TProjectList* PL = GlobalProjectList;
    // The security level belongs to the first question mark of the statement, ahead of those in
    // Condition, so it has to be the first parameter. Params is a copy, so the caller's list stays
    // as it was. Without a project list the level is 0.
    Params.prepend(PL ? PL->UserSecuritylevel : 0);
    // Condition becomes part of the statement as written; its values travel in Params, in the
    // order of its question marks. A Condition with two of them therefore runs with three
    // parameters.
    auto D = OpenSQL(QStringLiteral("select parameter, title, document_nr from documents where storniert is null and securitylevel <= ? and showintimepanel <> 0 and ")
                         + Condition + QStringLiteral(" order by ") + SQLNameOrder("title"),
                     false, nullptr, Params);
    QStringList Lines;
    // A null dataset skips the loop and yields Count 0, which looks the same as a query without
    // rows. Count is raised before it is printed, so numbering starts at 1.
    for (; D && !D->Eof(); D->Next())
        Lines << QString::number(++R.Count) + QStringLiteral(". ") + D->FieldByName(QStringLiteral("title"))->AsString();
    R.Text = Lines.join(QLatin1Char('\n'));
    return R;
}

} // namespace

int TfrmTimePanel::HintMaxY() const
{
    // A free bar at the bottom of the work area: the windows stay above it.
    const QRect Area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // In a work area 1040 high, a bar 30 high at y 1010 reaches the end (1010 + 30 = 1040) and the
    // limit becomes 1010, the bar's own top. At y 500 the result is -1.
    if (y() + height() >= Area.height())
        return Area.height() - height();
    return -1;
}

// Only x comes from the label; y is the bar's lower edge, so the windows of all values start at
// the same height wherever a label sits within the bar.
QPoint TfrmTimePanel::HintPoint(const QWidget* Label) const
{
    // Just below the left end of the value.
    return QPoint(ScreenPoint(Label, QPoint(0, 0)).x(), ScreenPoint(this, QPoint(0, height())).y());
}

// The header is set between the marks \hs and \he in front of the body. Callers store the result
// in their hw member, because that pointer is what keeps a second window from opening and what the
// leave handler closes.
TdzHintwindow* TfrmTimePanel::OpenHint(const QPoint& At, const QString& Header, const QString& Body, int FixedWidth)
{
    // Placed by the bar itself: a target form would centre the window on it.
    return ShowHintPopupAt(At.x(), At.y(), QStringLiteral("\\hs") + Header + QStringLiteral("\\he") + Body, 0, hsAbout,
                           FixedWidth, nullptr, clNone, nullptr, HintMaxY());
}

void TfrmTimePanel::FreeHints()
{
    // The list holds the addresses of the members, so FreeHintPopup works on the members
    // themselves and not on copies. A new hint window member has to be added here, or it stays
    // open when the others close.
    for (TdzHintwindow** W : {&hwActiveTodo, &hwTodo, &hwUser, &hwDocuments, &hwDocumentsMain, &hwDocumentsClient, &hwTimes})
        FreeHintPopup(*W, false);
}

void TfrmTimePanel::RaiseOnHover()
{
    // The null test has to come first, since the remaining conditions read Configuration. The
    // enter handlers call this ahead of their own checks for a running project or an open window,
    // so the bar rises even when no window opens.
    if (!Configuration || !Configuration->UseAppbar || Configuration->UseAppbarPos != ABE_TOP
        || !Configuration->TimeWindowBringToFrontOnMouseOver)
        return;
    ForceAppForeground();
    raise();
    BringToolwindowsToFrontNoActivate();
}

void TfrmTimePanel::lbActiveProjectMouseEnter(QWidget* Sender)
{
    RaiseOnHover();
    if (Sender != lbActiveProject || hwActiveTodo)
        return;
    TProjectList* PL = GlobalProjectList;
    // RunningProject() has to stay the first condition: it rules out a null PL before PL is read.
    // A subject of blanks only counts as no task.
    if (!RunningProject() || PL->ActiveTodo_Nr().isEmpty() || PL->ActiveTodoSubject.trimmed().isEmpty())
        return;
    hwActiveTodo = OpenHint(HintPoint(lbActiveProject), QStringLiteral("Laufende Aufgabe"), PL->ActiveTodoSubject);
}

void TfrmTimePanel::lbActiveProjectMouseLeave() { FreeHintPopup(hwActiveTodo, false); }

void TfrmTimePanel::lbTasksMouseEnter()
{
    RaiseOnHover();
    TProject* Active = RunningProject();
    // The test for an open window precedes the query, so entering again neither reads the database
    // nor overwrites the pointer to the window on show.
    if (hwTodo || !Active)
        return;
    // Ascending priority puts 0 ahead of 1, so the tasks marked "(!)" below come before those with
    // a higher number; equal priorities follow by date.
    auto D = OpenSQL(QStringLiteral("select itemdate,text,priority from todo where donedate is null and storniert is null and user_nr = ? and project_nr = ? order by priority,itemdate"),
                     false, nullptr, {GlobalProjectList->User_Nr(), Active->Project_Nr});
    QStringList Rows;
    for (; D && !D->Eof(); D->Next()) {
        TField* Due = D->FieldByName(QStringLiteral("itemdate"));
        // A task without a date keeps the bare " : ". A date of ten characters gives a prefix of
        // 13 and so an indent of 21.
        const QString Prefix = (Due->IsNull() ? QString() : DateToStr(Due->AsDateTime())) + QStringLiteral(" : ");
        // Long texts go on in lines indented past the date.
        QString Text = WrapText(D->FieldByName(QStringLiteral("text"))->AsString(), 60, int(Prefix.size()) + 8, false, QString());
        // Rows are joined with a plain line feed, so the breaks inside a wrapped text are brought
        // to the same form.
        Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (D->FieldByName(QStringLiteral("priority"))->AsInteger() == 0)
            Text += QStringLiteral(" (!)");
        Rows << Prefix + Text;
    }
    hwTodo = OpenHint(HintPoint(lbTasks), QStringLiteral("Offene Aufgaben für aktives Projekt"),
                      Rows.isEmpty() ? QStringLiteral("< keine >") : Rows.join(QLatin1Char('\n')));
}

void TfrmTimePanel::lbTasksMouseLeave() { FreeHintPopup(hwTodo, false); }

// Reads the project list without a test; lbBenutzernameMouseEnter checks it before calling.
QString TfrmTimePanel::UserHintText() const
{
    TProjectList* PL = GlobalProjectList;
    // Taken once, so the three periods grow by the same amount: with 25 billable minutes running,
    // a day sum of 420 shows as 445.
    const int Stamp = CountedStampMinutes(StampMinutes());
    const std::pair<QString, TSummentyp> Lines[] = {{QStringLiteral("Heute") + Blanks(9), stTag},
                                                     {QStringLiteral("Aktuelle Woche"), stWoche},
                                                     {QStringLiteral("Aktueller Monat"), stMonat}};
    QStringList Out;
    for (const auto& [Caption, Period] : Lines)
        Out << Caption + QStringLiteral("\t:   ") + FormatMinutes(PL->GesamtSumme(Period) + Stamp);
    // The text carries its own header marks because it is used whole, both to open the window and
    // to replace the text of an open one.
    return QStringLiteral("\\hsArbeitszeiten\\he") + Out.join(QLatin1Char('\n'));
}

void TfrmTimePanel::lbBenutzernameMouseEnter(QWidget* Sender)
{
    if (!GlobalProjectList)
        return;
    // This path neither raises the bar nor opens a window, so a periodic render cannot bring the
    // bar to the front.
    if (!Sender) {
        // The render: an open window takes the new sums in place.
        if (hwUser)
            UpdateHintPopupText(hwUser, UserHintText());
        return;
    }
    RaiseOnHover();
    if (hwUser)
        return;
    const QPoint At = HintPoint(lbBenutzername);
    // Opened directly and not through OpenHint, which would put a second header before the one
    // already in the text.
    hwUser = ShowHintPopupAt(At.x(), At.y(), UserHintText(), 0, hsAbout, 180, nullptr, clNone, nullptr, HintMaxY());
}

void TfrmTimePanel::lbBenutzernameMouseLeave() { FreeHintPopup(hwUser, false); }

void TfrmTimePanel::lbDocumentsMouseEnter()
{
    RaiseOnHover();
    TProject* Active = RunningProject();
    // The three windows count as one group: while one of them is open, none is opened anew.
    if (!Active || hwDocuments || hwDocumentsMain || hwDocumentsClient)
        return;
    const TDocumentRows Own = DocumentRows(QStringLiteral("document_nr in (select document_nr from documentprojects where project_nr = ? and storniert is null)"),
                                           {Active->Project_Nr});
    // Takes documents flagged ProjectGlobal from projects under the same parent, leaving out the
    // running project, whose documents the first query has already listed.
    const TDocumentRows Main = DocumentRows(QStringLiteral("ProjectGlobal <> 0 and document_nr in (select document_nr from documentprojects where parent_project_nr = ? and project_nr <> ? and storniert is null)"),
                                            {Active->Parent_Project_Nr, Active->Project_Nr});
    const QPoint At = HintPoint(lbDocuments);
    // Stacks the windows: after one at y 40 with height 60 the next starts at y 100. Without a
    // window above, it starts at the label's own point.
    auto Below = [At](const TdzHintwindow* W) { return W ? QPoint(At.x(), W->y() + W->height()) : At; };
    // With no own documents but 3 general ones, this window is left out and the general one takes
    // its place. "< keine >" appears only when both lists are empty; client documents play no part
    // in that choice.
    if (Own.Count > 0 || Main.Count == 0)
        hwDocuments = OpenHint(At, QStringLiteral("Dokumente"), Own.Count > 0 ? Own.Text : QStringLiteral("< keine >"));
    if (Main.Count > 0)
        hwDocumentsMain = OpenHint(Below(hwDocuments), QStringLiteral("Allgemeine Projektdokumente"), Main.Text);
    if (!Active->Client_Nr().isEmpty()) {
        // Only documents filed under the client without a project are taken, so those of the
        // client's individual projects do not appear here.
        const TDocumentRows Client = DocumentRows(QStringLiteral("document_nr in (select document_nr from documentprojects where project_nr is null and client_nr = ? and storniert is null)"),
                                                  {Active->Client_Nr()});
        if (Client.Count > 0)
            hwDocumentsClient = OpenHint(Below(hwDocumentsMain ? hwDocumentsMain : hwDocuments),
                                         QStringLiteral("Kundendokumente"), Client.Text);
    }
}

void TfrmTimePanel::lbDocumentsMouseLeave()
{
    // All three have to go together, since one left open would block the next
    // lbDocumentsMouseEnter.
    FreeHintPopup(hwDocuments, false);
    FreeHintPopup(hwDocumentsMain, false);
    FreeHintPopup(hwDocumentsClient, false);
}

void TfrmTimePanel::lbTimeMouseEnter(QWidget* Sender)
{
    RaiseOnHover();
    TProjectList* PL = GlobalProjectList;
    if (hwTimes || !PL || !Configuration)
        return;
    const int Stamp = StampMinutes();
    const QPoint At = HintPoint(Sender ? Sender : lbTime);
    // Handled before the running project is required, so the day total can also be shown in a
    // pause.
    if (Sender == lbTimeTotal) {
        hwTimes = OpenHint(At, QStringLiteral("Arbeitszeit") + Blanks(6),
                           QStringLiteral("Heute:\t") + FormatMinutes(CountedStampMinutes(Stamp) + PL->MinutesDayGesamt));
        return;
    }
    TProject* Active = RunningProject();
    if (!Active)
        return;
    // For other account modes lbMoney falls through to the time sums below.
    if (Sender == lbMoney && Active->Accountmode == klamInternalAndExternal) {
        QString Caption;
        // The amount follows the display mode: 20 stamp minutes and 100 earlier ones today are
        // priced as 20 for the session but as 120 for the day sum. The mode also picks the
        // caption.
        int Minutes = Stamp;
        switch (Configuration->DisplayMode) {
        case dmSession: Caption = QStringLiteral("Aktuelle Sitzung:"); break;
        case dmProjektTagesSumme:
            Caption = QStringLiteral("Tagessumme:") + Blanks(12);
            Minutes += Active->MinutesDay;
            break;
        case dmProjektsumme:
            Caption = QStringLiteral("Projekt:") + Blanks(15);
            Minutes += Active->MinutesNeeded;
            break;
        default: break;
        }
        const Currency Amount = PL->BerechneKosten(Minutes, Active->BillingUnit, Active->PricePerBillingUnit, false,
                                                   Active->GetPriceFrom, PL->UserPricePerBillingUnit, PL->UserBillingUnit,
                                                   PL->UserAbrechnungsfaktor, Active->Parent_Project_Nr, rmmOff);
        const double Rounded = std::round(Amount.ToDouble());
        // Tests the rounded value, so a cost of 0.40 leaves the caption without an amount instead
        // of showing a zero.
        if (Rounded != 0)
            Caption += Format(QStringLiteral("\t%.0m"), Rounded);
        hwTimes = OpenHint(At, QStringLiteral("Verrechenbare Kosten für aktuelles Projekt"), Caption, 320);
        return;
    }
    const QString From = FormatDateTime(ShortTimeFormatText, Active->TimeActivated);
    // Below one full minute the end stays empty, and the session line closes with an open range
    // such as "(09:15 - )".
    const QString Till = Stamp >= 1 ? FormatDateTime(ShortTimeFormatText, Now()) : QString();
    QStringList Lines;
    Lines << QStringLiteral("Aktuelle Sitzung:\t") + FormatMinutes(Stamp) + Format(QStringLiteral(" (%s - %s)"), From, Till);
    // The project sums add the stamp as it is, billable or not, unlike the user's totals, which go
    // through CountedStampMinutes.
    Lines << QStringLiteral("Tagessumme:") + Blanks(12) + QStringLiteral("\t") + FormatMinutes(Stamp + Active->MinutesDay);
    // A main project needs one line; a sub-project shows its own sum and then that of its parent,
    // each increased by the running stamp.
    if (Active->IsMainproject()) {
        Lines << QStringLiteral("Projekt:") + Blanks(15) + QStringLiteral("\t") + FormatMinutes(Stamp + Active->MinutesNeeded);
    } else {
        Lines << QStringLiteral("Unterprojekt:") + Blanks(10) + QStringLiteral("\t") + FormatMinutes(Stamp + Active->MinutesNeeded);
        Lines << QStringLiteral("Hauptprojekt:") + Blanks(10) + QStringLiteral("\t")
                     + FormatMinutes(Stamp + PL->ProjektSumme(Active->Parent_Project_Nr, true));
    }
    hwTimes = OpenHint(At, QStringLiteral("Projektsummen für aktuelles Projekt"), Lines.join(QLatin1Char('\n')), 320);
}

// May run with hwTimes still nullptr, as entering opens nothing for the project values while no
// project is running.
void TfrmTimePanel::lbTimeMouseLeave() { FreeHintPopup(hwTimes, false); }

} // namespace kl
