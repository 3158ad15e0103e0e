// The client dialog through the dialog layer: the number of a new client,
// the duplicate name and number questions, the required name, what Abbruch
// leaves of a new client, the user-defined fields, the read-only dialog of a
// user who may only look, and the time filter of a main and a sub-project.
#include "trees/TimestampsFixture.h"

#include "records/FormClientEdit.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreesExt.h"

#include "records/dzKLTreeContactDetails.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <deque>

using namespace kl;
using namespace kl::test;

namespace {

// Drives the client dialog against a test database and compares what the form shows, what the
// dialog layer asks and what the clients row holds afterwards. Each test hands Run a body that
// works on the open form and returns the button to press. Messages raised meanwhile are recorded
// in Dialogs and answered from the Answers queue, so the queue is set before Run and Dialogs is
// read after it. The key given to Run goes both ways: an empty one makes a new client and comes
// back filled, a given one opens that client.
const QString RightView = QStringLiteral("{8E8B55ED-2E21-4C03-923D-ADF737765737}");
const QString RightEdit = QStringLiteral("{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7}");
const QString RightCreate = QStringLiteral("{A894C07D-2741-4709-9FBE-A256DFC8F11E}");

class ClientEditTest : public TimestampsTest {
public:
    void SetUp() override
    {
        TimestampsTest::SetUp();
        // A failed assertion or a skip in the base SetUp only leaves that function, so it has to
        // be asked for here before the database is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserNr = User;
        // Leaves no live client besides a possible one under this key; the Abbruch test below
        // counts on Clients() starting at zero.
        Exec(QStringLiteral("delete from clients where client_nr <> ?"), {NumberedGUID(1)});
        // Installs the recording responder for tests that queue nothing as well; their messages
        // all get Answer.
        AnswerInTurn({});
    }
    void TearDown() override
    {
        // Rights and user number are globals, and the rights test ends with the rights of its last
        // case still set.
        UserRights.Clear();
        CurrentUserNr.clear();
        TimestampsTest::TearDown();
    }
    // Runs the dialog; Body sees the form and returns the button to press
    // (nullptr: the form decided itself). Input dialogs get InputText.
    bool Run(QString& Nr, const std::function<QPushButton*(TfrmClientEdit&)>& Body, bool ShowInvoices = false)
    {
        // Called for every modal form, also for an input dialog that Body itself opens by clicking
        // a button. In that case it is entered a second time while the outer call is still inside
        // Body, and the object name tells the two apart.
        ModalFormResponder = [&](QDialog& D) {
            if (D.objectName() != QStringLiteral("frmClientEdit")) {
                auto* E = D.findChild<QLineEdit*>(QStringLiteral("edValue"));
                // A form that is neither the client dialog nor an input dialog is cancelled, so it
                // cannot block the test.
                if (!E)
                    return int(mrCancel);
                E->setText(InputText);
                D.accept();
                return int(mrOk);
            }
            // The cast is unchecked and relies on the object name compared above.
            auto& F = static_cast<TfrmClientEdit&>(D);
            if (QPushButton* B = Body(F))
                B->click();
            // The form's own result is handed back, not a code chosen here, so a test sees what
            // the button's handler really decided.
            return F.result();
        };
        return ShowClientEdit(nullptr, Nr, ShowInvoices);
    }
    QVariant Field(const QString& Nr, const QString& Column)
    {
        // A column name cannot be a bound parameter, so it is pasted into the statement; the key
        // is bound.
        return Value(QStringLiteral("select ") + Column + QStringLiteral(" from clients where client_nr = ?"), {Nr});
    }
    // Cancelled clients keep their row with a time in storniert and are not counted. The row of a
    // new client counts as soon as the dialog has inserted it.
    int Clients() { return Int(QStringLiteral("select count(*) from clients where storniert is null")); }
    // Answers the dialog layer from Answers, in order, then with Answer; a
    // message without that button gets its first one.
    void AnswerInTurn(std::deque<int> List)
    {
        Answers = std::move(List);
        DialogResponder = [this](TdzTaskDialog& D, const QString& Key) {
            QString Content = D.Content;
            // Trailing line breaks are cut, however many there are, so that tests can compare with
            // the bare sentence.
            while (Content.endsWith(QStringLiteral("\r\n")))
                Content.chop(2);
            Dialogs.push_back({D.Instruction, Content, Key, {}});
            int A = Answer;
            // One entry is used up per message even if that message lacks the button, so the n-th
            // entry belongs to the n-th message.
            if (!Answers.empty()) {
                A = Answers.front();
                Answers.pop_front();
            }
            QList<int> Codes;
            for (const auto& B : D.Buttons())
                Codes << B.Code;
            // A message that lists no buttons of its own gets the answer unchanged; front() on the
            // empty list would not be allowed.
            return Codes.isEmpty() || Codes.contains(A) ? A : Codes.front();
        };
    }
    std::deque<int> Answers;
    QString InputText;
};

} // namespace

