// The filter panels of the main window, the report variables they fill and
// the presets of table reportpresets.
#include "reportgen/FormMainReport.h"

#include "reportgen/KLFuncsReport.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "controls/KLEditLimits.h"
#include "controls/KLFuncsFR.h"
#include "controls/KLFuncsFRStored.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/KLFuncsSession.h"
#include "report/frxClass.h"
#include "report/frxPreview.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "trees/dzKLPicker.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace kl {

namespace {

// Report variables hold expressions, so this constant carries its own single quotes and goes to
// SetVariable as it stands. A chosen key gets its quotes from ReportStringLiteral instead. It
// marks a key variable for which nothing is selected.
const QString EmptyGuidLiteral = QStringLiteral("'{00000000-0000-0000-0000-000000000000}'");
// Section name shared by PresetText, which writes the settings, and ApplyPreset, which reads them.
// Changing it would cut off the presets already stored in the table.
const QString PresetSection = QStringLiteral("Presets");

// Appends a panel with a margin-free QHBoxLayout to the column. AddLabel casts the panel's layout
// to exactly that type, so a panel built with another layout must not be passed to it.
QWidget* NewPanel(QWidget* Parent, QVBoxLayout* Layout, const char* Name)
{
    auto* P = new QWidget(Parent);
    P->setObjectName(QLatin1String(Name));
    auto* L = new QHBoxLayout(P);
    L->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(P);
    return P;
}

QLabel* AddLabel(QWidget* Panel, const QString& Caption, QWidget* Buddy)
{
    auto* L = new QLabel(Caption, Panel);
    // The captions stand in one column of at least 90 pixels; a longer one
    // keeps its own width rather than running into its field.
    L->setMinimumWidth(std::max(90, L->sizeHint().width()));
    // The buddy makes the & letter in the caption move the focus to the field. The field also gets
    // stretch 1, so it takes the width the label leaves over.
    L->setBuddy(Buddy);
    static_cast<QHBoxLayout*>(Panel->layout())->addWidget(L);
    static_cast<QHBoxLayout*>(Panel->layout())->addWidget(Buddy, 1);
    return L;
}

// Mandatory fields have the tooltip background.
void ColourMandatory(QWidget* Control, bool Mandatory)
{
    QPalette P = Control->palette();
    // The normal colour comes from the application palette, not from the control, which may still
    // carry the tooltip colour of the report shown before.
    P.setColor(QPalette::Base, QApplication::palette().color(Mandatory ? QPalette::ToolTipBase : QPalette::Base));
    Control->setPalette(P);
}

// The date 0 stands for an empty field and gives an empty text.
QString DateFieldText(const TKLPickDate* Field)
{
    return Field->Date() == 0 ? QString() : DateToStr(Field->Date());
}

// A key that is no GUID counts as none.
QString KeyOf(const QString& Key)
{
    return IsGUID(Key) ? Key : QString();
}

} // namespace

