#pragma once
// The time charts of the project and client windows: one look for all of
// them, the hours per user and month of a project (with its sub-projects)
// or of a client, and the commands of the charts' context menu (print, copy,
// save as a bitmap).
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <vector>

class QAction;
class QChart;
class QChartView;
class QMenu;

namespace kl {

// The eight colours the bars take in turn.
extern const QColor ChartPalette[8];

// A chart with the two title lines of the time charts. It holds its chart
// view rather than being one, so that Qt Charts is opened only when the
// first chart is made.
class TKLChart : public QWidget {
    Q_OBJECT
public:
    explicit TKLChart(QWidget* Parent = nullptr);
    QChart* chart() const;
    QString Title() const { return FTitle; }
    void SetTitle(const QString& Value);
    QString SubTitle() const { return FSubTitle; }
    void SetSubTitle(const QString& Value);
    bool SubTitleVisible() const { return FSubTitleVisible; }
    void SetSubTitleVisible(bool Value);
    // The context menu with "Drucken", "Kopieren" and "Speichern unter" (tags 0, 1, 2).
    QMenu* Menu() const { return FMenu; }

protected:
    void contextMenuEvent(QContextMenuEvent* Event) override;
    // The view's context menu is the chart's.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ShowTitles();
    QChartView* FView = nullptr;
    QString FTitle, FSubTitle;
    bool FSubTitleVisible = false;
    QMenu* FMenu = nullptr;
};

// The hours per user over the months of the stamps.
struct TProjectTimeChartData {
    QStringList Months;                 // "mm.yyyy" (the date separator of the settings) in date order
    struct TUser {
        QString User_nr, Name;
        QVector<double> Hours;          // per month, with their fraction
    };
    std::vector<TUser> Users;
};

// Reads the stamps of the project (with its sub-projects), else of the
// client; errors raise.
TProjectTimeChartData ReadProjectTimeChart(const QString& Client_nr, const QString& Project_nr);

void ApplyChartStyle(TKLChart* Chart);
// Fills the chart; a failing query leaves its titles and data as they were.
void ShowProjectTimeChart(TKLChart* Chart, const QString& Client_nr, const QString& Project_nr);
// Fills the chart with one pie or area series (the project dialog's hours
// per person and progress history).
void ShowSeriesChart(TKLChart* Chart, const struct TChartSeriesData& Data);
// The command of a context-menu item by its tag (the action's data).
void ChartMenuItemClick(QAction* Sender);
// The proposed file of "Speichern unter": the title with ":", "\", "*" and "?" as blanks, ".bmp".
QString ChartBitmapFileName(const TKLChart* Chart);

// Fills the project manager's hook for the chart tabs.
void InstallChartHelpers();

} // namespace kl
