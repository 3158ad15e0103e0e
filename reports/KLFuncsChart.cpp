/*
 * Fills Qt Charts views inside a TKLChart with a bar, pie or area series and serves their context
 * menu. For hours per month, control runs from a hook to a database query, whose rows are gathered
 * into one hour list per user, aligned with the list of months, and then become bar sets; the
 * series charts get their values from the caller. Both paths empty the chart, add the new series
 * and then apply the shared style, which colours whatever series it finds. Menu commands find
 * their chart through a property that the chart sets on the menu just before it opens.
 * InstallChartHelpers has to run before other windows can reach the charts through the hooks.
 */
#include "reports/KLFuncsChart.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "core/KLFuncsTexts.h"
#include "projects/KLProjectsHooks.h"
#include "report/frxPreview.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QClipboard>
#include <QAreaSeries>
#include <QContextMenuEvent>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QPieSeries>
#include <QLegend>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QValueAxis>
#include <QVBoxLayout>

#include <utility>

namespace kl {

// The loops in ApplyChartStyle wrap with a fixed 8, so a change to the number of colours has to be
// made there too. Area series use entry 0 for the fill and entry 4 for the border.
const QColor ChartPalette[8] = {QColor(0x82, 0x9B, 0xFF), QColor(0xEE, 0xD0, 0x4C), QColor(0x81, 0xB3, 0x2C),
                                QColor(0xFD, 0x85, 0x2F), QColor(0x35, 0x3D, 0xA0), QColor(0xE2, 0x4F, 0x23),
                                QColor(0xB8, 0x94, 0x02), QColor(0xC6, 0x4B, 0x0F)};

namespace {

// Name of the dynamic property that links an open menu to its chart: contextMenuEvent writes it
// and ChartMenuItemClick reads it, so both must use the same key.
const char* const PopupComponent = "PopupComponent";

// Ties the wait state to a scope, so EndWait also runs on an early return or an exception. Copying
// is barred because a copy would call EndWait a second time for one BeginWait.
struct TChartWait {
    TChartWait() { BeginWait(); }
    ~TChartWait() { EndWait(); }
    TChartWait(const TChartWait&) = delete;
    TChartWait& operator=(const TChartWait&) = delete;
};

QFont ChartFont(bool Bold)
{
    // Tahoma where it is installed; Qt takes the desktop's substitute otherwise.
    QFont F(QStringLiteral("Tahoma"));
    F.setStyleHint(QFont::SansSerif);
    F.setBold(Bold);
    return F;
}

} // namespace

TKLChart::TKLChart(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("ProjectTimeChart"));
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    // QChartView creates an empty QChart of its own, so chart() can be used as soon as the
    // constructor is done.
    FView = new QChartView(this);
    FView->setObjectName(QStringLiteral("View"));
    FView->setRenderHint(QPainter::Antialiasing);
    // Context menu events of a scroll area arrive at its viewport first, so the filter has to sit
    // there and not on the view itself.
    FView->viewport()->installEventFilter(this);
    L->addWidget(FView);
    FMenu = new QMenu(this);
    FMenu->setObjectName(QStringLiteral("pmCharts"));
    // The chart menu of the client, client manager and project dialogs:
    // print (tag 0), save as a picture (2), copy to the clipboard (1).
    const std::pair<QString, int> Items[] = {{QStringLiteral("&Drucken"), 0},
                                             {QStringLiteral("&Speichern unter ..."), 2},
                                             {QStringLiteral("Kopieren in die &Zwischenablage"), 1}};
    // The tag travels in the action's data, so the order of the entries can change without
    // affecting which command runs.
    for (const auto& [Text, Tag] : Items) {
        QAction* A = FMenu->addAction(Text);
        A->setData(Tag);
        // addAction makes the menu the parent of the action, and ChartMenuItemClick relies on that
        // to get from the action back to the menu.
        connect(A, &QAction::triggered, this, [A] { ChartMenuItemClick(A); });
    }
}

QChart* TKLChart::chart() const
{
    return FView->chart();
}