// Creates the panels from top to bottom in the order they appear in the box, fills the fixed lists
// and sets year, week and month to today. LayoutFilters then shows just the panels whose variables
// the loaded report declares. ConnectFilters uses the widgets made here, so it has to run
// afterwards.
void TFrmMainReport::BuildFilters()
{
    auto* L = new QVBoxLayout(gbFilter);
    pnPresets = NewPanel(gbFilter, L, "pnPresets");
    cbPresets = new TdzKLSQLComboBox(pnPresets);
    cbPresets->setObjectName(QStringLiteral("cbPresets"));
    cbPresets->DisplayFieldname = QStringLiteral("presetname");
    cbPresets->Keyfieldname = QStringLiteral("reportpreset_nr");
    AddLabel(pnPresets, QStringLiteral("&Vorbelegung"), cbPresets);
    // The caption serves as the tooltip too. The add and delete buttons get the short texts + and
    // - further down, and the long wording then remains in their tooltips.
    auto NewButton = [this](const char* Name, const QString& Caption) {
        auto* B = new QPushButton(Caption, pnPresets);
        B->setObjectName(QLatin1String(Name));
        B->setToolTip(Caption);
        pnPresets->layout()->addWidget(B);
        return B;
    };
    btnNewPreset = NewButton("btnNewPreset", QStringLiteral("Neue Vorbelegung anlegen"));
    btnDeletePreset = NewButton("btnDeletePreset", QStringLiteral("Vorbelegung löschen"));
    btnSavePreset = NewButton("btnSavePreset", QStringLiteral("Speichern"));
    btnNewPreset->setText(QStringLiteral("+"));
    btnDeletePreset->setText(QStringLiteral("-"));

    pnWorkgroup = NewPanel(gbFilter, L, "pnWorkgroup");
    cbFilterWorkgroups = new TdzKLSQLComboBox(pnWorkgroup);
    cbFilterWorkgroups->setObjectName(QStringLiteral("cbFilterWorkgroups"));
    cbFilterWorkgroups->SetSQLText(QStringLiteral("select groupname,workgroup_nr,25 as icon\nfrom workgroups\n"
                                                  "where storniert is null\norder by ")
                                 + SQLNameOrder("groupname"));
    cbFilterWorkgroups->DisplayFieldname = QStringLiteral("groupname");
    cbFilterWorkgroups->Keyfieldname = QStringLiteral("workgroup_nr");
    cbFilterWorkgroups->EmptyText = QStringLiteral("< Alle >");
    AddLabel(pnWorkgroup, QStringLiteral("Arbeits&gruppe"), cbFilterWorkgroups);
    pnWorkgroup->setVisible(false);

    pnUser = NewPanel(gbFilter, L, "pnUser");
    cbFilterMitarbeiter = new TKLPickUser(pnUser);
    cbFilterMitarbeiter->setObjectName(QStringLiteral("cbFilterMitarbeiter"));
    AddLabel(pnUser, QStringLiteral("&Benutzer"), cbFilterMitarbeiter);
    pnClient = NewPanel(gbFilter, L, "pnClient");
    cbFilterClients = new TKLPickClient(pnClient);
    cbFilterClients->setObjectName(QStringLiteral("cbFilterClients"));
    AddLabel(pnClient, QStringLiteral("&Kunde"), cbFilterClients);
    pnMainProject = NewPanel(gbFilter, L, "pnMainProject");
    cbFilterHauptprojekt = new TKLPickProject(pnMainProject);
    cbFilterHauptprojekt->setObjectName(QStringLiteral("cbFilterHauptprojekt"));
    AddLabel(pnMainProject, QStringLiteral("Ha&uptprojekt"), cbFilterHauptprojekt);
    pnSubProject = NewPanel(gbFilter, L, "pnSubProject");
    cbFilterTeilprojekt = new TKLPickProject(pnSubProject);
    cbFilterTeilprojekt->setObjectName(QStringLiteral("cbFilterTeilprojekt"));
    AddLabel(pnSubProject, QStringLiteral("&Unterprojekt"), cbFilterTeilprojekt);
    pnProjectType = NewPanel(gbFilter, L, "pnProjectType");
    cbFilterProjektTyp = new TdzKLSQLComboBox(pnProjectType);
    cbFilterProjektTyp->setObjectName(QStringLiteral("cbFilterProjektTyp"));
    cbFilterProjektTyp->SetSQLText(
        QStringLiteral("select * from projecttypes where storniert is null order by ") + SQLNameOrder("typename"));
    cbFilterProjektTyp->DisplayFieldname = QStringLiteral("typename");
    cbFilterProjektTyp->Keyfieldname = QStringLiteral("projecttype_nr");
    cbFilterProjektTyp->EmptyText = QStringLiteral("< Alle >");
    AddLabel(pnProjectType, QStringLiteral("Pro&jekttyp"), cbFilterProjektTyp);
    pnStatus = NewPanel(gbFilter, L, "pnStatus");
    cbFilterStatus = new QComboBox(pnStatus);
    cbFilterStatus->setObjectName(QStringLiteral("cbFilterStatus"));
    // The position in this list is the value: SetReportVariables passes index - 1 to the report
    // and presets store the index itself. Inserting or reordering entries would change the meaning
    // of saved presets and of the number the reports receive.
    cbFilterStatus->addItems({QStringLiteral("< Alle >"), QStringLiteral("Aktive"), QStringLiteral("Pausierende"),
                              QStringLiteral("Abgebrochene"), QStringLiteral("Abgeschlossene"),
                              QStringLiteral("Inaktive"), QStringLiteral("Abgerechnete")});
    AddLabel(pnStatus, QStringLiteral("Projektstat&us"), cbFilterStatus);

    pnDate = NewPanel(gbFilter, L, "pnDate");
    edDatumVon = new TKLPickDate(pnDate);
    edDatumVon->setObjectName(QStringLiteral("edDatumVon"));
    edDatumVon->setToolTip(QStringLiteral("Startdatum wählen"));
    lbDatumVon = AddLabel(pnDate, QStringLiteral("Datum Vo&n"), edDatumVon);
    edDatumBis = new TKLPickDate(pnDate);
    edDatumBis->setObjectName(QStringLiteral("edDatumBis"));
    edDatumBis->setToolTip(QStringLiteral("Enddatum wählen"));
    lbDatumBis = AddLabel(pnDate, QStringLiteral("Datum Bi&s"), edDatumBis);

    pnYearWeekMonth = NewPanel(gbFilter, L, "pnYearWeekMonth");
    edYear = new QSpinBox(pnYearWeekMonth);
    edYear->setObjectName(QStringLiteral("edYear"));
    edYear->setRange(1950, 2050);
    // Without keyboard tracking the value changes once typing is finished, so entering 2024 does
    // not rebuild the preview for intermediate numbers.
    edYear->setKeyboardTracking(false);
    lbYear = AddLabel(pnYearWeekMonth, QStringLiteral("&Jahr"), edYear);
    edWeek = new QSpinBox(pnYearWeekMonth);
    edWeek->setObjectName(QStringLiteral("edWeek"));
    edWeek->setRange(1, 53);
    edWeek->setKeyboardTracking(false);
    lbWeek = AddLabel(pnYearWeekMonth, QStringLiteral("&Woche"), edWeek);
    cbMonth = new QComboBox(pnYearWeekMonth);
    cbMonth->setObjectName(QStringLiteral("cbMonth"));
    lbMonth = AddLabel(pnYearWeekMonth, QStringLiteral("M&onat"), cbMonth);
    L->addStretch(1);

    const QDate Today = QDate::currentDate();
    // January is added first, so the list index is the month number less one: March has index 2.
    // The current month below, the presets and the report variable month all use this index.
    for (int M = 1; M <= 12; ++M)
        cbMonth->addItem(QLocale(QLocale::German).monthName(M, QLocale::LongFormat));
    edYear->setValue(Today.year());
    edWeek->setValue(WeekOfDate(Date()));
    cbMonth->setCurrentIndex(Today.month() - 1);
    LayoutFilters();
    // Narrower than its panels, the box would squeeze the fields below the
    // width of their values.
    gbFilter->setMinimumWidth(std::max(gbFilter->minimumWidth(), L->minimumSize().width()));
}