// The proposed number is the highest live one plus one. With 3, 57 and 12 live and 99 cancelled it
// is 58: not 100, because 99 does not count, and not 4, because gaps are not filled.
TEST_P(ClientEditTest, ANewClientTakesTheNextLiveNumber)
{
    struct Case {
        std::vector<std::pair<int, bool>> Existing;  // number, cancelled
        int Expected;
    };
    const Case Cases[] = {
        {{}, 1},
        {{{3, false}, {57, false}, {12, false}, {99, true}}, 58},
    };
    for (const Case& C : Cases) {
        // Removes the client the case before has saved, which would otherwise add its own number
        // to the existing ones.
        Exec(QStringLiteral("delete from clients where client_nr <> ?"), {NumberedGUID(1)});
        for (const auto& [Number, Cancelled] : C.Existing) {
            const QString K = AddClient({QStringLiteral("Kunde %1").arg(Number), Number});
            if (Cancelled)
                Exec(QStringLiteral("update clients set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where client_nr = ?"), {K});
        }
        QString Nr;
        QString Shown;
        ASSERT_TRUE(Run(Nr, [&](TfrmClientEdit& F) {
            // Read while the form is open, to tell the number proposed to the user from the one
            // stored in the end.
            Shown = F.dbedClientid->text();
            EXPECT_EQ(F.windowTitle(), QStringLiteral("Neuen Kunden anlegen"));
            EXPECT_EQ(F.pc->currentIndex(), int(TfrmClientEdit::piContacts));
            EXPECT_FALSE(F.pc->isEnabled()) << "no name yet";
            F.dbedClientname->setText(QStringLiteral("Neu %1").arg(C.Expected));
            // Setting the text alone has to release the pages and the save button, with no change
            // of focus and no save in between.
            EXPECT_TRUE(F.pc->isEnabled());
            EXPECT_TRUE(F.btnSave->isEnabled());
            return F.btnOk;
        }));
        EXPECT_EQ(Shown, QString::number(C.Expected));
        ASSERT_TRUE(IsGUID(Nr));
        EXPECT_EQ(Field(Nr, QStringLiteral("clientid")).toInt(), C.Expected);
        EXPECT_EQ(Field(Nr, QStringLiteral("clientname")).toString(), QStringLiteral("Neu %1").arg(C.Expected));
        // The body never touches these four columns, so the values are what the dialog gives a new
        // client; the creator is the CurrentUserNr set in SetUp.
        EXPECT_EQ(Field(Nr, QStringLiteral("active")).toInt(), 1);
        EXPECT_EQ(Field(Nr, QStringLiteral("hasvat")).toInt(), 1);
        EXPECT_EQ(Field(Nr, QStringLiteral("BillingUnit")).toInt(), 60);
        EXPECT_EQ(Field(Nr, QStringLiteral("creator_Nr")).toString(), User);
        // The proposed number is free and the name is new, so saving asks nothing.
        EXPECT_TRUE(Dialogs.empty());
    }
}

