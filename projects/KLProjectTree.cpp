/*
 * Fills, paints and operates the tree of projects, clients, users, tasks and documents. Column 0
 * of a row carries a TProjectRecOld; Rec fetches it and ProjectOf leads from there to the
 * TProject, from which the cell methods work out text, hint, font and colours at each call. The
 * delegate asks the tree for image and cell paint, then lets the style draw the text on top.
 * Checks on project rows are handled here, while focus changes, commands and drops go to the
 * project manager window, FOwner, which also decides whether a drag may start or land.
 */
#include "projects/KLProjectTree.h"

#include "projects/KLProjectRights.h"
#include "projects/projectmanager.h"

#include "timing/KLClasses.h"

#include "core/KLConfiguration.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"

#include "trees/dzKLTreeTodo.h"

#include "base/dzWindowFuncs.h"
#include "controls/FormKLIcons.h"
#include "controls/dzLabel.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QDrag>
#include <QUrl>

namespace kl {

namespace {

// The running project's row.
const TColor ActiveColor = TColor(0x41CE9D);

// Paints the cells: gradients, the progress bar, the images of column 0
// and the mark of a hint after the caption.
class TProjectTreeDelegate : public QStyledItemDelegate {
public:
    // The tree is passed as QObject parent as well, so it deletes the delegate and FTree stays
    // valid for the delegate's lifetime.
    explicit TProjectTreeDelegate(TProjectTree* Tree) : QStyledItemDelegate(Tree), FTree(Tree) {}

    // The order matters: gradient and progress bar go straight onto the painter, then the style
    // draws icon and text over them, and the mark comes last. Wherever something was painted by
    // hand the background brush is cleared, or the style would fill the cell and hide it.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem O = Option;
        initStyleOption(&O, Index);
        const int Column = Index.column();
        if (Column == 0) {
            bool Ghosted = false;
            const int Image = FTree->NodeImageIndex(Index, Ghosted);
            TPngImageList* L = Image >= 0 ? KLIcons()->ilProjectTree : nullptr;
            // An image number beyond the end of the list leaves the row without an icon instead of
            // reading past it.
            if (L && Image < L->Count()) {
                O.icon = Ghosted ? Faded(L->Image(Image)) : L->Icon(Image);
                O.features |= QStyleOptionViewItem::HasDecoration;
                O.decorationSize = QSize(L->Width(), L->Height());
            }
        }
        const TProjectCellPaint C = FTree->CellPaint(Index, Column);
        Painter->save();
        if (C.Gradient != clNone) {
            const auto [Top, Bottom] = TProjectTree::GradientColors(C);
            DrawGradient(*Painter, Option.rect, gtVertical, {Top, Bottom});
            O.backgroundBrush = Qt::NoBrush;
        }
        // The bar covers the gradient of an active row. Frame and border take two pixels on each
        // side, so a cell 80 pixels wide leaves 76 inside, and a progress of 25 fills 76 / 100 *
        // 25 = 19 of them. Values over 100 are drawn as 100.
        if (C.Progress >= 1) {
            const QRect Frame = Option.rect.adjusted(1, 1, -1, -1);
            Painter->fillRect(Frame, Qt::white);
            Painter->setPen(TColorToQColor(TColor(0x606060)));
            // With a one-pixel pen drawRect reaches one pixel further right and down than its
            // rectangle, hence the -1 to stay on the white area.
            Painter->drawRect(Frame.adjusted(0, 0, -1, -1));
            const QRect Inner = Frame.adjusted(1, 1, -1, -1);
            const int Width = int(double(Inner.width()) / 100.0 * std::min(C.Progress, 100));
            if (Width > 0) {
                TProjectCellPaint Bar;
                Bar.Gradient = ActiveColor;
                const auto [Top, Bottom] = TProjectTree::GradientColors(Bar);
                DrawGradient(*Painter, QRect(Inner.left(), Inner.top(), Width, Inner.height()), gtVertical, {Top, Bottom});
            }
            O.backgroundBrush = Qt::NoBrush;
        }
        // Puts back the pen changed for the frame before the style uses the painter.
        Painter->restore();
        const QWidget* W = O.widget;
        QStyle* Style = W ? W->style() : QApplication::style();
        Style->drawControl(QStyle::CE_ItemViewItem, &O, Painter, W);
        if (Column == 0 && FTree->HasDescriptionMark(Index))
            PaintMark(Painter, O, Style);
    }

private:
    // DestinationIn keeps the colours and multiplies the alpha by that of the fill: an opaque
    // pixel drops from 255 to 110, a transparent one stays transparent. This needs a format with
    // an alpha channel, hence the conversion, and the painter must end before the image is turned
    // into a pixmap.
    static QIcon Faded(const QImage& Image)
    {
        QImage F = Image.convertToFormat(QImage::Format_ARGB32);
        QPainter P(&F);
        P.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        P.fillRect(F.rect(), QColor(0, 0, 0, 110));
        P.end();
        return QIcon(QPixmap::fromImage(F));
    }
    // A small triangle in the top edge, 12 pixels after the caption's end.
    static void PaintMark(QPainter* Painter, const QStyleOptionViewItem& O, QStyle* Style)
    {
        const QRect Text = Style->subElementRect(QStyle::SE_ItemViewItemText, &O, O.widget);
        // The cap keeps the four-pixel triangle inside the cell when the caption is long. With the
        // text starting at 20 and 100 pixels wide the mark begins at 132; if the cell ends at 120
        // it begins at 116.
        const int X = std::min(Text.left() + QFontMetrics(O.font).horizontalAdvance(O.text) + 12, O.rect.right() - 4);
        const int Y = O.rect.top();
        const QPolygon Mark({QPoint(X, Y), QPoint(X + 4, Y), QPoint(X + 4, Y + 4)});
        Painter->save();
        Painter->setPen(TColorToQColor(TColor(0x8686CE)));
        Painter->setBrush(TColorToQColor(TColor(0xACACDD)));
        Painter->drawPolygon(Mark);
        Painter->restore();
    }