// Routes the filter fields to FilterChanged, which does nothing while NoEvents is set. That guard
// matters because the spin boxes and the month list also signal when code sets their values, as
// ApplyPreset does.
void TFrmMainReport::ConnectFilters()
{
    auto Changed = [this](QObject*) { FilterChanged(); };
    cbFilterMitarbeiter->OnSelectionChanged = Changed;
    cbFilterHauptprojekt->OnSelectionChanged = Changed;
    cbFilterTeilprojekt->OnSelectionChanged = Changed;
    cbFilterClients->OnSelectionChanged = [this](QObject*) {
        if (NoEvents)
            return;
        // isHidden reads the panel's own flag, which LayoutFilters sets, so the test also works
        // while the window itself is not on screen. The client has to reach the project pickers
        // before FilterChanged reads their keys.
        if (!pnMainProject->isHidden()) {
            cbFilterHauptprojekt->Setclient_nr(cbFilterClients->client_nr());
            cbFilterTeilprojekt->Setclient_nr(cbFilterClients->client_nr());
        }
        FilterChanged();
    };
    cbFilterProjektTyp->OnClick = [this](TdzKLSQLComboBox*) { FilterChanged(); };
    cbFilterWorkgroups->OnClick = [this](TdzKLSQLComboBox*) { FilterChanged(); };
    // activated is sent for a choice by the user and not for setCurrentIndex, unlike
    // currentIndexChanged, which is used for the month below.
    connect(cbFilterStatus, &QComboBox::activated, this, [this] { FilterChanged(); });
    // The dates count once editing ends, by Enter or by leaving the field, so a half-typed date
    // does not reach the report.
    connect(edDatumVon, &QDateTimeEdit::editingFinished, this, [this] { FilterChanged(); });
    connect(edDatumBis, &QDateTimeEdit::editingFinished, this, [this] { FilterChanged(); });
    connect(edYear, &QSpinBox::valueChanged, this, [this] { FilterChanged(); });
    connect(edWeek, &QSpinBox::valueChanged, this, [this] { FilterChanged(); });
    connect(cbMonth, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(); });
    // ApplyPreset checks NoEvents itself and returns early when it is set; UpdateControls runs in
    // either case.
    cbPresets->OnChange = [this](TdzKLSQLComboBox*) {
        ApplyPreset();
        UpdateControls();
    };
    connect(btnNewPreset, &QPushButton::clicked, this, [this] { NewPreset(); });
    connect(btnSavePreset, &QPushButton::clicked, this, [this] { SavePreset(true); });
    connect(btnDeletePreset, &QPushButton::clicked, this, [this] { DeletePreset(); });
}

