// Contacts: the contact dialog through the dialog layer (the required name
// or description, empty texts stored as NULL, the free letter address, web
// sites opened only as http or https), and the contact details tree (the
// detail rows and their "Anschrift" rules, hidden empty contacts, the bound
// name filter, the delete question, the call and mail commands).
#include "trees/TreesFixture.h"

#include "records/FormContactEdit.h"
#include "records/dzKLTreeContactDetails.h"

#include "controls/KLFuncsFR.h"
#include "controls/dzMRUComboBox.h"

#include <QComboBox>
#include <QToolButton>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

using namespace kl;
using namespace kl::test;

namespace {

// The addresses the desktop is asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Registers this object for four schemes, so QDesktopServices::openUrl calls Open here instead
    // of starting a browser, mail or telephone program. Qt finds the handler by its name, which is
    // why Open has to be a slot and the class needs Q_OBJECT.
    OpenedUrls()
    {
        for (const char* S : {"http", "https", "mailto", "tel"})
            QDesktopServices::setUrlHandler(QLatin1String(S), this, "Open");
    }
    // The handlers hold for the whole process, so they are taken back when the recorder goes out
    // of scope and later tests get the desktop's normal handling again.
    ~OpenedUrls() override
    {
        for (const char* S : {"http", "https", "mailto", "tel"})
            QDesktopServices::unsetUrlHandler(QLatin1String(S));
    }
    QStringList Urls;
public slots:
    void Open(const QUrl& Url) { Urls << Url.toString(); }
};

// Fixture with two clients. Alpha owns the contacts under test, and Beta exists so that a test can
// show that another client's contacts stay out of the tree.
class ContactsTest : public TreesTest {
public:
    QString Alpha, Beta;
    void SetUp() override
    {
        TreesTest::SetUp();
        // A fatal failure or a skip in the base SetUp only leaves that function, so it has to be
        // asked for here before the database is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserNr = User;
        Alpha = AddClient({QStringLiteral("Alpha GmbH"), 11});
        Beta = AddClient({QStringLiteral("Beta AG"), 12});
    }
    // The hooks are global and the tests give them lambdas, one of which captures locals by
    // reference, so they are cleared before the next test can reach them.
    void TearDown() override
    {
        MapSearchAddressHook = nullptr;
        ShowPrintDialogHook = nullptr;
        CurrentUserNr.clear();
        TreesTest::TearDown();
    }
    // Opens the contact dialog and lets Fill work on it while it is modal. Fill decides the end:
    // true clicks OK, false clicks Cancel. An empty Nr makes a new contact and comes back holding
    // its number; with an existing Nr the tests pass an empty Client.
    bool Run(QString& Nr, const QString& Client, const std::function<bool(TfrmContactEdit&)>& Fill)
    {
        ModalFormResponder = [&](QDialog& D) {
            auto& F = static_cast<TfrmContactEdit&>(D);
            if (!Fill(F)) {
                F.btnCancel->click();
                return int(mrCancel);
            }
            F.btnOk->click();
            // The result is read from the form after the click, so an OK that the form refuses is
            // not reported as saved.
            return F.result();
        };
        return ShowContactEdit(nullptr, Nr, Client);
    }
    // Reads one column of one contact, cancelled or not, since the query does not look at
    // storniert. Column goes into the SQL as text because a column name cannot be bound, so pass
    // literals only. The tests take an invalid QVariant as NULL.
    QVariant Field(const QString& Nr, const QString& Column)
    {
        return Value(QStringLiteral("select ") + Column + QStringLiteral(" from contacts where contact_nr = ?"), {Nr});
    }
    // "label: text" of every detail row of the contact.
    static QStringList Details(TdzKLTreeContactDetails& T, const QString& Nr)
    {
        QStringList L;
        // The number must belong to a contact the tree shows. For another one FindNode gives an
        // invalid index, which a Qt model takes as the root, and the loop would then walk the
        // contacts instead of one contact's details.
        const QModelIndex H = T.FindNode(Nr);
        for (int i = 0; i < T.Model()->rowCount(H); ++i) {
            const QModelIndex D = T.Model()->index(i, 0, H);
            L << T.NodeText(D, 0).toString() + QStringLiteral(": ") + T.NodeText(D, 1).toString();
        }
        return L;
    }
};

} // namespace