    TProjectTree* FTree;
};

} // namespace

// Reads a displayed time back into minutes. Decimal: "1,5" gives 90, and fractions of a minute are
// cut off, so "0,33" (19.8) gives 19. Otherwise "2:05" gives 125. Empty or unreadable text gives
// 0, so callers cannot tell it from a recorded time of zero.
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
        const char* Hint;
    };
    const Qt::Alignment L = Qt::AlignLeft | Qt::AlignVCenter, M = Qt::AlignCenter, R = Qt::AlignRight | Qt::AlignVCenter;
    // The place in this table becomes the column number that the cell methods compare with the pc
    // constants, so both orders must change together. An entry too few would compile and leave a
    // zero-filled column at the end.
    const C Columns[pcCount] = {
        {"Projektname", 90, 90, 0, L, ""},
        {"Schnellzugriff", 90, 70, 120, M, "Tastaturkürzel für Schnellzugriff"},
        {"Preis(Std.)", 65, 60, 0, M, "Preis pro Abrechnungseinheit"},
        {"Aufgaben", 70, 60, 0, M, "Offene Aufgaben"},
        {"Fortschritt", 80, 70, 0, M, "Projektfortschritt"},
        {"Gesamtzeit", 90, 90, 0, R, "Summierte Gesamtzeit"},
        {"Start", 80, 80, 0, M, "Beginn des Projekt"},
        {"Ende", 80, 80, 0, M, "Ende des Projekts"},
        {"Dokumente", 80, 70, 0, M, "Anzahl der Verknüpften Dokumente"},
        {"Status", 70, 70, 90, M, ""},
        {"Pauschale", 70, 60, 0, R, "Pauschalpreis"},
        {"Projektnr.", 75, 60, 0, L, ""},
        {"Beschreibung", 150, 150, 0, L, ""},
        {"Verantwortlich", 100, 100, 0, M, "Verantwortlicher"},
    };
    for (const C& Col : Columns) {
        TdzKLTreeColumn T;
        T.Caption = QString::fromUtf8(Col.Caption);
        T.Width = Col.Width;
        T.MinWidth = Col.Min;
        T.MaxWidth = Col.Max;
        T.Alignment = Col.Align;
        SetColumnHint(AddColumn(T), QString::fromUtf8(Col.Hint));
    }
    // The initial display order.
    const int Positions[pcCount] = {0, 4, 11, 5, 12, 13, 8, 9, 7, 3, 10, 2, 1, 6};
    // Positions is indexed by column and holds the place on screen: column 12 (Beschreibung) has 1
    // and so stands directly after the project name. Places are filled from the left, so a column
    // being placed comes from further right and leaves those already set where they are.
    for (int Pos = 0; Pos < pcCount; ++Pos)
        for (int I = 0; I < pcCount; ++I)
            if (Positions[I] == Pos)
                Header()->SetColumnPosition(I, Pos);
    setMinimumHeight(60);
    setItemDelegate(new TProjectTreeDelegate(this));
    setDragEnabled(true);
    setDropIndicatorShown(true);
    // Only the viewport is switched on. The flag of the tree itself stands for files from outside,
    // which AcceptsDrag tests, while rows dragged within the program must arrive in either case.
    viewport()->setAcceptDrops(true);
    // The signal comes after the node has opened, so a refusal by the window has to close it
    // again.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& Index) {
        if (!FOwner->vtvProjectsExpanding(Index))
            collapse(Index);
    });
}

