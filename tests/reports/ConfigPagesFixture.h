/*
 * Swaps process-wide state for objects owned by the test, builds a tree of named widgets and puts
 * the state back afterwards. SetUp runs the base fixture first, then installs the dialog
 * responder, a fresh configuration and an administrator with a new user number, and builds the
 * dialog last. Messages raised by the code under test are recorded and answered from a field, so a
 * test sets the wanted answer before the action and asks for the recorded text after it. Widgets
 * are found by object name.
 */
#pragma once
// A bare settings dialog: the pages and setting controls of the settings
// dialog under their object names, so that the master-data editors and the
// page actions can be driven without the dialog shell. On SQLite and
// MariaDB, through the real dialog layer; the session user is an
// administrator unless a test says otherwise.
#include "support/CoreFixtures.h"

#include "controls/dzDialogsExt.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "base/dzDialogHook.h"
#include "base/dzDb.h"
#include "ado/ADODB.h"
#include "base/dzNumbers.h"
#include "rtl/Classes.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

namespace kl::test {

class ConfigPagesTest : public PatchedDatabaseTest {
protected:
    struct Shown {
        QString Instruction;
        QString Content;
    };

    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        InstallDialogLayer();
        // The lambda captures this and reads Answer at each message, so a test can change the
        // reply between two actions. TearDown has to clear it before the fixture goes.
        DialogResponder = [this](TdzTaskDialog& D, const QString&) {
            Messages.push_back({D.Instruction, D.Content.trimmed()});
            // A message without that button (a notice) is closed with its first one.
            for (const auto& B : D.Buttons())
                if (B.Code == Answer)
                    return Answer;
            return D.Buttons().front().Code;
        };
        SavedConfiguration = Configuration;
        Config = std::make_unique<TConfiguration>();
        // The global only borrows Config. The saved pointer must go back before the fixture, and
        // Config with it, is destroyed.
        Configuration = Config.get();
        SavedUser = CurrentUserNr;
        SavedAdmin = CurrentUserIsAdmin;
        CurrentUserNr = NewGUIDString();
        CurrentUserIsAdmin = true;
        BuildDialog();
    }
    void TearDown() override
    {
        Dialog.reset();
        DialogResponder = nullptr;
        ModalFormResponder = nullptr;
        Configuration = SavedConfiguration;
        CurrentUserNr = SavedUser;
        CurrentUserIsAdmin = SavedAdmin;
        // SetUp saves no rights; they are emptied so that rights granted in one test do not reach
        // the next.
        UserRights.Clear();
        PatchedDatabaseTest::TearDown();
    }

    template <class W>
    W* Add(QWidget* Page, const char* Name)
    {
        auto* C = new W(Page);
        C->setObjectName(QLatin1String(Name));
        // Needs the layout that NewPage gave the page; layout() would be null on a plain QWidget.
        Page->layout()->addWidget(C);
        return C;
    }
    QWidget* NewPage(QTabWidget* Parent, const char* Name)
    {
        // Created without a parent, because addTab takes the page over into the tab widget.
        auto* P = new QWidget;
        P->setObjectName(QLatin1String(Name));
        new QVBoxLayout(P);
        Parent->addTab(P, QLatin1String(Name));
        return P;
    }
    void BuildDialog()
    {
        Dialog = std::make_unique<QDialog>();
        Dialog->setObjectName(QStringLiteral("frmConfig"));
        auto* pagecontrol = new QTabWidget(Dialog.get());
        pagecontrol->setObjectName(QStringLiteral("pagecontrol"));
        (new QVBoxLayout(Dialog.get()))->addWidget(pagecontrol);
        auto Sub = [&](const char* Page, const char* Control) {
            QWidget* P = NewPage(pagecontrol, Page);
            auto* T = new QTabWidget(P);
            T->setObjectName(QLatin1String(Control));
            P->layout()->addWidget(T);
            return T;
        };
        QTabWidget* pcData = Sub("tsData", "pcData");
        for (const char* Name : {"tsProjekttyp", "tstemplates", "tsTextBausteine", "tsTodoCategories"})
            NewPage(pcData, Name);
        QWidget* Dms = NewPage(pagecontrol, "tsDMS");
        Add<QCheckBox>(Dms, "chkbxDMSArchivAktiv");
        NewPage(pagecontrol, "tsReporting");
        QWidget* Backup = NewPage(pagecontrol, "tsBackup");
        // Radio buttons with the same parent exclude each other in Qt, so checking one of the
        // three clears the others.
        for (const char* Name : {"rbBackupEigeneDateien", "rbBackupOrdner", "rbBackupU3Stick"})
            Add<QRadioButton>(Backup, Name);
        for (const char* Name : {"edBackup", "edBackupSQL", "edBackuprechner"})
            Add<QLineEdit>(Backup, Name);
        Add<QCheckBox>(Backup, "chkbxAutobackup");
        Add<QCheckBox>(Backup, "chkbxBackupRechner");
        // The spin box clamps to this range: its initial 0 becomes 1, and setting 45 would give
        // 30.
        Add<QSpinBox>(Backup, "edBackupTage")->setRange(1, 30);
        NewPage(pagecontrol, "tsZusatzmodule");
        QTabWidget* pcSystem = Sub("tsSystem", "pcSystem");
        QWidget* Misc = NewPage(pcSystem, "tsSystemMisc");
        Add<QLineEdit>(Misc, "edReportPath");
        QWidget* Web = NewPage(pcSystem, "tsSystemWebserver");
        for (const char* Name : {"edWebServerURL", "edWebserverPort", "edWebServerUsername", "edWebServerPassword",
                                 "edProxyServer", "edProxyPort", "edProxyUsername", "edProxyPassword"})
            Add<QLineEdit>(Web, Name);
        for (const char* Name : {"chkbxWebserverUseLogin", "chkbxWebserverCompress", "chkbxProxyActive"})
            Add<QCheckBox>(Web, Name);
    }
    template <class W = QWidget>
    W* Control(const char* Name)
    {
        // Searches all levels below the dialog. A wrong name or a type that does not match W gives
        // null.
        return Dialog->findChild<W*>(QLatin1String(Name));
    }
    QWidget* Page(const char* Name) { return Control(Name); }

    QVariant Value(const QString& SQL, const QVariantList& Params = {})
    {
        auto D = OpenSQL(SQL, false, Conn.get(), Params);
        // Only the first field of the first row counts. An invalid QVariant comes back when there
        // is no dataset or no row.
        return D && !D->IsEmpty() ? D->Fields(0)->Value() : QVariant();
    }
    void Exec(const QString& SQL, const QVariantList& Params = {}) { Conn->Execute(SQL, Params); }
    bool Said(const QString& Part) const
    {
        // Matches case-sensitively and over all messages since SetUp, so earlier ones count too.
        for (const Shown& S : Messages)
            if (S.Content.contains(Part) || S.Instruction.contains(Part))
                return true;
        return false;
    }

    std::unique_ptr<QDialog> Dialog;
    std::vector<Shown> Messages;
    int Answer = 6;
    std::unique_ptr<TConfiguration> Config;
    TConfiguration* SavedConfiguration = nullptr;
    QString SavedUser;
    bool SavedAdmin = false;
};

} // namespace kl::test
