// Client notes: the list's texts, filters (bound, wildcards literal, the
// last day included), order, rights and deletion; the note dialog through
// the dialog layer (Ok state, a blank text stored as NULL, the date without
// time, cancel); the printed list through the print dialog to PDF.
#include "trees/TreesFixture.h"

#include "projects/KLProjectsHooks.h"
#include "records/FormInvoiceEdit.h"
#include "records/FormNoteEdit.h"
#include "records/dzKLTreeNotes.h"
#include "trees/dzKLPicker.h"

#include "controls/KLFuncsFR.h"
#include "controls/dzDataSource.h"
#include "controls/dzKLDBMemo.h"
#include "core/KLFuncsConfig.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

using namespace kl;
using namespace kl::test;

namespace {

// Keys of the user rights that the commands test grants through UserRights.Add. Its table pins
// down which commands each key opens.
const QString NotesRightEdit = QStringLiteral("{AFA8E00F-D449-4F42-A8B0-4B9592173460}");
const QString NotesRightCreate = QStringLiteral("{87007CB1-302F-4505-9241-C16A685F6058}");
const QString RightDelete = QStringLiteral("{071339B4-EE19-4C70-9A8B-DF280B0F4571}");
const QString RightShow = QStringLiteral("{16B24BD3-6ED8-4CD0-9506-3814899C834E}");

// Parameterised fixture behind the tests here. SetUp leaves a current user and two clients, the
// tests add rows with AddNote, and then they work either on a TdzKLTreeNotes directly or on the
// dialog through Run. The current user, the user rights and the dialog hooks are globals, so
// whatever a test changes there has to be put back before the next one runs.
class NotesTest : public TreesTest {
public:
    // Keys of the two clients. Alpha owns the notes most lists are checked against; Beta supplies
    // foreign notes, or a client with an empty list.
    QString Alpha, Beta;
    void SetUp() override
    {
        TreesTest::SetUp();
        // A fatal failure or a skip in the base class returns from the base SetUp only. Without
        // this check AddClient would run on a fixture that was not set up.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The note dialog presets its user from this global, and saved notes carry it as
        // creator_nr.
        CurrentUserNr = User;
        Alpha = AddClient({QStringLiteral("Alpha GmbH"), 11});
        Beta = AddClient({QStringLiteral("Beta AG"), 12});
    }
    void TearDown() override
    {
        UserRights.Clear();
        // The print test installs a lambda that captures its local variables by reference. Left in
        // place, it would refer to variables that no longer exist.
        ShowPrintDialogHook = nullptr;
        CurrentUserNr.clear();
        TreesTest::TearDown();
    }
    // Writes the row directly, past the dialog, so line breaks and the time of day arrive in the
    // table exactly as given. An invalid QVariant as Text stores NULL. The date is placed in the
    // statement through SQLDateTime, the other values are bound. Returns the generated key.
    QString AddNote(const QString& Client, const QString& Subject, const QVariant& Text, TDateTime When)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into notes (note_nr, client_nr, subject, text, date_created, creator_nr) values (?, ?, ?, ?, ")
                 + SQLDateTime(When) + QStringLiteral(", ?)"),
             {Nr, Client, Subject, Text, User});
        return Nr;
    }
    QStringList Subjects(TdzKLTreeNotes& T)
    {
        // Column 2 holds the subject. Rows are collected in displayed order, so comparing the list
        // checks the sorting as well as which notes are present.
        QStringList L;
        for (int i = 0; i < T.Model()->rowCount(); ++i)
            L << T.NodeText(T.Model()->index(i, 0), 2).toString();
        return L;
    }
    // Runs the note dialog; Fill sees the form and decides (true: press Ok).
    bool Run(QString& Nr, const QString& Client, const QString& Text, TDateTime When,
             const std::function<bool(TFrmNoteEdit&)>& Fill)
    {
        // The responder gets the dialog in place of a user. The cast is unchecked, so the note
        // dialog has to be the only form that opens during the call. Fill is captured by
        // reference, which holds because ShowNoteEdit finishes before Run returns.
        ModalFormResponder = [&](QDialog& D) {
            auto& F = static_cast<TFrmNoteEdit&>(D);
            if (Fill(F)) {
                // Clicking a disabled button does nothing in Qt, so the result would say nothing
                // about the attempt. A disabled Ok is therefore reported as cancel, and Run
                // returns false even though Fill asked for Ok.
                if (!F.btnOk->isEnabled())
                    return int(mrCancel);
                F.btnOk->click();
                // The result is read back from the form and not assumed to be mrOk, so the
                // dialog's own Ok handling decides.
                return F.result();
            }
            F.btnCancel->click();
            return int(mrCancel);
        };
        return ShowNoteEdit(Nr, Client, Text, When);
    }
    static void Type(QLineEdit* E, const QString& Text)
    {
        // QLineEdit emits textEdited for user input but not for setText. The signal is sent by
        // hand so that handlers connected to it run as they do for real typing.
        E->setText(Text);
        emit E->textEdited(Text);
    }
};

} // namespace

