// Clients from CSV files through the import window, driven by its controls:
// matching by reference number, running numbers, names, salutations, dates,
// contacts replaced or kept, the filter and counting texts, the remembered
// mapping, a cancel part-way, other delimiters and encodings, and a client
// list exported and read back unchanged. Also the two Outlook windows,
// which say that there is no Outlook.
#include "trees/TreesFixture.h"

#include "sync/FormImportCSV.h"
#include "sync/FormImportOutlook.h"
#include "sync/FormSyncOutlook.h"
#include "sync/KLFuncsExport.h"

#include "base/dzCSV.h"

#include "base/dzProgressHook.h"
#include "controls/dzTaskDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace kl;
using namespace kl::test;

namespace {

// The values serve both as the field number for SetMapping and as the row in lvFields, so they
// have to match the order of the window's list. Counting runs from fNr = 0 to fOrt = 10; the jumps
// to 12, 15 and 18 pass over rows that have no name here, and fKommentar ends up as 20.
enum { fNr, fRef, fName, fAnrede, fVorname, fNachname, fUStID, fAdr1, fAdr2, fPLZ, fOrt, fLand = 12, fTelefon,
       fEmail = 15, fGeburt = 18, fStichwort, fKommentar };

// Presses Cancel while the given line is written: the import asks after each line.
class CancelOnLine : public TDZValueProgress {
public:
    explicit CancelOnLine(int Lines) : FLines(Lines) {}
    // The count goes up before it is compared: with FLines = 2 the first question is answered no,
    // the second yes. The base class is asked only while the count is still below the limit.
    bool Cancel() const override { return ++FAsked >= FLines || TDZValueProgress::Cancel(); }
private:
    int FLines;
    // Cancel() is const, so the counter has to be mutable to move on with each question.
    mutable int FAsked = 0;
};

// Answers the message dialogs in place of a user and records them in Dialogs, so that a test can
// check their texts, their order and their number. A test that counts dialogs from a certain step
// on clears the list first.
class ImportCSVTest : public TreesTest {
public:
    void SetUp() override
    {
        TreesTest::SetUp();
        // A fatal failure or a skip in the base SetUp ends only that function, not this one, so it
        // has to be asked for here before going on.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Yes to a question, OK to a message.
        DialogResponder = [this](TdzTaskDialog& D, const QString& Key) {
            // Line breaks at the end are cut off, however many there are, so the tests compare the
            // bare text. Breaks inside the text stay, as in the result message with its counts.
            QString Content = D.Content;
            while (Content.endsWith(QStringLiteral("\r\n")))
                Content.chop(2);
            Dialogs.push_back({D.Instruction, Content, Key, {}});
            return (D.CommonButtons & cbYes) ? int(mrYes) : int(mrOk);
        };
    }
    void TearDown() override
    {
        // FilterCountsAndCancel sets this hook and leaves it set. Cleared here, it can't cancel
        // the import of a later test.
        StartProgressExHook = nullptr;
        TreesTest::TearDown();
    }
    // Writes the bytes as they are, without text mode, so line ends and encoding are exactly those
    // the test gives. F is closed when the function returns, so the content is on disk before a
    // window reads it.
    QString File(const QString& Name, const QByteArray& Bytes)
    {
        QFile F(Dir.filePath(Name));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
        return F.fileName();
    }
    // A shown window on FileName with the delimiter choice and header option.
    std::unique_ptr<TfrmImportCSV> Open(const QString& FileName, int Delimiter = 0, bool Header = true)
    {
        // The window is shown first because the remembered settings appear in its controls (see
        // SettingsAreRemembered); the values of the test then replace them. They must be in place
        // before LoadFile, which reads with them. The tests use delimiter index 0 for semicolon, 1
        // for comma and 2 for tab.
        auto F = std::make_unique<TfrmImportCSV>();
        F->show();
        F->cbTrennzeichen->setCurrentIndex(Delimiter);
        F->chkbxFieldnamesIncluded->setChecked(Header);
        F->edFilename->setText(FileName);
        F->LoadFile();
        return F;
    }
    // A cancelled client stays in the table with storniert set, so it has to be left out here and
    // in the two helpers below.
    int LiveClients() { return Int(QStringLiteral("select count(*) from clients where storniert is null")); }
    // The running number that the next import would start with. It has to be read before the
    // import, since new clients raise the maximum.
    int NextNumber() { return Int(QStringLiteral("select max(clientid) from clients where storniert is null")) + 1; }
    // Gives an empty string when no live client has the name; the tests use that to show that a
    // line was not written.
    QString ClientOf(const QString& Name)
    {
        return Value(QStringLiteral("select client_nr from clients where clientname = ? and storniert is null"),
                     {Name}).toString();
    }
};

TEST_P(ImportCSVTest, LinesBecomeClientsAndContacts)
{
    // Six lines follow the header, one of them blank, which is why the count further down reads 5
    // / 6. The backslash and r in "eins\\rzwei" are two characters in the file, not a line break;
    // the import is expected to turn them into one.
    const QString Name = File(QStringLiteral("k.csv"),
        "Nr;Ref;Name;Anrede;Vorname;Nachname;Geburt;Kommentar;Ort\r\n"
        "5;;Alpha;Firma;;;;;\r\n"
        "X7;R1;Beta;fRaU;Eva;Maier;31.02.1990;alt;Köln\r\n"
        "\r\n"
        "5;;Gamma;;;;;;\r\n"
        ";r1;Beta neu;Herr;;Schulz;01.02.1980;eins\\rzwei;Bonn\r\n"
        "9;;;;;;;;Ulm\r\n");
    const int First = NextNumber();
    auto F = Open(Name);
    EXPECT_EQ(F->ColumnNames(), (QStringList{"Nr", "Ref", "Name", "Anrede", "Vorname", "Nachname", "Geburt",
                                             "Kommentar", "Ort"}));
    const std::pair<int, int> Map[] = {{fNr, 0}, {fRef, 1}, {fName, 2}, {fAnrede, 3}, {fVorname, 4}, {fNachname, 5},
                                       {fGeburt, 6}, {fKommentar, 7}, {fOrt, 8}};
    for (const auto& [Field, Column] : Map)
        F->SetMapping(Field, Column);
    EXPECT_EQ(F->lbRecordcount->text(), QStringLiteral("Datensätze: 5 / 6"));
    // Text 1 of a row is the name of the mapped column, text 2 a sample from the first data line.
    // A field without a column shows the request to choose one.
    EXPECT_EQ(F->lvFields->topLevelItem(fName)->text(1), QStringLiteral("Name"));
    EXPECT_EQ(F->lvFields->topLevelItem(fName)->text(2), QStringLiteral("Alpha"));
    EXPECT_EQ(F->lvFields->topLevelItem(fEmail)->text(1), QStringLiteral("< Bitte auswählen >"));
    ASSERT_TRUE(F->btnOk->isEnabled());
    ASSERT_TRUE(F->Import());
    // New are Alpha, Beta, Gamma and the nameless client. The line with "r1" finds the client that
    // the second line of the same import made with "R1", so it counts as changed; the match
    // ignores case.
    EXPECT_EQ(F->ImportedNew(), 4);
    EXPECT_EQ(F->ImportedChanged(), 1);
    ASSERT_FALSE(Dialogs.empty());
    // The question comes first and the result last, so front() and back() pick them without
    // relying on how many dialogs lie between.
    EXPECT_EQ(Dialogs.front().Content, QStringLiteral("Wollen Sie wirklich 5 Datensätze in die Datenbank importieren?"));
    EXPECT_EQ(Dialogs.front().DontShowKey, QStringLiteral("{A88BF882-5E3A-45BF-B451-C31D3B2DACC4}"));
    EXPECT_EQ(Dialogs.back().Content, QStringLiteral("Die Datensätze wurden importiert.\r\n\r\nNeu: 4\r\nGeändert: 1"));
    EXPECT_EQ(Dialogs.back().DontShowKey, QStringLiteral("{3E25AA88-7A71-42CF-86DF-40DE52294027}"));

    struct Case { const char* Name; int Id; const char* Reference; };
    // The expected numbers fit a running number that moves on with each record, used or not: Alpha
    // passes over First, Beta gets First + 1, Gamma First + 2, the update passes over First + 3,
    // and the last record has First + 4. The blank line takes none.
    const Case Clients[] = {
        {"Alpha", 5, nullptr},               // the number of the file
        {"Beta neu", First + 1, "R1"},       // "X7" is no number; updated by "r1"
        {"Gamma", First + 2, nullptr},       // 5 is taken: the running number
        {nullptr, 9, nullptr},               // neither name
    };
    for (const Case& C : Clients) {
        // The nameless client carries the number 9 from the file, but its made-up name holds the
        // running number, First + 4.
        const QString N = C.Name ? QString::fromUtf8(C.Name) : QStringLiteral("Kunde #%1").arg(First + 4);
        const QString Nr = ClientOf(N);
        ASSERT_FALSE(Nr.isEmpty()) << N.toStdString();
        EXPECT_EQ(Int(QStringLiteral("select clientid from clients where client_nr = ?"), {Nr}), C.Id) << C.Name;
        // The update by "r1" leaves the stored spelling "R1". A missing reference is compared as
        // an empty string, and Qt treats a null and an empty QString as equal.
        EXPECT_EQ(Value(QStringLiteral("select clientreference from clients where client_nr = ?"), {Nr}).toString(),
                  C.Reference ? QString::fromLatin1(C.Reference) : QString());
    }
    const QString Beta = ClientOf(QStringLiteral("Beta neu"));
    EXPECT_EQ(Value(QStringLiteral("select info from clients where client_nr = ?"), {Beta}).toString(),
              QStringLiteral("eins\r\nzwei"));
    // The first line's contact is cancelled, not deleted; the second's is live.
    auto DS = OpenSQL(QStringLiteral("select name, salutation, birthday, city, storniert from contacts "
                                     "where client_nr = ? order by name"), false, Conn.get(), {Beta});
    // Both contacts are selected, cancelled or not, and sorted by name, so "Eva Maier" comes
    // before "Schulz". The check box for keeping contacts is off here, so the second line replaces
    // the contact of the first.
    ASSERT_EQ(DS->RecordCount(), 2);
    EXPECT_EQ(DS->FieldByName("name")->AsString(), QStringLiteral("Eva Maier"));
    // "fRaU" is recognised in spite of its case and stored as 3; "Herr" below gives 2.
    EXPECT_EQ(DS->FieldByName("salutation")->AsInteger(), 3);
    // 31.02.1990 is no date: the field stays empty, and the line is imported all the same.
    EXPECT_TRUE(DS->FieldByName("birthday")->IsNull());
    EXPECT_EQ(DS->FieldByName("city")->AsString(), QStringLiteral("Köln"));
    EXPECT_FALSE(DS->FieldByName("storniert")->IsNull());
    DS->Next();
    EXPECT_EQ(DS->FieldByName("name")->AsString(), QStringLiteral("Schulz"));
    EXPECT_EQ(DS->FieldByName("salutation")->AsInteger(), 2);
    EXPECT_EQ(DateOf(DS->FieldByName("birthday")->AsDateTime()), EncodeDate(1980, 2, 1));
    EXPECT_TRUE(DS->FieldByName("storniert")->IsNull());
    // Alpha has no contact data, the nameless client its city.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from contacts where client_nr = ?"), {ClientOf("Alpha")}), 0);
    EXPECT_EQ(Value(QStringLiteral("select name from contacts where client_nr = ?"),
                    {ClientOf(QStringLiteral("Kunde #%1").arg(First + 4))}).toString(),
              QStringLiteral("Kunde #%1").arg(First + 4));
}

TEST_P(ImportCSVTest, SeveralContactsKeepTheEarlierOne)
{
    // Both lines carry the reference R9, so the second one updates the client that the first one
    // made and adds its contact.
    const QString Name = File(QStringLiteral("k.csv"), "Ref,Name,Nachname\nR9,Delta,Eins\nR9,Delta,Zwei\n");
    auto F = Open(Name, 1);
    F->SetMapping(fRef, 0);
    F->SetMapping(fName, 1);
    F->SetMapping(fNachname, 2);
    F->chkbxDontDeleteExistingContacts->setChecked(true);
    ASSERT_TRUE(F->Import());
    const QString Nr = ClientOf(QStringLiteral("Delta"));
    // With the check box set, the contact "Eins" stays live next to "Zwei"; without it the count
    // would be 1, as in the test above.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from contacts where client_nr = ? and storniert is null"), {Nr}), 2);
    // Cancelled clients are counted here too, so a second row for R9 would show up even if it had
    // been cancelled.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from clients where clientreference = 'R9'")), 1);
}

TEST_P(ImportCSVTest, FilterCountsAndCancel)
{
    const QString Name = File(QStringLiteral("k.csv"), "Name;Ort\nA;Bonn\nB;bonn\nC;Köln\nD;Bonn\n");
    auto F = Open(Name);
    F->SetMapping(fName, 0);
    EXPECT_EQ(F->lbRecordcount->text(), QStringLiteral("Datensätze: 4"));
    // Filter field 1 is the column Ort. "BONN" finds "Bonn", "bonn" and "Bonn" whatever their
    // case, which leaves A, B and D: 3 of 4.
    F->edFilterText->setText(QStringLiteral("BONN"));
    F->cbFilterField->setCurrentIndex(1);
    F->btnFilter->click();
    EXPECT_EQ(F->lbRecordcount->text(), QStringLiteral("Datensätze: 3 / 4"));

    // Takes the place of the progress window. A new object is made for each call, so its count
    // starts at zero; the 2 stops the import after B.
    StartProgressExHook = [](const QString&, TProgressIcon, const QString&, const QString&, int, int, bool,
                             QWidget*) -> std::unique_ptr<IDZProgress> { return std::make_unique<CancelOnLine>(2); };
    const int Before = LiveClients();
    Dialogs.clear();
    EXPECT_FALSE(F->Import());
    // Two more clients means that D, which passes the filter, was not reached. C is missing
    // because of the filter, not because of the cancel.
    EXPECT_EQ(LiveClients(), Before + 2);
    EXPECT_FALSE(ClientOf(QStringLiteral("A")).isEmpty());
    EXPECT_FALSE(ClientOf(QStringLiteral("B")).isEmpty());
    EXPECT_TRUE(ClientOf(QStringLiteral("C")).isEmpty());
    EXPECT_EQ(Dialogs.size(), 1u);   // the question, no result
}

// A line the database refuses half-way (its contact) is not written at all;
// the lines before it stay, the lines after it are not tried, and the error
// is shown. Enough lines before it that several of them were written together.
TEST_P(ImportCSVTest, ARefusedLineLeavesNothingOfItselfAndKeepsTheLinesBefore)
{
    const bool SQLite = GetParam() == TestDbKind::SQLite;
    // The trigger refuses the contact, not the client, so the client data of the same line has to
    // be taken back with it. The two databases need their own syntax: raise(abort) in SQLite,
    // signal with state 45000 in the other.
    Exec(SQLite ? QStringLiteral("create trigger kl_test_refuse before insert on contacts when new.city = 'Nirgendwo' "
                                 "begin select raise(abort, 'Ort abgelehnt'); end")
                : QStringLiteral("create trigger kl_test_refuse before insert on contacts for each row "
                                 "if new.city = 'Nirgendwo' then signal sqlstate '45000' set message_text = "
                                 "'Ort abgelehnt'; end if"));
    QByteArray Csv = "Name;Ort\n";
    for (int I = 1; I <= 450; ++I)
        Csv += "Stapel " + QByteArray::number(I) + ";Bonn\n";
    Csv += "Abgelehnt;Nirgendwo\nDanach;Bonn\n";
    auto F = Open(File(QStringLiteral("f.csv"), Csv));
    F->SetMapping(fName, 0);
    F->SetMapping(fOrt, 1);
    const int Before = LiveClients();
    Dialogs.clear();
    // The result is kept and checked after the trigger is gone. An ASSERT at this place could
    // leave the function with the trigger still in the database.
    const bool Imported = F->Import();
    Exec(QStringLiteral("drop trigger kl_test_refuse"));
    EXPECT_FALSE(Imported);
    // 450 shows three things at once: the refused line left no client, the line after it was not
    // tried, and the lines written together with it were not lost.
    EXPECT_EQ(LiveClients(), Before + 450);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from contacts where city = 'Bonn' and name like 'Stapel %' "
                                 "and storniert is null")), 450);
    EXPECT_TRUE(ClientOf(QStringLiteral("Abgelehnt")).isEmpty());
    EXPECT_TRUE(ClientOf(QStringLiteral("Danach")).isEmpty());
    EXPECT_FALSE(ClientOf(QStringLiteral("Stapel 450")).isEmpty());
    // Distinct numbers, so that lines written in one group can't have been given the same running
    // number.
    EXPECT_EQ(Int(QStringLiteral("select count(distinct clientid) from clients where clientname like 'Stapel %'")), 450);
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_TRUE(Dialogs.back().Content.contains(QStringLiteral("Ort abgelehnt"))) << Dialogs.back().Content.toStdString();
    EXPECT_EQ(F->ImportedNew(), 450);
}

