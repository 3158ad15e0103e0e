// Tried as a new user would, in real windows under Xvfb: the client manager
// opened from the project manager and by Win+F3's command; a client with an
// invoice address and a second contact, who is called and mailed; a note; a
// saved selection; the invoices and stamps tabs; the map pane of a developer
// machine with two selected clients. Screenshots go to build/screenshots.
#include "timing/StartupFixture.h"
#include "support/XvfbChild.h"

#include "records/FormClientManager.h"
#include "records/FormNoteEdit.h"
#include "records/dzKLTreeContactDetails.h"
#include "records/dzKLTreeInvoices.h"
#include "records/dzKLTreeNotes.h"
#include "records/uWBGoogleMaps.h"

#include "controls/dzDataSource.h"
#include "controls/dzKLDBMemo.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/KLSysConfiguration.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreesExt.h"
#include "win/Registry.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>

namespace {

// Plays one long session with the client manager in real windows and saves pictures of it on the
// way. RealWindows is the way in: it runs the SQLite case of ClientManagerTrial again as a child
// under Xvfb, and the trial skips itself when it is not that child. The trial fills the tables by
// SQL, starts the program and then uses the window's own commands. RecordedUrls catches the links
// it opens, and ModalFormResponder answers its dialogs, so neither an outside program nor a
// waiting dialog gets in the way.
class RecordedUrls : public QObject {
    Q_OBJECT
public:
    RecordedUrls()
    {
        // QDesktopServices finds the handler by its name at run time, so Open has to remain a slot
        // with this spelling and the class needs Q_OBJECT.
        for (const char* S : {"tel", "mailto", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(S), this, "Open");
    }
    ~RecordedUrls() override
    {
        // QDesktopServices keeps a pointer to this object, so the schemes are released before it
        // is gone.
        for (const char* S : {"tel", "mailto", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(S));
    }
    QStringList Urls;
public slots:
    void Open(const QUrl& Url) { Urls << Url.toString(); }
};

} // namespace

namespace kl::test {
namespace {

class ClientManagerTrial : public StartupTest {
public:
    void TearDown() override
    {
        FreeClientManager();
        MainWindowHooks.ShowClientManager = nullptr;
        HotkeyActions.Named.erase(QStringLiteral("hk_clientmanager"));
        // The responder for the note captures locals of the test by reference, so none may be left
        // behind when the test is over.
        ModalFormResponder = nullptr;
        SysConfiguration.ModuleActiveInvoice = false;
        StartupTest::TearDown();
    }
    QString Client(const QString& Name, int Id)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into clients (client_nr, clientname, clientid, active) values (?, ?, ?, 1)"), {Nr, Name, Id});
        return Nr;
    }
    QString Contact(const QString& ClientNr, int Type, const QString& Name, const QString& Street, const QString& City,
                    const QString& Phone, const QString& Mail)
    {
        const QString Nr = NewGUIDString();
        // An empty telephone or mail is stored as null and not as an empty string, so the contact
        // counts as having none.
        Exec(QStringLiteral("insert into contacts (contact_nr, client_nr, contacttype, name, address1, zip, city, phone1, email1) "
                            "values (?, ?, ?, ?, ?, '53111', ?, ?, ?)"),
             {Nr, ClientNr, Type, Name, Street, City, Phone.isEmpty() ? QVariant() : Phone, Mail.isEmpty() ? QVariant() : Mail});
        return Nr;
    }
    TfrmProjectmanager* PM() const { return dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager()); }
};

TEST_P(ClientManagerTrial, ANewUserWorksThroughTheClientManager)
{
    if (!IsXvfbChild("KL_CLIENTMANAGER_X_CHILD"))
        GTEST_SKIP() << "runs in real windows, started by ClientManagerUnderX.RealWindows";
    const QString Shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(Shots);
    const auto Shot = [&Shots](QWidget* W, const char* Name) {
        // Pending layout and paint events are worked off first, so that the picture shows the
        // current state of the window.
        QCoreApplication::processEvents();
        W->grab().save(QDir(Shots).filePath(QString::fromLatin1(Name)));
    };
    MakeUser({}, true, true);
    const QString Project = MakeProject(QStringLiteral("Website"));
    const QString Muster = Client(QStringLiteral("Muster GmbH"), 101);
    const QString Beta = Client(QStringLiteral("Beta AG"), 102);
    Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"), {Muster, Project});
    // This contact has no telephone and no mail, so the client's menu can offer only Erika Muster,
    // the second one, for calling and mailing.
    Contact(Muster, 1, QStringLiteral("Buchhaltung"), QStringLiteral("Rheinweg 5"), QStringLiteral("Bonn"), {}, {});
    Contact(Muster, 4, QStringLiteral("Erika Muster"), QStringLiteral("Am Markt 1"), QStringLiteral("Bonn"),
            QStringLiteral("0228 4711"), QStringLiteral("erika@muster.example"));
    Contact(Beta, 0, QString(), QStringLiteral("Ring 2"), QStringLiteral("Köln"), {}, {});
    // A stamp from 9:00 to 10:30, which makes the 90 minutes stored with it. It names only the
    // project, and the client's stamps page can find it because that project was given to Muster
    // above.
    Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, itemdate, fromtime, tilltime, minutesneeded, manualentry, state) values (?, ?, ?, ")
             + SQLDateTime(EncodeDate(2026, 6, 12)) + QStringLiteral(", ")
             + SQLDateTime(EncodeDateTime(2026, 6, 12, 9, 0, 0, 0)) + QStringLiteral(", ")
             + SQLDateTime(EncodeDateTime(2026, 6, 12, 10, 30, 0, 0)) + QStringLiteral(", 90, 0, 0)"),
         {NewGUIDString(), Project, User});
    Exec(QStringLiteral("insert into invoices (invoice_nr, client_nr, invoicenumber, total, vat) values (?, ?, 'R-2026-1', 100, 19)"),
         {NewGUIDString(), Muster});
    TRegistry Registry;
    ASSERT_TRUE(Registry.OpenKey(QStringLiteral("Software\\kl_records_tests\\Configuration"), true));
    Registry.WriteString(QStringLiteral("DeveloperUserNames"), GetWindowsUserName());
    RecordedUrls Opened;
    SysConfiguration.ModuleActiveInvoice = true;
    // The installs come before Start, so that the project manager finds the hook for its command
    // when it sets its status.
    InstallClientManager();
    InstallNoteDialogs();
    ASSERT_TRUE(Start());
    Main->StartupTimerTimer();
    InstallHotkeys(*Main);
    ASSERT_TRUE(PM());
    PM()->DisplayStatus();

