#include "projects/KLProjectTree.h"

#include "projects/KLProjectRights.h"
#include "projects/projectmanager.h"

#include "timing/KLClasses.h"

#include "core/KLConfiguration.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"

#include "rtl/SysUtils.h"

#include <QColor>
#include <cmath>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace kl {

namespace {

QColor ToQColor(TColor C)
{
    // TColor is $BBGGRR.
    const unsigned V = unsigned(C);
    return QColor(V & 0xFF, (V >> 8) & 0xFF, (V >> 16) & 0xFF);
}

// The light shade of a gradient colour (the cell backgrounds).
QColor Light(TColor C)
{
    return ToQColor(C).lighter(150);
}

} // namespace

int MinutesFromText(const QString& Text, bool Decimal)
{
    const QString T = Text.trimmed();
    if (T.isEmpty())
        return 0;
    if (Decimal) {
        bool Ok = false;
        const double H = QString(T).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&Ok);
        return Ok ? int(H * 60) : 0;
    }
    const int Colon = T.indexOf(QLatin1Char(':'));
    if (Colon < 0)
        return 0;
    bool OkH = false, OkM = false;
    const int H = T.left(Colon).toInt(&OkH);
    const int M = T.mid(Colon + 1).toInt(&OkM);
    return OkH && OkM ? H * 60 + M : 0;
}

TProjectTree::TProjectTree(TfrmProjectmanager* Owner, QWidget* Parent) : TdzKLCustomTree(Parent), FOwner(Owner)
{
    setObjectName(QStringLiteral("vtvProjects"));
    SetOptions(TreeOptionBit(klOpCheckboxSupport));
    struct C {
        const char* Caption;
        int Width, Min, Max;
        Qt::Alignment Align;
    };
    const Qt::Alignment L = Qt::AlignLeft | Qt::AlignVCenter, M = Qt::AlignCenter, R = Qt::AlignRight | Qt::AlignVCenter;
    const C Columns[pcCount] = {
        {"Projektname", 90, 90, 0, L}, {"Schnellzugriff", 90, 70, 120, M}, {"Preis(Std.)", 65, 60, 0, M},
        {"Aufgaben", 70, 60, 0, M},    {"Fortschritt", 80, 70, 0, M},     {"Gesamtzeit", 90, 90, 0, R},
        {"Start", 80, 80, 0, M},       {"Ende", 80, 80, 0, M},            {"Dokumente", 80, 70, 0, M},
        {"Status", 70, 70, 90, M},     {"Pauschale", 70, 60, 0, R},       {"Projektnr.", 75, 60, 0, L},
        {"Beschreibung", 150, 150, 0, L}, {"Verantwortlich", 100, 100, 0, M},
    };
    for (const C& Col : Columns) {
        TdzKLTreeColumn T;
        T.Caption = QString::fromUtf8(Col.Caption);
        T.Width = Col.Width;
        T.MinWidth = Col.Min;
        T.MaxWidth = Col.Max;
        T.Alignment = Col.Align;
        AddColumn(T);
    }
    // The initial display order.
    const int Positions[pcCount] = {0, 4, 11, 5, 12, 13, 8, 9, 7, 3, 10, 2, 1, 6};
    for (int Pos = 0; Pos < pcCount; ++Pos)
        for (int I = 0; I < pcCount; ++I)
            if (Positions[I] == Pos)
                Header()->SetColumnPosition(I, Pos);
    setMinimumHeight(60);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& Index) {
        if (!FOwner->vtvProjectsExpanding(Index))
            collapse(Index);
    });
}

TProjectRecOld* TProjectTree::Rec(const QModelIndex& Index) const
{
    TdzKLTreeNodeItem* I = Model()->Item(Index.siblingAtColumn(0));
    return I ? std::any_cast<TProjectRecOld>(&I->Data) : nullptr;
}

QModelIndex TProjectTree::AddRec(const QModelIndex& Parent, const TProjectRecOld& R, bool Checkable)
{
    return Model()->AddNode(Parent, R, Checkable);
}

TProject* TProjectTree::ProjectOf(const TProjectRecOld* R) const
{
    if (!R)
        return nullptr;
    if (R->Project)
        return R->Project;
    return GlobalProjectList && !R->Project_Nr.isEmpty() ? GlobalProjectList->FindByNr(R->Project_Nr) : nullptr;
}