TEST_P(ImportCSVTest, TabAndUtf16WithoutHeader)
{
    // The byte order mark of UTF-16 with the low byte first. The length is given because the bytes
    // are data, not text.
    QByteArray Bytes("\xFF\xFE", 2);
    const QString Text = QStringLiteral("Łódź GmbH\tŁódź\r\nZwei\tOrt\r\n");
    for (QChar C : Text) {
        // Low byte first, to match the mark: Ł is U+0141 and becomes 41 01.
        Bytes += char(C.unicode() & 0xFF);
        Bytes += char(C.unicode() >> 8);
    }
    auto F = Open(File(QStringLiteral("t.txt"), Bytes), 2, false);
    // Without a header the columns get made-up names, and the first line is data, so two clients
    // are expected below.
    EXPECT_EQ(F->ColumnNames(), (QStringList{"Spalte 01", "Spalte 02"}));
    F->SetMapping(fName, 0);
    F->SetMapping(fOrt, 1);
    ASSERT_TRUE(F->Import());
    EXPECT_EQ(F->ImportedNew(), 2);
    EXPECT_EQ(Value(QStringLiteral("select city from contacts where client_nr = ?"),
                    {ClientOf(QStringLiteral("Łódź GmbH"))}).toString(), QStringLiteral("Łódź"));
}