    // Opened from the project manager.
    ASSERT_TRUE(PM()->acShowClientManager->isEnabled());
    PM()->acShowClientManager->trigger();
    TfrmClientmanager* F = ClientManagerInstance();
    ASSERT_TRUE(F);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(F, 30000));
    F->vtvClients->SetSelectedClient_Nr(Muster);
    QCoreApplication::processEvents();
    EXPECT_EQ(F->client_nr, Muster);
    EXPECT_EQ(F->vtvContacts->Model()->rowCount(), 2);
    Shot(F, "clientmanager-contacts.png");

    // The second contact called and mailed from the client's menu.
    ASSERT_TRUE(F->PrepareClientsMenu());
    ASSERT_EQ(F->miCall->actions().size(), 1);
    F->miCall->actions()[0]->trigger();
    ASSERT_EQ(F->miEmail->actions().size(), 1);
    F->miEmail->actions()[0]->trigger();
    // toString() gives the readable form of a URL, so the blank in the telephone number appears as
    // a blank and not in its encoded form.
    EXPECT_EQ(Opened.Urls, (QStringList{"tel:0228 4711", "mailto:erika@muster.example"}));

    // A note.
    ModalFormResponder = [&](QDialog& D) {
        QCoreApplication::processEvents();
        // A dialog other than the note editor is cancelled at once, since it would otherwise wait
        // for an answer that never comes. For the note, the real OK button is clicked, so saving
        // takes the user's path and the dialog's own result is returned.
        auto* N = dynamic_cast<TFrmNoteEdit*>(&D);
        if (!N)
            return int(mrCancel);
        N->dbedBetreff->setText(QStringLiteral("Erstgespräch"));
        N->DBMemo->setPlainText(QStringLiteral("Angebot bis Freitag"));
        Shot(N, "clientmanager-note.png");
        N->btnOk->click();
        return D.result();
    };
    ASSERT_TRUE(F->acNoteNew->isEnabled());
    F->acNoteNew->trigger();
    EXPECT_EQ(F->pcClient->currentWidget(), F->tsNotes);
    EXPECT_EQ(F->vtvNotes->Count(), 1);
    Shot(F, "clientmanager-notes.png");

