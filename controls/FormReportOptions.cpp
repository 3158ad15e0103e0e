/*
 * Lets the user adjust a TKLReportOptions before a report is printed and keeps the answers for the
 * next time. LoadReportOptions lays the stored values over the caller's; ReadReportOptions stops
 * there, while ShowReportOptions goes on to fill the form, run it and copy the controls back. The
 * form itself stores nothing: reading and writing of the parameters lies in the free functions,
 * which share the section name built by Section. A report without a name gets a shorter dialog,
 * and nothing is read or stored for it.
 */
#include "controls/FormReportOptions.h"

#include "controls/dzDialogPanel.h"
#include "controls/dzWizardHeader.h"

#include "base/dzDialogHook.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "rtl/Classes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kl {

// queryKeyboardModifiers asks for the state of the keys at this moment; keyboardModifiers would
// give the state known from the last event handled, which can be out of date when a report is
// started.
std::function<bool()> ReportOptionsShiftDown = [] {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
};

namespace {

// Builds a titled box of radio buttons and hands back their button group in Group, which the box
// owns. The id of each button is its position in Items, and CheckedIndex and CheckIndex work with
// these ids. Columns must be at least 1.
QGroupBox* RadioGroup(QWidget* Parent, const char* Name, const QString& Caption, const QStringList& Items,
                      int Columns, QButtonGroup*& Group)
{
    auto* Box = new QGroupBox(Caption, Parent);
    Box->setObjectName(QLatin1String(Name));
    auto* Grid = new QGridLayout(Box);
    Group = new QButtonGroup(Box);
    // Rounded up: 5 items in 3 columns give (5 + 2) / 3 = 2 rows. Items 0 and 1 then fill the
    // first column, 2 and 3 the second, and 4 stands alone in the third. With no items the loop
    // doesn't run, so the remainder by 0 rows is not reached.
    const int Rows = (int(Items.size()) + Columns - 1) / Columns;
    for (int i = 0; i < Items.size(); ++i) {
        auto* R = new QRadioButton(Items[i], Box);
        R->setObjectName(QLatin1String(Name) + QString::number(i));
        Group->addButton(R, i);
        // Filled column by column, as a radio group places its items.
        Grid->addWidget(R, i % Rows, i / Rows);
    }
    return Box;
}

int CheckedIndex(const QButtonGroup* Group)
{
    // checkedId gives -1 when no button is checked, the value the header promises for an empty
    // choice.
    return Group->checkedId();
}

void CheckIndex(QButtonGroup* Group, int Value)
{
    if (QAbstractButton* B = Group->button(Value)) {
        B->setChecked(true);
    } else if (QAbstractButton* C = Group->checkedButton()) {
        // An exclusive group doesn't let its checked button be unchecked, so exclusivity is lifted
        // for a moment. This branch is reached with a value that no button has, such as -1.
        Group->setExclusive(false);
        C->setChecked(false);
        Group->setExclusive(true);
    }
}

QString Section(const QString& ReportName)
{
    // Loading and storing both take the section name from here; changing it cuts users off from
    // the options they have stored.
    return QStringLiteral("Reportoptions_") + ReportName;
}

} // namespace

