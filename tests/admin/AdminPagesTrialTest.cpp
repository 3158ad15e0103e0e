// KLAdmin's pages tried in a real window on an X display, as an
// administrator goes through them: logged in, the status counts read, a
// backup made that SQLite checks whole, the patch level set back and the
// structure brought up again, clean-up and reset through their questions,
// and each page photographed.
// Pictures go to build/screenshots.

#include "AdminFixture.h"

#include "support/XvfbChild.h"

#include <QDir>
#include <QDirIterator>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

const bool HomeSet = (AdminHome(), true);

class AdminPagesTrial : public PatchedDatabaseTest {
protected:
    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        WriteIniFor(Db());
        LogInAsAdministrator(Answers);
    }
    void TearDown() override
    {
        Window.reset();
        PatchedDatabaseTest::TearDown();
    }
    AdminAnswers Answers;
    std::unique_ptr<TfrmMainAdmin> Window;
};

// The integrity check's answer for an SQLite file.
QString IntegrityOf(const QString& File)
{
    QString Answer;
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("trialcheck"));
        Db.setDatabaseName(File);
        if (Db.open()) {
            QSqlQuery Q(Db);
            if (Q.exec(QStringLiteral("pragma integrity_check")) && Q.next())
                Answer = Q.value(0).toString();
        }
        Db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("trialcheck"));
    return Answer;
}

} // namespace