TEST_P(ImportCSVTest, SettingsAreRemembered)
{
    // The window goes away at the end of the block without an import, so the settings have to be
    // kept without one.
    const QString Name = File(QStringLiteral("k.csv"), "A,B,C\n1,2,3\n");
    {
        auto F = Open(Name, 1);
        F->SetMapping(fName, 2);
        F->chkbxDontDeleteExistingContacts->setChecked(true);
    }
    // Not made with Open(), which would set the controls itself and hide a setting that was not
    // remembered.
    auto G = std::make_unique<TfrmImportCSV>();
    G->show();
    EXPECT_EQ(G->edFilename->text(), Name);
    EXPECT_EQ(G->cbTrennzeichen->currentIndex(), 1);
    EXPECT_TRUE(G->chkbxDontDeleteExistingContacts->isChecked());
    EXPECT_EQ(G->Mapping(fName), 2);
    // -1 stands for a field without a column.
    EXPECT_EQ(G->Mapping(fRef), -1);
    EXPECT_EQ(G->lvFields->topLevelItem(fName)->text(1), QStringLiteral("C"));
}

TEST_P(ImportCSVTest, ExportedClientsComeBackUnchanged)
{
    // The second client's texts would be formulas to a spreadsheet program.
    struct Case { int Id; QString Name, Comment, Contact, Phone, City; };
    // The second case also has texts that begin with an apostrophe of their own, such as 'Ort.
    // They have to come back with it, while anything the export puts before a formula sign has to
    // be gone again.
    const Case Cases[] = {
        {41, QStringLiteral("Müller & Łódź \"Süd\""), QStringLiteral("Zeile 1\r\nZeile \"2\", mit Komma"), QStringLiteral("Jürgen O\"Brien"),
         QStringLiteral("+48 42 1"), QStringLiteral("Łódź")},
        {42, QStringLiteral("=HYPERLINK(\"http://example.org\";\"x\")"), QStringLiteral("@SUM(A1)\r\n-Zeile 2"), QStringLiteral("'=1+2"),
         QStringLiteral("-1-1"), QStringLiteral("'Ort")},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Id);
        // Only this case's client is live.
        Exec(QStringLiteral("update clients set storniert = '2026-01-01 00:00:00'"));
        Exec(QStringLiteral("update contacts set storniert = '2026-01-01 00:00:00'"));
        const QString Nr = AddClient({.Name = C.Name, .Id = C.Id, .Info = C.Comment});
        AddContact(Nr, {{"name", C.Contact}, {"city", C.City}, {"zip", "90-001"}, {"address1", "ul. Piotrkowska 1"},
                        {"email1", "j@example.org"}, {"phone1", C.Phone}});
        QString Csv = Dir.filePath(QStringLiteral("clients%1.csv").arg(C.Id));
        ASSERT_TRUE(ExportSQLToCSV(nullptr, QStringLiteral("clients"),
                                   QStringLiteral("select c.CLIENTID, c.CLIENTNAME, c.CLIENT_NR, c.INFO, ct.NAME, ct.PHONE1, "
                                                  "ct.EMAIL1, ct.ADDRESS1, ct.ZIP, ct.CITY from clients c left join "
                                                  "contacts ct on ct.client_nr = c.client_nr and ct.storniert is null "
                                                  "where c.storniert is null"),
                                   true, false, true, QStringLiteral(","), Csv));
        // No cell of the file begins as a formula.
        QString Text, Error;
        ASSERT_TRUE(ReadCSVFile(Csv, Text, Error));
        // The cells are checked after parsing, since in the raw text a quotation mark could stand
        // before the sign and hide it.
        for (const QStringList& Record : ParseCSV(Text, u','))
            for (const QString& Cell : Record)
                EXPECT_FALSE(Cell.startsWith(u'=') || Cell.startsWith(u'+') || Cell.startsWith(u'-') || Cell.startsWith(u'@'))
                    << Cell.toStdString();
        Exec(QStringLiteral("update clients set storniert = '2026-01-01 00:00:00'"));
        // The exported client is cancelled before the import, so the single live row found
        // afterwards can only be the imported one.
        Exec(QStringLiteral("update contacts set storniert = '2026-01-01 00:00:00'"));

        auto F = Open(Csv, 1);
        // The query selects ten columns but the file has nine: CLIENT_NR is not among them.
        const QStringList Cols{"CLIENTID", "CLIENTNAME", "INFO", "NAME", "PHONE1", "EMAIL1", "ADDRESS1", "ZIP", "CITY"};
        EXPECT_EQ(F->ColumnNames(), Cols);
        const int Targets[] = {fNr, fName, fKommentar, fNachname, fTelefon, fEmail, fAdr1, fPLZ, fOrt};
        for (int I = 0; I < 9; ++I)
            F->SetMapping(Targets[I], I);
        ASSERT_TRUE(F->Import());
        auto DS = OpenSQL(QStringLiteral("select c.clientid, c.clientname, c.info, ct.name, ct.phone1, ct.email1, "
                                         "ct.address1, ct.zip, ct.city from clients c join contacts ct on "
                                         "ct.client_nr = c.client_nr where c.storniert is null and ct.storniert is null"),
                          false, Conn.get());
        // The inner join makes this fail as well when the client came back without its contact.
        ASSERT_EQ(DS->RecordCount(), 1);
        const QStringList Expected{QString::number(C.Id), C.Name, C.Comment, C.Contact, C.Phone, "j@example.org",
                                   "ul. Piotrkowska 1", "90-001", C.City};
        for (int I = 0; I < 9; ++I)
            EXPECT_EQ(DS->Fields(I)->AsString(), Expected[I]) << I;
    }
}