TfrmReportOptions::TfrmReportOptions(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmReportOptions"));
    setWindowTitle(QStringLiteral("Reportoptionen"));
    dzdp->hide();
    dialogheader->SetTitel(QStringLiteral("Reportoptionen"));
    TStringList Text;
    Text.Add(QStringLiteral("Hier können Sie das Aussehen des Reports vor dem Druck beeinflussen."));
    dialogheader->SetText(Text);
    dialogheader->SetGlyphShow(true);

    auto* Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("paOptions"));
    auto* L = new QVBoxLayout(Body);
    L->setContentsMargins(10, 6, 10, 6);

    auto* TitleLabel = new QLabel(QStringLiteral("Report&titel"), Body);
    edReporttitle = new QLineEdit(Body);
    edReporttitle->setObjectName(QStringLiteral("edReporttitle"));
    TitleLabel->setBuddy(edReporttitle);
    L->addWidget(TitleLabel);
    L->addWidget(edReporttitle);

    gbPrintTemplate = new QGroupBox(QStringLiteral("Druck&vorlage"), Body);
    gbPrintTemplate->setObjectName(QStringLiteral("gbPrintTemplate"));
    auto* TL = new QHBoxLayout(gbPrintTemplate);
    cbTemplates = new QComboBox(gbPrintTemplate);
    cbTemplates->setObjectName(QStringLiteral("cbTemplates"));
    cbTemplates->setEditable(false);
    btnEditTemplate = new QToolButton(gbPrintTemplate);
    btnEditTemplate->setObjectName(QStringLiteral("btnEditTemplate"));
    btnEditTemplate->setText(QStringLiteral("..."));
    btnEditTemplate->setToolTip(QStringLiteral("Druckvorlage bearbeiten"));
    TL->addWidget(cbTemplates, 1);
    TL->addWidget(btnEditTemplate);
    L->addWidget(gbPrintTemplate);

    chkbxShowheader = new QCheckBox(QStringLiteral("Erweiterten Report&kopf drucken"), Body);
    chkbxShowheader->setObjectName(QStringLiteral("chkbxShowheader"));
    chkbxShowheader->setToolTip(
        QStringLiteral("Druckt die aktiven Filtereinstellungen im Reportkopf z.B. Zeitraum oder Projekt"));
    L->addWidget(chkbxShowheader);

    rgPrintmode = RadioGroup(Body, "rgPrintmode", QStringLiteral("O&rientierung"),
                             {QStringLiteral("Hochformat"), QStringLiteral("Querformat")}, 2, PrintmodeItems);
    L->addWidget(rgPrintmode);

    chkbxShowSignatureField = new QCheckBox(QStringLiteral("Feld \"Unterschrift\" in Reportkopf drucken"), Body);
    chkbxShowSignatureField->setObjectName(QStringLiteral("chkbxShowSignatureField"));
    chkbxShowSignatureField->setToolTip(QStringLiteral("Druckt ein extra Feld für die Unterschrift in den Reportkopf"));
    L->addWidget(chkbxShowSignatureField);

    rgDaterangeDisplaymode = RadioGroup(
        Body, "rgDaterangeDisplaymode", QStringLiteral("&Datumsformat (Reportkopf)"),
        {QStringLiteral("Standard"), QStringLiteral("Monat/Jahr"), QStringLiteral("Jahr"), QStringLiteral("Wochentag"),
         QStringLiteral("Kalenderwoche")},
        3, DaterangeItems);
    L->addWidget(rgDaterangeDisplaymode);
    InsertIntoMain(Body);

    chkbxDontShow = new QCheckBox(QStringLiteral("Dialog nicht mehr anzeigen"), paButtons);
    chkbxDontShow->setObjectName(QStringLiteral("chkbxDontShow"));
    chkbxDontShow->setToolTip(QStringLiteral(
        "Diesen Dialog in Zukunft überspringen. Halten Sie beim öffnen die Umschalttaste (Shift) gedrückt um den "
        "Dialog wieder anzuzeigen."));
    // The cast relies on the base dialog having given paButtons a QHBoxLayout. Position 0 puts the
    // box in front of what the row already holds.
    static_cast<QHBoxLayout*>(paButtons->layout())->insertWidget(0, chkbxDontShow);

    QObject::connect(chkbxShowheader, &QCheckBox::clicked, this, [this] { chkbxShowheaderClick(); });
    QObject::connect(btnEditTemplate, &QToolButton::clicked, this, [this] { btnEditTemplateClick(); });

    // The base templates of the report folder, the system's print template selected.
    FillReportComboBox(cbTemplates, SysConfiguration.Printtemplate, QStringLiteral("KLBASE*.fr3"),
                       QStringLiteral("*HEADER*.fr3"));
    // Sorting moves the entries, so the template is selected afterwards and by its text.
    // MatchFixedString ignores case; a name that is not in the list gives -1 and leaves nothing
    // selected.
    cbTemplates->model()->sort(0);
    if (!SysConfiguration.Printtemplate.isEmpty())
        cbTemplates->setCurrentIndex(cbTemplates->findText(SysConfiguration.Printtemplate, Qt::MatchFixedString));
}