// The record sits in column 0, so an index of any column is first moved there. The pointer form of
// any_cast gives null for data of another type instead of throwing. The result points into the
// node's own data and must not be kept beyond the node.
TProjectRecOld* TProjectTree::Rec(const QModelIndex& Index) const
{
    TdzKLTreeNodeItem* I = Model()->Item(Index.siblingAtColumn(0));
    return I ? std::any_cast<TProjectRecOld>(&I->Data) : nullptr;
}

QModelIndex TProjectTree::AddRec(const QModelIndex& Parent, const TProjectRecOld& R, bool Checkable)
{
    return Model()->AddNode(Parent, R, Checkable);
}

// The pointer in the record wins; without one the project is looked up by its number. Both can
// fail, so callers have to expect null.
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

// Number columns give a single space for "nothing to show", not an empty string, so anyone testing
// the result for emptiness must trim it first. A row whose project cannot be found still shows its
// node text in column 0.
QString TProjectTree::ProjectCellText(const QModelIndex& Index, const TProjectRecOld* R, int Column) const
{
    TProject* P = ProjectOf(R);
    if (!P)
        return Column == 0 && R ? R->nodetext : QString();
    switch (Column) {
    // Below another project the plain name is enough. Elsewhere the missing context is put in
    // front: project "Web" without child rows, of main project "Relaunch" and client "Muster" with
    // number 12, reads "Muster » Relaunch » Web", but "Relaunch » Web" under a node captioned
    // "Muster [12]". The client caption built here must match the text of the client nodes, or the
    // name appears twice. Team projects get a " *".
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
        // Shortcut counts from 1 while the keys start at 0: 1 gives character 48, "0", and 10
        // gives 57, "9".
        return GetHotkeyModifierText(Configuration ? Configuration->HotKeyModifier : 0) + QLatin1Char('+')
               + QChar(47 + P->Shortcut());
    // Looks for the price where GetPriceFrom points: at the project itself, at its main project,
    // marked (HP), or at the user, marked (B), the last also when the main project refers to the
    // user. A price of zero or less leaves the cell blank.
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
        // Drops empty decimals where the comma is the decimal mark: "85,00" becomes "85", "85,50"
        // stays.
        return S.remove(QStringLiteral(",00"));
    }
    case pcAufgaben:
        return P->TodosOpen < 1 ? QStringLiteral(" ") : QString::number(P->TodosOpen);
    case pcFortschritt:
        return P->Progress() < 1 ? QStringLiteral(" ") : QString::number(P->Progress()) + QLatin1Char('%');
    case pcGesamtzeit: {
        QString S = P->MinutesString();
        const bool Decimal = Configuration && Configuration->TimesDecimal;
        // The text has to be read in the same notation MinutesString used, which is why the
        // decimal setting is passed along.
        if (MinutesFromText(S, Decimal) == 0)
            S = QStringLiteral(" ");
        // The estimate goes in front of the recorded time: 120 minutes give "2h", 125 give
        // "2h:05m", and without any recorded time the cell reads "2h / 0:00".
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
        // Keeps the row on one line; the hint from NodeHint still shows the breaks.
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
        // One's own time needs no right; that of others is blank without it. While miPAB is
        // unchecked, other users' times appear in angle brackets.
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
        // These tests come before the node's own colour, so an inactive project is light grey
        // throughout. In the price column a price that is not the project's own is light grey too,
        // which sets (HP) and (B) apart.
        if (P->State() == psInactive || (Column == pcPreis && P->GetPriceFrom != gpmProject))
            return QColor(Qt::lightGray);
        if (P->Accountmode == klamNone)
            return QColor(Qt::gray);
    }
    // clWindowText counts as "no colour set"; the empty result leaves the choice to the view.
    if (R->nodecolor != clWindowText)
        return TColorToQColor(R->nodecolor);
    return {};
}

