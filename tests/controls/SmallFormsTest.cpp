/*
 * Exercises the progress query, the report options, the symbol selection and the picker pictures,
 * mostly through the functions that open them and in places by building the form directly. For the
 * modal forms Answer installs a responder that runs while the form is open, checks its controls,
 * acts as the user and returns the result; the test then compares the parameters and the stored
 * settings. The fixture swaps the global configuration, report path and configuration file name
 * for its own and puts the old values back in TearDown.
 */
#include "controls/FormDZKLPickerIcons.h"
#include "controls/FormKLIcons.h"
#include "controls/FormProgress.h"
#include "controls/FormReportOptions.h"
#include "controls/FormSymbolauswahl.h"
#include "controls/dzDialogPanel.h"
#include "controls/dzLabel.h"

#include "base/dzDialogHook.h"
#include "base/hhfuncs.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "rtl/Classes.h"
#include "PaintedTestUtil.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

using namespace kl;
using namespace kl::test;

namespace {

// A project as the engine keeps it, with its writes counted.
class FakeProject : public IKLProgressProject {
public:
    QString FullProjectname() const override { return QStringLiteral("[K1] Kunde » Website [P7] Relaunch"); }
    int Progress() const override { return FProgress; }
    void SetProgress(int Value) override
    {
        FProgress = Value;
        // Counted as well as stored, because writing the old value 40 a second time would not show
        // in FProgress.
        ++ProgressWrites;
    }
    TProgressMode ProgressMode() const override { return FMode; }
    void SetProgressMode(TProgressMode Value) override
    {
        FMode = Value;
        ++ModeWrites;
    }
    int FProgress = 40;
    TProgressMode FMode = TProgressMode::pmChangeProject;
    int ProgressWrites = 0;
    int ModeWrites = 0;
};

class SmallFormsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Configuration is a plain global pointer and Config owns the object behind it, so
        // TearDown has to redirect the pointer before it frees the object.
        SavedConfiguration = Configuration;
        Config = std::make_unique<TConfiguration>();
        Configuration = Config.get();
        ASSERT_TRUE(Folder.isValid());
        // Empty files are enough, since the offered templates are checked by name. The form is
        // expected to list KLBASE and KLBASE_QUER; the other two show that KLBASEHEADER, despite
        // its prefix, and Rechnung are left out.
        for (const char* Name : {"KLBASE.fr3", "KLBASE_QUER.fr3", "KLBASEHEADER.fr3", "Rechnung.fr3"}) {
            QFile F(Folder.filePath(QString::fromLatin1(Name)));
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        }
        SavedReportPath = KLFuncsSession.ReportPath;
        const QString Path = Folder.path();
        KLFuncsSession.ReportPath = [Path] { return Path; };
        SavedConfigFile = GlobalConfigFileName;
        // Points into the temporary folder, which is removed together with the fixture.
        GlobalConfigFileName = Folder.filePath(QStringLiteral("Kelvo.ini"));
        SavedPrinttemplate = SysConfiguration.Printtemplate;
        SysConfiguration.Printtemplate = QStringLiteral("KLBASE");
        // Reads Shift at the time of the call, so a test can press the key between two calls by
        // setting the member.
        ReportOptionsShiftDown = [this] { return Shift; };
    }
    void TearDown() override
    {
        // The hooks capture the fixture or locals of a test and must not outlast them.
        ModalFormResponder = nullptr;
        HelpOpenURL = nullptr;
        Configuration = SavedConfiguration;
        Config.reset();
        KLFuncsSession.ReportPath = SavedReportPath;
        GlobalConfigFileName = SavedConfigFile;
        SysConfiguration.Printtemplate = SavedPrinttemplate;
        ReportOptionsShiftDown = nullptr;
    }
    // Answers the next modal form; Shown counts the forms.
    void Answer(const std::function<int(QDialog&)>& Act)
    {
        // Act is copied, because the lambda passed in is a temporary. The responder stays in place
        // until the next Answer or TearDown, so one answer can serve several forms in a row.
        ModalFormResponder = [this, Act](QDialog& F) {
            ++Shown;
            QApplication::setActiveWindow(&F);
            return Act(F);
        };
    }
    QVariant Stored(const QString& Section, const char* Key)
    {
        return ReadUserParam(Section, QLatin1String(Key), QStringLiteral("<none>"));
    }

    std::unique_ptr<TConfiguration> Config;
    TConfiguration* SavedConfiguration = nullptr;
    QTemporaryDir Folder;
    std::function<QString()> SavedReportPath;
    QString SavedConfigFile;
    QString SavedPrinttemplate;
    bool Shift = false;
    int Shown = 0;
};