int TfrmReportOptions::PrintmodeIndex() const { return CheckedIndex(PrintmodeItems); }
void TfrmReportOptions::SetPrintmodeIndex(int Value) { CheckIndex(PrintmodeItems, Value); }
int TfrmReportOptions::DaterangeIndex() const { return CheckedIndex(DaterangeItems); }
void TfrmReportOptions::SetDaterangeIndex(int Value) { CheckIndex(DaterangeItems, Value); }

void TfrmReportOptions::chkbxShowheaderClick()
{
    // Hiding the box doesn't change its tick, so ShowReportOptions still reads the same value from
    // it. The clicked signal comes only from the user and not from setChecked, which is why
    // showEvent calls this method as well.
    chkbxShowSignatureField->setVisible(chkbxShowheader->isChecked());
}

void TfrmReportOptions::btnEditTemplateClick()
{
    if (cbTemplates->currentIndex() >= 0)
        DesignReportTemplate(cbTemplates->currentText());
}

void TfrmReportOptions::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    if (!Event->spontaneous()) {
        // Must come before the size is worked out, since hidden controls don't count in the size
        // hint.
        chkbxShowheaderClick();
        // Automatic height, fixed border.
        setMinimumSize(0, 0);
        // The width is at least 480 pixels; the height fits the controls that ShowReportOptions
        // left visible.
        setFixedSize(qMax(width(), 480), sizeHint().height());
    }
}

namespace {

// The stored options of a named report over the caller's defaults; whether
// the user chose not to be asked again.
bool LoadReportOptions(const QString& ReportName, TKLReportOptions& Options, QString& DefaultTitle, QString& DefaultTemplate)
{
    // The name is set even when it is empty; the remaining options then stay as the caller gave
    // them.
    Options.reportname = ReportName;
    if (ReportName.isEmpty())
        return false;
    const QString S = Section(ReportName);
    // A title stored globally for this report replaces the caller's, and in turn serves as the
    // default for the user's own title below.
    Options.reporttitle = ReadGlobalParam(QStringLiteral("Reportoptions"), QStringLiteral("ReportTitle_") + ReportName,
                                          Options.reporttitle)
                              .toString();
    // Kept before the user's values are laid over them, so that ShowReportOptions can tell an own
    // title or template from the default.
    DefaultTitle = Options.reporttitle;
    DefaultTemplate = Options.templatename;
    // Reads one key of the report's section and falls back to Default when the result is not a
    // valid value. As each option is passed as its own default, a missing key leaves it unchanged.
    auto Read = [&S](const char* Key, const QVariant& Default) {
        const QVariant V = ReadUserParam(S, QLatin1String(Key), Default);
        return V.isValid() ? V : Default;
    };
    Options.reporttitle = Read("Reporttitle", Options.reporttitle).toString();
    Options.templatename = Read("templatename", Options.templatename).toString();
    Options.showheader = Read("showheader", Options.showheader).toBool();
    Options.showsignaturefield = Read("showsignaturefield", Options.showsignaturefield).toBool();
    const int Orientation = Read("orientation", int(Options.orientation)).toInt();
    // Only a stored 1 means landscape; any other number gives portrait.
    Options.orientation = Orientation == 1 ? TKLReportOrientation::poLandscape : TKLReportOrientation::poPortrait;
    const int Mode = Read("daterangedisplaymode", int(Options.daterangedisplaymode)).toInt();
    // A number outside the enumeration is dropped and the caller's mode stays.
    if (Mode >= drdmStandard && Mode <= drdmCalenderWeek)
        Options.daterangedisplaymode = TKLFRDateRangeDisplayMode(Mode);
    // Neither the caller nor the user named a template, so the base template is taken.
    if (Options.templatename.isEmpty())
        Options.templatename = QStringLiteral("KLBASE");
    return Read("dontshow", false).toBool();
}

} // namespace

void ReadReportOptions(const QString& ReportName, TKLReportOptions& Options)
{
    // The defaults and the "don't show" answer matter only to the dialog and are dropped here.
    QString DefaultTitle, DefaultTemplate;
    LoadReportOptions(ReportName, Options, DefaultTitle, DefaultTemplate);
}

