#pragma once
// The users' time overviews: "Monatsübersicht" (hours per month of a year)
// and "Übersicht Kommt/Geht" (per day the first and last time stamp, the
// hours and the over- or under-time against the daily hours), shown as a
// report in a preview on a page of the user dialog (one user) and of the
// user manager (one chosen user or all).
#include "rtl/DateUtils.h"

#include <QString>
#include <QWidget>

#include <memory>

class QComboBox;
class QPushButton;
class QSpinBox;
class QTimer;

namespace kl {

class TDataSet;
class TdzKLUserPickerEdit;
class TfrxPreview;
class TfrxReport;

class TUserTimesOverview : public QWidget {
public:
    enum TWindow { tvUserDialog, tvUserManager };
    TUserTimesOverview(QWidget* Parent, TWindow Window);
    ~TUserTimesOverview() override;

    // Fills the month list, the year and the stored view. User dialog: the
    // edited user (names, daily hours, whether it is the session user's row).
    void Prepare(const QString& User_nr, const QString& Firstname, const QString& Lastname, double HoursDay, bool OwnRow);
    // Reads the chosen view and shows it (FromShow: the page was shown).
    void Refresh(bool FromShow = false);
    // Stores the view in the window's user parameters.
    void StoreView();
    // The user of the user manager's filter (empty: all users).
    void SetFilterUser(const QString& User_nr);

    // The range of the chosen year and month (Month 0: the whole year).
    static void Range(int Year, int Month, TDateTime& From, TDateTime& Till);
    // The SELECT of a view for one user (empty User_nr: all, user manager only).
    QString ViewSQL(int View, TDateTime From, TDateTime Till) const;

    QComboBox* cbReports;
    QSpinBox* edReportFilterYear;
    QWidget* paReportFilterMonth;
    QComboBox* cbReportFilterMonth;
    QPushButton* btnPrint;
    TfrxPreview* frxPreview;
    QTimer* TimerRefreshReport;

    bool NoEvents = true;
    // The report shown last and its data; its variables as set.
    std::unique_ptr<TfrxReport> Report;
    std::unique_ptr<TDataSet> Data;
    int Refreshes = 0;           // how often the view was read (for the window's tests)
    QString LastTitle;
    QString LastUsername;
    int LastMinutesPerDay = 0;

private:
    int Month() const;
    bool MayRefresh() const;
    void BuildReport(int View);

    TWindow FWindow;
    QString FUser_nr;
    QString FFilterUser_nr;
    QString FName;
    double FHoursDay = 0;
    bool FOwnRow = false;
};

} // namespace kl