template <typename T>
T* Child(QWidget& F, const char* Name)
{
    T* W = F.findChild<T*>(QLatin1String(Name));
    // EXPECT instead of ASSERT, which cannot be used in a function that returns a value. The name
    // in the message tells which control is missing.
    EXPECT_NE(W, nullptr) << Name;
    return W;
}

} // namespace

// ------------------------------------------------------------ progress query

TEST_F(SmallFormsTest, ProgressQueryWithoutAProjectShowsNothing)
{
    // The responder would answer Ok, so the result false cannot come from it, and a count of 0
    // shows that no form was opened.
    Answer([](QDialog&) { return int(mrOk); });
    EXPECT_FALSE(ShowProjectProgressQuery(nullptr));
    EXPECT_EQ(Shown, 0);
}

TEST_F(SmallFormsTest, ProgressQueryShowsTheProjectAndStoresOnOk)
{
    FakeProject P;
    // The check box means the opposite of this setting: with the reminder on it opens unchecked,
    // and checking it turns the reminder off.
    Config->ProgressReminder = true;
    Answer([](QDialog& F) {
        EXPECT_EQ(F.windowTitle(), QStringLiteral("Automatische Projektfortschrittsabfrage"));
        EXPECT_EQ(Child<TdzLabel>(F, "lbProjectname")->Caption(), QStringLiteral("[K1] Kunde » Website [P7] Relaunch"));
        // A name with "&" is shown as typed, not as an access key.
        EXPECT_FALSE(Child<TdzLabel>(F, "lbProjectname")->ShowAccelChar());
        auto* Up = Child<QSpinBox>(F, "udProgress");
        auto* Ed = Child<QLineEdit>(F, "edProgress");
        auto* Mode = Child<QComboBox>(F, "cbFortschritt");
        auto* Reminder = Child<QCheckBox>(F, "chkbxProgressReminder");
        EXPECT_EQ(Up->value(), 40);
        EXPECT_EQ(Up->maximum(), 100);
        EXPECT_EQ(Ed->maxLength(), 3);
        // The old value is selected on opening, so typing replaces it at once.
        EXPECT_EQ(Ed->selectedText(), QStringLiteral("40"));
        EXPECT_EQ(Mode->currentText(), QStringLiteral("bei Stoppen der Zeitmessung"));
        EXPECT_FALSE(Reminder->isChecked());
        EXPECT_TRUE(SaveScreenshot(F, QStringLiteral("FormProgress")));
        Up->setValue(75);
        // Entry 2 has to arrive in the project as pmShutdown, so the order of the entries in the
        // box matters.
        Mode->setCurrentIndex(2);
        Reminder->setChecked(true);
        // Ctrl+Enter presses Ok from the edit.
        QTest::keyClick(Ed, Qt::Key_Return, Qt::ControlModifier);
        return F.result();
    });
    EXPECT_TRUE(ShowProjectProgressQuery(&P));
    EXPECT_EQ(P.FProgress, 75);
    EXPECT_EQ(P.FMode, TProgressMode::pmShutdown);
    EXPECT_FALSE(Config->ProgressReminder);
}

TEST_F(SmallFormsTest, ProgressQueryCancelChangesNothing)
{
    FakeProject P;
    Config->ProgressReminder = true;
    Answer([](QDialog& F) {
        // The controls are changed before the cancel, so a form that passed values on at once
        // instead of waiting for Ok would be caught by the write counters.
        Child<QSpinBox>(F, "udProgress")->setValue(90);
        Child<QCheckBox>(F, "chkbxProgressReminder")->setChecked(true);
        Child<QPushButton>(F, "btnCancel")->click();
        return F.result();
    });
    EXPECT_FALSE(ShowProjectProgressQuery(&P));
    EXPECT_EQ(P.ProgressWrites + P.ModeWrites, 0);
    EXPECT_EQ(P.FProgress, 40);
    EXPECT_TRUE(Config->ProgressReminder);
}