QString TProjectTree::NodeKey(const QModelIndex& Index) const
{
    const TProjectRecOld* R = Rec(Index);
    return R ? R->guid_nr : QString();
}

QString TProjectTree::ProjectCellText(const QModelIndex& Index, const TProjectRecOld* R, int Column) const
{
    TProject* P = ProjectOf(R);
    if (!P)
        return Column == 0 && R ? R->nodetext : QString();
    switch (Column) {
    case pcProjektname: {
        const QModelIndex Parent = Index.parent();
        const TProjectRecOld* PR = Rec(Parent);
        if (PR && TProjectTree::IsProjectNode(PR))
            return P->Projectname();
        QString S;
        if (Model()->rowCount(Index.siblingAtColumn(0)) > 0 && !P->Teamproject)
            S = P->Projectname();
        else if (!P->MainProjectname().isEmpty() && !P->IsMainproject())
            S = P->MainProjectname() + QStringLiteral(" » ") + P->Projectname();
        else
            S = P->Projectname();
        if (!P->Clientname.isEmpty()) {
            QString ClientCaption = P->Clientname;
            if (P->Clientnumber != 0)
                ClientCaption += QStringLiteral(" [%1]").arg(P->Clientnumber);
            if (!Parent.isValid() || !PR || PR->nodetext != ClientCaption)
                S = P->Clientname + QStringLiteral(" » ") + S;
        }
        if (P->Teamproject)
            S += QStringLiteral(" *");
        return S;
    }
    case pcSchnellzugriff:
        if (P->Shortcut() <= 0)
            return QStringLiteral(" ");
        return GetHotkeyModifierText(Configuration ? Configuration->HotKeyModifier : 0) + QLatin1Char('+')
               + QChar(47 + P->Shortcut());
    case pcPreis: {
        QString S = QStringLiteral(" ");
        TProject* Main = GlobalProjectList ? GlobalProjectList->FindByNr(P->Parent_Project_Nr) : nullptr;
        const Currency UserPrice = GlobalProjectList ? GlobalProjectList->UserPricePerBillingUnit : Currency();
        if (P->GetPriceFrom == gpmProject && P->PricePerBillingUnit > Currency())
            S = Format(QStringLiteral("%.2m"), P->PricePerBillingUnit);
        else if (P->GetPriceFrom == gpmMainProject && Main && Main->GetPriceFrom == gpmProject
                 && Main->PricePerBillingUnit > Currency())
            S = Format(QStringLiteral("%.2m"), Main->PricePerBillingUnit) + QStringLiteral(" (HP)");
        else if (((P->GetPriceFrom == gpmMainProject && Main && Main->GetPriceFrom == gpmUser) || P->GetPriceFrom == gpmUser)
                 && UserPrice > Currency())
            S = Format(QStringLiteral("%.2m"), UserPrice) + QStringLiteral(" (B)");
        return S.remove(QStringLiteral(",00"));
    }
    case pcAufgaben:
        return P->TodosOpen < 1 ? QStringLiteral(" ") : QString::number(P->TodosOpen);
    case pcFortschritt:
        return P->Progress() < 1 ? QStringLiteral(" ") : QString::number(P->Progress()) + QLatin1Char('%');
    case pcGesamtzeit: {
        QString S = P->MinutesString();
        const bool Decimal = Configuration && Configuration->TimesDecimal;
        if (MinutesFromText(S, Decimal) == 0)
            S = QStringLiteral(" ");
        if (P->MinutesEstimated() > 0) {
            const int E = P->MinutesEstimated();
            const QString Est = E % 60 == 0 ? QStringLiteral("%1h").arg(E / 60)
                                             : QStringLiteral("%1h:%2m").arg(E / 60).arg(E % 60, 2, 10, QLatin1Char('0'));
            S = Est + QStringLiteral(" / ") + (S.trimmed().isEmpty() ? QStringLiteral("0:00") : S);
        }
        return S;
    }
    case pcStart:
    case pcEnde: {
        TDateTime Start = 0, End = 0;
        P->CalcStartEndDate(Start, End);
        const TDateTime D = Column == pcStart ? Start : End;
        return D == 0 ? QStringLiteral(" ") : FormatDateTime(QStringLiteral("ddddd"), D);
    }
    case pcDokumente:
        return P->DocumentCount < 1 ? QStringLiteral(" ") : QString::number(P->DocumentCount);
    case pcStatus:
        return GetProjectStateText(P->State(), false);
    case pcPauschale: {
        const Currency F = P->CalcFlatratePrice();
        return F > Currency() ? Format(QStringLiteral("%.0m"), F) : QStringLiteral(" ");
    }
    case pcProjektnr:
        return P->Projectnumber;
    case pcBeschreibung:
        return QString(P->Description).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    case pcVerantwortlich:
        return P->Verantwortlicher;
    default:
        return QString();
    }
}

