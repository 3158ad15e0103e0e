/*
 * Draws recorded working times as a report inside a preview and reads them again when view, month
 * or year changes. Prepare has to run first: it fills the filters and releases NoEvents, which
 * until then keeps Refresh from doing anything. Refresh checks the right, turns the filters into a
 * date range, runs the SELECT from ViewSQL and keeps the rows in Data and the titles and daily
 * target in the Last members. BuildReport reads these members, lays out the bands in code and
 * hands the result to the preview. FWindow decides between the layout for one user and the one
 * grouped by user.
 */
#include "records/KLUserTimes.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "controls/KLFuncsFR.h"
#include "controls/dzDialogsExt.h"
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "ado/DB.h"
#include "report/frxClass.h"
#include "report/frxPreview.h"
#include "rtl/SysUtils.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace kl {

namespace {

const char* const UserTimesRightOthersTimes = "{2B9A3674-79DB-4292-8AB6-E76B36D0FF5B}";

QString Section(TUserTimesOverview::TWindow W)
{
    return W == TUserTimesOverview::tvUserDialog ? QStringLiteral("FrmUserEdit") : QStringLiteral("frmUsermanager");
}

// A band of the layout's own kind (title, page footer).
TfrxBand* AddPlainBand(TfrxReportPage* Page, TfrxBandType Type, const QString& Name, double HeightCm)
{
    auto B = std::make_unique<TfrxBand>(Type);
    B->Name = Name;
    B->Height = HeightCm * ReportUnitsPerCm;
    B->Width = Page->ContentWidth();
    B->Parent = Page;
    // The page takes ownership of the band, so the raw pointer is fetched before the move; it
    // stays valid as long as the page keeps the band.
    TfrxBand* Raw = B.get();
    Page->Bands.push_back(std::move(B));
    return Raw;
}

TfrxMemoView* Memo(TfrxBand* Band, const QString& Text, double LeftCm, double WidthCm, unsigned Style = 0, double Size = 9,
                   TfrxHAlign Align = haLeft)
{
    TfrxMemoView* M = AddBandMemo(Band, Text, Align, WidthCm, 0.05, LeftCm, baNone, 2, {}, Style, Size, false);
    return M;
}

} // namespace