    // A saved selection of both clients.
    for (const QString& K : {Muster, Beta})
        F->vtvClients->Model()->setData(F->vtvClients->FindNode(K), Qt::Checked, Qt::CheckStateRole);
    ModalFormResponder = [](QDialog& D) {
        // The name prompt is recognised by its line edit called edValue. Renaming that field would
        // make the responder cancel, and no selection would be saved.
        auto* E = D.findChild<QLineEdit*>(QStringLiteral("edValue"));
        if (!E)
            return int(mrCancel);
        E->setText(QStringLiteral("Rheinland"));
        D.accept();
        return int(mrOk);
    };
    F->SaveClientSelection();
    EXPECT_FALSE(F->cbClientSelection->GUID_Nr().isEmpty());
    EXPECT_EQ(F->sbPanels[1]->text(), QStringLiteral("Ausgewählt: 2 (Rheinland)"));
    // Focuses Muster again, because the invoice and the stamp expected on the next pages belong to
    // this client.
    F->vtvClients->SetSelectedClient_Nr(Muster);

    // The invoices and the stamps of the client.
    F->pcClient->setCurrentWidget(F->tsInvoices);
    QCoreApplication::processEvents();
    EXPECT_EQ(F->vtvInvoices->Count(), 1);
    Shot(F, "clientmanager-invoices.png");
    F->pcClient->setCurrentWidget(F->tsTimes);
    QCoreApplication::processEvents();
    EXPECT_GE(F->vtvTimes->Count(), 1);
    Shot(F, "clientmanager-times.png");

    // The map pane with the two selected clients.
    F->pcClient->setCurrentWidget(F->tsContacts);
    F->vtvContacts->SetFocusedNode(F->vtvContacts->Model()->index(0, 0));
    F->DisplayStatus();
    ASSERT_TRUE(F->chkbxGoogleMaps->isVisible());
    F->ShowSelectionInMap();
    EXPECT_TRUE(F->paGoogleMaps->isVisible());
    // Muster has two contacts with an address and Beta has one, which gives at least three markers
    // for the two checked clients.
    EXPECT_GE(F->fWBGoogleMaps->Markers().size(), 3);
    Shot(F, "clientmanager-map.png");

    // Win+F3 brings the hidden window back.
    F->close();
    ASSERT_EQ(HotkeyActions.Named.count(QStringLiteral("hk_clientmanager")), 1u);
    HotkeyActions.Named.at(QStringLiteral("hk_clientmanager"))();
    EXPECT_TRUE(F->isVisible());
    EXPECT_EQ(ClientManagerInstance(), F);
}

KL_INSTANTIATE_DB_TESTS(ClientManagerTrial);

TEST(ClientManagerUnderX, RealWindows)
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    // When something needed for Xvfb is absent, the function returns the reason as text and the
    // test is skipped with it; an empty text means the child can run.
    if (const QString Why = XvfbChildMissing({}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    // The name joins the prefix of the instantiation, the fixture, the test and the database. It
    // is plain text that no compiler checks, so renaming the fixture or the test has to be
    // repeated here. The variable passed along has to be the one the trial asks for, or the child
    // would skip itself.
    ExpectXvfbChildPassed(RunTestOnXvfb(QStringLiteral("Db/ClientManagerTrial.ANewUserWorksThroughTheClientManager/SQLite"),
                                        "KL_CLIENTMANAGER_X_CHILD"));
}

} // namespace
} // namespace kl::test

#include "ClientManagerTrialUnderXTest.moc"