TEST_P(ContactsTest, ANewContactNeedsANameOrDescriptionAndStoresEmptyTextsAsNull)
{
    QString Nr;
    int Tries = 0;
    // The reply that the message about the missing name gets.
    Answer = mrOk;
    ASSERT_TRUE(Run(Nr, Alpha, [&](TfrmContactEdit& F) {
        EXPECT_EQ(F.windowTitle(), QStringLiteral("Kontakt"));
        EXPECT_EQ(F.cbAdressart->currentIndex(), 0);
        EXPECT_EQ(F.cbAnrede->currentIndex(), 2);
        EXPECT_TRUE(F.btnOk->isEnabled());
        EXPECT_FALSE(F.btnPhone1->isEnabled());
        // Without name and description saving is refused.
        F.btnOk->click();
        // Reaching this line shows that the refused click left the form usable; the final count of
        // 1 shows that the dialog was opened only once.
        ++Tries;
        // click() returns nothing, so the handler is called directly to see its false. That is a
        // second refusal, which is why the check on Dialogs below asks for at least one message
        // and not exactly one.
        EXPECT_FALSE(F.btnOkClick());
        F.dbedBezeichnung->setText(QStringLiteral("Zentrale"));
        F.dbedPhone1->setText(QStringLiteral("0228 123"));
        // The call button was off while the number was empty and must follow the typed text at
        // once, without saving.
        EXPECT_TRUE(F.btnPhone1->isEnabled());
        F.cbOrt->setCurrentText(QStringLiteral("Bonn"));
        return true;
    }));
    EXPECT_EQ(Tries, 1);
    ASSERT_GE(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Pflichteingabe"));
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Bitte geben Sie erst eine Bezeichnung oder einen Namen ein."));
    ASSERT_TRUE(IsGUID(Nr));
    EXPECT_EQ(Field(Nr, QStringLiteral("client_nr")).toString(), Alpha);
    EXPECT_EQ(Field(Nr, QStringLiteral("creator_nr")).toString(), User);
    EXPECT_EQ(Field(Nr, QStringLiteral("salutation")).toInt(), 2);
    EXPECT_EQ(Field(Nr, QStringLiteral("active")).toInt(), 1);
    EXPECT_EQ(Field(Nr, QStringLiteral("city")).toString(), QStringLiteral("Bonn"));
    // An empty name is an empty text; the other empty fields are NULL.
    EXPECT_TRUE(Field(Nr, QStringLiteral("name")).isValid());
    EXPECT_EQ(Field(Nr, QStringLiteral("name")).toString(), QString());
    // None of these fields was touched in the dialog, so each must arrive as NULL and not as an
    // empty text.
    for (const char* C : {"phone2", "email1", "email2", "mobile", "fax", "website", "address1", "address2", "zip", "country"})
        EXPECT_FALSE(Field(Nr, QLatin1String(C)).isValid()) << C;

    // Clearing the telephone number stores NULL.
    ASSERT_TRUE(Run(Nr, QString(), [](TfrmContactEdit& F) {
        EXPECT_EQ(F.dbedPhone1->text(), QStringLiteral("0228 123"));
        F.dbedPhone1->clear();
        return true;
    }));
    EXPECT_FALSE(Field(Nr, QStringLiteral("phone1")).isValid());
    // Cancel writes nothing.
    EXPECT_FALSE(Run(Nr, QString(), [](TfrmContactEdit& F) {
        F.dbedName->setText(QStringLiteral("Verworfen"));
        return false;
    }));
    EXPECT_EQ(Field(Nr, QStringLiteral("name")).toString(), QString());
    // Three dialogs were run on this contact, but only the first may insert a row; the second
    // updates it and the third writes nothing.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from contacts")), 1);
}

TEST_P(ContactsTest, TheFreeLetterAddressPutsANumericPostcodeBeforeTheCity)
{
    struct Case { QString Zip, City, Expected; };
    // The postcode of digits goes before the city, the one with letters goes after it, and with no
    // city the postcode stands alone without a trailing blank.
    const Case Cases[] = {
        {QStringLiteral("53111"), QStringLiteral("Bonn"), QStringLiteral("53111 Bonn")},
        {QStringLiteral("SW1A 1AA"), QStringLiteral("London"), QStringLiteral("London SW1A 1AA")},
        {QStringLiteral("1010"), QString(), QStringLiteral("1010")},
    };
    for (const Case& C : Cases) {
        // A new form for each case, so no field carries over from the one before.
        TfrmContactEdit F;
        ASSERT_TRUE(F.OpenContact(QString(), Alpha));
        F.dbedBezeichnung->setText(QStringLiteral("Zentrale"));
        // Index 3 is the salutation that appears as "Frau" in the expected text.
        F.cbAnrede->setCurrentIndex(3);
        F.dbedName->setText(QStringLiteral("Berg"));
        F.dbedAdresse1->setText(QStringLiteral("Hauptstr. 1"));
        F.dbedPLZ->setText(C.Zip);
        F.cbOrt->setCurrentText(C.City);
        F.cbCountry->setCurrentText(QStringLiteral("Deutschland"));
        // With the state panel hidden, the expected address goes straight from the city line to
        // the country.
        F.paState->setVisible(false);
        EXPECT_EQ(F.AddressFromFields(), QStringLiteral("Zentrale\r\nFrau Berg\r\nHauptstr. 1\r\n") + C.Expected
                                             + QStringLiteral("\r\nDeutschland"));
    }
}

TEST_P(ContactsTest, WebSitesOpenOnlyAsHttpOrHttpsAndTheMapNeedsAnHttpsSearchAddress)
{
    OpenedUrls Opened;
    struct Case { QString Text; bool Opens; QString Url; };
    const Case Cases[] = {
        {QStringLiteral("www.example.org"), true, QStringLiteral("http://www.example.org")},
        {QStringLiteral("https://example.org/a"), true, QStringLiteral("https://example.org/a")},
        {QStringLiteral("http://example.org"), true, QStringLiteral("http://example.org")},
        {QStringLiteral("javascript:alert(1)"), false, {}},
        {QStringLiteral("file:///etc/passwd"), false, {}},
        {QStringLiteral("FILE:/etc/passwd"), false, {}},
        {QStringLiteral("ftp://example.org/x?http://y"), false, {}},
        {QStringLiteral("mailto:a@example.org"), false, {}},
        {QStringLiteral("example.org:8080/a"), true, QStringLiteral("http://example.org:8080/a")},
        {QStringLiteral("HTTPS://example.org"), true, QStringLiteral("https://example.org")},
        {QStringLiteral("   "), false, {}},
    };
    for (const Case& C : Cases) {
        Opened.Urls.clear();
        EXPECT_EQ(OpenWebsite(C.Text), C.Opens) << C.Text.toStdString();
        // The return value alone is not enough: a refused text must also leave the list empty, so
        // nothing reached the desktop.
        EXPECT_EQ(Opened.Urls, C.Opens ? QStringList{C.Url} : QStringList{}) << C.Text.toStdString();
    }
    // This test has not set a search address yet, so there is nothing to build on and the result
    // is empty. The same empty result is expected next for a plain http address.
    EXPECT_TRUE(MapSearchURL(QStringLiteral("Hauptstr. 1,53111 Bonn")).isEmpty());
    MapSearchAddressHook = [] { return QStringLiteral("http://maps.example.org/search"); };
    EXPECT_TRUE(MapSearchURL(QStringLiteral("Bonn")).isEmpty());
    MapSearchAddressHook = [] { return QStringLiteral("https://maps.example.org/search"); };
    // The address becomes the value of q with the blank as %20 and the comma as %2C, so it stays
    // one parameter.
    EXPECT_EQ(MapSearchURL(QStringLiteral("Hauptstr. 1,53111 Bonn")),
              QStringLiteral("https://maps.example.org/search?q=Hauptstr.%201%2C53111%20Bonn"));
}

TEST_P(ContactsTest, DetailRowsFollowTheFieldsAndEmptyContactsAreHidden)
{
    // Fills every kind of detail row. The line break at the end of the comment is there to show
    // that the row drops it.
    const QString Full = AddContact(Alpha, {{"contacttype", "1"}, {"salutation", "3"}, {"name", "Berg"},
                                            {"address1", "Hauptstr. 1"}, {"zip", "53111"}, {"city", "Bonn"},
                                            {"country", "Deutschland"}, {"phone1", "0228 1"}, {"mobile", "0170 2"},
                                            {"email1", "berg@alpha.example"}, {"website", "www.alpha.example"},
                                            {"comment", "Ruft zurück\r\n"}, {"active", "1"}});
    const QString NoZip = AddContact(Alpha, {{"contacttype", "2"}, {"description", "Lager"}, {"address1", "Hafen 3"},
                                             {"city", "Bremen"}, {"active", "1"}});
    const QString Letter = AddContact(Alpha, {{"contacttype", "0"}, {"name", "Firma"}, {"zip", "1"}, {"city", "X"},
                                              {"textualaddress", "Alpha GmbH\r\nPostfach 9\r\n"}, {"active", "1"}});
    // Has a type and the active flag but no text in any field, which is what makes the tree hide
    // it.
    const QString Empty = AddContact(Alpha, {{"contacttype", "6"}, {"active", "1"}});
    // Neither of these two may show: the first is added as cancelled and the second belongs to
    // Beta. The row count of 3 below covers both.
    AddContact(Alpha, {{"name", "Storniert"}}, true);
    AddContact(Beta, {{"name", "Fremd"}});

    TdzKLTreeContactDetails T;
    T.SetMasterClient_Nr(Alpha);
    EXPECT_TRUE(T.FindNode(Full).isValid());
    EXPECT_FALSE(T.FindNode(Empty).isValid());
    EXPECT_EQ(T.Model()->rowCount(), 3);
    // Salutation 3 turns "Berg" into "Frau Berg", and telephone and mobile share one row, the
    // mobile marked with (M). Fields without content, such as the fax, get no row.
    EXPECT_EQ(Details(T, Full), (QStringList{QStringLiteral("Name: Frau Berg"),
                                             QStringLiteral("Anschrift: Hauptstr. 1\n53111 Bonn\nDeutschland"),
                                             QStringLiteral("Telefon: 0228 1\n(M) 0170 2"),
                                             QStringLiteral("E-Mail: berg@alpha.example"),
                                             QStringLiteral("Web: www.alpha.example"),
                                             QStringLiteral("Kommentar: Ruft zurück")}));
    // Without a postcode the city still shows; a free letter address wins.
    EXPECT_EQ(Details(T, NoZip), (QStringList{QStringLiteral("Name: Lager"), QStringLiteral("Anschrift: Hafen 3\nBremen")}));
    // This contact also has postcode "1" and city "X", which must give way to the letter address.
    // Its inner line break stays and the last one is cut.
    EXPECT_TRUE(Details(T, Letter).contains(QStringLiteral("Anschrift: Alpha GmbH\r\nPostfach 9")));
    // Count covers both levels: 3 contacts, then 6 detail rows for Full, 2 for NoZip and 2 for
    // Letter, 13 in all.
    EXPECT_EQ(T.Count(), 3 + 6 + 2 + 2);

    // The address text keeps postcode and city on one line.
    const TContactRec* R = T.FindByNr(NoZip, ntcContactType);
    ASSERT_TRUE(R);
    // The separator stands between parts that have content, so the missing postcode leaves neither
    // a blank nor a second comma.
    EXPECT_EQ(BuildAddressText(R, QStringLiteral(","), false), QStringLiteral("Hafen 3,Bremen"));
    R = T.FindByNr(Full, ntcContactType);
    EXPECT_EQ(BuildAddressText(R, QStringLiteral(","), false), QStringLiteral("Hauptstr. 1,53111 Bonn,Deutschland"));
    EXPECT_EQ(BuildPhoneText(R), QStringLiteral("0228 1 / (M) 0170 2"));

    // A focused detail row hands the focus to the contact's name row.
    const QModelIndex Head = T.FindNode(Full);
    // Row 2 under this contact is the telephone row, after name and address.
    T.SetFocusedNode(T.Model()->index(2, 0, Head));
    EXPECT_EQ(T.NodeText(T.FocusedNode(), 0).toString(), QStringLiteral("Name"));
    EXPECT_EQ(T.SelectedContact_Nr(), Full);
}

// In a LIKE pattern % and _ are wildcards. Taken as such, "50%" would also find "Rabatt 500" and
// "a_b" would also find "axb", giving 2 rows instead of 1. The text with quotes must find nothing;
// pasted into the SQL it could make the condition true for all 4 rows.
TEST_P(ContactsTest, TheNameFilterIsLiteralAndBound)
{
    AddContact(Alpha, {{"name", "Rabatt 50%"}});
    AddContact(Alpha, {{"name", "Rabatt 500"}});
    AddContact(Alpha, {{"name", "a_b"}});
    AddContact(Alpha, {{"name", "axb"}});
    TdzKLTreeContactDetails T;
    T.SetMasterClient_Nr(Alpha);
    ASSERT_EQ(T.Model()->rowCount(), 4);
    struct Case { QString Filter; int Rows; };
    for (const Case& C : {Case{QStringLiteral("50%"), 1}, Case{QStringLiteral("a_b"), 1}, Case{QStringLiteral("x' or '1'='1"), 0},
                          Case{QStringLiteral("Rabatt"), 2}}) {
        T.FilterText = C.Filter;
        // The filter is only a stored text until Read runs the query again.
        T.Read(QString());
        EXPECT_EQ(T.Model()->rowCount(), C.Rows) << C.Filter.toStdString();
    }
    // The last case filtered for "Rabatt", so SQL_data is the statement of that read; the word is
    // missing from it because it travels as a bound value.
    EXPECT_FALSE(T.SQL_data.contains(QStringLiteral("Rabatt")));
}

TEST_P(ContactsTest, DeleteAsksWithSalutationAndNameOrDescriptionOrUnknown)
{
    const QString Named = AddContact(Alpha, {{"salutation", "2"}, {"name", "Huber"}, {"phone1", "1"}});
    // The blanks around the description are stored, but the question must show it without them.
    const QString Described = AddContact(Alpha, {{"description", " Lager "}, {"phone1", "2"}});
    const QString Nothing = AddContact(Alpha, {{"phone1", "3"}});
    TdzKLTreeContactDetails T;
    T.SetMasterClient_Nr(Alpha);
    // No keeps the contact, so each round asks about a row that is still there and all 3 remain
    // for the count afterwards.
    Answer = mrNo;
    struct Case { QString Nr, Shown; };
    for (const Case& C : {Case{Named, QStringLiteral("Herr Huber")}, Case{Described, QStringLiteral("Lager")},
                          Case{Nothing, QStringLiteral("unbekannt")}}) {
        // Emptied for each case, so that entry 0 is this round's question and a second one would
        // be noticed.
        Dialogs.clear();
        EXPECT_FALSE(T.DeleteByNr(C.Nr, true));
        ASSERT_EQ(Dialogs.size(), 1u);
        EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Adresse löschen"));
        EXPECT_EQ(Dialogs[0].Content,
                  QStringLiteral("Wollen Sie die Adresse\r\n\r\n\"") + C.Shown + QStringLiteral("\"\r\n\r\nwirklich löschen?"));
    }
    EXPECT_EQ(Int(QStringLiteral("select count(*) from contacts where storniert is null")), 3);
    Answer = mrYes;
    EXPECT_TRUE(T.DeleteByNr(Named, true));
    EXPECT_FALSE(T.FindNode(Named).isValid());
    // Deleting only marks the row: it leaves the tree, but stays in the table with storniert
    // filled.
    EXPECT_TRUE(Field(Named, QStringLiteral("storniert")).isValid());
    // A number that no contact has is answered with false.
    EXPECT_FALSE(T.DeleteByNr(NewGUIDString(), false));
}

TEST_P(ContactsTest, CallAndMailGoToTheDesktopAndTheCopyKeepsTheFields)
{
    OpenedUrls Opened;
    // Only the second telephone number and the second mail address are filled, so the commands
    // have to fall back to them when the first is empty.
    const QString Nr = AddContact(Alpha, {{"contacttype", "4"}, {"name", "Berg"}, {"phone2", "+49 228 5"},
                                          {"email2", "berg@alpha.example"}, {"city", "Bonn"}, {"active", "1"}});
    TdzKLTreeContactDetails T;
    T.SetMasterClient_Nr(Alpha);
    // The commands work on the selected contact, so the selection has to come before them.
    T.SetSelectedContact_Nr(Nr);
    EXPECT_TRUE(T.CheckEnabled(pmccCallPhone, QString()));
    // The contact has no website. The map command is expected to be off as well, although a city
    // is stored; this test sets no MapSearchAddressHook.
    EXPECT_FALSE(T.CheckEnabled(pmccOpenWebsite, QString()));
    EXPECT_FALSE(T.CheckEnabled(pmccShowInMap, QString()));
    T.ExecutePopupmenuCommand(pmccCallPhone, QString(), QString());
    T.ExecutePopupmenuCommand(pmccSendEmail, QString(), QString());
    ASSERT_EQ(Opened.Urls.size(), 2);
    // Only the scheme and a run of digits are checked, which leaves open how the plus sign and the
    // blanks of "+49 228 5" are written in the address.
    EXPECT_TRUE(Opened.Urls[0].startsWith(QStringLiteral("tel:"))) << Opened.Urls[0].toStdString();
    EXPECT_TRUE(Opened.Urls[0].contains(QStringLiteral("228"))) << Opened.Urls[0].toStdString();
    EXPECT_EQ(Opened.Urls[1], QStringLiteral("mailto:berg@alpha.example"));

    const QString Copy = T.CopyContact(T.SelectedData());
    ASSERT_TRUE(IsGUID(Copy));
    // The name is the one text that changes, from "Berg" to "Kopie von Berg"; a field that was
    // NULL, such as phone1, must stay NULL in the copy.
    EXPECT_EQ(Field(Copy, QStringLiteral("name")).toString(), QStringLiteral("Kopie von Berg"));
    EXPECT_EQ(Field(Copy, QStringLiteral("phone2")).toString(), QStringLiteral("+49 228 5"));
    EXPECT_EQ(Field(Copy, QStringLiteral("contacttype")).toInt(), 4);
    EXPECT_FALSE(Field(Copy, QStringLiteral("phone1")).isValid());
    EXPECT_EQ(Field(Copy, QStringLiteral("client_nr")).toString(), Alpha);
}

TEST_P(ContactsTest, ThePrintedContactListShowsTypesAddressesAndComments)
{
    const QString PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (PdfToText.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils, scripts/deps) is not installed";
    AddContact(Alpha, {{"contacttype", "1"}, {"name", "Berg"}, {"description", "Buchhaltung"}, {"address1", "Hauptstr. 1"},
                       {"zip", "53111"}, {"city", "Bonn"}, {"phone1", "0228 1"}, {"comment", "Nur vormittags"}});
    AddContact(Alpha, {{"contacttype", "2"}, {"description", "Lager"}, {"city", "Bremen"}});
    // Accepts the report options so that printing goes on, and cancels whatever other form might
    // open.
    ModalFormResponder = [](QDialog& F) {
        return F.objectName() == QStringLiteral("frmReportOptions") ? int(mrOk) : int(mrCancel);
    };
    QString Title, FileName, Text;
    // Takes the place of the print dialog: keeps the title and file name it is given, writes the
    // report to a PDF in the test's directory and reads the text back with pdftotext. Its result
    // is handed back as the outcome of the dialog.
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* Report, const QString& Ti, const QString& F, const QString&, bool) {
        Title = Ti;
        FileName = F;
        return ReportToPdfText(*Report, Dir.filePath(QStringLiteral("contacts.pdf")), PdfToText, Text);
    };
    TdzKLTreeContactDetails T;
    T.SetMasterClient_Nr(Alpha);
    ASSERT_TRUE(T.ExecuteActionPrint(QString()));
    EXPECT_EQ(Title, QStringLiteral("Kontakte / Adressen"));
    EXPECT_TRUE(FileName.endsWith(QStringLiteral("Alpha GmbH_"))) << FileName.toStdString();
    // Type 1 is printed as "Rechnungsadresse:" and type 2 as "Lieferadresse:". Description and
    // name are joined, giving "Buchhaltung / Berg".
    for (const char* S : {"Rechnungsadresse:", "Lieferadresse:", "Buchhaltung / Berg", "Hauptstr. 1", "53111 Bonn",
                          "Bremen", "0228 1", "Bemerkung:", "Nur vormittags"})
        EXPECT_TRUE(Text.contains(QString::fromUtf8(S))) << S << "\n" << Text.toStdString();
    // Each contact's columns stand side by side.
    const QStringList Lines = Text.split(u'\n');
    // All four texts must be on one and the same line. The loop above would also pass if the
    // columns were printed one below the other.
    EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(), [](const QString& L) {
        return L.contains(QStringLiteral("Rechnungsadresse:")) && L.contains(QStringLiteral("Buchhaltung / Berg"))
            && L.contains(QStringLiteral("Hauptstr. 1")) && L.contains(QStringLiteral("0228 1"));
    })) << Text.toStdString();
}

KL_INSTANTIATE_DB_TESTS(ContactsTest);

#include "ContactsTest.moc"