void TKLChart::SetTitle(const QString& Value)
{
    FTitle = Value;
    ShowTitles();
}

void TKLChart::SetSubTitle(const QString& Value)
{
    FSubTitle = Value;
    ShowTitles();
}

void TKLChart::SetSubTitleVisible(bool Value)
{
    FSubTitleVisible = Value;
    ShowTitles();
}

// Joins both title lines into the one rich-text title that QChart offers. The texts are escaped
// first, so a caption such as "A & B <C>" appears literally and is not read as markup. Every title
// setter ends here, which keeps the fields and the display in step.
void TKLChart::ShowTitles()
{
    QString Text = QStringLiteral("<b>") + FTitle.toHtmlEscaped() + QStringLiteral("</b>");
    if (FSubTitleVisible && !FSubTitle.isEmpty())
        Text += QStringLiteral("<br/>") + FSubTitle.toHtmlEscaped();
    chart()->setTitle(Text);
}

void TKLChart::contextMenuEvent(QContextMenuEvent* Event)
{
    // popup() returns at once and the command runs later, so the chart must be recorded on the
    // menu before it opens.
    FMenu->setProperty(PopupComponent, QVariant::fromValue<QObject*>(this));
    FMenu->popup(Event->globalPos());
}

bool TKLChart::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::ContextMenu) {
        contextMenuEvent(static_cast<QContextMenuEvent*>(Event));
        // Returning true stops the event here; otherwise the view would handle it as well.
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// A project number takes precedence and the client number is then ignored. The query gives one row
// per day and user, which the loop sums by month. With 90 minutes for user A in January and 30 for
// user B in February, A ends with {1.5, 0} and B with {0, 0.5}. Each user's Hours stays as long as
// Months; a month without any rows gets no entry at all.
TProjectTimeChartData ReadProjectTimeChart(const QString& Client_nr, const QString& Project_nr)
{
    QString Filter;
    QVariantList Params;
    if (!Project_nr.isEmpty()) {
        // Reaches the project itself and its direct children, not deeper levels. It has two
        // placeholders, hence the same number twice in Params.
        Filter = QStringLiteral("(p.parent_project_nr = ? or p.project_nr = ?)");
        Params = {Project_nr, Project_nr};
    } else {
        Filter = QStringLiteral("p.client_nr = ?");
        Params = {Client_nr};
    }
    // The minutes are divided here, so that the hours keep their fraction on every database.
    const QString SQL =
        QStringLiteral("SELECT sum(t.MinutesNeeded) as MinutesNeeded, t.User_nr, t.itemdate, ")
        + SQLConcat({QStringLiteral("u.firstname"), QStringLiteral("' '"), QStringLiteral("u.lastname")})
        + QStringLiteral(" as username FROM times t, users u, projects p, projects pp WHERE (") + Filter
        + QStringLiteral(") AND t.user_nr = u.user_nr AND p.accountmode > 0 and p.storniert is null "
                         "AND t.project_nr = p.project_nr and p.parent_project_nr = pp.project_nr "
                         "and t.storniert is null and u.storniert is null "
                         "Group By t.itemdate, t.User_Nr, u.Firstname, u.Lastname Order By t.itemdate");
    auto D = OpenSQL(SQL, false, nullptr, Params);
    TProjectTimeChartData Data;
    TField* Minutes = D->FieldByName(QStringLiteral("MinutesNeeded"));
    TField* User = D->FieldByName(QStringLiteral("User_nr"));
    TField* Day = D->FieldByName(QStringLiteral("itemdate"));
    TField* Name = D->FieldByName(QStringLiteral("username"));
    for (; !D->Eof(); D->Next()) {
        const QString Month = FormatDateTime(QStringLiteral("mm/yyyy"), Day->AsDateTime());
        // Comparing with the last month alone is enough because the rows come ordered by itemdate.
        // Without that order a month could appear twice.
        if (Data.Months.isEmpty() || Data.Months.last() != Month) {
            Data.Months << Month;
            // Users already known get a zero for the new month, so their lists keep pace with
            // Months.
            for (auto& U : Data.Users)
                U.Hours << 0.0;
        }
        const QString Key = User->AsString();
        auto It = std::find_if(Data.Users.begin(), Data.Users.end(), [&](const auto& U) { return U.User_nr == Key; });
        if (It == Data.Users.end()) {
            // A user who first appears now gets zeros for the months so far, the current one
            // included. push_back may move the vector's storage, so the iterator is taken anew
            // afterwards.
            Data.Users.push_back({Key, Name->AsString(), QVector<double>(Data.Months.size(), 0.0)});
            It = Data.Users.end() - 1;
        }
        It->Hours.last() += Minutes->AsInteger() / 60.0;
    }
    return Data;
}

// Sets the look of wall, legend and title, then colours the series by the type of the first one.
// The fillers below put a single series into a chart, so looking at the first suffices. An empty
// chart gets just the general look.
void ApplyChartStyle(TKLChart* Chart)
{
    QChart* C = Chart->chart();
    QLinearGradient Wall(0, 0, 0, 1);
    // In this mode the coordinates run from 0 to 1 over the painted object, so the gradient spans
    // the plot from top to bottom at any size.
    Wall.setCoordinateMode(QGradient::ObjectMode);
    Wall.setColorAt(0, Qt::white);
    Wall.setColorAt(1, QColor(0xDD, 0xEE, 0xFF));
    C->setPlotAreaBackgroundBrush(Wall);
    C->setPlotAreaBackgroundVisible(true);
    C->setBackgroundPen(QPen(QColor(0x80, 0x80, 0x80)));
    C->setBackgroundBrush(Qt::white);
    C->setBackgroundVisible(true);
    QLegend* L = C->legend();
    L->setFont(ChartFont(false));
    L->setBorderColor(QColor(0x80, 0x80, 0x80));
    L->setBackgroundVisible(true);
    L->setMarkerShape(QLegend::MarkerShapeRectangle);
    C->setTitleFont(ChartFont(false));
    C->setTitleBrush(Qt::black);
    const QList<QAbstractSeries*> Series = C->series();
    if (Series.isEmpty())
        return;
    // By the series' type: Qt Charts' meta objects stay out of the program
    // until the library is opened.
    QAbstractSeries* First = Series.first();
    if (First->type() == QAbstractSeries::SeriesTypePie) {
        auto* Pie = static_cast<QPieSeries*>(First);
        const QList<QPieSlice*> Slices = Pie->slices();
        for (int i = 0; i < Slices.size(); ++i)
            Slices[i]->setBrush(ChartPalette[i % 8]);
    }
    if (First->type() == QAbstractSeries::SeriesTypeArea) {
        auto* Area = static_cast<QAreaSeries*>(First);
        Area->setColor(ChartPalette[0]);
        Area->setBorderColor(ChartPalette[4]);
    }
    if (First->type() == QAbstractSeries::SeriesTypeBar) {
        auto* Bars = static_cast<QBarSeries*>(First);
        const QList<QBarSet*> Sets = Bars->barSets();
        for (int i = 0; i < Sets.size(); ++i)
            Sets[i]->setColor(ChartPalette[i % 8]);
    }
}

void ShowProjectTimeChart(TKLChart* Chart, const QString& Client_nr, const QString& Project_nr)
{
    TChartWait Busy;
    TProjectTimeChartData Data;
    // The data goes into a local first, and the chart is touched after the query has succeeded.
    try {
        Data = ReadProjectTimeChart(Client_nr, Project_nr);
    } catch (const Exception& E) {
        ShowErrorDialog(E.Message(), QStringLiteral("Zeitverbrauch pro Monat"));
        return;
    }
    Chart->SetTitle(QStringLiteral("Zeitverbrauch pro Monat"));
    QString Sub;
    // Same precedence as in the query: the project wins over the client. With neither given, the
    // subtitle is hidden.
    if (!Project_nr.isEmpty())
        Sub = QStringLiteral("Projekt: ") + GetProjectCaption(Project_nr, true, true);
    else if (!Client_nr.isEmpty())
        Sub = QStringLiteral("Kunde: ") + GetClientCaption(Client_nr, true);
    Chart->SetSubTitle(Sub);
    Chart->SetSubTitleVisible(!Sub.isEmpty());
    ApplyChartStyle(Chart);
    QChart* C = Chart->chart();
    C->removeAllSeries();
    for (QAbstractAxis* A : C->axes())
        C->removeAxis(A);
    auto* Series = new QBarSeries;
    double Max = 0;
    // One bar set per user; the position of a value in the set is the index of its month on the
    // category axis. Max follows the highest single bar, since the bars stand side by side and are
    // not stacked.
    for (const auto& U : Data.Users) {
        auto* Set = new QBarSet(U.Name);
        for (double H : U.Hours) {
            *Set << H;
            Max = std::max(Max, H);
        }
        Series->append(Set);
    }
    C->addSeries(Series);
    auto* X = new QBarCategoryAxis;
    X->append(Data.Months);
    // attachAxis works only when both the series and the axis already belong to the chart, so the
    // add calls come first.
    C->addAxis(X, Qt::AlignBottom);
    Series->attachAxis(X);
    auto* Y = new QValueAxis;
    // Leaves a tenth of headroom: a highest bar of 50 hours gives an axis up to 55. Without hours
    // the axis runs from 0 to 1, so its range is never empty.
    Y->setRange(0, Max > 0 ? Max * 1.1 : 1);
    Y->setTitleText(QStringLiteral("Stunden"));
    C->addAxis(Y, Qt::AlignLeft);
    Series->attachAxis(Y);
    // Has to follow addSeries, because the colours are set on the bar sets found in the chart.
    ApplyChartStyle(Chart);
}

void ShowSeriesChart(TKLChart* Chart, const TChartSeriesData& Data)
{
    Chart->SetTitle(Data.Title);
    Chart->SetSubTitleVisible(false);
    QChart* C = Chart->chart();
    C->removeAllSeries();
    for (QAbstractAxis* A : C->axes())
        C->removeAxis(A);
    if (Data.Pie) {
        auto* Pie = new QPieSeries;
        for (int i = 0; i < Data.Values.size(); ++i) {
            // value(i) gives an empty text when there are fewer labels than values, so each value
            // still gets its slice.
            QPieSlice* S = Pie->append(Data.Labels.value(i) + QStringLiteral(": ") + FormatFloat(Data.ValueFormat, Data.Values[i]),
                                       Data.Values[i]);
            S->setLabelVisible(true);
        }
        C->addSeries(Pie);
        C->legend()->setAlignment(Qt::AlignRight);
    } else {
        auto* Upper = new QLineSeries;
        // Stops at the shorter of the two lists. QDateTimeAxis expects its x values as
        // milliseconds since the epoch, hence the conversion.
        for (int i = 0; i < Data.Values.size() && i < Data.Dates.size(); ++i)
            Upper->append(double(DateTimeToQDateTime(Data.Dates[i]).toMSecsSinceEpoch()), Data.Values[i]);
        auto* Area = new QAreaSeries(Upper);
        Area->setName(Data.Title);
        C->addSeries(Area);
        auto* X = new QDateTimeAxis;
        X->setFormat(QStringLiteral("dd.MM.yyyy"));
        C->addAxis(X, Qt::AlignBottom);
        Area->attachAxis(X);
        auto* Y = new QValueAxis;
        // The axis reaches at least 100 and grows only for higher values: a highest value of 80
        // gives 0 to 100, one of 120 gives 0 to 120.
        double Max = 100;
        for (double V : Data.Values)
            Max = std::max(Max, V);
        Y->setRange(0, Max);
        // The axis shows "#,##0 %" as the charts' format gives it.
        Y->setLabelFormat(QStringLiteral("%d %"));
        C->addAxis(Y, Qt::AlignLeft);
        Area->attachAxis(Y);
        C->legend()->setVisible(false);
    }
    ApplyChartStyle(Chart);
}

QString ChartBitmapFileName(const TKLChart* Chart)
{
    QString Name = Chart->Title();
    // Each of these characters becomes one blank, so "Plan: A/B" turns into "Plan  A B.bmp" with
    // two blanks after "Plan". Other characters stay as they are.
    for (QChar Bad : {QLatin1Char(':'), QLatin1Char('\\'), QLatin1Char('*'), QLatin1Char('?'), QLatin1Char('/')})
        Name.replace(Bad, QLatin1Char(' '));
    return Name + QStringLiteral(".bmp");
}

// Goes from the action to its parent menu and from there to the chart recorded at opening. If any
// link is missing, the command does nothing.
void ChartMenuItemClick(QAction* Sender)
{
    auto* Menu = Sender ? qobject_cast<QMenu*>(Sender->parent()) : nullptr;
    auto* Chart = Menu ? qobject_cast<TKLChart*>(Menu->property(PopupComponent).value<QObject*>()) : nullptr;
    if (!Chart)
        return;
    switch (Sender->data().toInt()) {
    case 0: {
        QPrinter Printer;
        QWidget* Owner = QApplication::activeWindow();
        bool Ok = false;
        // An installed hook replaces the standard dialog; it gets the printer object used for the
        // output below, and its result decides whether to print.
        if (frxPrintDialogHook) {
            Ok = frxPrintDialogHook(Owner, Printer);
        } else {
            QPrintDialog Dialog(&Printer, Owner);
            Ok = Dialog.exec() == QDialog::Accepted;
        }
        if (Ok) {
            // P is destroyed before Printer, which finishes the print job while the printer object
            // still exists.
            QPainter P(&Printer);
            Chart->render(&P);
        }
        break;
    }
    case 1:
        QGuiApplication::clipboard()->setImage(Chart->grab().toImage());
        break;
    case 2: {
        QString FileName = ChartBitmapFileName(Chart);
        // A cancelled dialog ends the condition early, so nothing is saved and no error appears.
        // The format is given explicitly, so a bitmap is written whatever extension the user
        // types.
        if (SelectFileDialog(QStringLiteral("Dateiname wählen"), QStringLiteral("Bitmap (*.bmp)|*.bmp|Alle Dateien (*.*)|*.*"),
                             FileName, Chart, true)
            && !Chart->grab().save(FileName, "BMP"))
            ShowErrorDialog(Format(QStringLiteral("Die Datei \"%s\" konnte nicht geschrieben werden."), FileName),
                            QStringLiteral("Speichern unter"));
        break;
    }
    default:
        break;
    }
}

void InstallChartHelpers()
{
    ShowProjectTimeChartHook = [](QWidget* Parent, const QString& Client_nr, const QString& Project_nr) -> QWidget* {
        // Finds the chart by the object name set in the TKLChart constructor. A repeated call
        // therefore refills the existing chart and does not add a second one.
        auto* Chart = Parent->findChild<TKLChart*>(QStringLiteral("ProjectTimeChart"), Qt::FindDirectChildrenOnly);
        if (!Chart) {
            Chart = new TKLChart(Parent);
            if (!Parent->layout())
                new QVBoxLayout(Parent);
            Parent->layout()->addWidget(Chart);
        }
        ShowProjectTimeChart(Chart, Client_nr, Project_nr);
        return Chart;
    };
    ShowSeriesChartHook = [](QWidget* Parent, const QString& Name, const TChartSeriesData& Data) -> QWidget* {
        auto* Chart = Parent->findChild<TKLChart*>(Name, Qt::FindDirectChildrenOnly);
        if (!Chart) {
            Chart = new TKLChart(Parent);
            // Replaces the constructor's default name; without this the lookup above would miss
            // the chart next time and add another one. Different names allow several charts under
            // one parent.
            Chart->setObjectName(Name);
            if (!Parent->layout())
                new QVBoxLayout(Parent);
            Parent->layout()->addWidget(Chart);
        }
        ShowSeriesChart(Chart, Data);
        return Chart;
    };
}

} // namespace kl