// Each edit takes what its column holds and no more, however much is put in.
TEST_P(ClientEditTest, EveryBoundEditTakesAtMostItsColumnsSize)
{
    struct Case { const char* Edit; const char* Column; int Size; };
    const Case Cases[] = {
        {"dbedClientname", "clientname", 80}, {"dbedKeywords", "keywords", 80},
        {"dbedVATId", "vatid", 12}, {"dbedClientRef", "clientreference", 20},
    };
    QString Nr;
    // Collected in the body and checked after Run, because ASSERT returns without a value and so
    // cannot stand in a lambda that has to return a button.
    std::vector<int> Lengths;
    ASSERT_TRUE(Run(Nr, [&](TfrmClientEdit& F) {
        for (const Case& C : Cases) {
            auto* E = F.findChild<QLineEdit*>(QLatin1String(C.Edit));
            EXPECT_NE(E, nullptr) << C.Edit;
            if (!E)
                continue;
            // The letter takes two bytes in UTF-8, so a limit that counted bytes would show: the
            // name would keep 40 letters instead of 80.
            E->setText(QString(100000, u'ß'));
            Lengths.push_back(int(E->text().size()));
        }
        // The button opens an input dialog, which Run's responder fills with these 300 letters and
        // accepts. The row stored for the category must hold 80 of them.
        InputText = QString(300, u'ß');
        F.btnCategoryNew->click();
        return F.btnOk;
    }));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from clientcategory where categoryname = ?"), {QString(80, u'ß')}), 1)
        << "a new category's name";
    // A missing edit is skipped above and would shift the later entries against Cases, so the
    // sizes have to agree before the two are compared by index.
    ASSERT_EQ(Lengths.size(), std::size(Cases));
    for (size_t I = 0; I < std::size(Cases); ++I) {
        EXPECT_EQ(Lengths[I], Cases[I].Size) << Cases[I].Edit;
        EXPECT_EQ(Field(Nr, QLatin1String(Cases[I].Column)).toString(), QString(Cases[I].Size, u'ß')) << Cases[I].Column;
    }
}

TEST_P(ClientEditTest, ADuplicateNameIsAskedAndThenTheNumberIsChecked)
{
    const QString Alpha = AddClient({QStringLiteral("Alpha GmbH"), 11});
    AddClient({QStringLiteral("Beta AG"), 12});
    const QString NameQ = QStringLiteral("Es ist bereits ein Kunde mit dem Namen \"Alpha GmbH\" in der Datenbank vorhanden."
                                         "\r\rWollen Sie ihn trotzdem speichern?");
    const QString NumberQ = QStringLiteral("Es ist bereits ein Kunde mit der Kundennummer \"12\" in der Datenbank vorhanden."
                                           "\r\rWollen Sie ihn trotzdem speichern?");
    QString Nr;
    // No to the name keeps the dialog open in edit state; Yes to the name
    // still asks for the number; Yes to both saves.
    AnswerInTurn({mrNo, mrYes, mrNo, mrYes, mrYes});
    ASSERT_TRUE(Run(Nr, [&](TfrmClientEdit& F) {
        F.dbedClientname->setText(QStringLiteral("Alpha GmbH"));
        F.dbedClientid->setText(QStringLiteral("12"));
        // Save is called directly because its return value is wanted; a click would only show
        // whether the dialog closed.
        EXPECT_FALSE(F.Save(F.btnOk));
        EXPECT_TRUE(F.Editing());
        EXPECT_FALSE(F.Save(F.btnOk));
        EXPECT_TRUE(F.Editing());
        return F.btnOk;
    }));
    // The first Save uses one answer: No to the name, which ends it before the number is looked
    // at. The second uses two: Yes to the name, No to the number. The OK button uses the last two,
    // Yes and Yes. Messages 0, 1 and 3 are therefore about the name, 2 and 4 about the number.
    ASSERT_EQ(Dialogs.size(), 5u);
    for (int I : {0, 1, 3})
        EXPECT_EQ(Dialogs[I].Content, NameQ) << I;
    for (int I : {2, 4})
        EXPECT_EQ(Dialogs[I].Content, NumberQ) << I;
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Kunde bereits vorhanden"));
    EXPECT_EQ(Field(Nr, QStringLiteral("clientid")).toInt(), 12);
    // Yes to both questions really stores a second client of that name beside the first.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from clients where clientname = 'Alpha GmbH'")), 2);

    // A cancelled client with the name and number asks nothing.
    Dialogs.clear();
    Exec(QStringLiteral("update clients set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where client_nr = ?"), {Alpha});
    QString Edited = Nr;
    // The edited client still bears the doubled name and now takes number 11, which only the
    // cancelled row holds. No message may come, so neither that row nor the client's own counts as
    // a duplicate.
    ASSERT_TRUE(Run(Edited, [&](TfrmClientEdit& F) {
        F.dbedClientid->setText(QStringLiteral("11"));
        return F.btnOk;
    }));
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_EQ(Field(Nr, QStringLiteral("clientid")).toInt(), 11);
}