TEST_F(SmallFormsTest, ProgressQueryHelpOnlyWithAHelpSystemAndByF1)
{
    FakeProject P;
    Answer([](QDialog& F) {
        EXPECT_FALSE(Child<QPushButton>(F, "btnHelp")->isEnabled());
        return int(mrCancel);
    });
    ShowProjectProgressQuery(&P);

    QStringList Opened;
    // Records the address instead of opening a browser; returning true reports success.
    HelpOpenURL = [&](const QUrl& U) {
        Opened << U.toString();
        return true;
    };
    // The forms are not handed this object: while it exists they find help available, so it has to
    // live through the second query.
    THookHelpSystem Help(QStringLiteral("none.chm"), QString(), htHHAPI);
    Help.FExternalDomain = QStringLiteral("https://handbuch.example");
    Answer([](QDialog& F) {
        EXPECT_TRUE(Child<QPushButton>(F, "btnHelp")->isEnabled());
        auto* Ed = Child<QLineEdit>(F, "edProgress");
        Ed->setFocus();
        QTest::keyClick(Ed, Qt::Key_F1);
        EXPECT_TRUE(F.isVisible());
        return int(mrCancel);
    });
    ShowProjectProgressQuery(&P);
    // Exactly one entry also rules out that the edit and the form both react to the same F1. The
    // address is the external domain followed by the page of this form.
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened[0], QStringLiteral("https://handbuch.example/project_progress.htm"));
}

// ------------------------------------------------------------ report options

TEST_F(SmallFormsTest, ReportOptionsReadShowAndStore)
{
    // A global parameter named after the report replaces the default title: the record says
    // "Wochenreport", but the form opens with "Wochenbericht".
    WriteGlobalParam(QStringLiteral("Reportoptions"), QStringLiteral("ReportTitle_Wochenreport"),
                     QStringLiteral("Wochenbericht"));
    TKLReportOptions O;
    O.reporttitle = QStringLiteral("Wochenreport");
    O.templatename = QStringLiteral("KLBASE");
    O.daterangedisplaymodecanchange = true;
    Answer([](QDialog& F) {
        // The cast is unchecked and relies on ShowReportOptions opening this type of form; it
        // gives access to the form's members.
        auto& R = static_cast<TfrmReportOptions&>(F);
        EXPECT_EQ(R.windowTitle(), QStringLiteral("Reportoptionen"));
        EXPECT_EQ(R.edReporttitle->text(), QStringLiteral("Wochenbericht"));
        QStringList Items;
        for (int i = 0; i < R.cbTemplates->count(); ++i)
            Items << R.cbTemplates->itemText(i);
        EXPECT_EQ(Items, (QStringList{QStringLiteral("KLBASE"), QStringLiteral("KLBASE_QUER")}));
        EXPECT_EQ(R.cbTemplates->currentText(), QStringLiteral("KLBASE"));
        EXPECT_TRUE(R.gbPrintTemplate->isVisible());
        EXPECT_TRUE(R.chkbxDontShow->isVisible());
        EXPECT_TRUE(R.rgDaterangeDisplaymode->isVisible());
        EXPECT_FALSE(R.dzdp->isVisible());
        // The signature field follows the header box.
        EXPECT_TRUE(R.chkbxShowheader->isChecked());
        EXPECT_TRUE(R.chkbxShowSignatureField->isVisible());
        EXPECT_TRUE(SaveScreenshot(R, QStringLiteral("FormReportOptions")));
        // The first click hides the signature field, the second brings it back. The header box
        // ends up checked again, so the field can be set further down.
        R.chkbxShowheader->click();
        EXPECT_FALSE(R.chkbxShowSignatureField->isVisible());
        R.chkbxShowheader->click();
        R.edReporttitle->setText(QStringLiteral("Meine Woche"));
        R.cbTemplates->setCurrentIndex(1);
        R.SetPrintmodeIndex(1);
        R.SetDaterangeIndex(drdmCalenderWeek);
        R.chkbxShowSignatureField->setChecked(true);
        R.btnOk->click();
        return R.result();
    });
    ASSERT_TRUE(ShowReportOptions(nullptr, QStringLiteral("Wochenreport"), O));
    // The name comes from the argument of the call, not from the record, which left it unset. The
    // other values are the ones chosen in the form, with print mode 1 turned into landscape.
    EXPECT_EQ(O.reportname, QStringLiteral("Wochenreport"));
    EXPECT_EQ(O.reporttitle, QStringLiteral("Meine Woche"));
    EXPECT_EQ(O.templatename, QStringLiteral("KLBASE_QUER"));
    EXPECT_EQ(O.orientation, TKLReportOrientation::poLandscape);
    EXPECT_EQ(O.daterangedisplaymode, drdmCalenderWeek);
    EXPECT_TRUE(O.showsignaturefield);

    const QString S = QStringLiteral("Reportoptions_Wochenreport");
    EXPECT_EQ(Stored(S, "Reporttitle").toString(), QStringLiteral("Meine Woche"));
    EXPECT_EQ(Stored(S, "templatename").toString(), QStringLiteral("KLBASE_QUER"));
    // Choices are stored as numbers, landscape as "1" and the calendar week as "4", so renumbering
    // them would change the meaning of settings already stored.
    EXPECT_EQ(Stored(S, "orientation").toString(), QStringLiteral("1"));
    EXPECT_EQ(Stored(S, "daterangedisplaymode").toString(), QStringLiteral("4"));

    // A fresh record reads them back; cancelling keeps the record as read.
    TKLReportOptions Again;
    // This template has to give way to the stored KLBASE_QUER, which shows that stored values take
    // precedence over the record.
    Again.templatename = QStringLiteral("KLBASE");
    Answer([](QDialog& F) {
        auto& R = static_cast<TfrmReportOptions&>(F);
        EXPECT_EQ(R.edReporttitle->text(), QStringLiteral("Meine Woche"));
        EXPECT_EQ(R.cbTemplates->currentText(), QStringLiteral("KLBASE_QUER"));
        EXPECT_EQ(R.PrintmodeIndex(), 1);
        // Without a choice of date format the group stays hidden.
        EXPECT_FALSE(R.rgDaterangeDisplaymode->isVisible());
        R.btnCancel->click();
        return R.result();
    });
    EXPECT_FALSE(ShowReportOptions(nullptr, QStringLiteral("Wochenreport"), Again));
    EXPECT_EQ(Stored(S, "Reporttitle").toString(), QStringLiteral("Meine Woche"));
}