TEST_P(NotesTest, ListShowsTheClientsLiveNotesNewestFirstWithTheirTexts)
{
    AddNote(Alpha, QStringLiteral("Erstes"), QStringLiteral("Zeile eins\r\nZeile zwei"), EncodeDateTime(2026, 3, 2, 9, 0, 0, 0));
    // The cancelled note has the latest date of Alpha's three. If the list did not leave it out,
    // it would stand in the first row.
    const QString Gone = AddNote(Alpha, QStringLiteral("Storniert"), QStringLiteral("x"), EncodeDateTime(2026, 3, 5, 9, 0, 0, 0));
    Exec(QStringLiteral("update notes set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where note_nr = ?"), {Gone});
    AddNote(Alpha, QStringLiteral("Zweites"), QVariant(), EncodeDateTime(2026, 3, 4, 9, 0, 0, 0));
    // Dated between Alpha's two live notes, so a missing client filter would show up in the middle
    // of the list.
    AddNote(Beta, QStringLiteral("Fremd"), QStringLiteral("y"), EncodeDateTime(2026, 3, 3, 9, 0, 0, 0));

    TdzKLTreeNotes T;
    // Without a client the list stays empty.
    EXPECT_FALSE(T.Read(QString()));
    EXPECT_EQ(T.Count(), 0);
    // Setting the client reads the list by itself; no Read call is needed before the rows are
    // checked.
    T.SetMasterClient_Nr(Alpha);
    EXPECT_EQ(Subjects(T), (QStringList{QStringLiteral("Zweites"), QStringLiteral("Erstes")}));
    // After the read the selection stands on the newest note, which is the first row.
    const QModelIndex First = T.FindNode(T.SelectedNote_Nr());
    EXPECT_EQ(T.NodeText(First, 2).toString(), QStringLiteral("Zweites"));
    const QModelIndex Two = T.Model()->index(1, 0);
    // The two characters of "\r\n" count as one break and become one dot. The hint in the next
    // check keeps the text with its original breaks.
    EXPECT_EQ(T.NodeText(Two, 3).toString(), QStringLiteral("Zeile eins.Zeile zwei"));
    EXPECT_EQ(T.NodeHint(Two, 3).toString(), QStringLiteral("Zeile eins\r\nZeile zwei"));
    // The row stores only the creator's key, while the column shows a name.
    EXPECT_EQ(T.NodeText(Two, 1).toString(), QStringLiteral("Tea Tester"));
    EXPECT_EQ(T.NodeText(Two, 0).toString(), DateToStr(EncodeDate(2026, 3, 2)));

    // The same client again reads nothing; a new note shows only after a read.
    // The note dialog saves plain line feeds: they are joined as well.
    const QString Third = AddNote(Alpha, QStringLiteral("Drittes"), QStringLiteral("Zeile eins\nZeile zwei\r\nZeile drei"),
                                  EncodeDateTime(2026, 3, 6, 9, 0, 0, 0));
    T.SetMasterClient_Nr(Alpha);
    EXPECT_EQ(T.Count(), 2);
    T.Read(QString());
    EXPECT_EQ(T.Count(), 3);
    // The text mixes "\n" and "\r\n", and each break still gives exactly one dot.
    EXPECT_EQ(T.NodeText(T.FindNode(Third), 3).toString(), QStringLiteral("Zeile eins.Zeile zwei.Zeile drei"));
    // A key that is not a client's empties the list.
    T.SetMasterClient_Nr(QStringLiteral("kein Schlüssel"));
    EXPECT_EQ(T.Count(), 0);
    // The statement is dropped together with the rows, so none is left over from the previous
    // client.
    EXPECT_TRUE(T.SQL_data.isEmpty());
}

