// Files dropped on the time bar end in the document store: the program's
// start-up on a real database, the bar's drop, the document dialog answered
// through the responder, and the rows the database then holds.
#include "timing/StartupFixture.h"

#include "sync/FormDocument.h"
#include "sync/KLFuncsDMS.h"

#include "base/dzWindowFuncs.h"
#include "core/KLSysConfiguration.h"
#include "timing/FormTimepanel.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

using namespace kl;
using namespace kl::test;

namespace {

// Sends the panel a drag-enter and a drop event by hand, answers the dialogs that the drop opens,
// and compares the stored rows with the files. The dialogs run inside the Drop call, so FormAnswer
// has to be set before it. SetUp prepares the user and the document store but no bar; the test
// body starts the program, creates the bar and puts it in Bar, which Drop needs. File contents are
// stored packed, so Unpack writes them out through DecompressStreamToFile before they are
// compared.
class DocumentDropTest : public StartupTest {
public:
    TfrmTimePanel* Bar = nullptr;
    bool SavedModule = false;

    void SetUp() override
    {
        StartupTest::SetUp();
        // A skip or a fatal failure in the base SetUp leaves just that function, so it has to be
        // asked for here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        MakeUser({}, true, true);
        // SysConfiguration is shared by the whole process; the value is kept here because the test
        // switches the module on.
        SavedModule = SysConfiguration.ModuleActiveDMS;
        InstallDocumentStore();
    }
    void TearDown() override
    {
        // The bar was created on Main, which belongs to the base fixture, so it goes before the
        // base TearDown.
        HideTimePanel(false, true);
        AddDocumentToProjectHook = nullptr;
        SysConfiguration.ModuleActiveDMS = SavedModule;
        StartupTest::TearDown();
    }
    QString File(const QString& Name, const QByteArray& Content)
    {
        // F closes and flushes when it leaves scope, so the returned path names a complete file.
        QFile F(Home.filePath(Name));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Content);
        return F.fileName();
    }
    bool Drop(const QList<QUrl>& Urls)
    {
        // The events hold just a pointer to Data, so it has to outlive both sends.
        QMimeData Data;
        Data.setUrls(Urls);
        QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Bar, &Enter);
        // Qt delivers a drop to a widget that accepted the enter, so a refusal here ends the
        // attempt as it would on a desktop.
        if (!Enter.isAccepted())
            return false;
        QDropEvent Event(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Bar, &Event);
        return Event.isAccepted();
    }
    QByteArray Unpack(QByteArray Stored)
    {
        // QBuffer reads the array it is pointed at, not a copy; hence the parameter taken by
        // value.
        QBuffer In(&Stored);
        In.open(QIODevice::ReadOnly);
        const QString Target = Home.filePath(QStringLiteral("unpacked"));
        DecompressStreamToFile(In, Target);
        QFile F(Target);
        EXPECT_TRUE(F.open(QIODevice::ReadOnly));
        return F.readAll();
    }
};

} // namespace