TEST_F(SmallFormsTest, ReportOptionsTitleLikeTheDefaultIsNotStored)
{
    const QString S = QStringLiteral("Reportoptions_Projektliste");
    // Both entries are there to be removed by Ok: an old title that no longer applies and a key
    // the form does not know.
    WriteUserParam(S, QStringLiteral("Reporttitle"), QStringLiteral("Alter Titel"));
    WriteUserParam(S, QStringLiteral("unknown"), QStringLiteral("x"));
    TKLReportOptions O;
    O.reporttitle = QStringLiteral("Projektliste");
    O.templatename = QStringLiteral("KLBASE");
    Answer([](QDialog& F) {
        auto& R = static_cast<TfrmReportOptions&>(F);
        EXPECT_EQ(R.edReporttitle->text(), QStringLiteral("Alter Titel"));
        // The comparison with the default title ignores case, so this counts as unchanged and no
        // title is stored. The template is the default one as well and is left out too.
        R.edReporttitle->setText(QStringLiteral("PROJEKTLISTE"));
        R.btnOk->click();
        return R.result();
    });
    ASSERT_TRUE(ShowReportOptions(nullptr, QStringLiteral("Projektliste"), O));
    EXPECT_EQ(Stored(S, "Reporttitle").toString(), QStringLiteral("<none>"));
    EXPECT_EQ(Stored(S, "templatename").toString(), QStringLiteral("<none>"));
    EXPECT_EQ(Stored(S, "unknown").toString(), QStringLiteral("<none>"));   // the section is written anew
    EXPECT_EQ(Stored(S, "daterangedisplaymode").toString(), QStringLiteral("<none>"));

    // With the stored title gone, the form falls back to the title given in the record.
    TKLReportOptions Next;
    Next.reporttitle = QStringLiteral("Projektliste");
    Answer([](QDialog& F) {
        EXPECT_EQ(static_cast<TfrmReportOptions&>(F).edReporttitle->text(), QStringLiteral("Projektliste"));
        return int(mrCancel);
    });
    ShowReportOptions(nullptr, QStringLiteral("Projektliste"), Next);
}