TEST_P(NotesTest, FiltersAreBoundLiteralAndIncludeTheLastDay)
{
    // The data is paired to expose wildcards: as a LIKE pattern "50%" would also match "Rabatt
    // 500", and "a_b" would also match "axb". The dates sit at the edges: 31 March 18:30 is inside
    // the last day, 1 April 00:00 is the first moment after it, and 28 February 23:00 is just
    // before the range that starts on 1 March.
    AddNote(Alpha, QStringLiteral("Rabatt 50%"), QStringLiteral("a_b"), EncodeDateTime(2026, 3, 31, 18, 30, 0, 0));
    AddNote(Alpha, QStringLiteral("Rabatt 500"), QStringLiteral("axb"), EncodeDateTime(2026, 3, 30, 8, 0, 0, 0));
    AddNote(Alpha, QStringLiteral("O'Brien"), QStringLiteral("Apostroph"), EncodeDateTime(2026, 4, 1, 0, 0, 0, 0));
    AddNote(Alpha, QStringLiteral("Früh"), QStringLiteral("vorher"), EncodeDateTime(2026, 2, 28, 23, 0, 0, 0));

    TdzKLTreeNotes T;
    T.SetMasterClient_Nr(Alpha);
    ASSERT_EQ(T.Count(), 4);
    struct Case { QString Subject, Text; TDateTime From, Till; QStringList Expected; };
    // An empty text or a date of 0 means that filter is off. Expected is given newest first, as
    // the list shows it.
    const Case Cases[] = {
        {QStringLiteral("50%"), {}, 0, 0, {QStringLiteral("Rabatt 50%")}},
        {{}, QStringLiteral("a_b"), 0, 0, {QStringLiteral("Rabatt 50%")}},
        {QStringLiteral("O'B"), {}, 0, 0, {QStringLiteral("O'Brien")}},
        // Subject or text: either one matching lists the note.
        {QStringLiteral("Früh"), QStringLiteral("axb"), 0, 0, {QStringLiteral("Rabatt 500"), QStringLiteral("Früh")}},
        // The 31 March bound lists that whole day and nothing of 1 April.
        {{}, {}, EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31), {QStringLiteral("Rabatt 50%"), QStringLiteral("Rabatt 500")}},
        {{}, {}, EncodeDate(2026, 4, 1), 0, {QStringLiteral("O'Brien")}},
    };
    // Assigning the filters does not change the list; the Read after them does. All four are set
    // on every pass, so no case inherits a value from the one before.
    for (const Case& C : Cases) {
        T.FilterSubject = C.Subject;
        T.FilterText = C.Text;
        T.FilterDateFrom = C.From;
        T.FilterDateTill = C.Till;
        EXPECT_TRUE(T.Read(QString()));
        EXPECT_EQ(Subjects(T), C.Expected) << C.Subject.toStdString() << "|" << C.Text.toStdString();
    }
    // The typed texts are bound values, never part of the statement.
    T.FilterSubject = QStringLiteral("x' or '1'='1");
    T.Read(QString());
    EXPECT_EQ(T.Count(), 0);
    // SQL_data holds the statement text. The typed characters are absent from it because the value
    // is passed separately.
    EXPECT_FALSE(T.SQL_data.contains(QStringLiteral("'1'='1")));
}