TEST_P(ClientEditTest, ABlankNameIsRefusedAndAbbruchRemovesOnlyAnUnsavedNewClient)
{
    QString Nr;
    int Rows = -1;
    EXPECT_FALSE(Run(Nr, [&](TfrmClientEdit& F) {
        // Counted from inside the body, as the row is gone again once Abbruch has closed the
        // dialog.
        Rows = Clients();
        F.dbedClientname->setText(QStringLiteral("   "));
        // Clicked here and not returned to Run, so that the refusal can be checked on the form
        // while it is still open. A name of nothing but spaces counts as missing.
        F.btnOk->click();
        EXPECT_TRUE(F.isVisible()) << "the dialog stays open";
        return F.btnCancel;
    }));
    EXPECT_EQ(Rows, 1) << "the new client's row exists while the dialog is open";
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Pflichteingabe"));
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Bitte geben Sie erst einen Kundennamen ein."));
    EXPECT_EQ(Clients(), 0) << "Abbruch removes the row";

    // Saved with the save button, then Abbruch: the row stays, the result is false.
    Nr.clear();
    // The result is false although a client now exists, so a caller must not read false as
    // "nothing was stored". The key has been handed back all the same and is used for the lookup
    // below.
    EXPECT_FALSE(Run(Nr, [&](TfrmClientEdit& F) {
        F.dbedClientname->setText(QStringLiteral("Gamma KG"));
        F.btnSave->click();
        EXPECT_TRUE(F.isVisible());
        EXPECT_FALSE(F.Editing());
        EXPECT_FALSE(F.btnSave->isEnabled());
        // A change made after the save; Abbruch has to drop it and keep the name that was saved.
        F.dbedClientname->setText(QStringLiteral("Gamma KG (nicht gespeichert)"));
        return F.btnCancel;
    }));
    EXPECT_EQ(Clients(), 1);
    EXPECT_EQ(Field(Nr, QStringLiteral("clientname")).toString(), QStringLiteral("Gamma KG"));

    // An empty number is refused as well.
    Dialogs.clear();
    // Nr now names the saved client, so this run edits it. Its number is 1 because no live client
    // existed when it was made, and the refused empty value must leave that in place.
    EXPECT_FALSE(Run(Nr, [&](TfrmClientEdit& F) {
        F.dbedClientid->clear();
        F.btnOk->click();
        return F.btnCancel;
    }));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Bitte geben Sie erst eine Kundennummer ein."));
    EXPECT_EQ(Field(Nr, QStringLiteral("clientid")).toInt(), 1);
}

TEST_P(ClientEditTest, APageChangeWaitsUntilPendingBaseDataAreSaved)
{
    QString Nr = AddClient({QStringLiteral("Alpha GmbH"), 11});
    AnswerInTurn({mrNo, mrYes});
    EXPECT_FALSE(Run(Nr, [&](TfrmClientEdit& F) {
        // Fixes the page the test starts from. Nothing is edited yet, so this change asks no
        // question and uses up no answer.
        F.pc->setCurrentIndex(TfrmClientEdit::piContacts);
        F.dbedClientname->setText(QStringLiteral("Alpha Handel GmbH"));
        EXPECT_TRUE(F.Editing());
        // No: the page stays and so does the edit.
        F.pc->setCurrentIndex(TfrmClientEdit::piAdditional);
        EXPECT_EQ(F.pc->currentIndex(), int(TfrmClientEdit::piContacts));
        EXPECT_TRUE(F.Editing());
        // Read from the database while the dialog is open: the new name so far exists only in the
        // form.
        EXPECT_EQ(Field(Nr, QStringLiteral("clientname")).toString(), QStringLiteral("Alpha GmbH"));
        // Yes: the row is posted, then the page changes.
        F.pc->setCurrentIndex(TfrmClientEdit::piAdditional);
        EXPECT_EQ(F.pc->currentIndex(), int(TfrmClientEdit::piAdditional));
        EXPECT_FALSE(F.Editing());
        EXPECT_EQ(Field(Nr, QStringLiteral("clientname")).toString(), QStringLiteral("Alpha Handel GmbH"));
        // Abbruch makes the result false but does not take back the row posted by the page change.
        return F.btnCancel;
    }));
    // Exactly the two changes made with an edit pending have asked; neither the first page change
    // nor Abbruch did.
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Änderungen speichern"));
    EXPECT_EQ(Dialogs[0].DontShowKey, QStringLiteral("{907AAB51-A515-4F43-A764-8E4DC88DCD70}"));
}