QVariant TProjectTree::NodeFont(const QModelIndex& Index, int Column) const
{
    const TProjectRecOld* R = Rec(Index);
    if (!R)
        return {};
    QFont F = font();
    if (!IsProjectNode(R) && R->Nodetype != ntUser) {
        // Bit 0 of nodefontstyle means bold; the other bits are not looked at here.
        F.setBold((R->nodefontstyle & 1) != 0);
        return F;
    }
    TProject* P = ProjectOf(R);
    if (!P)
        return {};
    if (R->Nodetype == ntUser) {
        // The second test keeps a user row without a key from turning bold in a project that has
        // no Verantwortlicher_Nr.
        F.setBold(R->guid_nr == P->Verantwortlicher_Nr && !P->Verantwortlicher_Nr.isEmpty());
        return F;
    }
    const bool Active = GlobalProjectList && GlobalProjectList->ActiveProject() == P;
    bool Bold = Active || Column == pcAufgaben || Column == pcStatus;
    // For a main project with sub-projects the total is bold if it has a time account, otherwise
    // underlined once it has minutes of its own in MinutesNeeded.
    if (Column == pcGesamtzeit && P->IsMainproject() && P->SubProjectCount() > 0) {
        if (P->Timeaccount)
            Bold = true;
        else if (P->MinutesNeeded > 0)
            F.setUnderline(true);
    }
    F.setBold(Bold);
    return F;
}

void TProjectTree::SetColumnCaption(int Column, const QString& Caption)
{
    if (Column < 0 || Column >= int(FColumns.size()) || FColumns[size_t(Column)].Caption == Caption)
        return;
    FColumns[size_t(Column)].Caption = Caption;
    // Changing the stored caption does not repaint anything by itself; this signal makes the
    // header read it again. An unchanged caption or a column out of range has returned before.
    emit Model()->headerDataChanged(Qt::Horizontal, Column, Column);
}

QVariant TProjectTree::NodeBackground(const QModelIndex& Index, int Column) const
{
    // Project rows are painted by the delegate (CellPaint).
    if (IsProjectNode(Rec(Index)))
        return {};
    return TdzKLCustomTree::NodeBackground(Index, Column);
}

std::pair<TColor, TColor> TProjectTree::GradientColors(const TProjectCellPaint& Paint)
{
    const TColor Light = ColorAdjustLuma(Paint.Gradient, 50);
    // The bottom colour is the darker one. The active row fades less (0.9) than a single coloured
    // cell (0.8).
    return {Light, ScaleColorBrightness(Light, Paint.ActiveRow ? 0.9 : 0.8)};
}