TEST_P(NotesTest, TwoNotesOfOneDaySortAsEqual)
{
    AddNote(Alpha, QStringLiteral("Früh"), QVariant(), EncodeDateTime(2026, 3, 2, 8, 0, 0, 0));
    AddNote(Alpha, QStringLiteral("Spät"), QVariant(), EncodeDateTime(2026, 3, 2, 19, 0, 0, 0));
    AddNote(Alpha, QStringLiteral("Tags darauf"), QVariant(), EncodeDateTime(2026, 3, 3, 7, 0, 0, 0));
    TdzKLTreeNotes T;
    T.SetMasterClient_Nr(Alpha);
    // Looks a note up by its subject, so the comparisons below do not depend on the row order.
    auto Item = [&](const QString& Subject) {
        for (int i = 0; i < T.Model()->rowCount(); ++i)
            if (T.NodeText(T.Model()->index(i, 0), 2).toString() == Subject)
                return T.Model()->Item(T.Model()->index(i, 0));
        // A lambda without a declared return type needs the same type in every return, so a bare
        // nullptr would not compile here.
        return static_cast<TdzKLTreeNodeItem*>(nullptr);
    };
    // Column 0 compares days, not times: 08:00 and 19:00 on 2 March are not less in either
    // direction, which is what equal means to a sort.
    EXPECT_FALSE(T.NodeLess(Item(QStringLiteral("Früh")), Item(QStringLiteral("Spät")), 0));
    EXPECT_FALSE(T.NodeLess(Item(QStringLiteral("Spät")), Item(QStringLiteral("Früh")), 0));
    // Twelve hours apart but on two days: the earlier day sorts first.
    EXPECT_TRUE(T.NodeLess(Item(QStringLiteral("Spät")), Item(QStringLiteral("Tags darauf")), 0));
    EXPECT_FALSE(T.NodeLess(Item(QStringLiteral("Tags darauf")), Item(QStringLiteral("Spät")), 0));
    // The subject column compares without regard to case.
    EXPECT_TRUE(T.NodeLess(Item(QStringLiteral("Früh")), Item(QStringLiteral("Tags darauf")), 2));
}

TEST_P(NotesTest, CommandsFollowTheRightsTheOptionsAndTheSelection)
{
    AddNote(Alpha, QStringLiteral("Eins"), QVariant(), EncodeDateTime(2026, 3, 2, 8, 0, 0, 0));
    TdzKLTreeNotes T;
    T.SetMasterClient_Nr(Alpha);
    // An administrator gets commands without holding the rights, so the flag has to be off for the
    // table to test the rights themselves.
    CurrentUserIsAdmin = false;
    struct Case { QStringList Rights; bool New, Edit, Delete, Print; };
    // The edit right also opens New, while the create right opens New alone. Delete and print each
    // depend on their own right.
    const Case Cases[] = {
        {{}, false, false, false, false},
        {{NotesRightCreate}, true, false, false, false},
        {{NotesRightEdit}, true, true, false, false},
        {{RightDelete}, false, false, true, false},
        {{RightShow}, false, false, false, true},
    };
    for (const Case& C : Cases) {
        // Rights would otherwise add up from case to case.
        UserRights.Clear();
        for (const QString& R : C.Rights)
            UserRights.Add(R);
        const std::string Name = C.Rights.join(u',').toStdString();
        EXPECT_EQ(T.CheckEnabled(pmcnNew, QString()), C.New) << Name;
        EXPECT_EQ(T.CheckEnabled(pmcnEdit, QString()), C.Edit) << Name;
        EXPECT_EQ(T.CheckEnabled(pmcnDelete, QString()), C.Delete) << Name;
        EXPECT_EQ(T.CheckEnabled(pmcnPrint, QString()), C.Print) << Name;
    }
    // UserRights still holds just RightShow from the last case, so New being allowed at the end
    // comes from the administrator flag.
    CurrentUserIsAdmin = true;
    // Read-only blocks editing but leaves printing available, even for an administrator.
    T.SetReadOnly(true);
    EXPECT_FALSE(T.CheckEnabled(pmcnEdit, QString()));
    EXPECT_TRUE(T.CheckEnabled(pmcnPrint, QString()));
    T.SetReadOnly(false);
    // The bit is added to the existing options so that the others stay as they are. It takes
    // Delete away even from an administrator.
    T.SetOptions(T.Options() | TreeOptionBit(klOpActionDisabledDelete));
    EXPECT_FALSE(T.CheckEnabled(pmcnDelete, QString()));
    // Without a focused note there is nothing to edit.
    T.SetMasterClient_Nr(Beta);
    // Beta has no notes, so nothing is focused. New stays available because it needs a client, not
    // a note.
    EXPECT_FALSE(T.CheckEnabled(pmcnEdit, QString()));
    EXPECT_FALSE(T.CheckEnabled(pmcnPrint, QString()));
    EXPECT_TRUE(T.CheckEnabled(pmcnNew, QString()));
}