TUserTimesOverview::TUserTimesOverview(QWidget* Parent, TWindow Window) : QWidget(Parent), FWindow(Window)
{
    setObjectName(QStringLiteral("UserTimesOverview"));
    cbReports = new QComboBox(this);
    cbReports->setObjectName(QStringLiteral("cbReports"));
    cbReports->addItems({QStringLiteral("Monatsübersicht"), QStringLiteral("Übersicht Kommt/Geht")});
    cbReports->setCurrentIndex(1);
    edReportFilterYear = new QSpinBox(this);
    edReportFilterYear->setObjectName(QStringLiteral("edReportFilterYear"));
    edReportFilterYear->setRange(2000, 2099);
    // Without keyboard tracking a typed year is reported once it is complete, not after each
    // digit.
    edReportFilterYear->setKeyboardTracking(false);
    paReportFilterMonth = new QWidget(this);
    paReportFilterMonth->setObjectName(QStringLiteral("paReportFilterMonth"));
    cbReportFilterMonth = new QComboBox(paReportFilterMonth);
    cbReportFilterMonth->setObjectName(QStringLiteral("cbReportFilterMonth"));
    auto* MonthRow = new QHBoxLayout(paReportFilterMonth);
    MonthRow->setContentsMargins(0, 0, 0, 0);
    MonthRow->addWidget(new QLabel(QStringLiteral("Monat"), paReportFilterMonth));
    MonthRow->addWidget(cbReportFilterMonth);
    btnPrint = new QPushButton(QStringLiteral("Drucken"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnPrint->setToolTip(QStringLiteral("Auswertung Drucken"));
    frxPreview = new TfrxPreview(this);
    frxPreview->setObjectName(QStringLiteral("frxPreview"));
    frxPreview->setContextMenuPolicy(Qt::CustomContextMenu);
    TimerRefreshReport = new QTimer(this);
    TimerRefreshReport->setObjectName(QStringLiteral("TimerRefreshReport"));
    TimerRefreshReport->setInterval(100);
    TimerRefreshReport->setSingleShot(true);

    auto* Bar = new QHBoxLayout;
    Bar->addWidget(new QLabel(QStringLiteral("Ansicht:"), this));
    Bar->addWidget(cbReports);
    Bar->addWidget(new QLabel(QStringLiteral("Jahr"), this));
    Bar->addWidget(edReportFilterYear);
    Bar->addWidget(paReportFilterMonth);
    Bar->addStretch();
    Bar->addWidget(btnPrint);
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    L->addLayout(Bar);
    L->addWidget(frxPreview, 1);

    // activated is sent for the user's choice only, not for setCurrentIndex in code, so these two
    // need no NoEvents check of their own.
    connect(cbReports, &QComboBox::activated, this, [this] { Refresh(); });
    connect(cbReportFilterMonth, &QComboBox::activated, this, [this] { Refresh(); });
    // Spin clicks and Enter start the timer; a running timer is not restarted,
    // so quick clicks give one refresh.
    connect(edReportFilterYear, &QSpinBox::valueChanged, this, [this] {
        // valueChanged also comes from the setValue in Prepare, hence the check of NoEvents.
        if (!NoEvents && !TimerRefreshReport->isActive())
            TimerRefreshReport->start();
    });
    connect(TimerRefreshReport, &QTimer::timeout, this, [this] {
        TimerRefreshReport->stop();
        Refresh();
    });
    connect(btnPrint, &QPushButton::clicked, this, [this] { frxPreview->Print(); });
    connect(frxPreview, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        QMenu M(this);
        QAction* A = M.addAction(QStringLiteral("&Drucken"));
        if (M.exec(frxPreview->mapToGlobal(P)) == A)
            frxPreview->Print();
    });
}

// Defined here because the header only forward-declares TfrxReport and TDataSet; the unique_ptr
// members need the complete types to delete them.
TUserTimesOverview::~TUserTimesOverview() = default;

// Sets up the filters for a user before the first Refresh. NoEvents covers the whole method, so
// that changing the boxes does not start a refresh with half of the values set.
void TUserTimesOverview::Prepare(const QString& User_nr, const QString& Firstname, const QString& Lastname, double HoursDay,
                                 bool OwnRow)
{
    NoEvents = true;
    FUser_nr = User_nr;
    FName = Lastname + QStringLiteral(", ") + Firstname;
    FHoursDay = HoursDay;
    FOwnRow = OwnRow;
    cbReportFilterMonth->clear();
    // The entry for all months exists only in the user dialog and shifts the months by one: March
    // is index 3 there and index 2 in the user manager. Month() undoes the shift, so the two must
    // agree.
    if (FWindow == tvUserDialog)
        cbReportFilterMonth->addItem(QStringLiteral("< Alle >"));
    const int Year = YearOf(Date());
    for (int M = 1; M <= 12; ++M)
        cbReportFilterMonth->addItem(FormatDateTime(QStringLiteral("mmmm"), EncodeDate(Year, M, 1)));
    const int ThisMonth = MonthOf(Date());
    cbReportFilterMonth->setCurrentIndex(FWindow == tvUserDialog ? ThisMonth : ThisMonth - 1);
    edReportFilterYear->setValue(Year);
    const int View = ReadUserParam(Section(FWindow), QStringLiteral("cbReports"), 1).toInt();
    cbReports->setCurrentIndex(View == 0 ? 0 : 1);
    NoEvents = false;
}

void TUserTimesOverview::StoreView()
{
    WriteUserParam(Section(FWindow), QStringLiteral("cbReports"), cbReports->currentIndex());
}

void TUserTimesOverview::SetFilterUser(const QString& User_nr)
{
    FFilterUser_nr = User_nr;
}

// The month for Range, 1 to 12, or 0 for the whole year. The monthly view gives 0 because it
// covers a year; so does the first entry of the user dialog's list. An empty list has index -1,
// which also ends as 0 in either window.
int TUserTimesOverview::Month() const
{
    if (cbReports->currentIndex() != 1)
        return 0;
    const int I = cbReportFilterMonth->currentIndex();
    return FWindow == tvUserDialog ? qMax(0, I) : I + 1;
}

// Both ends are days and belong to the range. February 2024 gives 1 and 29 February, month 0 gives
// 1 January and 31 December. The range never leaves one year, which BuildReport relies on when it
// groups by month number.
void TUserTimesOverview::Range(int Year, int Month, TDateTime& From, TDateTime& Till)
{
    if (Month <= 0) {
        From = EncodeDate(Year, 1, 1);
        Till = EncodeDate(Year, 12, 31);
    } else {
        From = EncodeDate(Year, Month, 1);
        Till = EncodeDate(Year, Month, DaysOfMonth(Year, Month));
    }
}

QString TUserTimesOverview::ViewSQL(int View, TDateTime From, TDateTime Till) const
{
    // Rows come out one per user and day, ordered by user and then date. BuildReport depends on
    // that order: its groups break when the user or the month changes, so unsorted rows would
    // split a month into several blocks.
    const QString F = SQLDateTime(From), T = SQLDateTime(Till);
    const QString UserName = SQLConcat({QStringLiteral("u.firstname"), QStringLiteral("' '"), QStringLiteral("u.lastname")});
    // The user's key is a GUID of the database; it still goes in quoted.
    const QString Quoted = [](QString K) { return QStringLiteral("'") + K.replace(u'\'', QStringLiteral("''")) + u'\''; }(
        FWindow == tvUserDialog ? FUser_nr : FFilterUser_nr);
    // An empty filter adds no condition and so selects all users. The user dialog's two selects
    // name their user directly instead.
    const QString UserCondition = FFilterUser_nr.isEmpty() ? QString() : QStringLiteral(" and t.user_nr = ") + Quoted;
    if (FWindow == tvUserDialog) {
        // Sums one user's minutes per day from times alone, so the project of an entry plays no
        // part; the other three selects count entries of live projects with an accountmode above
        // 0.
        if (View == 0)
            return QStringLiteral("select user_nr, itemdate, sum(minutesneeded) as minutes from times where user_nr = ") + Quoted
                + QStringLiteral(" and itemdate >= ") + F + QStringLiteral(" and itemdate <= ") + T
                + QStringLiteral(" and storniert is null group by user_nr, itemdate order by itemdate");
        return QStringLiteral("select times.user_nr, times.itemdate, min(times.FromTime) as FromTime, max(times.TillTime) as TillTime, "
                              "sum(times.minutesneeded) as minutes from times,projects where times.user_nr = ")
            + Quoted + QStringLiteral(" and times.itemdate >= ") + F + QStringLiteral(" and times.itemdate <= ") + T
            + QStringLiteral(" and times.storniert is null  and projects.storniert is null and times.project_nr = projects.project_nr "
                             "and projects.accountmode > 0 group by times.user_nr, times.itemdate order by times.itemdate");
    }
    // The order includes user_nr so that two users with the same name stay apart and each forms
    // one block of rows.
    if (View == 0)
        return QStringLiteral("select t.user_nr,t.itemdate, u.lastname,u.firstname, ") + UserName
            + QStringLiteral(" as username,  sum(t.minutesneeded) as minutes  from times t, users u, projects  where t.itemdate >= ") + F
            + QStringLiteral(" and t.itemdate <= ") + T + QStringLiteral(" and t.storniert is null and  u.user_nr = t.user_nr ")
            + UserCondition
            + QStringLiteral(" and projects.storniert is null and t.project_nr = projects.project_nr and projects.accountmode > 0 "
                             " group by lastname, firstname, t.user_nr, t.itemdate order by ")
            + SQLNameOrder("lastname") + QStringLiteral(", ") + SQLNameOrder("firstname") + QStringLiteral(", t.user_nr, t.itemdate");
    // hoursday is selected, and therefore also grouped by, because the report measures each row
    // against the daily hours of its own user.
    return QStringLiteral("select u.user_nr, t.itemdate, u.lastname,u.firstname,u.hoursday,min(t.FromTime) as FromTime, "
                          "max(t.TillTime) as TillTime, sum(t.minutesneeded) as minutes, ")
        + UserName + QStringLiteral(" as username from times t,projects,users u where t.itemdate >= ") + F
        + QStringLiteral(" and t.itemdate <= ") + T + QStringLiteral(" and t.storniert is null  and u.user_nr = t.user_nr ") + UserCondition
        + QStringLiteral(" and projects.storniert is null and t.project_nr = projects.project_nr and projects.accountmode > 0 "
                         "group by u.lastname, u.firstname, u.user_nr, u.hoursday, t.itemdate order by ")
        + SQLNameOrder("u.lastname") + QStringLiteral(", ") + SQLNameOrder("u.firstname") + QStringLiteral(", u.user_nr, t.itemdate");
}

bool TUserTimesOverview::MayRefresh() const
{
    // The right opens every user's times. Without it only the user dialog shows anything, and only
    // for the session user's own row.
    if (HasRight(QString::fromLatin1(UserTimesRightOthersTimes)))
        return true;
    return FWindow == tvUserDialog && FOwnRow;
}

void TUserTimesOverview::Refresh(bool FromShow)
{
    // The disabled year box serves as the flag of a running refresh, so a call that arrives in
    // between returns at once. A return must therefore either come before it is disabled or enable
    // it again.
    if (NoEvents || !edReportFilterYear->isEnabled())
        return;
    if (!MayRefresh()) {
        const QString Text = QStringLiteral("Sie haben keine Berechtigung die Zeiten dieses Benutzers zu sehen.");
        if (FWindow == tvUserDialog)
            ShowInfoIcon(Text, QStringLiteral("Rechtesystem"), QString(), QStringLiteral("icoShield"), window());
        else
            ShowInfoOwner(window(), Text, QStringLiteral("Rechtesystem"), QString(), QStringLiteral("icoShield"));
        return;
    }
    edReportFilterYear->setEnabled(false);
    const int View = cbReports->currentIndex() == 0 ? 0 : 1;
    paReportFilterMonth->setVisible(View == 1);
    if (FromShow)
        frxPreview->setFocus();
    const int Year = edReportFilterYear->value();
    const int M = View == 1 ? Month() : 0;
    TDateTime From = 0, Till = 0;
    Range(Year, M, From, Till);
    std::unique_ptr<TDataSet> D = DataOpenSQL(ViewSQL(View, From, Till));
    ++Refreshes;
    // When the query fails, Data, titles and report keep their last state.
    if (D && D->Active()) {
        Data = std::move(D);
        LastTitle = View == 0 ? Format(QStringLiteral("Erfasste Zeiten %d"), Year)
                              : QStringLiteral("Übersicht Kommt / Geht - ")
                + Format(QStringLiteral(" %s%d"), M > 0 ? FormatDateTime(QStringLiteral("mmmm"), EncodeDate(Year, M, 1)) + u' ' : QString(), Year);
        if (FWindow == tvUserDialog)
            LastUsername = FName;
        else
            LastUsername = FFilterUser_nr.isEmpty() ? QStringLiteral("Alle Mitarbeiter") : GetUserCaption(FFilterUser_nr, false);
        if (View == 1) {
            // The user dialog knows the daily hours from Prepare. The user manager takes those of
            // the first row, or 0 without rows, but its report compares each row with that row's
            // own hoursday.
            const double Hours = FWindow == tvUserDialog ? FHoursDay
                                 : (Data->Eof() ? 0.0 : Data->FieldByName(QStringLiteral("hoursday"))->AsFloat());
            LastMinutesPerDay = int(Hours) * 60;
        }
        BuildReport(View);
    }
    edReportFilterYear->setEnabled(true);
}

// Builds the whole layout anew for each refresh. View 0 shows a line per month, view 1 a line per
// day with sums below; in the user manager both are wrapped in a group per user.
void TUserTimesOverview::BuildReport(int View)
{
    auto R = std::make_unique<TfrxReport>();
    R->Name = QStringLiteral("frxReport") + (View == 0 ? QStringLiteral("Times") : QStringLiteral("KommtGeht"));
    TfrxReportPage* Page = R->AddPage(QStringLiteral("Page1"));
    const QString DS = View == 0 ? QStringLiteral("frxDBTimes") : QStringLiteral("frxDBKommtGeht");
    const bool ByUser = FWindow == tvUserManager;
    QString Address = SysConfiguration.template_Addressline;
    if (Address == QString::fromUtf8(DefaultTemplateAddressline))
        Address += QStringLiteral(" ") + QStringLiteral("   <- Diese Adresszeile können Sie in der Konfiguration in den Systemeinstellungen ändern ->");
    // Variables hold report expressions, so plain text has to go in as a string literal.
    R->SetVariable(QStringLiteral("reporttitle"), ReportStringLiteral(LastTitle));
    R->SetVariable(QStringLiteral("username"), ReportStringLiteral(LastUsername));
    R->SetVariable(QStringLiteral("addressline"), ReportStringLiteral(Address));
    R->SetVariable(QStringLiteral("hoursperday"), QStringLiteral("0"));
    if (View == 1)
        R->SetVariable(QStringLiteral("minutesperday"), QString::number(LastMinutesPerDay));
    const QString F = QStringLiteral("<") + DS + QStringLiteral(".\"");
    // Wraps a column name as a reference to the data set of the current view, so the same
    // expressions serve both views. It holds F by reference and is used only inside this method.
    auto Field = [&F](const char* Name) { return F + QString::fromLatin1(Name) + QStringLiteral("\">"); };

    TfrxBand* Title = AddPlainBand(Page, btReportTitle, QStringLiteral("ReportTitle"), 2.2);
    Memo(Title, QStringLiteral("[addressline]"), 0, 18, 0, 7);
    Title->Objects.back()->Top = 0;
    TfrxMemoView* T = Memo(Title, QStringLiteral("[reporttitle]"), 0, 18, 1, 14);
    T->Top = 0.5 * ReportUnitsPerCm;
    TfrxMemoView* U = Memo(Title, QStringLiteral("[username]"), 0, 18, 0, 11);
    U->Top = 1.3 * ReportUnitsPerCm;

    TfrxBand* Header = AddColumnHeaderBand(Page, 1.0);
    if (View == 0) {
        Memo(Header, QStringLiteral("Monat"), 0, 6, 1);
        Memo(Header, QStringLiteral("Summe der Zeitstempel"), 6, 5, 1, 9, haRight);
    } else {
        Memo(Header, QStringLiteral("Wochentag"), 0, 2.6, 1);
        Memo(Header, QStringLiteral("Erster Stempel"), 2.6, 2.4, 1);
        Memo(Header, QStringLiteral("Letzter Stempel"), 5.0, 2.4, 1);
        Memo(Header, QStringLiteral("Datum"), 7.4, 2.4, 1);
        Memo(Header, QStringLiteral("Summe der Zeitstempel"), 9.8, 3.6, 1, 9, haRight);
        // The user manager always has this column, the user dialog only with daily hours to
        // compare against. The same condition guards the value in the rows and the sum in the
        // month footer; change all three together.
        if (ByUser || LastMinutesPerDay > 0)
            Memo(Header, QStringLiteral("Über-/Unterstunden"), 13.4, 3.4, 1, 9, haRight);
    }
    if (ByUser) {
        TfrxGroupHeader* G = AddGroupHeaderBand(Page, Field("user_nr"), true, 0.7, 0);
        Memo(G, QStringLiteral("[") + Field("username") + QStringLiteral("]"), 0, 18, 1, 11);
    }
    // The month group sits inside the user group, so equal months of two users are not merged. In
    // the monthly view the header is a mere 0.01 cm high: it only makes the break, and the month's
    // name stands in the footer.
    TfrxGroupHeader* GM = AddGroupHeaderBand(Page, QStringLiteral("MonthOf(") + Field("itemdate") + u')', View == 1, View == 1 ? 0.6 : 0.01, 0);
    if (View == 1)
        Memo(GM, QStringLiteral("[formatdatetime('mmmm',") + Field("itemdate") + QStringLiteral(")]"), 0, 8, 1, 10);
    TfrxDataBand* MD = AddMasterDataBand(R.get(), Page, DS, QString(), 5, View == 0 ? 0.01 : 0.5, Data.get(), QStringLiteral("MasterData"));
    MD->Visible = View == 1;
    // The target in hours: each row's own hoursday for the user manager, the fixed minutes per day
    // divided by 60 for the user dialog, so 480 minutes give 8.
    const QString Target = ByUser ? Field("hoursday") : QStringLiteral("(<minutesperday>/60)");
    if (View == 1) {
        Memo(MD, QStringLiteral("[formatdatetime('dddd',") + Field("itemdate") + QStringLiteral(")]"), 0, 2.6);
        Memo(MD, QStringLiteral("[iif(") + Field("FromTime") + QStringLiteral("=null,'',formatdatetime('hh:mm',") + Field("FromTime")
                     + QStringLiteral("))] -"),
             2.6, 2.4);
        Memo(MD, QStringLiteral("[iif(") + Field("TillTime") + QStringLiteral("=null,'',formatdatetime('hh:mm',") + Field("TillTime")
                     + QStringLiteral("))]"),
             5.0, 2.4);
        Memo(MD, QStringLiteral("[formatdatetime('dd.mm.yyyy',") + Field("itemdate") + QStringLiteral(")]"), 7.4, 2.4);
        Memo(MD, QStringLiteral("[format('%2.1f',[") + Field("minutes") + QStringLiteral("/60])] h"), 9.8, 3.6, 0, 9, haRight);
        // 510 minutes against 8 hours are 8.5 - 8 = 0.5, printed with a plus put in front; 450
        // minutes give -0.5, where the number brings its own minus.
        if (ByUser || LastMinutesPerDay > 0)
            Memo(MD, QStringLiteral("([iif(") + Field("minutes") + QStringLiteral("/60-") + Target + QStringLiteral(">0,'+','')][format('%2.1f',[")
                         + Field("minutes") + QStringLiteral("/60-") + Target + QStringLiteral("])] h)"),
                 13.4, 3.4, 0, 9, haRight);
        // The span from first to last stamp, breaks included. The difference of two times is in
        // days, hence times 24: 08:00 to 16:30 is about 0.354 days, or 8.5 hours.
        if (ByUser)
            Memo(MD, QStringLiteral("=> [format('%.1f',[(") + Field("TillTime") + QStringLiteral("-") + Field("FromTime")
                         + QStringLiteral(")*24])] h"),
                 16.8, 2.0);
        MD->OnBeforePrint = QStringLiteral("WeekdayOnBeforePrint");
        // Runs before each day row. DS is copied into the lambda because it is a local of this
        // method, while the handler belongs to the report.
        R->RegisterHandler(QStringLiteral("WeekdayOnBeforePrint"), [DS](TfrxReport& Rep, TfrxComponent& Sender) {
            auto& Band = static_cast<TfrxBand&>(Sender);
            const QString Day = Rep.Calc(QStringLiteral("formatdatetime('dddd',<") + DS + QStringLiteral(".\"itemdate\">)")).ToString();
            // Relies on German day names: Samstag, Sonntag and, further down, Montag are told by
            // their first two letters.
            const bool Weekend = Day.startsWith(QLatin1String("Sa")) || Day.startsWith(QLatin1String("So"));
            for (auto& O : Band.Objects)
                if (auto* M = dynamic_cast<TfrxMemoView*>(O.get())) {
                    TfrxFont Font = M->Font;
                    // The same memos print every row, so the bit has to be cleared on weekdays as
                    // well; otherwise all rows after the first weekend would keep it.
                    Font.Style = Weekend ? (Font.Style | 2u) : (Font.Style & ~2u);
                    M->SetFont(Font);
                    // A line marks the start of each week.
                    M->Frame.Typ = Day.startsWith(QLatin1String("Mo")) ? TfrxFrameTypes(ftTop) : TfrxFrameTypes(0);
                }
        });
    }
    TfrxBand* Footer = AddGroupFooterBand(Page, false, 0.6, 0);
    if (View == 0)
        Memo(Footer, QStringLiteral("[formatdatetime('mmmm',") + Field("itemdate") + QStringLiteral(")]"), 0, 6);
    Memo(Footer, QStringLiteral("[format('%2.1f',[SUM(") + Field("minutes") + QStringLiteral(",MasterData)/60])] h"),
         View == 0 ? 6 : 9.8, View == 0 ? 5 : 3.6, 1, 9, haRight);
    // The target is taken off once per row before summing, so only days that have a row count. Two
    // days of 510 and 450 minutes against 8 hours give 0.
    if (View == 1 && (ByUser || LastMinutesPerDay > 0))
        Memo(Footer, QStringLiteral("([format('%2.1f',[SUM(") + Field("minutes") + QStringLiteral("/60-") + Target
                         + QStringLiteral(",MasterData)])] h)"),
             13.4, 3.4, 1, 9, haRight);
    if (ByUser) {
        TfrxBand* UserFooter = AddGroupFooterBand(Page, true, 0.7, 0);
        Memo(UserFooter, QStringLiteral("[format('%2.1f',[SUM(") + Field("minutes") + QStringLiteral(",MasterData)/60])] h"),
             View == 0 ? 6 : 9.8, View == 0 ? 5 : 3.6, 1, 10, haRight);
    }
    TfrxBand* Summary = AddReportSummaryBand(Page, 0.7);
    Memo(Summary, QStringLiteral("[format('%2.1f',[SUM(") + Field("minutes") + QStringLiteral(",MasterData)/60])] h"),
         View == 0 ? 6 : 9.8, View == 0 ? 5 : 3.6, 1, 10, haRight);
    TfrxBand* PageFooter = AddPlainBand(Page, btPageFooter, QStringLiteral("PageFooter"), 0.6);
    Memo(PageFooter, QStringLiteral("[Date]"), 0, 4, 0, 8);
    Memo(PageFooter, QStringLiteral("[Page#] / [TotalPages#]"), 7, 4, 0, 8, haCenter);
    if (!R->PrepareReport())
        return;
    // The preview changes to the new report before the assignment below destroys the old one; the
    // other order would leave it pointing at a deleted report.
    frxPreview->SetReport(R.get());
    Report = std::move(R);
}

} // namespace kl