// Collects what the delegate paints behind the text. The colour of the active row is set first and
// a column's own colour may replace it, so an overdue date stays visible on the running project.
TProjectCellPaint TProjectTree::CellPaint(const QModelIndex& Index, int Column) const
{
    TProjectCellPaint C;
    const TProjectRecOld* R = Rec(Index);
    TProject* P = IsProjectNode(R) ? ProjectOf(R) : nullptr;
    if (!P)
        return C;
    if (GlobalProjectList && GlobalProjectList->ActiveProject() == P) {
        C.Gradient = ActiveColor;
        C.ActiveRow = true;
    }
    const auto Column_ = [&C](TColor Colour) {
        C.Gradient = Colour;
        // Clearing the flag gives the cell the stronger gradient even within the active row.
        C.ActiveRow = false;
    };
    const int M = MinutesFromText(P->MinutesString(), Configuration && Configuration->TimesDecimal);
    switch (Column) {
    case pcStatus:
        // A TColor holds blue, green and red from the high byte to the low one, so 0x0000FF is
        // red. States not listed keep the colour of the row.
        switch (P->State()) {
        case psPaused: Column_(TColor(0x64C7FC)); break;
        case psCancled: Column_(TColor(0x0000FF)); break;
        case psFinished: Column_(TColor(0x41CE9D)); break;
        case psAccounted: Column_(TColor(0xC19C3E)); break;
        default: break;
        }
        break;
    case pcFortschritt:
        if (P->Progress() >= 1)
            C.Progress = P->Progress();
        break;
    case pcStart:
    case pcEnde: {
        TDateTime Start = 0, End = 0;
        P->CalcStartEndDate(Start, End);
        const TDateTime D = Column == pcStart ? Start : End;
        // A start date only matters while nothing has been recorded, an end date only once at
        // least one minute has.
        const bool Applies = Column == pcStart ? M == 0 : M >= 1;
        if (D != 0 && Applies && (P->State() == psRunning || P->State() == psPaused)) {
            // Whole days from today: the nearer, the redder; due or past: red.
            const int Days = int(std::floor(double(D)) - std::floor(double(Date())));
            // Both dates lose their time of day first: an end at 45000.75 seen on day 44999 is 1
            // day away and gets 0x2479F7. Four days or more get no colour, 0 and negative values
            // get red.
            if (Days <= 3)
                Column_(TColor(Days == 1 ? 0x2479F7 : Days == 2 ? 0x429DF9 : Days == 3 ? 0x64C7FC : 0x0000FF));
        }
        break;
    }
    case pcGesamtzeit:
        // Reaching the estimate is still fine: with 120 minutes estimated the colour starts at
        // 121.
        if (P->MinutesEstimated() >= 1 && M > P->MinutesEstimated())
            Column_(TColor(0x64C7FC));
        break;
    default:
        break;
    }
    return C;
}

// Gives the image number in ilProjectTree, or -1 for none. The active project comes first, then
// the state, and the project's own icon shows only if neither has an image. Ghosted is reset at
// the start because the caller passes it by reference.
int TProjectTree::NodeImageIndex(const QModelIndex& Index, bool& Ghosted) const
{
    Ghosted = false;
    TProjectRecOld* R = Rec(Index);
    if (!R)
        return -1;
    if (!IsProjectNode(R))
        return R->nodeimageindex;
    TProject* P = ProjectOf(R);
    if (!P)
        return -1;
    if (GlobalProjectList && GlobalProjectList->ActiveProject() == P)
        return 0;
    switch (P->State()) {
    case psPaused: return 2;
    case psCancled: return 3;
    case psFinished: return 1;
    case psInactive: Ghosted = true; return 5;
    default: break;
    }
    // Icons below 10 count as 10, which stands for none.
    return P->Icon <= 10 ? -1 : P->Icon;
}

bool TProjectTree::HasDescriptionMark(const QModelIndex& Index) const
{
    const TProjectRecOld* R = Rec(Index);
    if (!R)
        return false;
    if (R->Nodetype == ntClient)
        return !R->nodecomment.isEmpty();
    // A description of blanks alone gets no mark.
    const TProject* P = IsProjectNode(R) ? ProjectOf(R) : nullptr;
    return P && !P->Description.trimmed().isEmpty();
}