// Passes the fields to the report with the mandatory check and refreshes the preview. NoEvents
// stays set meanwhile, so a field that signals during the message or the preparation does not
// start a second run. Since the method goes on only when the flag was clear, it can simply clear
// it at the end.
void TFrmMainReport::FilterChanged()
{
    if (NoEvents)
        return;
    NoEvents = true;
    SetReportVariables(true, true);
    NoEvents = false;
    UpdateControls();
}

// Without a loaded file nothing counts as declared, whatever the shared report object still holds.
// LayoutFilters thus hides its panels and SetReportVariables leaves undeclared variables alone
// rather than adding them.
bool TFrmMainReport::Declared(const QString& Name) const
{
    return !FLoadedFile.isEmpty() && frxReportDM().FindVariable(Name) != nullptr;
}

// Reads the mandatory fields from the report's own variable MustFill, a list of variable names
// separated by semicolons. The value 'user_nr; client_nr' loses its outer quotes, is split and
// trimmed, and gives user_nr and client_nr. A report without the variable has no mandatory fields.
QStringList TFrmMainReport::MustFillList() const
{
    const TfrxVariable* V = Declared(QStringLiteral("MustFill")) ? frxReportDM().FindVariable(QStringLiteral("MustFill"))
                                                                  : nullptr;
    if (!V)
        return {};
    QString Value = V->Value.trimmed();
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    // Inside the literal a doubled quote stands for a single one.
    if (Value.size() >= 2 && Value.startsWith(u'\'') && Value.endsWith(u'\''))
        Value = Value.mid(1, Value.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    QStringList Names;
    for (const QString& N : Value.split(u';', Qt::SkipEmptyParts))
        Names << N.trimmed();
    return Names;
}

// Fits the panels to the loaded report: a field shows when the report declares its variable, and
// gets the mandatory colour when MustFill names it, in whatever case. It depends on FLoadedFile
// and the report's variables, so it has to run again after either changes.
void TFrmMainReport::LayoutFilters()
{
    const QStringList Must = MustFillList();
    auto Mandatory = [&Must](const char* Name) { return Must.contains(QLatin1String(Name), Qt::CaseInsensitive); };
    // The workgroup panel stays hidden even when workgroup_nr is declared; SetReportVariables
    // still fills that variable from the combo box.
    pnWorkgroup->setVisible(false);
    ColourMandatory(cbFilterWorkgroups, Mandatory("workgroup_nr"));
    // Ties each panel to the variable that decides whether it shows. These names must match those
    // in SetReportVariables, or a field would appear without filling its variable.
    const struct { QWidget* Panel; QWidget* Control; const char* Name; } Rows[] = {
        {pnUser, cbFilterMitarbeiter, "user_nr"},
        {pnClient, cbFilterClients, "client_nr"},
        {pnMainProject, cbFilterHauptprojekt, "parent_project_nr"},
        {pnSubProject, cbFilterTeilprojekt, "project_nr"},
        {pnProjectType, cbFilterProjektTyp, "projecttype_nr"},
        {pnStatus, cbFilterStatus, "projectstatus"}};
    for (const auto& R : Rows) {
        R.Panel->setVisible(Declared(QLatin1String(R.Name)));
        ColourMandatory(R.Control, Mandatory(R.Name));
    }
    // Both dates share one panel, so each field and its label are switched separately and the
    // panel goes when neither is declared. A report that declares date_start alone shows just the
    // first field. Year, week and month below work the same way.
    const bool From = Declared(QStringLiteral("date_start")), To = Declared(QStringLiteral("date_end"));
    edDatumVon->setVisible(From);
    lbDatumVon->setVisible(From);
    edDatumBis->setVisible(To);
    lbDatumBis->setVisible(To);
    pnDate->setVisible(From || To);
    const bool Year = Declared(QStringLiteral("year")), Week = Declared(QStringLiteral("week")),
               Month = Declared(QStringLiteral("month"));
    edYear->setVisible(Year);
    lbYear->setVisible(Year);
    edWeek->setVisible(Week);
    lbWeek->setVisible(Week);
    cbMonth->setVisible(Month);
    lbMonth->setVisible(Month);
    pnYearWeekMonth->setVisible(Year || Week || Month);
}

// Copies the filter fields into the declared variables of the loaded report. Check refuses an
// empty mandatory field with a message; Prepare also rebuilds the preview if it is switched on.
// False means no report is loaded or a field was refused. After a refusal the variables before
// that field, and its own, are already set, while the later ones and the preview keep their former
// state.
bool TFrmMainReport::SetReportVariables(bool Prepare, bool Check)
{
    if (FLoadedFile.isEmpty())
        return false;
    TfrxReport& Report = frxReportDM();
    const QStringList Must = MustFillList();
    struct TKeyVar { const char* Name; QString Key; QWidget* Control; const char* Message; };
    const TKeyVar Keys[] = {
        {"workgroup_nr", cbFilterWorkgroups->GUID_Nr(), cbFilterWorkgroups, "Bitte wählen Sie erst eine Arbeitsgruppe aus."},
        {"user_nr", cbFilterMitarbeiter->user_nr(), cbFilterMitarbeiter, "Bitte wählen Sie erst einen Mitarbeiter aus."},
        {"client_nr", cbFilterClients->client_nr(), cbFilterClients, "Bitte wählen Sie erst einen Kunden aus."},
        {"parent_project_nr", cbFilterHauptprojekt->project_nr(), cbFilterHauptprojekt, "Bitte wählen Sie erst ein Hauptprojekt aus."},
        {"project_nr", cbFilterTeilprojekt->project_nr(), cbFilterTeilprojekt, "Bitte wählen Sie erst ein Unterprojekt aus."},
        {"projecttype_nr", cbFilterProjektTyp->GUID_Nr(), cbFilterProjektTyp, "Bitte wählen Sie erst einen Projekttypen aus."}};
    auto Refuse = [&](QWidget* Control, const char* Message) {
        // A field on a hidden panel gets the message without the focus. isVisibleTo asks whether
        // the field would show along with this window, so the window need not be visible itself.
        if (Control->isVisibleTo(this))
            Control->setFocus();
        ShowInfoOwner(this, QString::fromUtf8(Message), QStringLiteral("Pflichteingabe"), QString(), QString());
        return false;
    };
    for (const TKeyVar& K : Keys) {
        const QString Name = QLatin1String(K.Name);
        if (!Declared(Name))
            continue;
        const QString Key = KeyOf(K.Key);
        // The variable is set before the mandatory check, so a refused field leaves no key from an
        // earlier selection in the report.
        Report.SetVariable(Name, Key.isEmpty() ? EmptyGuidLiteral : ReportStringLiteral(Key));
        if (Key.isEmpty() && Check && Must.contains(Name, Qt::CaseInsensitive))
            return Refuse(K.Control, K.Message);
    }
    if (Declared(QStringLiteral("projectstatus"))) {
        const int Index = cbFilterStatus->currentIndex();
        // The list starts with the entry for all states, so index 0 gives -1, index 1 gives 0 and
        // index 6 gives 5. No selection also gives -1, but only that case fails the mandatory
        // check; choosing the entry for all states satisfies it.
        Report.SetVariable(QStringLiteral("projectstatus"), QString::number(Index < 0 ? -1 : Index - 1));
        if (Index < 0 && Check && Must.contains(QStringLiteral("projectstatus"), Qt::CaseInsensitive))
            return Refuse(cbFilterStatus, "Bitte wählen Sie einen Projektstatus.");
    }
    auto SetDeclared = [&](const QString& Name, const QString& Value) {
        if (Declared(Name))
            Report.SetVariable(Name, Value);
    };
    SetDeclared(QStringLiteral("year"), ReportStringLiteral(QString::number(edYear->value())));
    // The month goes out as the list index, so March becomes '2'. With nothing selected, the index
    // -1 is raised to 0.
    SetDeclared(QStringLiteral("month"), ReportStringLiteral(QString::number(std::max(0, cbMonth->currentIndex()))));
    SetDeclared(QStringLiteral("week"), ReportStringLiteral(QString::number(edWeek->value())));
    // The date variables go into database comparisons in the form the connection needs: for MySQL
    // the text built by SQLDateTime, otherwise the quoted date text. The variables ending in _text
    // get the quoted date text on every database. An empty field gives an empty literal in both.
    auto DateValue = [](const TKLPickDate* Field) {
        if (Field->Date() == 0)
            return QStringLiteral("''");
        if (CurrentDatabaseType == adtMySQL)
            return SQLDateTime(Field->Date());
        return ReportStringLiteral(DateFieldText(Field));
    };
    auto DateText = [](const TKLPickDate* Field) {
        return Field->Date() == 0 ? QStringLiteral("''") : ReportStringLiteral(DateFieldText(Field));
    };
    SetDeclared(QStringLiteral("date_start"), DateValue(edDatumVon));
    SetDeclared(QStringLiteral("date_start_text"), DateText(edDatumVon));
    SetDeclared(QStringLiteral("date_end"), DateValue(edDatumBis));
    SetDeclared(QStringLiteral("date_end_text"), DateText(edDatumBis));

    if (Prepare && acVorschau->isChecked()) {
        // The preview drops its pages before the report is prepared anew. If PrepareReport fails
        // it stays empty and does not show pages for the former filter values.
        frxPreview->SetPages(nullptr);
        if (Report.PrepareReport())
            frxPreview->SetReport(&Report);
    }
    // True says that the variables are set, not that a preview was built: a failed PrepareReport
    // ends here too.
    return true;
}

// Puts the declared filter variables back to their values for no selection. The input fields keep
// their contents, so the next SetReportVariables writes those into the report again.
void TFrmMainReport::ResetReportVariables()
{
    TfrxReport& Report = frxReportDM();
    for (const char* Name : {"workgroup_nr", "user_nr", "client_nr", "parent_project_nr", "project_nr", "projecttype_nr"})
        if (Declared(QLatin1String(Name)))
            Report.SetVariable(QLatin1String(Name), EmptyGuidLiteral);
    if (Declared(QStringLiteral("projectstatus")))
        Report.SetVariable(QStringLiteral("projectstatus"), QStringLiteral("'-1'"));
    for (const char* Name : {"year", "month", "week", "date_start", "date_start_text", "date_end", "date_end_text"})
        if (Declared(QLatin1String(Name)))
            Report.SetVariable(QLatin1String(Name), QStringLiteral("''"));
}

// Reads the current user's presets for the loaded template and selects the first one without
// applying it, as ApplyPreset returns while NoEvents is set. The old flag is restored rather than
// cleared, so a caller that already holds events back keeps doing so. Without a user or a report
// the list stays closed.
void TFrmMainReport::LoadPresets()
{
    const bool Old = NoEvents;
    NoEvents = true;
    cbPresets->Close();
    if (!CurrentUserNr.isEmpty() && !FLoadedFile.isEmpty()) {
        // The values follow the order of the question marks, user first, and must be set before
        // Open runs the query. The file name is stored without its folder, so presets survive a
        // move of the report folder.
        cbPresets->Params = QVariantList{CurrentUserNr, QFileInfo(FLoadedFile).fileName()};
        cbPresets->Open(QStringLiteral("select presetname, reportpreset_nr, 18 as icon from reportpresets "
                                       "where user_nr = ? and filename = ? order by ")
                         + SQLNameOrder("presetname"));
        if (cbPresets->count() > 0)
            cbPresets->setCurrentIndex(0);
    }
    NoEvents = Old;
}

// Loads the selected preset into the fields and then updates the report once. NoEvents is held
// while the fields change; otherwise year, week and month would each start a preview with half of
// the preset loaded. It has to be cleared or restored before a call for the preset to take effect.
void TFrmMainReport::ApplyPreset()
{
    if (NoEvents)
        return;
    const QString Nr = cbPresets->GUID_Nr();
    if (Nr.isEmpty())
        return;
    NoEvents = true;
    TStringList Params;
    Params.SetText(OpenSQLFieldValue(QStringLiteral("select presets from reportpresets where reportpreset_nr = ?"),
                                     QStringLiteral("presets"), QString(), true, nullptr, {Nr})
                       .toString());
    // Both readers take a default for a key the stored text lacks, so an incomplete preset still
    // gives every field a defined value.
    auto Text = [&Params](const char* Key) {
        return ReadUserParams(&Params, PresetSection, QLatin1String(Key), QString()).toString();
    };
    auto Number = [&Params](const char* Key, int Default) {
        return ReadUserParams(&Params, PresetSection, QLatin1String(Key), Default).toInt();
    };
    cbFilterWorkgroups->SetGUID_Nr(KeyOf(Text("workgroup_nr")));
    cbFilterMitarbeiter->Setuser_nr(KeyOf(Text("user_nr")));
    cbFilterClients->Setclient_nr(KeyOf(Text("client_nr")));
    // The preset key is mainproject_nr, while the report variable for the same field is
    // parent_project_nr. The stored key has to match the one in PresetText.
    cbFilterHauptprojekt->Setproject_nr(KeyOf(Text("mainproject_nr")));
    cbFilterTeilprojekt->Setproject_nr(KeyOf(Text("project_nr")));
    cbFilterProjektTyp->SetGUID_Nr(KeyOf(Text("projecttype_nr")));
    // A preset without a state shows all.
    cbFilterStatus->setCurrentIndex(qBound(-1, Number("projectstatus", 0), cbFilterStatus->count() - 1));
    for (auto [Field, Key] : {std::pair{edDatumVon, "date_start"}, std::pair{edDatumBis, "date_end"}}) {
        // A missing or unreadable date becomes 0, which empties the field. A date the field
        // rejects with an exception is handled the same way, so one bad value does not stop the
        // rest of the preset from loading.
        const TDateTime D = StrToDateTimeDef(Text(Key), 0);
        try {
            Field->SetDate(D);
        } catch (const std::exception&) {
            Field->SetDate(0);
        }
    }
    const QDate Today = QDate::currentDate();
    edYear->setValue(Number("year", Today.year()));
    edWeek->setValue(Number("week", WeekOfDate(Date())));
    // A stored month outside the list is moved to its nearest end, so 12 becomes 11, December. The
    // spin boxes above limit their values to their own ranges.
    cbMonth->setCurrentIndex(qBound(0, Number("month", Today.month() - 1), 11));
    NoEvents = false;
    SetReportVariables(true, true);
}

// Writes the filter fields as the text that ApplyPreset reads back, so keys and value formats must
// agree in both. Fields hidden for the current report are included. The state is stored as its
// list index, not as the lower number the report receives.
QString TFrmMainReport::PresetText() const
{
    TStringList Params;
    auto Write = [&Params](const char* Key, const QVariant& Value) {
        WriteUserParams(Params, PresetSection, QLatin1String(Key), Value);
    };
    Write("workgroup_nr", cbFilterWorkgroups->GUID_Nr());
    Write("user_nr", cbFilterMitarbeiter->user_nr());
    Write("client_nr", cbFilterClients->client_nr());
    Write("mainproject_nr", cbFilterHauptprojekt->project_nr());
    Write("project_nr", cbFilterTeilprojekt->project_nr());
    Write("projecttype_nr", cbFilterProjektTyp->GUID_Nr());
    Write("projectstatus", cbFilterStatus->currentIndex());
    // An empty date is stored as an empty text, which ApplyPreset turns back into 0.
    Write("date_start", edDatumVon->Date() == 0 ? QString() : DateTimeToStr(edDatumVon->Date()));
    Write("date_end", edDatumBis->Date() == 0 ? QString() : DateTimeToStr(edDatumBis->Date()));
    Write("year", edYear->value());
    Write("month", cbMonth->currentIndex());
    Write("week", edWeek->value());
    return Params.Text();
}

// Asks for a name, inserts a row without settings, selects it and has SavePreset store the current
// fields in it. Cancelling the input or a failed insert ends the method before the list is
// touched.
void TFrmMainReport::NewPreset()
{
    if (FLoadedFile.isEmpty() || SelectedFile().isEmpty())
        return;
    QString Name = QStringLiteral("Neue Vorbelegung");
    // The name's length is limited to the size of the database column.
    if (!InputQueryEdit(this, QStringLiteral("Neue Vorbelegung"), QStringLiteral("Name"), Name, 250,
                        ColumnSize(QStringLiteral("reportpresets"), QStringLiteral("presetname"))))
        return;
    const QString Nr = NewGUIDString();
    if (!ExecSQL(QStringLiteral("insert into reportpresets (reportpreset_nr, presetname, user_nr, filename) "
                                "values (?, ?, ?, ?)"),
                 true, nullptr, nullptr, {Nr, Name, CurrentUserNr, QFileInfo(FLoadedFile).fileName()}))
        return;
    const bool Old = NoEvents;
    // The new row is still empty. If selecting it ran ApplyPreset, the fields would fall back to
    // their defaults and the user's entries would be lost before SavePreset stores them. The
    // selection must come first all the same, because SavePreset takes its key from the combo box.
    NoEvents = true;
    cbPresets->Reread();
    cbPresets->SetGUID_Nr(Nr);
    NoEvents = Old;
    SavePreset(false);
    UpdateControls();
    cbPresets->setFocus();
}

// Overwrites the settings of the selected preset with the current fields; its name stays. Ask is
// false for a preset just created, whose name the user has already confirmed.
void TFrmMainReport::SavePreset(bool Ask)
{
    const QString Nr = cbPresets->GUID_Nr();
    if (Nr.isEmpty() || SelectedFile().isEmpty())
        return;
    if (Ask && !AskYesNoOwner(this, Format(QStringLiteral("Vorbelegung unter \"%s\" speichern?"), cbPresets->currentText()),
                              QString(), QString(), 0, QString()))
        return;
    ExecSQL(QStringLiteral("update reportpresets set presets = ? where reportpreset_nr = ?"), true, nullptr, nullptr,
            {PresetText(), Nr});
}

// Deletes the selected preset once the user confirms. The filter fields and report variables keep
// their values; just the selection in the list is cleared, with NoEvents set so that no other
// preset is applied in its place.
void TFrmMainReport::DeletePreset()
{
    const QString Nr = cbPresets->GUID_Nr();
    if (Nr.isEmpty())
        return;
    if (!AskYesNoOwner(this, Format(QStringLiteral("Vorbelegung \"%s\" wirklich löschen?"), cbPresets->currentText()),
                       QStringLiteral("Vorbelegung löschen"), QString(), 0, QString()))
        return;
    if (ExecSQL(QStringLiteral("delete from reportpresets where reportpreset_nr = ?"), true, nullptr, nullptr, {Nr})) {
        const bool Old = NoEvents;
        NoEvents = true;
        cbPresets->Reread();
        cbPresets->SetGUID_Nr(QString());
        cbPresets->setCurrentIndex(-1);
        NoEvents = Old;
        update();
    }
    UpdateControls();
}

} // namespace kl