TEST_F(SmallFormsTest, ReportOptionsDontShowSkipsUnlessShiftIsHeld)
{
    const QString S = QStringLiteral("Reportoptions_Kundenliste");
    WriteUserParam(S, QStringLiteral("dontshow"), true);
    WriteUserParam(S, QStringLiteral("orientation"), 1);
    Answer([](QDialog& F) {
        auto& R = static_cast<TfrmReportOptions&>(F);
        EXPECT_TRUE(R.chkbxDontShow->isChecked());
        R.chkbxDontShow->setChecked(false);
        R.btnOk->click();
        return R.result();
    });
    TKLReportOptions O;
    EXPECT_TRUE(ShowReportOptions(nullptr, QStringLiteral("Kundenliste"), O));
    // The call succeeds without a form. The orientation comes from the stored section, and the
    // template, set neither there nor in the record, is the configured default.
    EXPECT_EQ(Shown, 0);
    EXPECT_EQ(O.orientation, TKLReportOrientation::poLandscape);
    EXPECT_EQ(O.templatename, QStringLiteral("KLBASE"));

    // With Shift held the form opens despite the stored flag, which lets the user clear the box.
    // The flag is then stored as "0" and not removed.
    Shift = true;
    TKLReportOptions Shifted;
    EXPECT_TRUE(ShowReportOptions(nullptr, QStringLiteral("Kundenliste"), Shifted));
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(Stored(S, "dontshow").toString(), QStringLiteral("0"));
}

TEST_F(SmallFormsTest, ReportOptionsWithoutANameAlwaysShowAndStoreNothing)
{
    // Starts from an empty list, so an entry found afterwards was written by this call.
    Config->userparams.Clear();
    TKLReportOptions O;
    O.reporttitle = QStringLiteral("Ad hoc");
    Answer([](QDialog& F) {
        auto& R = static_cast<TfrmReportOptions&>(F);
        EXPECT_FALSE(R.gbPrintTemplate->isVisible());
        EXPECT_FALSE(R.chkbxDontShow->isVisible());
        R.chkbxShowheader->setChecked(false);
        R.btnOk->click();
        return R.result();
    });
    // An empty report name leaves no section to store under, yet the choices still reach the
    // record: showheader comes back false.
    EXPECT_TRUE(ShowReportOptions(nullptr, QString(), O));
    EXPECT_EQ(Shown, 1);
    EXPECT_FALSE(O.showheader);
    EXPECT_EQ(O.reporttitle, QStringLiteral("Ad hoc"));
    // Only the dialog frame's own placement is remembered.
    for (int i = 0; i < Config->userparams.Count(); ++i)
        EXPECT_FALSE(Config->userparams[i].contains(QStringLiteral("Reportoptions_"), Qt::CaseInsensitive))
            << Config->userparams[i].toStdString();
}

TEST_F(SmallFormsTest, ReportOptionsEditTemplateOpensTheChosenOne)
{
    QString Asked;
    DesignReportTemplateHook = [&](const QString& N) {
        Asked = N;
        return true;
    };
    // The form is built directly and never shown, as the button needs only the chosen template.
    TfrmReportOptions F;
    F.cbTemplates->setCurrentIndex(F.cbTemplates->findText(QStringLiteral("KLBASE_QUER")));
    F.btnEditTemplate->click();
    // Reset here, since TearDown does not cover this hook and it refers to the local variable
    // Asked.
    DesignReportTemplateHook = nullptr;
    EXPECT_EQ(Asked, QStringLiteral("KLBASE_QUER"));
    EXPECT_EQ(F.btnEditTemplate->toolTip(), QStringLiteral("Druckvorlage bearbeiten"));
}

// ------------------------------------------------------------ symbol selection