TEST_P(ClientEditTest, UserFieldLinesGiveCaptionsVisibilityAndTenMenuItems)
{
    // One line per field. A leading underscore hides the field and is not part of its caption; an
    // underscore further on is merely dropped, so the second line gives a visible "Kundengruppe".
    // Fields without a line, here from the third on, are hidden.
    Exec(QStringLiteral("update system set userfields = ?"), {QStringLiteral("_Telefon\r\nKunden_gruppe")});
    QString Nr = AddClient({QStringLiteral("Alpha GmbH"), 11});
    InputText = QStringLiteral("Branche");
    ASSERT_TRUE(Run(Nr, [&](TfrmClientEdit& F) {
        EXPECT_TRUE(F.lbUserdef[0]->isHidden());
        EXPECT_TRUE(F.DBEdit[0]->isHidden());
        EXPECT_EQ(F.lbUserdef[0]->text(), QStringLiteral("Telefon"));
        EXPECT_FALSE(F.lbUserdef[1]->isHidden());
        EXPECT_EQ(F.lbUserdef[1]->text(), QStringLiteral("Kundengruppe"));
        EXPECT_TRUE(F.lbUserdef[2]->isHidden());
        EXPECT_TRUE(F.lbUserDefMessage->isHidden());
        const QList<QAction*> Show = F.miUserdefShow->actions(), Rename = F.miUserdefRename->actions();
        // The menus offer all ten fields although only two lines are stored, and a field without a
        // line goes by "Benutzerfeld" and its number counted from 1.
        EXPECT_EQ(Show.size(), 10);
        EXPECT_EQ(Rename.size(), 10);
        EXPECT_EQ(Show[0]->text(), QStringLiteral("Telefon"));
        EXPECT_EQ(Rename[0]->text(), QStringLiteral("Telefon"));
        EXPECT_FALSE(Show[0]->isChecked());
        EXPECT_TRUE(Show[1]->isChecked());
        EXPECT_EQ(Show[9]->text(), QStringLiteral("Benutzerfeld 10"));
        // Showing field 1 and renaming field 3 store the definitions for everybody.
        Show[0]->trigger();
        EXPECT_FALSE(F.lbUserdef[0]->isHidden());
        // Opens an input dialog that the responder answers with InputText, "Branche". Renaming
        // also makes the field visible, though it was hidden until now.
        F.miUserdefRename->actions()[2]->trigger();
        EXPECT_EQ(F.lbUserdef[2]->text(), QStringLiteral("Branche"));
        EXPECT_FALSE(F.DBEdit[2]->isHidden());
        F.DBEdit[2]->setText(QStringLiteral("Handel"));
        return F.btnOk;
    }));
    // The two stored lines have become ten, one per field. Shown fields are written bare, hidden
    // ones with the underscore in front, as the fourth line shows.
    const QStringList Lines = Value(QStringLiteral("select userfields from system")).toString().split(QStringLiteral("\r\n"));
    ASSERT_EQ(Lines.size(), 10);
    EXPECT_EQ(Lines[0], QStringLiteral("Telefon"));
    EXPECT_EQ(Lines[1], QStringLiteral("Kundengruppe"));
    EXPECT_EQ(Lines[2], QStringLiteral("Branche"));
    EXPECT_EQ(Lines[3], QStringLiteral("_Benutzerfeld 4"));
    // The columns count from 1 and the edits from 0, so DBEdit[2] is userdefined3.
    EXPECT_EQ(Field(Nr, QStringLiteral("userdefined3")).toString(), QStringLiteral("Handel"));

    // Without any stored line every field is hidden and the hint shows.
    Exec(QStringLiteral("update system set userfields = NULL"));
    ASSERT_TRUE(Run(Nr, [&](TfrmClientEdit& F) {
        for (int I = 0; I < 10; ++I)
            EXPECT_TRUE(F.lbUserdef[I]->isHidden()) << I;
        EXPECT_FALSE(F.lbUserDefMessage->isHidden());
        EXPECT_EQ(F.miUserdefShow->actions().size(), 10);
        return F.btnOk;
    }));
}