bool ShowReportOptions(QWidget* Owner, const QString& ReportName, TKLReportOptions& Options)
{
    const bool Named = !ReportName.isEmpty();
    QString DefaultTitle;
    QString DefaultTemplate;
    const bool DontShow = LoadReportOptions(ReportName, Options, DefaultTitle, DefaultTemplate);
    // Options already holds the stored values at this point, so the report can go ahead without
    // the dialog. Holding Shift brings the dialog back, where the tick can be removed; an empty
    // ReportOptionsShiftDown counts as not held.
    if (Named && DontShow && !(ReportOptionsShiftDown && ReportOptionsShiftDown()))
        return true;

    TfrmReportOptions Form(Owner);
    // Without a name there is no section to store the answer in, so the box would have no effect.
    Form.chkbxDontShow->setVisible(Named);
    Form.gbPrintTemplate->setVisible(Named);
    Form.rgDaterangeDisplaymode->setVisible(Options.daterangedisplaymodecanchange);
    Form.edReporttitle->setText(Options.reporttitle);
    Form.chkbxShowheader->setChecked(Options.showheader);
    Form.chkbxShowSignatureField->setChecked(Options.showsignaturefield);
    Form.SetPrintmodeIndex(Options.orientation == TKLReportOrientation::poLandscape ? 1 : 0);
    Form.SetDaterangeIndex(int(Options.daterangedisplaymode));
    // Replaces the system template that the constructor selected. If the name is not in the list,
    // nothing is selected and the loaded name survives below.
    Form.cbTemplates->setCurrentIndex(Form.cbTemplates->findText(Options.templatename, Qt::MatchFixedString));
    Form.chkbxDontShow->setChecked(DontShow);

    // After a cancel nothing is stored, but Options keeps the values loaded at the start.
    if (ShowModalForm(Form) != mrOk)
        return false;

    Options.reporttitle = Form.edReporttitle->text();
    Options.showheader = Form.chkbxShowheader->isChecked();
    Options.showsignaturefield = Form.chkbxShowSignatureField->isChecked();
    if (Form.cbTemplates->currentIndex() >= 0)
        Options.templatename = Form.cbTemplates->currentText();
    Options.orientation =
        Form.PrintmodeIndex() == 1 ? TKLReportOrientation::poLandscape : TKLReportOrientation::poPortrait;
    // With no button checked the index is -1 and the loaded mode stays. When the group is hidden
    // its index is still the one set above, so the mode comes back unchanged.
    if (Form.DaterangeIndex() >= 0)
        Options.daterangedisplaymode = TKLFRDateRangeDisplayMode(Form.DaterangeIndex());

    if (Named) {
        const QString S = Section(ReportName);
        // The section is emptied first, because some keys below are written only under a
        // condition; an older value would otherwise stay in force.
        DeleteUserParamSection(S);
        // Title and template are stored only when they differ from the default, so a report left
        // at its default follows later changes of it. The comparison ignores case: "OFFER" against
        // a default of "Offer" is not stored.
        if (Options.reporttitle.compare(DefaultTitle, Qt::CaseInsensitive) != 0)
            WriteUserParam(S, QStringLiteral("Reporttitle"), Options.reporttitle);
        if (Options.templatename.compare(DefaultTemplate, Qt::CaseInsensitive) != 0)
            WriteUserParam(S, QStringLiteral("templatename"), Options.templatename);
        WriteUserParam(S, QStringLiteral("showheader"), Options.showheader);
        WriteUserParam(S, QStringLiteral("showsignaturefield"), Options.showsignaturefield);
        WriteUserParam(S, QStringLiteral("orientation"),
                       Options.orientation == TKLReportOrientation::poLandscape ? 1 : 0);
        // A mode the user could not choose is not stored, so the next load takes the caller's
        // again.
        if (Options.daterangedisplaymodecanchange)
            WriteUserParam(S, QStringLiteral("daterangedisplaymode"), int(Options.daterangedisplaymode));
        WriteUserParam(S, QStringLiteral("dontshow"), Form.chkbxDontShow->isChecked());
    }
    return true;
}

} // namespace kl