QVariant TProjectTree::NodeText(const QModelIndex& Index, int Column) const
{
    const TProjectRecOld* R = Rec(Index);
    if (!R)
        return {};
    if (IsProjectNode(R))
        return ProjectCellText(Index, R, Column);
    if (Column == 0)
        return R->nodetext;
    if (Column == pcGesamtzeit && R->Nodetype == ntUser && R->UserMinutesNeeded != 0) {
        const bool Own = R->guid_nr == CurrentUserNr;
        if (!Own && !HasRight(QString::fromLatin1(rights::ZeitenAndererSehen)))
            return QString();
        const QString S = FormatMinutes(R->UserMinutesNeeded);
        return !FOwner->miPAB->isChecked() && !Own ? QLatin1Char('<') + S + QLatin1Char('>') : S;
    }
    if (Column == pcDokumente && R->Nodetype == ntDocuments) {
        TProject* P = ProjectOf(R);
        return P && P->DocumentCount > 0 ? QString::number(P->DocumentCount) : QStringLiteral(" ");
    }
    return QString();
}

QVariant TProjectTree::NodeHint(const QModelIndex& Index, int) const
{
    const TProjectRecOld* R = Rec(Index);
    if (!R)
        return {};
    if (IsProjectNode(R)) {
        TProject* P = ProjectOf(R);
        return P && !P->Description.isEmpty() ? QVariant(P->Description) : QVariant();
    }
    return R->nodecomment.isEmpty() ? QVariant() : QVariant(R->nodecomment);
}

QVariant TProjectTree::NodeForeground(const QModelIndex& Index, int Column) const
{
    const TProjectRecOld* R = Rec(Index);
    if (!R)
        return {};
    TProject* P = IsProjectNode(R) || R->Nodetype == ntUser ? ProjectOf(R) : nullptr;
    if (P && IsProjectNode(R)) {
        if (P->State() == psInactive || (Column == pcPreis && P->GetPriceFrom != gpmProject))
            return QColor(Qt::lightGray);
        if (P->Accountmode == klamNone)
            return QColor(Qt::gray);
    }
    if (R->nodecolor != clWindowText)
        return ToQColor(R->nodecolor);
    return {};
}

QVariant TProjectTree::NodeFont(const QModelIndex& Index, int Column) const
{
    const TProjectRecOld* R = Rec(Index);
    if (!R)
        return {};
    QFont F = font();
    if (!IsProjectNode(R) && R->Nodetype != ntUser) {
        F.setBold((R->nodefontstyle & 1) != 0);
        return F;
    }
    TProject* P = ProjectOf(R);
    if (!P)
        return {};
    if (R->Nodetype == ntUser) {
        F.setBold(R->guid_nr == P->Verantwortlicher_Nr && !P->Verantwortlicher_Nr.isEmpty());
        return F;
    }
    const bool Active = GlobalProjectList && GlobalProjectList->ActiveProject() == P;
    bool Bold = Active || Column == pcAufgaben || Column == pcStatus;
    if (Column == pcGesamtzeit && P->IsMainproject() && P->SubProjectCount() > 0) {
        if (P->Timeaccount)
            Bold = true;
        else if (P->MinutesNeeded > 0)
            F.setUnderline(true);
    }
    F.setBold(Bold);
    return F;
}