TEST_P(AdminPagesTrial, TrialChild)
{
    if (!IsXvfbChild("KL_ADMIN_X_CHILD"))
        GTEST_SKIP() << "runs inside TriedOnAnXDisplay";
    const QString Shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    ASSERT_TRUE(QDir().mkpath(Shots));
    Window = StartWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get(), 30000));
    const auto Page = [&](QToolButton* Button, const QString& Name) {
        Button->click();
        QTest::qWait(200);
        EXPECT_TRUE(Window->grab().save(Shots + QStringLiteral("/KLAdmin_") + Name + QStringLiteral(".png")))
            << Name.toStdString();
    };

    Page(Window->btnToolbarDatabase, QStringLiteral("Datenbank"));
    Page(Window->btnToolbarStatus, QStringLiteral("Status"));
    ASSERT_EQ(Window->lvStatus->topLevelItemCount(), 15);
    for (int I = 0; I < 15; ++I)
        EXPECT_FALSE(Window->lvStatus->topLevelItem(I)->text(1).isEmpty()) << I;
    EXPECT_NE(Window->lvStatus->findItems(QStringLiteral("Mitarbeiter"), Qt::MatchExactly).value(0)->text(1), "0");
    // Every caption can be read whole.
    EXPECT_GT(Window->lvStatus->columnWidth(0),
              Window->lvStatus->fontMetrics().horizontalAdvance(QStringLiteral("Mitarbeitergruppen")));

    QTemporaryDir Backups;
    Page(Window->btnToolbarBackup, QStringLiteral("Datensicherung"));
    Window->edBackupPath->setText(Backups.path());
    Window->btnBackup->click();
    QStringList Files;
    for (QDirIterator It(Backups.path(), QDir::Files, QDirIterator::Subdirectories); It.hasNext();)
        Files << It.next();
    ASSERT_EQ(Files.size(), 1) << Files.join(' ').toStdString();
    EXPECT_EQ(IntegrityOf(Files.first()), "ok");
    Window->grab().save(Shots + QStringLiteral("/KLAdmin_DatensicherungAngelegt.png"));

    // The patch level set back, then the structure brought up again.
    const int BackTo = ProgramPatchLevel - 7;
    const auto Count = [&](const QString& SQL) { return OpenSQLFieldValue(SQL, QStringLiteral("anzahl"), 0, false, Conn.get()).toInt(); };
    const int Logs = Count(QStringLiteral("select count(*) as anzahl from patchlog"));
    const QString ToCurrent = QStringLiteral("select count(*) as anzahl from patchlog where NewPatchlevel = %1 and successfull = 1")
                                  .arg(ProgramPatchLevel);
    const int Ups = Count(ToCurrent);
    Answers.Form = [](QDialog& F) {
        if (F.objectName() != QLatin1String("frmInputQuery"))
            return int(mrCancel);
        F.findChild<QLineEdit*>(QStringLiteral("edValue"))->setText(QString::number(ProgramPatchLevel - 7));
        return int(mrOk);
    };
    Window->btnSetPatchlevel->click();
    Answers.Form = nullptr;
    EXPECT_EQ(GetDBPatchLevel(0), BackTo);
    EXPECT_TRUE(Window->btnUpdateDB->isEnabled());
    Window->grab().save(Shots + QStringLiteral("/KLAdmin_PatchlevelZurueck.png"));
    Answers.Messages.clear();
    Window->btnUpdateDB->click();
    EXPECT_TRUE(Answers.Said(QStringLiteral("Datenbankstruktur von\r\n\r\n  Patchlevel %2\r\n\r\nauf\r\n\r\n  Patchlevel %1").arg(ProgramPatchLevel).arg(BackTo)));
    EXPECT_FALSE(Answers.Said(QStringLiteral("Datenbankfehler")));
    EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel) << [&] {
        std::string All;
        for (const Shown& M : Answers.Messages)
            All += M.Instruction.toStdString() + ": " + M.Content.toStdString() + "\n";
        return All;
    }();
    EXPECT_GT(Count(QStringLiteral("select count(*) as anzahl from patchlog")), Logs + 1);
    EXPECT_EQ(Count(ToCurrent), Ups + 1);
    EXPECT_FALSE(Window->btnUpdateDB->isEnabled());

    // Clean-up and reset, each with both questions: Yes, then No to giving up.
    const auto GoOn = [](const Shown& S) {
        if (S.Content.contains(QStringLiteral("nicht doch noch abbrechen")))
            return 7;
        return S.Content.contains(QStringLiteral("Wollen Sie wirklich")) ? 6 : 0;
    };
    const QString Deleted = NewGUIDString();
    Conn->Execute(QStringLiteral("insert into projects (project_nr, projectname, storniert, lastchange) values (?, 'Alt', ?, ?)"),
                  {Deleted, QDateTime::currentDateTimeUtc().addDays(-3), QDateTime::currentDateTimeUtc().addDays(-3)});
    Page(Window->btnToolbarReset, QStringLiteral("Zuruecksetzen"));
    Answers.Messages.clear();
    Answers.Answer = GoOn;
    Window->btnCleanup->click();
    EXPECT_TRUE(Answers.Said(QStringLiteral("nicht doch noch abbrechen")));
    EXPECT_TRUE(Answers.Said(QStringLiteral("Die Tabellen wurden bereinigt.")));
    EXPECT_EQ(Count(QStringLiteral("select count(*) as anzahl from projects where project_nr = '%1'").arg(Deleted)), 0);

    Page(Window->btnToolbarLoginMode, QStringLiteral("Anmeldemodus"));
    Page(Window->btnToolbarImportExport, QStringLiteral("ImportExport"));
    Page(Window->btnToolbarUsers, QStringLiteral("Benutzer"));
    Page(Window->btnToolbarUpdate, QStringLiteral("Softwareupdate"));
    EXPECT_TRUE(Window->gbUpdate->isVisible());

    Window->btnToolbarReset->click();
    Conn->Execute(QStringLiteral("insert into clients (client_nr, clientname) values (?, 'Kunde vor dem Leeren')"), {NewGUIDString()});
    Answers.Messages.clear();
    Window->btnResetTables->click();
    EXPECT_TRUE(Answers.Said(QStringLiteral("alle Tabellen zurücksetzen")));
    EXPECT_TRUE(Answers.Said(QStringLiteral("Die Tabellen wurden geleert.")));
    EXPECT_EQ(Count(QStringLiteral("select count(*) as anzahl from clients where clientname = 'Kunde vor dem Leeren'")), 0);
    Answers.Answer = nullptr;
    Window->grab().save(Shots + QStringLiteral("/KLAdmin_Geleert.png"));
}

TEST_P(AdminPagesTrial, TriedOnAnXDisplay)
{
    if (GetParam() != TestDbKind::SQLite)
        GTEST_SKIP() << "tried once, on SQLite";
    const QString Missing = XvfbChildMissing({});
    if (!Missing.isEmpty())
        GTEST_SKIP() << Missing.toStdString();
    ExpectXvfbChildPassed(RunTestOnXvfb(QStringLiteral("Db/AdminPagesTrial.TrialChild/SQLite"), "KL_ADMIN_X_CHILD"));
}

KL_INSTANTIATE_DB_TESTS(AdminPagesTrial);