TEST_P(NotesTest, DeleteAsksWithTheSubjectAndCancelsTheNote)
{
    const QString A = AddNote(Alpha, QStringLiteral("Angebot"), QVariant(), EncodeDateTime(2026, 3, 2, 8, 0, 0, 0));
    const QString B = AddNote(Alpha, QStringLiteral("Bestellung"), QVariant(), EncodeDateTime(2026, 3, 1, 8, 0, 0, 0));
    TdzKLTreeNotes T;
    T.SetMasterClient_Nr(Alpha);
    T.SetSelectedNote_Nr(A);
    // Answer is the reply given to the next message dialogs. With No, both notes must still be
    // live afterwards.
    Answer = mrNo;
    EXPECT_FALSE(T.ExecuteActionDelete(QString()));
    // An assertion and not an expectation, because the next lines index Dialogs[0].
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Notiz löschen"));
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Wollen Sie die Notiz\r\n\r\n\"Angebot\"\r\n\r\nwirklich löschen?"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from notes where storniert is null")), 2);
    Answer = mrYes;
    EXPECT_TRUE(T.ExecuteActionDelete(QString()));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from notes where storniert is null")), 1);
    // Deleting sets storniert and keeps the row: the note's key still finds it, now with a value
    // in that column.
    EXPECT_TRUE(Value(QStringLiteral("select storniert from notes where note_nr = ?"), {A}).isValid());
    EXPECT_EQ(T.Count(), 1);
    // After the re-read the selection moves on to the remaining note.
    EXPECT_EQ(T.SelectedNote_Nr(), B);
    // A key that is not listed writes nothing.
    EXPECT_FALSE(T.DeleteByNr(A, false));
    // The first key still exists in the table but is no longer listed; this one exists nowhere.
    // Both are refused.
    EXPECT_FALSE(T.DeleteByNr(NewGUIDString(), false));
}

TEST_P(NotesTest, ANewNoteNeedsASubjectAndStoresABlankTextAsNull)
{
    // Fixes the clock. The dialog is opened with date 0 and then takes the current day, so the
    // expected date below is 15 June.
    At(2026, 6, 15, 14, 25);
    // An empty key asks for a new note. After Ok it holds the key of the stored row, and passing
    // it in again edits that row.
    QString Nr;
    ASSERT_TRUE(Run(Nr, Alpha, QString(), 0, [this](TFrmNoteEdit& F) {
        EXPECT_EQ(F.windowTitle(), QStringLiteral("Kundennotiz"));
        EXPECT_EQ(F.cbClient->client_nr(), Alpha);
        EXPECT_EQ(F.cbUser->user_nr(), User);
        EXPECT_FALSE(F.cbUser->isEnabled());
        EXPECT_FALSE(F.btnOk->isEnabled());
        // Spaces alone do not count as a subject, so Ok stays disabled until real text is typed.
        Type(F.dbedBetreff, QStringLiteral("   "));
        EXPECT_FALSE(F.btnOk->isEnabled());
        Type(F.dbedBetreff, QStringLiteral("Rückruf"));
        EXPECT_TRUE(F.btnOk->isEnabled());
        // Only spaces and line breaks: trimming leaves nothing, and the column must then be NULL
        // and not an empty text.
        F.DBMemo->setPlainText(QStringLiteral("  \r\n \r\n"));
        return true;
    }));
    ASSERT_TRUE(IsGUID(Nr));
    EXPECT_EQ(Value(QStringLiteral("select subject from notes where note_nr = ?"), {Nr}).toString(), QStringLiteral("Rückruf"));
    // The subject was just read from the same row, so an invalid value here means NULL and not a
    // missing note.
    EXPECT_FALSE(Value(QStringLiteral("select text from notes where note_nr = ?"), {Nr}).isValid());
    EXPECT_EQ(Value(QStringLiteral("select client_nr from notes where note_nr = ?"), {Nr}).toString(), Alpha);
    EXPECT_EQ(Value(QStringLiteral("select creator_nr from notes where note_nr = ?"), {Nr}).toString(), User);
    // The date is stored without its time of day.
    EXPECT_EQ(Dt(QStringLiteral("select date_created from notes where note_nr = ?"), {Nr}), EncodeDate(2026, 6, 15));
    EXPECT_TRUE(Value(QStringLiteral("select lastchange from notes where note_nr = ?"), {Nr}).isValid());

    // Editing trims the text and its trailing line breaks.
    ASSERT_TRUE(Run(Nr, QString(), QString(), 0, [](TFrmNoteEdit& F) {
        EXPECT_EQ(F.dbedBetreff->text(), QStringLiteral("Rückruf"));
        EXPECT_TRUE(F.btnOk->isEnabled());
        F.DBMemo->setPlainText(QStringLiteral("  Zeile eins\nZeile zwei \n\n"));
        return true;
    }));
    const QString Text = Value(QStringLiteral("select text from notes where note_nr = ?"), {Nr}).toString();
    // Checking just the start and the end proves that the outer blanks and breaks are gone, while
    // leaving open how the inner line break is stored.
    EXPECT_TRUE(Text.startsWith(QStringLiteral("Zeile eins"))) << Text.toStdString();
    EXPECT_TRUE(Text.endsWith(QStringLiteral("Zeile zwei"))) << Text.toStdString();
    // Still one row: the second run updated the note and did not insert another.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from notes")), 1);
}

