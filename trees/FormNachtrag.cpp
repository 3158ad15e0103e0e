/*
 * Books working time after the fact for a project and an employee, on a day given by date or by
 * calendar week, from a start time and either an end or a duration. RunNachtrag checks the right
 * and the project, fills the pickers and shows the dialog; Save books through TProject and leaves
 * the form ready for the next entry. The handlers meet in UpdateControls, which derives the end or
 * the duration and decides whether saving is possible. The date field holds the day that is
 * booked, and the week fields are a second view of it kept in step. NoEvents marks the stretches
 * in which code, not the user, changes the controls.
 */
#include "trees/FormNachtrag.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTimestamps.h"

#include "timing/KLClasses.h"
#include "timing/KLEngineSQL.h"
#include "timing/KLTimestampDialogs.h"

#include "base/dzDateTime.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDateTimeEdit.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLMemo.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace kl {

namespace {

// Without this right RunNachtrag returns before anything is shown.
const char* const RightLateEntry = "{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}";
// Decides whether the employee row and its menu item appear in UpdateControls.
const char* const RightSeeOthers = "{2B9A3674-79DB-4292-8AB6-E76B36D0FF5B}";
const char* const NachtragRightTextphrase = "{6C7E6063-1121-4B96-8FA7-A18B8718C12B}";

// Holds the window size and the ticked display options, read in FormCreate and written in
// FormDestroy.
const QString NachtragParamSection = QStringLiteral("frmNachtrag");
// Holds the last entry kind and day mode, which FormShow reads and RunNachtrag writes after the
// dialog has closed.
const QString SectionNachtrag = QStringLiteral("Nachtrag");
const QString sAssigned = QStringLiteral("Sie können nur Zeiten für Projekte erfassen die dem Mitarbeiter \"%s\" auch zugeordnet wurden.");

// Builds a framed set of radio buttons. Each button's id is its position in Items, so checkedId
// can be used as an index, and the object names follow suit: "rgArt" gives rgArt0 and rgArt1.
// Items must not be empty, because the first button is checked without a test.
QGroupBox* RadioGroup(QWidget* Parent, const char* Name, const QString& Caption, const QStringList& Items,
                      QButtonGroup*& Group)
{
    auto* Box = new QGroupBox(Caption, Parent);
    Box->setObjectName(QLatin1String(Name));
    auto* L = new QVBoxLayout(Box);
    L->setContentsMargins(6, 2, 6, 2);
    // The box owns the group, so the pointer handed back lives as long as the box does.
    Group = new QButtonGroup(Box);
    for (int i = 0; i < Items.size(); ++i) {
        auto* R = new QRadioButton(Items[i], Box);
        R->setObjectName(QLatin1String(Name) + QString::number(i));
        R->setFocusPolicy(Qt::ClickFocus);   // out of the tab order
        Group->addButton(R, i);
        L->addWidget(R);
    }
    Group->button(0)->setChecked(true);
    return Box;
}

QToolButton* DayButton(QWidget* Parent, const char* Name, const QString& Text)
{
    auto* B = new QToolButton(Parent);
    B->setObjectName(QLatin1String(Name));
    B->setText(Text);
    B->setAutoRaise(true);
    return B;
}

QLabel* Label(QWidget* Parent, const QString& Text, QWidget* Buddy = nullptr)
{
    auto* L = new QLabel(Text, Parent);
    if (Buddy)
        L->setBuddy(Buddy);
    return L;
}

TStringList NachtragLines(const QStringList& L)
{
    TStringList R;
    for (const QString& S : L)
        R.Add(S);
    return R;
}

// The integer of Text, 0 when it is none.
int NachtragIntOf(const QString& Text)
{
    bool Ok = false;
    const int V = Text.trimmed().toInt(&Ok);
    return Ok ? V : 0;
}

// A time span as "1d 2h 05m": the parts that are not 0.
QString SpanText(TDateTime Span)
{
    // Converts days to whole minutes. The small addend keeps a value such as 124.9999999999, left
    // over from the division by 1440, from being cut to 124.
    const int Total = int(std::floor(Span * 1440.0 + 1e-7));
    // 1565 minutes give 1 day, 26 % 24 = 2 hours and 5 minutes, shown as "1d 2h 05m". A span of 0
    // gives an empty text.
    const int Days = Total / 1440, Hours = (Total / 60) % 24, Minutes = Total % 60;
    QString S;
    if (Days > 0)
        S += QString::number(Days) + QStringLiteral("d ");
    if (Hours != 0)
        S += QString::number(Hours) + QStringLiteral("h ");
    if (Minutes != 0)
        S += QStringLiteral("%1m").arg(Minutes, 2, 10, QLatin1Char('0'));
    return S.trimmed();
}

// The year the day's calendar week belongs to (the days around New Year may
// lie in a week of the other year).
int WeekYear(TDateTime Day)
{
    // Monday plus 3 is Thursday, and an ISO week belongs to the year its Thursday lies in.
    // Tuesday, 31 December 2024 has its Monday on the 30th and its Thursday on 2 January, so its
    // week counts to 2025.
    return YearOfDate(MondayOfWeek(Day) + 3);
}

// The limit applies when it is switched on and the user is no administrator. With a range of 7 on
// the 20th, the 13th is still allowed and the 12th is refused. Days in the future pass.
bool InRange(TDateTime Day)
{
    return !(SysConfiguration.ManualEntryRangeActive && !CurrentUserIsAdmin
             && Date() - SysConfiguration.ManualEntryRange > Day);
}

bool RunNachtrag(const TNachtragRequest& R);

} // namespace