void TProjectTree::NodeChecked(const QModelIndex& Index, bool Checked)
{
    // Lets the window set check marks without project settings being changed in turn.
    if (FOwner->NoCheckEvent)
        return;
    TProjectRecOld* R = Rec(Index);
    TProject* P = R ? R->Project : nullptr;
    if (!P)
        return;
    // Only a running project can be offered in the quick menus.
    if (Checked && P->State() != psRunning) {
        // Takes the tick back, so the box does not claim a menu entry that was never made.
        Model()->SetChecked(Index, false);
        return;
    }
    P->SetMenuItem(Checked);
    // Read only after SetMenuItem, so that a change made by that call counts. The child rows then
    // take over the same check.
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
    // Enter without Ctrl does the same as a double click.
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
    // The row is taken from the focus, only the column from the mouse position.
    const TProjectRecOld* R = Rec(FocusedNode());
    QMenu* M = nullptr;
    if (R) {
        switch (R->Nodetype) {
        case ntProjekt:
        case ntTeilprojekt: {
            // A click in a value column offers the one command of that column.
            const int Column = columnAt(Event->pos().x());
            // Leaves out column 0 (Projektname) and column 12 (Beschreibung). To the right of the
            // last column columnAt gives -1, which also leads to pmUser.
            const bool ValueColumn = (Column >= 1 && Column <= 11) || Column == 13;
            M = ValueColumn && (HasRight(QString::fromLatin1(rights::ProjektAnlegenAllgemein)) || HasRight(QString::fromLatin1(rights::ProjektBearbeiten)))
                    ? FOwner->pmUserColumns : FOwner->pmUser;
            // Tells the menu's commands which column was clicked.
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
    // Accepted even without a menu, so that the parent widget does not open one of its own.
    Event->accept();
}

bool TProjectTree::event(QEvent* Event)
{
    // The base class has to go first: it copies the tree's flag to the viewport, and would undo a
    // correction made before it.
    const bool Result = TdzKLCustomTree::event(Event);
    // Switching the desktop's files off switches the viewport off too.
    if (Event->type() == QEvent::AcceptDropsChange && !viewport()->acceptDrops())
        viewport()->setAcceptDrops(true);
    return Result;
}

void TProjectTree::startDrag(Qt::DropActions)
{
    // The pressed node has the focus; the window decides whether it may go.
    const QModelIndex Node = FocusedNode();
    if (!FOwner->vtvProjectsDragAllowed(Node))
        return;
    // QDrag must live on the heap, as Qt deletes it after the drag; it also takes over the mime
    // data. The key in that data is not read by the drop methods below, which go by
    // Event->source().
    auto* Drag = new QDrag(this);
    auto* Data = new QMimeData;
    Data->setData(QStringLiteral("application/x-kelvo-projecttree"), NodeKey(Node).toUtf8());
    Drag->setMimeData(Data);
    Drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

// Null data or data without URLs gives an empty list, which the callers take as nothing to accept.
QStringList TProjectTree::DroppedFiles(const QMimeData* Data)
{
    QStringList Files;
    if (!Data || !Data->hasUrls())
        return Files;
    // Only local files: nothing is fetched from elsewhere.
    for (const QUrl& U : Data->urls())
        if (U.isLocalFile())
            Files << U.toLocalFile();
    return Files;
}

// Shared by move and drop, so both judge a position alike. Without a source the drag comes from
// another program: it needs the tree's own flag and at least one local file. With a source the
// window decides. Target and OnNode are set in either case; Target is invalid over the empty area.
bool TProjectTree::AcceptsDrag(QDropEvent* Event, QModelIndex& Target, bool& OnNode) const
{
    const QPoint Pos = Event->position().toPoint();
    Target = indexAt(Pos).siblingAtColumn(0);
    OnNode = DropsOnNode(this, Target, Pos);
    if (!Event->source())
        return acceptDrops() && !DroppedFiles(Event->mimeData()).isEmpty();
    return FOwner->vtvProjectsDragOver(Event->source(), Target, OnNode);
}

// Tests only the kind of drag, not the position: if the entry is ignored, Qt sends no move events,
// and a node further down could never be reached.
void TProjectTree::dragEnterEvent(QDragEnterEvent* Event)
{
    const bool Files = !Event->source() && acceptDrops() && !DroppedFiles(Event->mimeData()).isEmpty();
    if (Files || qobject_cast<TdzKLCustomTree*>(Event->source()))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TProjectTree::dragMoveEvent(QDragMoveEvent* Event)
{
    QModelIndex Target;
    bool OnNode = false;
    if (AcceptsDrag(Event, Target, OnNode)) {
        // Ctrl alone copies, and only within this tree; Ctrl with Shift moves. accept() is used
        // below because acceptProposedAction would overwrite the action chosen here.
        if (Event->source() == this && (Event->modifiers() & Qt::ControlModifier) && !(Event->modifiers() & Qt::ShiftModifier))
            Event->setDropAction(Qt::CopyAction);
        else
            Event->setDropAction(Qt::MoveAction);
        Event->accept();
    } else {
        Event->ignore();
    }
}

void TProjectTree::dropEvent(QDropEvent* Event)
{
    QModelIndex Target;
    bool OnNode = false;
    // Asked again for the drop point, which also supplies the Target and OnNode handed to the
    // window. The window gets the modifiers as well and can tell copying from moving by them.
    if (!AcceptsDrag(Event, Target, OnNode)) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
    if (!Event->source())
        FOwner->DropFilesOnProjects(DroppedFiles(Event->mimeData()), Target);
    else
        FOwner->vtvProjectsDragDrop(Event->source(), Target, OnNode, Event->modifiers());
}

} // namespace kl
