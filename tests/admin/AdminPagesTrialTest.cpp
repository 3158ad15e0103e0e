// KLAdmin's pages tried in a real window on an X display, as an
// administrator goes through them: logged in, the status counts read, a
// backup made that SQLite checks whole, and each page photographed.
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

    Page(Window->btnToolbarReset, QStringLiteral("Zuruecksetzen"));
    Page(Window->btnToolbarLoginMode, QStringLiteral("Anmeldemodus"));
    Page(Window->btnToolbarImportExport, QStringLiteral("ImportExport"));
    Page(Window->btnToolbarUsers, QStringLiteral("Benutzer"));
    Page(Window->btnToolbarUpdate, QStringLiteral("Softwareupdate"));
    EXPECT_TRUE(Window->gbUpdate->isVisible());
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