TEST_P(ClientEditTest, OnlyViewingGivesAReadOnlyDialog)
{
    const QString Nr = AddClient({QStringLiteral("Alpha GmbH"), 11});
    CurrentUserIsAdmin = false;
    struct Case {
        QStringList Rights;
        bool Opens, ReadOnly;
    };
    // Without a right the dialog does not open; ReadOnly is true there only because the row must
    // stay unchanged too. The right to create is enough to edit an existing client.
    const Case Cases[] = {
        {{}, false, true},
        {{RightView}, true, true},
        {{RightEdit}, true, false},
        {{RightCreate}, true, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Rights.join(u',').toStdString());
        UserRights.Clear();
        for (const QString& R : C.Rights)
            UserRights.Add(R);
        Dialogs.clear();
        QString Key = Nr;
        // Tells whether the form came up at all, since the expectations inside the body are
        // silently passed over if it did not.
        bool Ran = false;
        Run(Key, [&](TfrmClientEdit& F) {
            Ran = true;
            EXPECT_EQ(F.ro, C.ReadOnly);
            EXPECT_EQ(F.dbedClientname->isEnabled(), !C.ReadOnly);
            EXPECT_EQ(F.dbchkbxActive->isEnabled(), !C.ReadOnly);
            EXPECT_EQ(F.DBEdit[0]->isEnabled(), !C.ReadOnly);
            EXPECT_EQ(F.dbedKeywords->isEnabled(), !C.ReadOnly);
            EXPECT_EQ(F.vtvContacts->ReadOnly(), C.ReadOnly);
            F.cbRelationState->setCurrentIndex(2);
            // The index is set from code, so the change handler is called by hand. This is done in
            // the read-only dialog as well, where neither the handler nor OK may bring the 2 into
            // the row.
            F.RelationStateChange();
            EXPECT_EQ(F.btnSave->isEnabled(), !C.ReadOnly);
            return F.btnOk;
        });
        EXPECT_EQ(Ran, C.Opens);
        if (!C.Opens) {
            ASSERT_EQ(Dialogs.size(), 1u);
            EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Rechtesystem"));
            EXPECT_TRUE(Dialogs[0].Content.startsWith(QStringLiteral("Sie haben keine Rechte um die Kundenebene zu sehen.")));
        }
        // Only a user who may edit changes the row.
        EXPECT_EQ(Int(QStringLiteral("select coalesce(relationstate, 0) from clients where client_nr = ?"), {Nr}),
                  C.ReadOnly ? 0 : 2);
        // Back to 0 for the next case. Otherwise the 2 saved with the right to edit would let the
        // case after it pass without saving anything.
        Exec(QStringLiteral("update clients set relationstate = 0 where client_nr = ?"), {Nr});
    }
}

TEST_P(ClientEditTest, TheTimeFilterOfAMainProjectTakesItsSubProjects)
{
    const QString Client = AddClient({QStringLiteral("Alpha GmbH"), 11});
    const QString Other = MakeProject({.Name = QStringLiteral("Delta")});
    // Without a where clause on purpose of the set-up: Alpha, Beta and Delta all end up with this
    // one client, so the project filter alone can tell their stamps apart.
    Exec(QStringLiteral("update projects set client_nr = ?"), {Client});
    const QString OnAlpha = AddStamp(Alpha, User, 2, 8, 0, 30);
    const QString OnBeta = AddStamp(Beta, User, 3, 8, 0, 45);
    const QString OnDelta = AddStamp(Other, User, 4, 8, 0, 60);
    QString Nr = Client;
    struct Case {
        QString Project;
        std::vector<std::pair<QString, bool>> Listed;
    };
    // Beta is a sub-project of Alpha. No filter lists all three stamps, Alpha lists its own and
    // Beta's, and Beta lists only its own, so the filter reaches down and never up. Delta stands
    // outside and shows that Alpha's filter still excludes something.
    const std::vector<Case> Cases = {
        {QString(), {{OnAlpha, true}, {OnBeta, true}, {OnDelta, true}}},
        {Alpha, {{OnAlpha, true}, {OnBeta, true}, {OnDelta, false}}},
        {Beta, {{OnAlpha, false}, {OnBeta, true}, {OnDelta, false}}},
    };
    ASSERT_TRUE(Run(Nr, [&](TfrmClientEdit& F) {
        // The range is set before the page is opened and covers all three stamps, as the case
        // without a project proves.
        F.edFilterTimesDatumVon->SetDate(EncodeDate(2026, 6, 1));
        F.edFilterTimesDatumBis->SetDate(EncodeDate(2026, 6, 30));
        F.pc->setCurrentIndex(TfrmClientEdit::piTimes);
        for (const Case& C : Cases) {
            F.cbFiltertimesProject->Setproject_nr(C.Project);
            // The list is read again after each change of the filter, before its nodes are looked
            // up.
            F.RefreshActiveTab();
            for (const auto& [Stamp, Listed] : C.Listed)
                EXPECT_EQ(F.vtvTimes->FindNode(Stamp).isValid(), Listed)
                    << "filter " << C.Project.toStdString() << " stamp " << Stamp.toStdString();
        }
        return F.btnOk;
    }));
}

KL_INSTANTIATE_DB_TESTS(ClientEditTest);