TEST_P(DocumentDropTest, ThreeDroppedFilesOneADesktopLinkBecomeThreeAttachedDocuments)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    ASSERT_TRUE(Start());
    // Set before the bar is created and initialised, so that it is in force while the bar sets
    // itself up.
    SysConfiguration.ModuleActiveDMS = true;
    Bar = CreateTimebar(Main.get());
    ASSERT_TRUE(Bar);
    Bar->Initialize();
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(A));
    Bar->show();

    const QByteArray Offer("Angebot\r\nPosition 1: 3 Stunden\r\n");
    QByteArray Plan("%PDF-1.4\n");
    // Zero bytes and bytes that are not valid UTF-8 show that the content is handled as binary.
    // The size is 9 + 2000 + 7 = 2016 bytes, which is what filesize must hold, not the packed
    // length.
    Plan.append(QByteArray(2000, '\0')).append("\xff\xfe Ende");
    const QString Text = File(QStringLiteral("Angebot.txt"), Offer);
    const QString Pdf = File(QStringLiteral("Plan mit Leer.pdf"), Plan);
    const QString Tool = File(QStringLiteral("werkzeug.sh"), "#!/bin/sh\necho nie ausgeführt\n");
    const QString Link = File(QStringLiteral("Werkzeug.desktop"),
                              "[Desktop Entry]\nType=Application\nName=Werkzeug\nExec=" + Tool.toUtf8() + " --neu\n");

    QStringList Seen;
    FormAnswer = [&](QDialog& D) {
        auto& F = static_cast<TFrmDocument&>(D);
        Seen << F.edFilename->text();
        // Limited to the first dialog of the SQLite run, so other dialogs and databases do not
        // overwrite the picture.
        if (Seen.size() == 1 && GetParam() == TestDbKind::SQLite) {
            // A picture of the dialog to look at (nothing compares it).
            const QString Shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
            QDir().mkpath(Shots);
            EXPECT_TRUE(F.grab().save(Shots + QStringLiteral("/FrmDocument.png")));
        }
        // Only OK: the dialog itself offers the link's target as a link and
        // the others for the safe.
        F.btnOk->click();
        return F.ModalResult();
    };
    ASSERT_TRUE(Drop({QUrl::fromLocalFile(Text), QUrl::fromLocalFile(Pdf), QUrl::fromLocalFile(Link)}));
    // The third name is the script's path, not that of the .desktop file: the entry is resolved
    // before its dialog opens.
    EXPECT_EQ(Seen, (QStringList{Text, Pdf, Tool}));
    EXPECT_EQ(Forms, (QStringList{QStringLiteral("FrmDocument"), QStringLiteral("FrmDocument"), QStringLiteral("FrmDocument")}));
    EXPECT_EQ(GlobalProjectList->ActiveProject()->DocumentCount, 3);

    auto D = OpenSQL(QStringLiteral("select d.document_nr, d.type, d.filename, d.filecontent, d.filesize, d.parameter, "
                                    "p.project_nr, p.client_nr from documents d "
                                    "join documentprojects p on p.document_nr = d.document_nr "
                                    "where d.storniert is null and p.storniert is null order by d.documentnumber"),
                     false, Conn.get());
    struct TRow { int Type; QString Name; QByteArray Content; QString Parameter; };
    const TRow Expected[] = {
        {int(TDocumentType::dtDatabase), QStringLiteral("Angebot.txt"), Offer, {}},
        {int(TDocumentType::dtDatabase), QStringLiteral("Plan mit Leer.pdf"), Plan, {}},
        {int(TDocumentType::dtLink), Tool, {}, QStringLiteral("--neu")},
    };
    // The cursor and the table advance together, which relies on the query's order by
    // documentnumber matching the order of the dropped files.
    for (const TRow& R : Expected) {
        SCOPED_TRACE(R.Name.toStdString());
        ASSERT_FALSE(D->Eof());
        EXPECT_EQ(D->FieldByName("type")->AsInteger(), R.Type);
        EXPECT_EQ(D->FieldByName("filename")->AsString(), R.Name);
        EXPECT_EQ(D->FieldByName("parameter")->AsString(), R.Parameter);
        if (R.Type == int(TDocumentType::dtLink)) {
            EXPECT_TRUE(D->FieldByName("filecontent")->IsNull());
        } else {
            EXPECT_EQ(Unpack(D->FieldByName("filecontent")->AsBytes()), R.Content);
            EXPECT_EQ(D->FieldByName("filesize")->AsInteger(), R.Content.size());
        }
        EXPECT_EQ(D->FieldByName("project_nr")->AsString(), A);
        EXPECT_EQ(D->FieldByName("client_nr")->AsString(), NumberedGUID(1));
        D->Next();
    }
    EXPECT_TRUE(D->Eof()) << "no further document";
    // Counts cancelled links too, which the joined query above filters out.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from documentprojects")), 3);
}

KL_INSTANTIATE_DB_TESTS(DocumentDropTest);