TEST_P(ImportCSVTest, OutlookIsNotThere)
{
    // Clients and tasks are counted before and after, to show that neither window writes anything.
    const int Clients = LiveClients();
    const int Todos = Int(QStringLiteral("select count(*) from todo"));
    EXPECT_FALSE(ShowImportOutlook(nullptr));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Outlook ist nicht installiert."));
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Outlookimport"));

    Dialogs.clear();
    bool Checked = false;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TfrmSyncOutlook&>(D);
        EXPECT_EQ(F.windowTitle(), QStringLiteral("Aufgabenabgleich"));
        EXPECT_EQ(F.lvFields->topLevelItemCount(), 0);
        EXPECT_FALSE(F.btnOk->isEnabled());
        EXPECT_EQ(F.btnOk->text(), QStringLiteral("&Abgleichen"));
        // The checks in this function count for nothing if the window never opens, so the flag is
        // checked after the call.
        Checked = true;
        return int(mrCancel);
    };
    EXPECT_FALSE(ShowSyncOutlook(nullptr));
    EXPECT_TRUE(Checked);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Outlook ist nicht installiert."));
    EXPECT_EQ(LiveClients(), Clients);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from todo")), Todos);
}

} // namespace

TEST_P(ImportCSVTest, AFaultyFirstDataLineNamesItsColumnInThePreviewsError)
{
    Dialogs.clear();
    // The counterpart: a delimiter inside quotation marks is no fault, so opening this file shows
    // no message.
    auto Good = Open(File(QStringLiteral("gut.csv"), "Name;Ort\n\"Meier; Sohn\";Bonn\n"));
    EXPECT_TRUE(Dialogs.empty());
    auto F = Open(File(QStringLiteral("k.csv"), "Name;Ort;PLZ\nMeier;\"Bonn\"x;53111\nB;Köln;1\n"));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Fehler beim Datenimport"));
    // The x after the closing quotation mark is in the second of three cells, hence 2/3. The
    // message ends with the line as it stands in the file.
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Fehler: Zeichen nach dem schließenden Anführungszeichen\r\n\r\n"
                                                 "In Spalte 2/3\r\n\r\nMeier;\"Bonn\"x;53111"));
}

// Tests written with TEST_P run only through an instantiation. Its parameter is the kind of
// database that GetParam() returns.
KL_INSTANTIATE_DB_TESTS(ImportCSVTest);