// Builds the form and connects the handlers. Signals sent while controls are still being created
// do no harm, because UpdateControls and eventFilter do nothing until FBuilt is set at the end.
TfrmNachtrag::TfrmNachtrag(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmNachtrag"));
    setWindowTitle(QStringLiteral("Nachtrag"));
    SetHelpTopic(QStringLiteral("manual_entry.htm"));
    dialogheader->SetTitel(QStringLiteral("Projektzeitnachtrag"));
    dialogheader->SetText(NachtragLines({QStringLiteral("Hier können Sie Zeiten nachträglich erfassen.")}));
    setMinimumSize(700, 500);
    resize(747, 520);

    auto* Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("paNachtrag"));
    auto* L = new QVBoxLayout(Body);
    L->setContentsMargins(10, 6, 10, 6);

    // Project.
    auto* paProject = new QWidget(Body);
    paProject->setObjectName(QStringLiteral("paProject"));
    auto* PL = new QHBoxLayout(paProject);
    PL->setContentsMargins(0, 0, 0, 0);
    cbProject = new TKLPickProject(paProject);
    cbProject->setObjectName(QStringLiteral("cbProject"));
    // The options are a bit set indexed by the enum value, so the four bits are added to the
    // picker's defaults rather than replacing them.
    cbProject->SetDisplayOptions(cbProject->DisplayOptions() | (1u << dopShowClientname) | (1u << dopShowParentProjectname)
                                 | (1u << dopShowProjectnumber) | (1u << dopFilterByUser));
    btnUseRunningProject = new QPushButton(QStringLiteral("Laufendes Projekt übernehmen"), paProject);
    btnUseRunningProject->setObjectName(QStringLiteral("btnUseRunningProject"));
    PL->addWidget(Label(paProject, QStringLiteral("&Projekt"), cbProject));
    PL->addWidget(cbProject, 1);
    PL->addWidget(btnUseRunningProject);
    L->addWidget(paProject);

    // Employee.
    paMitarbeiter = new QWidget(Body);
    paMitarbeiter->setObjectName(QStringLiteral("paMitarbeiter"));
    auto* ML = new QHBoxLayout(paMitarbeiter);
    ML->setContentsMargins(0, 0, 0, 0);
    cbUser = new TKLPickUser(paMitarbeiter);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    ML->addWidget(Label(paMitarbeiter, QStringLiteral("Mitarbeiter für den Sie einen Nachtrag vornehmen möchten"), cbUser));
    ML->addWidget(cbUser, 1);
    L->addWidget(paMitarbeiter);

    // The three choices.
    paOptions = new QWidget(Body);
    paOptions->setObjectName(QStringLiteral("paOptions"));
    auto* OL = new QHBoxLayout(paOptions);
    OL->setContentsMargins(0, 0, 0, 0);
    // The order of the items is fixed by the code below: index 1 means a duration here, the
    // calendar week in the next group and "not billable" in the third. The first two indexes are
    // also stored per user, so reordering would change the meaning of saved settings.
    rgArt = RadioGroup(paOptions, "rgArt", QStringLiteral("Erfassungsart"), {QStringLiteral("Von/Bis"), QStringLiteral("Von/Stunden")}, FArt);
    rgErfassung = RadioGroup(paOptions, "rgErfassung", QStringLiteral("Erfassungsmodus"),
                             {QStringLiteral("Datum"), QStringLiteral("Kalenderwoche")}, FErfassung);
    rgAbrechnung = RadioGroup(paOptions, "rgAbrechnung", QStringLiteral("Verrechenbar"), {QStringLiteral("Ja"), QStringLiteral("Nein")},
                              FAbrechnung);
    OL->addWidget(rgArt);
    OL->addWidget(rgErfassung);
    OL->addWidget(rgAbrechnung);
    OL->addStretch(1);
    L->addWidget(paOptions);

    // The day: by date or by week.
    auto* paDay = new QWidget(Body);
    auto* DL = new QHBoxLayout(paDay);
    DL->setContentsMargins(0, 0, 0, 0);
    paMultiDatum = new QWidget(paDay);
    paMultiDatum->setObjectName(QStringLiteral("paMultiDatum"));
    auto* DDL = new QHBoxLayout(paMultiDatum);
    DDL->setContentsMargins(0, 0, 0, 0);
    edItemDate = new TKLPickDate(paMultiDatum);
    edItemDate->setObjectName(QStringLiteral("edItemDate"));
    btnTagZurueck = DayButton(paMultiDatum, "btnTagZurueck", QStringLiteral("<"));
    btnTagWeiter = DayButton(paMultiDatum, "btnTagWeiter", QStringLiteral(">"));
    DDL->addWidget(Label(paMultiDatum, QStringLiteral("Datum"), edItemDate));
    DDL->addWidget(btnTagZurueck);
    DDL->addWidget(edItemDate);
    DDL->addWidget(btnTagWeiter);
    DL->addWidget(paMultiDatum);
    paMultiKW = new QWidget(paDay);
    paMultiKW->setObjectName(QStringLiteral("paMultiKW"));
    auto* KL = new QHBoxLayout(paMultiKW);
    KL->setContentsMargins(0, 0, 0, 0);
    edKWJahr = new QSpinBox(paMultiKW);
    edKWJahr->setObjectName(QStringLiteral("edKWJahr"));
    edKWJahr->setRange(2000, 2999);
    edKWWoche = new QSpinBox(paMultiKW);
    edKWWoche->setObjectName(QStringLiteral("edKWWoche"));
    // Some years have a week 53, so the range has to include it.
    edKWWoche->setRange(1, 53);
    cbKWTag = new QComboBox(paMultiKW);
    cbKWTag->setObjectName(QStringLiteral("cbKWTag"));
    // The list starts with Monday, so the index plus 1 is the weekday number used by WeekdayNumber
    // and DateOfWeekDay.
    cbKWTag->addItems({QStringLiteral("Montag"), QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"), QStringLiteral("Donnerstag"),
                       QStringLiteral("Freitag"), QStringLiteral("Samstag"), QStringLiteral("Sonntag")});
    btnKWTagZurueck = DayButton(paMultiKW, "btnKWTagZurueck", QStringLiteral("<"));
    btnKWTagWeiter = DayButton(paMultiKW, "btnKWTagWeiter", QStringLiteral(">"));
    KL->addWidget(Label(paMultiKW, QStringLiteral("Jahr"), edKWJahr));
    KL->addWidget(edKWJahr);
    KL->addWidget(Label(paMultiKW, QStringLiteral("KW"), edKWWoche));
    KL->addWidget(edKWWoche);
    KL->addWidget(btnKWTagZurueck);
    KL->addWidget(cbKWTag);
    KL->addWidget(btnKWTagWeiter);
    DL->addWidget(paMultiKW);
    DL->addStretch(1);
    L->addWidget(paDay);

    // From, till, duration.
    auto* paTimes = new QWidget(Body);
    paTimes->setObjectName(QStringLiteral("paTimes"));
    auto* TL = new QHBoxLayout(paTimes);
    TL->setContentsMargins(0, 0, 0, 0);
    edTimeFrom = new TdzDateTimeEdit(paTimes);
    edTimeFrom->setObjectName(QStringLiteral("edTimeFrom"));
    edTimeFrom->SetDataType(TDataType::dtTime);
    edTimeTill = new TdzDateTimeEdit(paTimes);
    edTimeTill->setObjectName(QStringLiteral("edTimeTill"));
    edTimeTill->SetDataType(TDataType::dtTime);
    edMultiHours = new QLineEdit(paTimes);
    edMultiHours->setObjectName(QStringLiteral("edMultiHours"));
    // This field displays the result in from/till mode, while edMultiStunden below takes the input
    // in duration mode. UpdateControls shows one of the two in the same place.
    edMultiHours->setReadOnly(true);
    edMultiHours->setFocusPolicy(Qt::NoFocus);
    edMultiStunden = new QLineEdit(paTimes);
    edMultiStunden->setObjectName(QStringLiteral("edMultiStunden"));
    edMultiStunden->setToolTip(QStringLiteral("Anzahl Stunden z.B. \"1.5\" , \"8h 20m\" oder \"2:25\""));
    for (QWidget* W : {static_cast<QWidget*>(edTimeFrom), static_cast<QWidget*>(edTimeTill)})
        W->setFixedWidth(56);
    TL->addWidget(Label(paTimes, QStringLiteral("Von"), edTimeFrom));
    TL->addWidget(edTimeFrom);
    TL->addWidget(Label(paTimes, QStringLiteral("Bis"), edTimeTill));
    TL->addWidget(edTimeTill);
    TL->addWidget(Label(paTimes, QStringLiteral("=")));
    TL->addWidget(edMultiHours);
    TL->addWidget(edMultiStunden);
    TL->addWidget(Label(paTimes, QStringLiteral("Stunden"), edMultiStunden));
    TL->addStretch(1);
    L->addWidget(paTimes);

    // Comment.
    memMultiComment = new TdzKLMemo(Body);
    memMultiComment->setObjectName(QStringLiteral("memMultiComment"));
    memMultiComment->SetTextphrasesGroupID(kltpTimestamp);
    memMultiComment->setFixedHeight(60);
    chkbxAddTextphrase = new QCheckBox(QStringLiteral("Als Textbaustein aufnehmen"), Body);
    chkbxAddTextphrase->setObjectName(QStringLiteral("chkbxAddTextphrase"));
    L->addWidget(Label(Body, QStringLiteral("Kommentar"), memMultiComment));
    L->addWidget(memMultiComment);
    L->addWidget(chkbxAddTextphrase);

    // The stamps of the project and employee.
    vtvTimes = new TdzKLTreeTimestamps(Body);
    vtvTimes->setObjectName(QStringLiteral("vtvTimes"));
    vtvTimes->SetColumnsAvailable((1u << kltsFrom) | (1u << kltsMinutes) | (1u << kltsProjectname) | (1u << kltsComment));
    vtvTimes->SetFilterDate(klfdDateAll);
    L->addWidget(vtvTimes, 1);
    InsertIntoMain(Body, 1);

    // Buttons: Ok becomes save-and-close; Cancel closes with OK.
    btnSaveAndClose = btnOk;
    btnSaveAndClose->setObjectName(QStringLiteral("btnSaveAndClose"));
    btnSaveAndClose->setText(QStringLiteral("S&peichern und Schließen"));
    btnSaveAndClose->setFixedWidth(btnSaveAndClose->sizeHint().width() + 12);
    btnCancel->setText(QStringLiteral("Schließen"));
    btnSave = new QPushButton(QStringLiteral("&Speichern"), paButtons);
    btnSave->setFixedHeight(25);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnOptionen = new QPushButton(QStringLiteral("Anzeige"), paButtons);
    btnOptionen->setObjectName(QStringLiteral("btnOptionen"));
    pmOptionen = new QMenu(btnOptionen);
    pmOptionen->setObjectName(QStringLiteral("pmOptionen"));
    // Adds a ticked menu entry whose toggling shows or hides a part of the form. It is ticked
    // before the handler is connected, so building the menu triggers no update.
    auto Item = [this](const char* Name, const QString& Caption) {
        QAction* A = pmOptionen->addAction(Caption);
        A->setObjectName(QLatin1String(Name));
        A->setCheckable(true);
        A->setChecked(true);
        connect(A, &QAction::toggled, this, [this] { UpdateControls(); });
        return A;
    };
    miShowMitarbeiter = Item("miShowMitarbeiter", QStringLiteral("Mitarbeiter"));
    miShowErfassungsart = Item("miShowErfassungsart", QStringLiteral("Erfassungsart"));
    miShowErfassungsmodus = Item("miShowErfassungsmodus", QStringLiteral("Erfassungsmodus"));
    miShowAbrechnungsart = Item("miShowAbrechnungsart", QStringLiteral("Abrechnungsart"));
    btnOptionen->setMenu(pmOptionen);
    if (auto* BL = qobject_cast<QHBoxLayout*>(paButtons->layout())) {
        BL->insertWidget(0, btnOptionen);
        BL->insertWidget(BL->indexOf(btnSaveAndClose), btnSave);
    }

    // Handlers.
    connect(btnSave, &QPushButton::clicked, this, [this] { Save(); });
    // When nothing was booked the modal result is taken back and the form stays open.
    connect(btnSaveAndClose, &QPushButton::clicked, this, [this] {
        if (!Save())
            SetModalResult(mrNone);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseClick(); });
    connect(btnUseRunningProject, &QPushButton::clicked, this, [this] {
        if (GlobalProjectList && GlobalProjectList->ActiveProject()) {
            cbProject->Setclient_nr(GlobalProjectList->ActiveProject()->Client_Nr());
            cbProject->Setproject_nr(GlobalProjectList->ActiveProject()->Project_Nr);
        }
    });
    // Another project means another list of stamps, and perhaps another billing mode, so both are
    // refreshed.
    cbProject->OnSelectionChanged = [this](QObject*) {
        if (NoEvents)
            return;
        ReadTimes();
        UpdateControls();
    };
    cbUser->OnSelectionChanged = [this](QObject*) {
        if (NoEvents)
            return;
        // The project picker must know the new employee before the stamps are read, since
        // ReadTimes uses the project the picker then reports.
        cbProject->Setuser_nr(cbUser->user_nr());
        ReadTimes();
        UpdateControls();
    };
    connect(FArt, &QButtonGroup::idClicked, this, [this](int Id) {
        if (NoEvents)
            return;
        // Changing the kind of entry sets a fresh start: 08:00 for a duration, the present minute
        // for from/till. The group's click signal is not sent by SetArtIndex, so restoring the
        // saved kind leaves the start alone.
        edTimeFrom->SetTime(Id == 1 ? EncodeTime(8, 0, 0, 0) : EncodeTime(HourOfTime(Now()), MinuteOfTime(Now()), 0, 0));
        UpdateControls();
    });
    // UpdateControls runs first because it makes the panel of the chosen mode visible, and a
    // hidden field could not take the focus.
    auto FocusDay = [this] {
        if (NoEvents)
            return;
        UpdateControls();
        if (ErfassungIndex() == 1)
            edKWJahr->setFocus();
        else
            edItemDate->setFocus();
    };
    connect(FErfassung, &QButtonGroup::idClicked, this, FocusDay);
    connect(FAbrechnung, &QButtonGroup::idClicked, this, FocusDay);
    connect(btnTagZurueck, &QToolButton::clicked, this, [this] { DayStep(-1); });
    connect(btnTagWeiter, &QToolButton::clicked, this, [this] { DayStep(1); });
    connect(btnKWTagZurueck, &QToolButton::clicked, this, [this] { DayStep(-1); });
    connect(btnKWTagWeiter, &QToolButton::clicked, this, [this] { DayStep(1); });
    connect(edKWJahr, &QSpinBox::valueChanged, this, [this] { WeekChanged(); });
    connect(edKWWoche, &QSpinBox::valueChanged, this, [this] { WeekChanged(); });
    connect(cbKWTag, &QComboBox::currentIndexChanged, this, [this] { WeekChanged(); });
    // Carries a new date over into the week fields. NoEvents stops each of them from calling
    // WeekChanged, which would otherwise compute a date from the new year and the old week.
    connect(edItemDate, &QDateEdit::dateChanged, this, [this] {
        if (NoEvents)
            return;
        NoEvents = true;
        const TDateTime D = ItemDate();
        if (D > 0) {
            edKWJahr->setValue(WeekYear(D));
            edKWWoche->setValue(WeekNumber(D));
            cbKWTag->setCurrentIndex(WeekdayNumber(D) - 1);
        }
        NoEvents = false;
        UpdateControls();
    });
    edTimeFrom->OnDatetimeChange = [this](TdzDateTimeEdit*) { TimeFromChanged(); };
    edTimeTill->OnDatetimeChange = [this](TdzDateTimeEdit*) { UpdateControls(); };
    // Fires while a date is being typed, when the text may not yet stand for a date, so the save
    // buttons react to unreadable input at once.
    connect(edItemDate, &TKLPickDate::TextChanged, this, [this] { UpdateControls(); });
    connect(edTimeFrom, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(edTimeTill, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(edMultiStunden, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    for (QObject* O : {static_cast<QObject*>(edTimeFrom), static_cast<QObject*>(edTimeTill), static_cast<QObject*>(edMultiStunden),
                       static_cast<QObject*>(memMultiComment)})
        O->installEventFilter(this);
    // Set last, because UpdateControls and eventFilter use controls from the whole form.
    FBuilt = true;
}

TfrmNachtrag::~TfrmNachtrag() = default;

// Restores size and display options. Ticking the menu items does send their signal, but
// UpdateControls ignores it as long as the form is not visible.
void TfrmNachtrag::FormCreate()
{
    TfrmKLBaseDialog::FormCreate();
    resize(ReadUserParam(NachtragParamSection, QStringLiteral("width"), 747).toInt(),
           ReadUserParam(NachtragParamSection, QStringLiteral("height"), 520).toInt());
    miShowMitarbeiter->setChecked(ReadUserParam(NachtragParamSection, QStringLiteral("miShowMitarbeiter"), true).toBool());
    miShowErfassungsart->setChecked(ReadUserParam(NachtragParamSection, QStringLiteral("miShowErfassungsart"), true).toBool());
    miShowErfassungsmodus->setChecked(ReadUserParam(NachtragParamSection, QStringLiteral("miShowErfassungsmodus"), true).toBool());
    miShowAbrechnungsart->setChecked(ReadUserParam(NachtragParamSection, QStringLiteral("miShowAbrechnungsart"), true).toBool());
}

// Writes the same keys that FormCreate reads; a new display option has to be added in both places.
void TfrmNachtrag::FormDestroy()
{
    WriteUserParam(NachtragParamSection, QStringLiteral("miShowMitarbeiter"), miShowMitarbeiter->isChecked());
    WriteUserParam(NachtragParamSection, QStringLiteral("miShowErfassungsart"), miShowErfassungsart->isChecked());
    WriteUserParam(NachtragParamSection, QStringLiteral("miShowErfassungsmodus"), miShowErfassungsmodus->isChecked());
    WriteUserParam(NachtragParamSection, QStringLiteral("miShowAbrechnungsart"), miShowAbrechnungsart->isChecked());
    WriteUserParam(NachtragParamSection, QStringLiteral("width"), width());
    WriteUserParam(NachtragParamSection, QStringLiteral("height"), height());
    TfrmKLBaseDialog::FormDestroy();
}

int TfrmNachtrag::ArtIndex() const { return FArt->checkedId(); }
// An index without a button is ignored and the present choice stays, as with the other two
// setters.
void TfrmNachtrag::SetArtIndex(int Index) { if (auto* B = FArt->button(Index)) B->setChecked(true); }
int TfrmNachtrag::ErfassungIndex() const { return FErfassung->checkedId(); }
void TfrmNachtrag::SetErfassungIndex(int Index) { if (auto* B = FErfassung->button(Index)) B->setChecked(true); }
int TfrmNachtrag::AbrechnungIndex() const { return FAbrechnung->checkedId(); }
void TfrmNachtrag::SetAbrechnungIndex(int Index) { if (auto* B = FAbrechnung->button(Index)) B->setChecked(true); }

TDateTime TfrmNachtrag::ItemDate() const { return edItemDate->Date(); }

// The time part is cut off. Outside a NoEvents stretch the date handler then brings the week
// fields into line.
void TfrmNachtrag::SetItemDate(TDateTime Value)
{
    edItemDate->SetDate(DateOf(Value));
}

void TfrmNachtrag::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    if (!FShown) {
        // Set before the call, so a second show event cannot reset the form while it is being
        // filled.
        FShown = true;
        FormShow();
    }
}

// Puts the form into its starting state on the first show. The handlers are held off while the
// fields are set, and the list and controls are then brought up to date once at the end.
void TfrmNachtrag::FormShow()
{
    NoEvents = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    chkbxAddTextphrase->setVisible(HasRight(QLatin1String(NachtragRightTextphrase)));
    // Twelve-hour times need more room.
    if (!edTimeFrom->Is24hFormat()) {
        edTimeFrom->setFixedWidth(64);
        edTimeTill->setFixedWidth(64);
    }
    if (ItemDate() <= 0)
        SetItemDate(Date());
    // The clock is read once so that hour and minute belong together. Two readings around 09:00
    // could combine hour 8 with minute 0.
    const TDateTime N = Now();
    edTimeFrom->SetTime(EncodeTime(HourOfTime(N), MinuteOfTime(N), 0, 0));
    // The value 0 is also midnight, so the text has to be emptied as well. UpdateControls judges
    // by the text whether an end was entered.
    edTimeTill->SetDatetime(0);
    edTimeTill->clear();
    edMultiHours->clear();
    const TDateTime D = ItemDate();
    // The date handler returned early because of NoEvents, so the week fields must be set here.
    edKWJahr->setValue(WeekYear(D));
    edKWWoche->setValue(WeekNumber(D));
    cbKWTag->setCurrentIndex(WeekdayNumber(D) - 1);
    // Limited to 0 or 1, so a damaged setting still selects an existing button.
    SetErfassungIndex(qBound(0, ReadUserParam(SectionNachtrag, QStringLiteral("Erfassungsmodus"), 0).toInt(), 1));
    SetArtIndex(qBound(0, ReadUserParam(SectionNachtrag, QStringLiteral("Erfassungsart"), 0).toInt(), 1));
    // Must be cleared before the final UpdateControls, which does nothing while the flag is set.
    NoEvents = false;
    ReadTimes();
    QApplication::restoreOverrideCursor();
    cbProject->setFocus();
    UpdateControls();
}

// Shows the stamps of the chosen project and employee. If either is missing the list is emptied
// rather than left with the rows of the previous choice.
void TfrmNachtrag::ReadTimes()
{
    vtvTimes->SetMasterProject_Nr(cbProject->project_nr());
    vtvTimes->FilterUser_Nr = cbUser->user_nr();
    if (cbProject->project_nr().isEmpty() || cbUser->user_nr().isEmpty())
        vtvTimes->ClearNodes();
    else
        vtvTimes->Read(QString());
}

// Adds the typed duration to the start and returns the end, or 0 if the text holds no positive
// duration. The result may pass midnight: 22:00 plus "3h" is a little over 1, and the caller takes
// just its time of day, 01:00.
TDateTime TfrmNachtrag::TillFromHoursText(const QString& Text) const
{
    const TDateTime From = edTimeFrom->Time();
    QString S = Text.trimmed().toLower();
    if (FormatSettings.DecimalSeparator == QLatin1Char('.'))
        S.replace(QLatin1Char(','), QLatin1Char('.'));
    else if (FormatSettings.DecimalSeparator == QLatin1Char(','))
        S.replace(QLatin1Char('.'), QLatin1Char(','));
    int h = 0, mm = 0;
    // A colon, h or m marks a text in hours and minutes; other texts are read below as a decimal
    // number of hours.
    if (S.contains(QLatin1Char(':')) || S.contains(QLatin1Char('h')) || S.contains(QLatin1Char('m'))) {
        if (const int C = S.indexOf(QLatin1Char(':')); C >= 0) {
            h = NachtragIntOf(S.left(C));
            mm = NachtragIntOf(S.mid(C + 1));
        } else {
            // In "8h 20m" the h is at 1 and the m at 5, so 8 comes from the left part and the
            // three characters between them give 20. Without an h, H is -1 and the same formula
            // starts at 0, so "45m" gives 45.
            const int H = S.indexOf(QLatin1Char('h'));
            const int M = S.indexOf(QLatin1Char('m'));
            if (H >= 0)
                h = NachtragIntOf(S.left(H));
            if (M >= 0)
                mm = NachtragIntOf(S.mid(H + 1, M - H - 1));
        }
        if (h <= 0 && mm <= 0)
            return 0;
        // Minutes above 59 are carried over, so "1:90" becomes 2 hours 30. EncodeTime needs an
        // hour below 24, which is why whole days are added separately by integer division: "26:15"
        // is 1 day plus 02:15.
        h += mm / 60;
        return From + h / 24 + EncodeTime(h % 24, mm % 60, 0, 0);
    }
    QString Number = S;
    Number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool Ok = false;
    const double Hours = Number.toDouble(&Ok);
    // Rounded to whole minutes: 1.5 gives 90 and 0.33 gives 20. Anything below one minute counts
    // as no duration.
    const int Total = Ok ? int(std::lround(Hours * 60)) : 0;
    if (Total < 1)
        return 0;
    // The same split as above: 25.5 hours are 1530 minutes, that is 1 day plus 01:30.
    return From + Total / 1440 + EncodeTime((Total / 60) % 24, Total % 60, 0, 0);
}

// Brings visibility, the derived end or duration and the save buttons into line with the input. It
// is called on each change of text, so it must cope with half-typed values.
void TfrmNachtrag::UpdateControls()
{
    if (!FBuilt || NoEvents || !isVisible())
        return;
    // The fields set below report their changes to handlers that lead back here; the flag breaks
    // that loop. It is a plain switch and not a counter, so there must be no return before it is
    // cleared at the end.
    NoEvents = true;
    const QString Prj = cbProject->project_nr();
    // The billing choice is offered when the project allows both kinds of accounting. This queries
    // the database on each call, except when no project is chosen.
    rgAbrechnung->setEnabled(Prj.isEmpty() ? false
        : engine::FieldInt(QStringLiteral("select accountmode from projects where project_nr = ?"), QStringLiteral("accountmode"), {Prj}, 2)
              == klamInternalAndExternal);

    const bool SeeOthers = HasRight(QLatin1String(RightSeeOthers));
    miShowMitarbeiter->setVisible(SeeOthers);
    paMitarbeiter->setVisible(SeeOthers && miShowMitarbeiter->isChecked());
    rgArt->setVisible(miShowErfassungsart->isChecked());
    rgErfassung->setVisible(miShowErfassungsmodus->isChecked());
    rgAbrechnung->setVisible(miShowAbrechnungsart->isChecked() && rgAbrechnung->isEnabled());
    paOptions->setVisible(paMitarbeiter->isVisible() || rgArt->isVisible() || rgErfassung->isVisible() || rgAbrechnung->isVisible());

    paMultiDatum->setVisible(ErfassungIndex() == 0);
    paMultiKW->setVisible(ErfassungIndex() == 1);

    // With a typed duration the end is a result, so its field is locked and filled by code. In the
    // other mode the end is typed and the duration is the result.
    const bool HoursMode = ArtIndex() == 1;
    edMultiStunden->setVisible(HoursMode);
    edMultiHours->setVisible(!HoursMode);
    edTimeTill->setEnabled(!HoursMode);
    if (!HoursMode) {
        if (!edTimeFrom->text().isEmpty() && !edTimeTill->text().isEmpty()) {
            // The real time of that day, as the entry books it.
            const TDateTime Day = ItemDate() > 0 ? DateOf(ItemDate()) : Date();
            TDateTime Till = Day + edTimeTill->Time();
            // An end before the start belongs to the next day: 22:00 to 01:30 gives 210 minutes,
            // shown as "3h 30m". Equal times stay on the same day and give 0.
            if (edTimeFrom->Time() > edTimeTill->Time())
                Till += 1;
            edMultiHours->setText(SpanText(std::max(0, LocalMinutesBetween(Day + edTimeFrom->Time(), Till)) / 1440.0));
        } else {
            edMultiHours->clear();
        }
    } else {
        // An unusable duration empties the end field, and that in turn disables saving below.
        const TDateTime Till = TillFromHoursText(edMultiStunden->text());
        if (Till > 0)
            edTimeTill->SetTime(TimeOf(Till));
        else
            edTimeTill->clear();
    }

    btnUseRunningProject->setEnabled(GlobalProjectList && GlobalProjectList->ActiveProject());
    // The times are tested by their text because an empty field and midnight share the value 0.
    const bool Complete = !edItemDate->text().isEmpty() && !edTimeFrom->text().isEmpty() && !edTimeTill->text().isEmpty()
                          && !Prj.isEmpty() && !cbUser->user_nr().isEmpty() && ItemDate() > 0
                          && !edItemDate->HasUnreadableText();
    btnSave->setEnabled(Complete);
    btnSaveAndClose->setEnabled(Complete);
    NoEvents = false;
}

// Checks the input, books it and prepares the form for the next entry. False means that nothing
// was booked, and the callers then keep the form open.
bool TfrmNachtrag::Save()
{
    // Tested ahead of the button state, which would end the call without telling the user why.
    if (edItemDate->HasUnreadableText()) {
        // The field still holds the previous date, which the text does not stand for.
        ShowErrorOwner(this, QStringLiteral("Sie haben kein gültiges Datum eingegeben!"), QStringLiteral("Nachtrag nicht möglich"));
        edItemDate->setFocus();
        return false;
    }
    // The state of the button is the result of the completeness test in UpdateControls, so the
    // fields are not tested again here.
    if (!btnSave->isEnabled())
        return false;
    const TDateTime Day = ItemDate();
    if (!InRange(Day)) {
        ShowInfoOwner(this, Format(QStringLiteral("Nachträge sind nur bis zu %d Tage rückwirkend erlaubt."), SysConfiguration.ManualEntryRange),
                      QStringLiteral("Nachtrag nicht möglich"), {}, QStringLiteral("icoShield"));
        return false;
    }
    const QString Prj = cbProject->project_nr();
    const QString Who = cbUser->user_nr();
    // A project from the global list is used directly. Any other is loaded into a temporary object
    // that needs its keys before Refresh, and Temp keeps it alive until the end of this method
    // while P merely points to it.
    TProject* P = GlobalProjectList ? GlobalProjectList->FindByNr(Prj) : nullptr;
    std::unique_ptr<TProject> Temp;
    if (!P) {
        Temp = std::make_unique<TProject>(GlobalProjectList);
        Temp->Project_Nr = Prj;
        Temp->User_Nr = Who;
        Temp->Refresh(true, true, true);
        P = Temp.get();
    }
    // "Nein" counts only while the group can be seen and used. A choice left over from an earlier
    // project is ignored once the group is hidden.
    const TKLTimeStampState State = rgAbrechnung->isVisible() && rgAbrechnung->isEnabled() && AbrechnungIndex() == 1
                                        ? kltssDontAccount
                                        : kltssAccountNormal;
    const QString Comment = memMultiComment->toPlainText();
    bool Done = false;
    if (ArtIndex() == 0) {
        Done = P->Nachtrag(Day, edTimeFrom->Time(), edTimeTill->Time(), Comment, Who, false, State);
    } else {
        // The duration is parsed from the text again instead of being derived from the end field,
        // which has lost whole days: after "26:00" it shows a time just two hours past the start.
        // With nothing positive parsed, Done stays false.
        int Hours = 0, Minutes = 0;
        ParseDurationText(edMultiStunden->text(), Hours, Minutes);
        if (Hours > 0 || Minutes > 0)
            Done = P->Nachtrag(Hours, Minutes, Day, nullptr, Comment, 0, edTimeFrom->Time(), Who, false, State);
    }
    if (!Done)
        return false;

    ReadTimes();
    NoEvents = true;
    // The next entry begins where this one ended: after 08:00 to 10:30 the start is 10:30. The
    // emptied end disables the save buttons, so a second press of Enter does not book the time
    // twice. Day, project and comment are kept.
    edTimeFrom->SetTime(edTimeTill->Time());
    edTimeTill->SetDatetime(0);
    edTimeTill->clear();
    edMultiStunden->clear();
    NoEvents = false;
    edTimeFrom->setFocus();
    UpdateControls();
    // Runs after the booking, so the text of a refused entry is not kept as a phrase.
    if (chkbxAddTextphrase->isVisible() && chkbxAddTextphrase->isChecked())
        memMultiComment->AddTextphrase();
    return true;
}

// Moves the day by one in the direction of Delta. In date mode the date is shifted and its handler
// updates the week fields; in week mode the fields are counted by hand and the date follows.
void TfrmNachtrag::DayStep(int Delta)
{
    if (ErfassungIndex() == 0) {
        SetItemDate(ItemDate() + Delta);
        edTimeFrom->setFocus();
        edTimeFrom->selectAll();
        return;
    }
    int Year = edKWJahr->value(), Week = edKWWoche->value(), Day = cbKWTag->currentIndex() + 1;
    if (Delta > 0) {
        if (Day < 7) {
            ++Day;
        } else {
            Day = 1;
            // After Sunday comes Monday of the next week, and after the last week comes week 1:
            // Sunday of week 52 in 2024 is followed by Monday of week 1 in 2025.
            if (++Week > WeeksOfYear(Year)) {
                Week = 1;
                ++Year;
            }
        }
    } else {
        if (Day > 1) {
            --Day;
        } else {
            Day = 7;
            if (--Week < 1) {
                // The year is lowered first, because the number of weeks is needed for the year
                // being entered: Monday of week 1 in 2025 goes back to Sunday of week 52 in 2024.
                --Year;
                Week = WeeksOfYear(Year);
            }
        }
    }
    // The three fields change together. If each reported on its own, the date would pass through
    // mixtures of old and new values; so WeekChanged is called once afterwards.
    NoEvents = true;
    edKWJahr->setValue(Year);
    edKWWoche->setValue(Week);
    cbKWTag->setCurrentIndex(Day - 1);
    NoEvents = false;
    WeekChanged();
}

// Carries the week fields over into the date, which is what Save reads. The flag keeps the date
// handler from writing back into the fields the user is just editing.
void TfrmNachtrag::WeekChanged()
{
    if (NoEvents)
        return;
    NoEvents = true;
    SetItemDate(DateOfWeekDay(edKWJahr->value(), edKWWoche->value(), cbKWTag->currentIndex() + 1));
    NoEvents = false;
    UpdateControls();
}

void TfrmNachtrag::TimeFromChanged()
{
    if (NoEvents)
        return;
    TillFollowsFrom();
    UpdateControls();
}

// Raises the end to the start if it would lie before it: with an end of 10:00, a new start of
// 11:00 moves the end to 11:00. Empty fields are left alone. This also runs when the start field
// loses the focus, so an end after midnight has to be entered after that.
void TfrmNachtrag::TillFollowsFrom()
{
    if (!edTimeTill->text().isEmpty() && !edTimeFrom->text().isEmpty() && TimeOf(edTimeTill->Time()) < TimeOf(edTimeFrom->Time())) {
        NoEvents = true;
        edTimeTill->SetTime(edTimeFrom->Time());
        NoEvents = false;
    }
}

// Escape ends up here in a Qt dialog. Going through the button makes it ask about an unsaved entry
// just as a click does.
void TfrmNachtrag::reject()
{
    btnCancel->click();
}

// An enabled save button means that a complete entry is waiting, so the user is asked. "Yes"
// closes only if the booking succeeds, "No" closes without it, and any other answer keeps the form
// open. Without a complete entry the form closes with mrOk, as earlier entries are already booked.
void TfrmNachtrag::CloseClick()
{
    if (!btnSaveAndClose->isEnabled()) {
        SetModalResult(mrOk);
        return;
    }
    switch (AskConfirmationOwner(this, QStringLiteral("Wollen Sie den aktuellen Nachtrag noch speichern?"),
                                 QStringLiteral("Änderungen speichern"))) {
    case mrYes: SetModalResult(Save() ? mrOk : mrNone); break;
    case mrNo: SetModalResult(mrOk); break;
    default: SetModalResult(mrNone); break;
    }
}

void TfrmNachtrag::keyPressEvent(QKeyEvent* Event)
{
    const bool Ctrl = Event->modifiers().testFlag(Qt::ControlModifier);
    if (Ctrl && Event->key() == Qt::Key_S) {
        // A click on a disabled button has no effect, so the shortcut cannot get past the
        // completeness test.
        btnSave->click();
        return;
    }
    // Inside the comment these keys move the cursor word by word, so they are left to it.
    if (Ctrl && (Event->key() == Qt::Key_Left || Event->key() == Qt::Key_Right) && !memMultiComment->hasFocus()) {
        DayStep(Event->key() == Qt::Key_Left ? -1 : 1);
        return;
    }
    TfrmKLBaseDialog::keyPressEvent(Event);
}

bool TfrmNachtrag::eventFilter(QObject* Watched, QEvent* Event)
{
    if (!FBuilt)
        return TfrmKLBaseDialog::eventFilter(Watched, Event);
    if (Event->type() == QEvent::KeyPress
        && (Watched == edTimeFrom || Watched == edTimeTill || Watched == edMultiStunden)) {
        auto* K = static_cast<QKeyEvent*>(Event);
        // Enter books the entry and keeps the form open for the next one. The event is consumed so
        // that it does not also press the dialog's default button.
        if ((K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter) && !K->modifiers().testFlag(Qt::ControlModifier)) {
            // The typed text has to become a time before the click, since Save reads the value and
            // not the text.
            if (Watched != edMultiStunden)
                static_cast<TdzDateTimeEdit*>(Watched)->FinishInput();
            btnSave->click();
            return true;
        }
        if (Watched == edMultiStunden && !K->text().isEmpty() && K->key() != Qt::Key_Backspace) {
            // The hours text takes digits, one separator and d, h, m once each.
            const QChar C = K->text().at(0).toLower();
            const QString T = edMultiStunden->text().toLower();
            // Tests the text as it was before this key, regardless of where the cursor stands.
            auto Has = [&T](const char* Chars) {
                for (const char* p = Chars; *p; ++p)
                    if (T.contains(QLatin1Char(*p)))
                        return true;
                return false;
            };
            bool Allowed = C.isDigit() || QStringLiteral(" ,.:dhm").contains(C);
            // Decimal and unit notation cannot be mixed: after "1.5" an h is refused, and after
            // "8h" a point is refused. "8h 20m" passes, with its single space and each unit used
            // once.
            if (C == QLatin1Char('.') || C == QLatin1Char(','))
                Allowed = Allowed && !Has(".,:dmh");
            else if (C == QLatin1Char(' '))
                Allowed = Allowed && !Has(" :");
            else if (C == QLatin1Char('d') || C == QLatin1Char('m') || C == QLatin1Char('h'))
                Allowed = Allowed && !T.contains(C) && !Has(".,");
            if (!Allowed)
                return true;
        }
    }
    if (Event->type() == QEvent::FocusOut && Watched == edTimeFrom) {
        TillFollowsFrom();
        UpdateControls();
    }
    // Offers the start as a first value for the end, so the user just has to change it.
    if (Event->type() == QEvent::FocusIn && Watched == edTimeTill && edTimeTill->text().isEmpty())
        edTimeTill->SetTime(edTimeFrom->Time());
    // The comment survives a booking; selecting it lets the user replace it by typing.
    if (Event->type() == QEvent::FocusIn && Watched == memMultiComment)
        memMultiComment->selectAll();
    return TfrmKLBaseDialog::eventFilter(Watched, Event);
}

namespace {

// Checks the request, shows the dialog and stores the chosen modes. True means that the dialog was
// shown, not that an entry was booked.
bool RunNachtrag(const TNachtragRequest& R)
{
    if (!HasRight(QLatin1String(RightLateEntry)))
        return false;
    ForceAppForeground();
    QString Project = R.Project_nr;
    QString Client = R.Client_nr;
    // The project is taken from the request, then from the running one, then from the selected
    // one. The running project belongs to the current user, so it is skipped when the request
    // names somebody else.
    if (Project.isEmpty() && GlobalProjectList && GlobalProjectList->ActiveProject()
        && (R.User_nr.isEmpty() || R.User_nr == CurrentUserNr))
        Project = GlobalProjectList->ActiveProject()->Project_Nr;
    if (Project.isEmpty() && GlobalProjectList && GlobalProjectList->SelectedProject)
        Project = GlobalProjectList->SelectedProject->Project_Nr;
    if (!Project.isEmpty() && !R.User_nr.isEmpty()) {
        // Assignments with a value in storniert do not count, so a withdrawn one is refused like
        // one that never existed.
        if (!engine::CheckCount(QStringLiteral("select count(*) as anzahl from userprojects where Project_Nr = ? and user_nr = ? and storniert is null"),
                                {Project, R.User_nr})) {
            ShowInfoOwner(R.Owner, Format(sAssigned, GetUserCaption(R.User_nr, false)), QStringLiteral("Nachtrag"), {},
                          QStringLiteral("icoShield"));
            return false;
        }
        // A state above 1 needs the user's consent. Declining ends the call before the dialog is
        // built.
        if (engine::FieldInt(QStringLiteral("select state from projects where project_nr = ?"), QStringLiteral("state"), {Project}, 0) > 1
            && !AskYesNoOwner(R.Owner,
                              QStringLiteral("Dieses Projekt befindet sich nicht im Status \"Läuft\" oder \"Pause\".\r\n\r\nWollen Sie trotzdem einen Nachtrag vornehmen?"),
                              QStringLiteral("Nachtrag"), QStringLiteral("{81EEC8BA-7C2E-462B-A51B-4D77604C9997}"), 1, {}))
            return false;
    }
    if (Client.isEmpty() && !Project.isEmpty())
        Client = engine::FieldText(QStringLiteral("select client_nr from projects where project_nr = ?"), QStringLiteral("client_nr"), {Project});
    TfrmNachtrag F(R.Owner);
    // Held while the pickers are filled, since their handlers would read the list for each
    // half-finished choice. FormShow reads it once when the form appears.
    F.NoEvents = true;
    F.SetItemDate(R.Date > 0 ? R.Date : Date());
    F.cbUser->Setuser_nr(R.User_nr.isEmpty() ? CurrentUserNr : R.User_nr);
    // The project picker gets employee and client before the project, so that the project is set
    // last, with both already in place.
    F.cbProject->Setuser_nr(F.cbUser->user_nr());
    F.cbProject->Setclient_nr(Client);
    F.cbProject->Setproject_nr(Project);
    F.NoEvents = false;
    ShowModalForm(F);
    // Stored however the dialog was closed, so the next one opens with the same kind and mode.
    WriteUserParam(SectionNachtrag, QStringLiteral("Erfassungsart"), F.ArtIndex());
    WriteUserParam(SectionNachtrag, QStringLiteral("Erfassungsmodus"), F.ErfassungIndex());
    return true;
}

} // namespace

void InstallNachtragDialog()
{
    // The engine opens the dialog through this hook and needs no knowledge of the form class.
    ShowNachtragHook = RunNachtrag;
}

} // namespace kl
