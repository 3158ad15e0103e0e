// The time charts: data per user and month, titles, colours and the context menu.
#include "StatistikFixture.h"

#include "reports/KLFuncsChart.h"

#include "base/dzShell.h"
#include "projects/KLProjectsHooks.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

namespace kl::test {

using ChartTest = StatistikTest;

// The chart's bar series, by its type (the program reaches Qt Charts
// through its entries, without its meta objects).
QBarSeries* BarSeriesOf(const TKLChart& Chart)
{
    QAbstractSeries* S = Chart.chart()->series().value(0);
    return S && S->type() == QAbstractSeries::SeriesTypeBar ? static_cast<QBarSeries*>(S) : nullptr;
}

TEST_P(ChartTest, HoursPerUserAndMonthKeepTheirFraction)
{
    const TProjectTimeChartData D = ReadProjectTimeChart(QString(), Alpha);
    EXPECT_EQ(D.Months, (QStringList{QStringLiteral("03.2026"), QStringLiteral("06.2026")}));
    ASSERT_EQ(D.Users.size(), 2u);
    EXPECT_EQ(D.Users[0].User_nr, User);
    EXPECT_EQ(D.Users[0].Hours, (QVector<double>{10.0, 245 / 60.0}));
    EXPECT_EQ(D.Users[1].User_nr, Other);
    EXPECT_EQ(D.Users[1].Hours, (QVector<double>{0.0, 0.5}));

    // 90 minutes are 1.5 hours on every database.
    const QString Ninety = MakeProject({.Name = QStringLiteral("Neunzig")});
    Stamp(Ninety, User, 2026, 5, 4, 9, 0, 90);
    EXPECT_EQ(ReadProjectTimeChart(QString(), Ninety).Users.at(0).Hours, QVector<double>{1.5});
    // A client's chart; an unbillable project stays out.
    const TProjectTimeChartData C = ReadProjectTimeChart(K, QString());
    EXPECT_EQ(C.Months.size(), 2);
    EXPECT_TRUE(ReadProjectTimeChart(QString(), Gamma).Users.empty());
}

TEST_P(ChartTest, TitlesColoursAndTheContextMenu)
{
    TKLChart Chart;
    ShowProjectTimeChart(&Chart, QString(), QString());
    EXPECT_EQ(Chart.Title(), QStringLiteral("Zeitverbrauch pro Monat"));
    EXPECT_FALSE(Chart.SubTitleVisible());
    auto* Series = BarSeriesOf(Chart);
    ASSERT_TRUE(Series);
    EXPECT_EQ(Series->count(), 0);

    ShowProjectTimeChart(&Chart, QString(), Alpha);
    EXPECT_TRUE(Chart.SubTitleVisible());
    EXPECT_TRUE(Chart.SubTitle().startsWith(QStringLiteral("Projekt: ")));
    EXPECT_TRUE(Chart.SubTitle().contains(QStringLiteral("Alpha")));
    ShowProjectTimeChart(&Chart, K, QString());
    EXPECT_TRUE(Chart.SubTitle().startsWith(QStringLiteral("Kunde: ")));

    // Ten bar sets: the ninth and tenth take the first two colours again.
    Series = BarSeriesOf(Chart);
    ASSERT_TRUE(Series);
    Series->clear();
    for (int i = 0; i < 10; ++i)
        Series->append(new QBarSet(QString::number(i)));
    ApplyChartStyle(&Chart);
    const QList<QBarSet*> Sets = Series->barSets();
    EXPECT_EQ(Sets[0]->color(), ChartPalette[0]);
    EXPECT_EQ(Sets[7]->color(), ChartPalette[7]);
    EXPECT_EQ(Sets[8]->color(), ChartPalette[0]);
    EXPECT_EQ(Sets[9]->color(), ChartPalette[1]);

    // "Speichern unter" proposes the title as a bitmap file and writes it.
    EXPECT_EQ(ChartBitmapFileName(&Chart), QStringLiteral("Zeitverbrauch pro Monat.bmp"));
    QTemporaryDir Dir;
    QString Proposed;
    const QString Target = Dir.filePath(QStringLiteral("chart.bmp"));
    FileDialogHandler = [&](const TFileDialogRequest& R, QStringList& Selected) {
        Proposed = R.FileName;
        Selected = {Target};
        return true;
    };
    Chart.resize(400, 300);
    QMenu* Menu = Chart.Menu();
    QStringList Items;
    for (QAction* A : Menu->actions())
        Items << A->text() + QLatin1Char('=') + A->data().toString();
    EXPECT_EQ(Items, (QStringList{"&Drucken=0", "&Speichern unter ...=2", "Kopieren in die &Zwischenablage=1"}));
    Menu->setProperty("PopupComponent", QVariant::fromValue<QObject*>(&Chart));
    ChartMenuItemClick(Menu->actions().value(1));
    FileDialogHandler = nullptr;
    EXPECT_EQ(Proposed, QStringLiteral("Zeitverbrauch pro Monat.bmp"));
    EXPECT_FALSE(QImage(Target, "BMP").isNull());
    // Without a chart behind the menu nothing happens.
    Menu->setProperty("PopupComponent", QVariant());
    ChartMenuItemClick(Menu->actions().value(1));
}

TEST_P(ChartTest, TheHookPlacesOneChartInItsParent)
{
    InstallChartHelpers();
    QWidget Tab;
    QWidget* First = ShowProjectTimeChartHook(&Tab, QString(), Alpha);
    QWidget* Again = ShowProjectTimeChartHook(&Tab, K, QString());
    ShowProjectTimeChartHook = nullptr;
    ASSERT_TRUE(First);
    EXPECT_EQ(First, Again);
    EXPECT_EQ(Tab.findChildren<TKLChart*>().size(), 1);
}

KL_INSTANTIATE_DB_TESTS(ChartTest);

} // namespace kl::test