TEST_F(SmallFormsTest, SymbolSelectionPreselectsAndReturnsIndexPlusTen)
{
    Answer([](QDialog& F) {
        auto& S = static_cast<TfrmSymbolauswahl&>(F);
        EXPECT_EQ(S.windowTitle(), QStringLiteral("Symbolauswahl"));
        EXPECT_GE(S.width(), 400);
        EXPECT_EQ(S.ilv->count(), KLIcons()->ilProjecttypeIcons->Count());
        // Icon numbers are list indexes plus 10: the 12 passed in preselects entry 2, and choosing
        // entry 0 below returns 10.
        EXPECT_EQ(S.ItemIndex(), 2);
        EXPECT_TRUE(SaveScreenshot(S, QStringLiteral("FormSymbolauswahl")));
        // A right-button press selects, a left click closes with Ok.
        const QRect First = S.ilv->visualItemRect(S.ilv->item(0));
        // visualItemRect gives viewport coordinates, so the mouse events have to go to the
        // viewport and not to the list itself.
        QTest::mousePress(S.ilv->viewport(), Qt::RightButton, {}, First.center());
        QTest::mouseRelease(S.ilv->viewport(), Qt::RightButton, {}, First.center());
        EXPECT_EQ(S.ItemIndex(), 0);
        EXPECT_TRUE(S.isVisible());
        QTest::mouseClick(S.ilv->viewport(), Qt::LeftButton, {}, First.center());
        return S.result();
    });
    int Icon = 12;
    EXPECT_TRUE(ShowSymbolSelection(nullptr, Icon));
    EXPECT_EQ(Icon, 10);
    EXPECT_EQ(Stored(QStringLiteral("Symbolauswahl"), "width").toString().toInt() >= 400, true);

    Answer([](QDialog& F) {
        static_cast<TfrmSymbolauswahl&>(F).btnCancel->click();
        return F.result();
    });
    int Other = 15;
    EXPECT_FALSE(ShowSymbolSelection(nullptr, Other));
}

TEST_F(SmallFormsTest, SymbolSelectionPlacementIsRemembered)
{
    const QString S = QStringLiteral("Symbolauswahl");
    WriteUserParam(S, QStringLiteral("Left"), 30);
    WriteUserParam(S, QStringLiteral("top"), 40);
    WriteUserParam(S, QStringLiteral("width"), 520);
    WriteUserParam(S, QStringLiteral("height"), 480);
    {
        // The form reads its placement when it is built and has stored it by the time it is
        // destroyed, so the inner block ends its life before the values are checked.
        TfrmSymbolauswahl F;
        EXPECT_EQ(F.pos(), QPoint(30, 40));
        EXPECT_EQ(F.size(), QSize(520, 480));
        F.move(50, 60);
    }
    EXPECT_EQ(Stored(S, "Left").toString(), QStringLiteral("50"));
    EXPECT_EQ(Stored(S, "top").toString(), QStringLiteral("60"));
}

// ------------------------------------------------------------ picker icons

TEST_F(SmallFormsTest, PickerIconsHoldEightPictures)
{
    TfrmDZKLPickerIcons* F = DZKLPickerIcons();
    ASSERT_NE(F, nullptr);
    // A second call returns the same object, so the pictures are shared and the caller does not
    // own them.
    EXPECT_EQ(F, DZKLPickerIcons());
    ASSERT_EQ(F->ilIcons->Count(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(F->ilIcons->Image(i).isNull()) << i;
    EXPECT_NE(F->ilIcons->Image(6), F->ilIcons->Image(7));
    // The buttons of the user, client, project, search and date pickers show
    // what they choose; none carries a signal red that reads as an error mark.
    for (int i : {0, 1, 2, 3, 5}) {
        const QImage I = F->ilIcons->Image(i).convertToFormat(QImage::Format_ARGB32);
        int Red = 0, Drawn = 0;
        for (int Y = 0; Y < I.height(); ++Y)
            for (int X = 0; X < I.width(); ++X) {
                const QRgb C = I.pixel(X, Y);
                // Only pixels more than half opaque count. A strong red such as (255, 0, 0) is a
                // hit, while an orange such as (255, 165, 0) is not, since its green exceeds the
                // limit of 90.
                Drawn += qAlpha(C) > 128;
                Red += qAlpha(C) > 128 && qRed(C) > 160 && qGreen(C) < 90 && qBlue(C) < 90;
            }
        // Backs up the check for red, which an empty picture would pass as well.
        EXPECT_GT(Drawn, 20) << i;
        EXPECT_EQ(Red, 0) << i;
    }
}