TEST_P(NotesTest, ANewNoteTakesTheGivenTextAndDateAndCancelWritesNothing)
{
    QString Nr;
    ASSERT_TRUE(Run(Nr, Beta, QStringLiteral("Vorgabe"), EncodeDateTime(2026, 5, 4, 10, 0, 0, 0), [](TFrmNoteEdit& F) {
        EXPECT_EQ(F.DBMemo->toPlainText(), QStringLiteral("Vorgabe"));
        // The given 10:00 is dropped already in the form; the date field holds 4 May without a
        // time.
        EXPECT_EQ(F.DBDateEditBis->Date(), EncodeDate(2026, 5, 4));
        Type(F.dbedBetreff, QStringLiteral("Mit Vorgabe"));
        return true;
    }));
    EXPECT_EQ(Value(QStringLiteral("select text from notes where note_nr = ?"), {Nr}).toString(), QStringLiteral("Vorgabe"));
    EXPECT_EQ(Dt(QStringLiteral("select date_created from notes where note_nr = ?"), {Nr}), EncodeDate(2026, 5, 4));

    QString Other;
    EXPECT_FALSE(Run(Other, Beta, QString(), 0, [](TFrmNoteEdit& F) {
        Type(F.dbedBetreff, QStringLiteral("Verworfen"));
        // Returning false makes Run press Cancel, so the typed subject must not reach the table.
        return false;
    }));
    // Without a client Ok stays disabled.
    QString NoClient;
    EXPECT_FALSE(Run(NoClient, QString(), QString(), 0, [](TFrmNoteEdit& F) {
        Type(F.dbedBetreff, QStringLiteral("Ohne Kunde"));
        EXPECT_FALSE(F.btnOk->isEnabled());
        // Fill asks for Ok, but the button is disabled without a client, so Run reports cancel and
        // returns false.
        return true;
    }));
    // Of the three runs just the first has written a row.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from notes")), 1);
}

TEST_P(NotesTest, TheTreesNewCommandOpensTheDialogAndListsTheNote)
{
    TdzKLTreeNotes T;
    T.SetMasterClient_Nr(Alpha);
    // Run is not used because the tree opens the dialog itself; the responder has to be in place
    // before the command is executed.
    ModalFormResponder = [](QDialog& D) {
        auto& F = static_cast<TFrmNoteEdit&>(D);
        Type(F.dbedBetreff, QStringLiteral("Aus der Liste"));
        F.btnOk->click();
        return F.result();
    };
    T.ExecutePopupmenuCommand(pmcnNew, QString());
    // No Read is called here, so the command itself must refresh the list after the dialog is
    // saved. The assertion also protects the access to SelectedData below.
    ASSERT_EQ(T.Count(), 1);
    EXPECT_EQ(T.SelectedData()->subject, QStringLiteral("Aus der Liste"));
}