QVariant TProjectTree::NodeBackground(const QModelIndex& Index, int Column) const
{
    const TProjectRecOld* R = Rec(Index);
    if (!IsProjectNode(R))
        return TdzKLCustomTree::NodeBackground(Index, Column);
    TProject* P = ProjectOf(R);
    if (!P)
        return {};
    if (GlobalProjectList && GlobalProjectList->ActiveProject() == P)
        return Light(TColor(0x41CE9D));
    if (Column == pcStatus)
        switch (P->State()) {
        case psPaused: return Light(TColor(0x64C7FC));
        case psCancled: return Light(TColor(0x0000FF));
        case psFinished: return Light(TColor(0x41CE9D));
        case psAccounted: return Light(TColor(0xC19C3E));
        default: break;
        }
    const int M = MinutesFromText(P->MinutesString(), Configuration && Configuration->TimesDecimal);
    if (Column == pcStart || Column == pcEnde) {
        TDateTime Start = 0, End = 0;
        P->CalcStartEndDate(Start, End);
        const TDateTime D = Column == pcStart ? Start : End;
        const bool Applies = Column == pcStart ? M == 0 : M >= 1;
        if (D != 0 && Applies && (P->State() == psRunning || P->State() == psPaused)) {
            const int Days = int(std::floor(double(D)) - std::floor(double(Date())));
            if (Days <= 3)
                return Light(TColor(Days == 1 ? 0x2479F7 : Days == 2 ? 0x429DF9 : Days == 3 ? 0x64C7FC : 0x0000FF));
        }
    }
    if (Column == pcGesamtzeit && P->MinutesEstimated() >= 1 && M > P->MinutesEstimated())
        return Light(TColor(0x64C7FC));
    return {};
}

void TProjectTree::NodeChecked(const QModelIndex& Index, bool Checked)
{
    if (FOwner->NoCheckEvent)
        return;
    TProjectRecOld* R = Rec(Index);
    TProject* P = R ? R->Project : nullptr;
    if (!P)
        return;
    // Only a running project can be offered in the quick menus.
    if (Checked && P->State() != psRunning) {
        Model()->SetChecked(Index, false);
        return;
    }
    P->SetMenuItem(Checked);
    if (P->NeedsRefresh) {
        for (int I = 0; I < Model()->rowCount(Index); ++I)
            Model()->SetChecked(Model()->index(I, 0, Index), Checked);
        viewport()->update();
    }
}

void TProjectTree::FocusChanged(const QModelIndex& Current) { FOwner->vtvProjectsFocusChanged(Current); }

void TProjectTree::keyPressEvent(QKeyEvent* Event)
{
    const bool Enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    if (Enter && (Event->modifiers() & Qt::ControlModifier)) {
        // Start when possible, else stop.
        FOwner->DisplayStatus();
        if (FOwner->acProjektAktivieren->isEnabled())
            FOwner->acProjektAktivieren->trigger();
        else if (FOwner->acProjektDeaktivieren->isEnabled())
            FOwner->acProjektDeaktivieren->trigger();
        Event->accept();
        return;
    }
    if (Enter) {
        FOwner->vtvProjectsDblClick();
        Event->accept();
        return;
    }
    TdzKLCustomTree::keyPressEvent(Event);
}

void TProjectTree::mouseDoubleClickEvent(QMouseEvent* Event)
{
    QTreeView::mouseDoubleClickEvent(Event);
    FOwner->vtvProjectsDblClick();
}

void TProjectTree::contextMenuEvent(QContextMenuEvent* Event)
{
    const TProjectRecOld* R = Rec(FocusedNode());
    QMenu* M = nullptr;
    if (R) {
        switch (R->Nodetype) {
        case ntProjekt:
        case ntTeilprojekt: {
            // A click in a value column offers the one command of that column.
            const int Column = columnAt(Event->pos().x());
            const bool ValueColumn = (Column >= 1 && Column <= 11) || Column == 13;
            M = ValueColumn && (HasRight(QString::fromLatin1(rights::ProjektAnlegenAllgemein)) || HasRight(QString::fromLatin1(rights::ProjektBearbeiten)))
                    ? FOwner->pmUserColumns : FOwner->pmUser;
            M->setProperty("Tag", Column);
            break;
        }
        case ntTodo: M = FOwner->pmTodo; break;
        case ntUser: M = FOwner->pmUsers; break;
        case ntDocument: M = FOwner->pmDocuments; break;
        case ntClient: M = FOwner->pmClients; break;
        default: break;
        }
    }
    if (M && !M->isEmpty()) {
        FOwner->DisplayStatus();
        M->popup(Event->globalPos());
    }
    Event->accept();
}

} // namespace kl