TEST_P(NotesTest, ThePrintedListShowsSubjectsDatesAndTexts)
{
    const QString PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The check reads text out of a PDF with an external tool. Where the tool is absent the test
    // is skipped, since that says nothing about the report.
    if (PdfToText.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils, scripts/deps) is not installed";
    AddNote(Alpha, QStringLiteral("Angebot verschickt"), QStringLiteral("Erste Zeile\r\nZweite Zeile"),
            EncodeDateTime(2026, 3, 2, 8, 0, 0, 0));
    AddNote(Alpha, QStringLiteral("Ohne Text"), QVariant(), EncodeDateTime(2026, 3, 9, 8, 0, 0, 0));
    AddNote(Beta, QStringLiteral("Anderer Kunde"), QStringLiteral("nicht"), EncodeDateTime(2026, 3, 3, 8, 0, 0, 0));
    TdzKLTreeNotes T;
    // Without a read there is nothing to print.
    Answer = mrOk;
    EXPECT_FALSE(T.Print(QString(), true));
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_EQ(Dialogs.back().Content, QStringLiteral("Keine Datenmenge für Druck vorhanden."));

    ModalFormResponder = [](QDialog& F) {
        // Printing first shows an options form, which is confirmed by its object name. Any other
        // form is cancelled.
        return F.objectName() == QStringLiteral("frmReportOptions") ? int(mrOk) : int(mrCancel);
    };
    QString Title, FileName, Text;
    // Stands in for the print dialog: it records the suggested title and file name, renders the
    // report to a PDF and puts the extracted text into Text. The return value becomes the outcome
    // of printing.
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* Report, const QString& Ti, const QString& F, const QString&, bool) {
        Title = Ti;
        FileName = F;
        return ReportToPdfText(*Report, Dir.filePath(QStringLiteral("notes.pdf")), PdfToText, Text);
    };
    T.SetMasterClient_Nr(Alpha);
    T.FilterText = QStringLiteral("");
    ASSERT_TRUE(T.ExecuteActionPrint(QString()));
    EXPECT_EQ(Title, QStringLiteral("Kundennotizen"));
    // The suggested file name ends with the client's name and an underscore.
    EXPECT_TRUE(FileName.endsWith(QStringLiteral("Alpha GmbH_"))) << FileName.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Angebot verschickt"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Ohne Text")));
    EXPECT_TRUE(Text.contains(DateToStr(EncodeDate(2026, 3, 2))));
    EXPECT_TRUE(Text.contains(DateToStr(EncodeDate(2026, 3, 9))));
    EXPECT_TRUE(Text.contains(QStringLiteral("Zweite Zeile")));
    EXPECT_FALSE(Text.contains(QStringLiteral("Anderer Kunde")));
    // Date and subject stand on one line.
    const QString Day = DateToStr(EncodeDate(2026, 3, 2));
    const QStringList Lines = Text.split(u'\n');
    // Finding date and subject somewhere in the text would not show that they belong together, so
    // one single extracted line has to contain both.
    EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(), [&](const QString& L) {
        return L.contains(Day) && L.contains(QStringLiteral("Angebot verschickt"));
    })) << Text.toStdString();
    // Newest first, as listed.
    EXPECT_LT(Text.indexOf(QStringLiteral("Ohne Text")), Text.indexOf(QStringLiteral("Angebot verschickt")));

    // The filters of the list are the printed list's.
    T.FilterSubject = QStringLiteral("Angebot");
    // The new filter takes effect with this read; the report printed next then leaves out the
    // other note.
    T.Read(QString());
    ASSERT_TRUE(T.Print(QString(), true));
    EXPECT_FALSE(Text.contains(QStringLiteral("Ohne Text")));
    EXPECT_TRUE(Text.contains(QStringLiteral("Angebot verschickt")));
}

// Supplies the parameters for the fixture's tests. googletest combines tests and parameters when
// the run starts, so the TEST_P below is included as well.
KL_INSTANTIATE_DB_TESTS(NotesTest);

TEST_P(NotesTest, TheStartUpRoutineGivesTheProjectManagerItsNoteDialog)
{
    // Emptied first, so that a hook found afterwards can only come from InstallNoteDialogs.
    ShowNoteEditHook = nullptr;
    InstallNoteDialogs();
    ASSERT_TRUE(ShowNoteEditHook);
    ModalFormResponder = [](QDialog& D) {
        auto& F = static_cast<TFrmNoteEdit&>(D);
        Type(F.dbedBetreff, QStringLiteral("Vom Projektmanager"));
        F.btnOk->click();
        return F.result();
    };
    // The empty key asks for a new note, here for client Alpha, as when the tree or Run creates
    // one.
    EXPECT_TRUE(ShowNoteEditHook(nullptr, QString(), Alpha));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from notes where subject = 'Vom Projektmanager'")), 1);
    // Both hooks are global and outlive the test, and the fixture's own TearDown does not reset
    // them, so they are cleared here.
    ShowNoteEditHook = nullptr;
    ShowContactEditHook = nullptr;
}
