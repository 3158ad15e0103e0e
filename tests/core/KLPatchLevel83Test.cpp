// Level 83 on a database that stands at level 82: the document contents
// become bytes and keep what they held, and the unique index of live
// invoice numbers is made, or, where live invoices share a number, the
// duplicates are named once and the level is reached all the same.

#include "core/KLFuncsPatchlevel.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "support/BaseFixtures.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <gtest/gtest.h>

using namespace kl;
using kl::test::DialogRecorder;
using kl::test::TestDbKind;

namespace {

class PatchLevel83Test : public kl::test::DatabaseTest {
protected:
    void SetUp() override
    {
        KL_REQUIRE_DB(GetParam());
        // A database at the program's level (a clone of the run's patched
        // template), taken back to the state of level 82.
        ASSERT_TRUE(kl::test::EnsurePatchedDatabase(Db, GetParam()));
        Conn = Db->Connect();
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
        SetSQLTypeNames(-1);
        const bool My = GetParam() == TestDbKind::MySQL;
        Conn->Execute("drop index InvoicesNumberIndex" + QString(My ? " on invoices" : ""));
        if (My) {
            Conn->Execute("alter table invoices drop column invoicenumber_live");
            Conn->Execute("alter table documents modify column filecontent LONGTEXT NULL");
        } else {
            ASSERT_TRUE(ChangeColumnType("documents", "filecontent", SQLTypeMemo, QString(), false, nullptr));
        }
        Conn->Execute("update system set patchlevel = 82");
        Conn->Execute("delete from patchlog where newpatchlevel >= 83");
        Conn->Execute("insert into documents (document_nr, filename, filecontent) values (?, 'a.txt', ?)",
                      {DocNr, QString("Grüße")});
    }
    void TearDown() override
    {
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        DatabaseTest::TearDown();
    }

    void AddInvoice(const QString& Number, bool Cancelled = false)
    {
        Conn->Execute(QString("insert into invoices (invoice_nr, invoicenumber, storniert) values (?, ?, %1)")
                          .arg(Cancelled ? "'2026-01-01 00:00:00'" : "NULL"),
                      {NewGUIDString(), Number});
    }
    int Count(const QString& SQL, const QVariantList& Params = {})
    {
        return OpenSQLFieldValue(SQL, "anzahl", 0, false, nullptr, Params).toInt();
    }
    // Inserting a second live invoice with Number: true when it was refused.
    bool DuplicateRefused(const QString& Number)
    {
        try {
            AddInvoice(Number);
            return false;
        } catch (const std::exception&) {
            return true;
        }
    }

    const QString DocNr = NewGUIDString();
    kl::test::PatchEnginePausesOff NoPauses;
};

} // namespace

TEST_P(PatchLevel83Test, ContentsBecomeBytesAndInvoiceNumbersUnique)
{
    AddInvoice("R-1");
    AddInvoice("R-2", true);
    AddInvoice("R-2");
    DialogRecorder Dialogs;
    EXPECT_TRUE(UpdateDatabaseStructure(nullptr, false));
    EXPECT_TRUE(Dialogs.Requests.empty()) << Dialogs.Requests.front().Content.toStdString();
    EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel);

    auto DS = OpenSQL("select filecontent from documents where document_nr = ?", false, nullptr, {DocNr});
    TField* F = DS->FieldByName("filecontent");
    EXPECT_EQ(F->DataType(), ftBlob);
    EXPECT_EQ(F->AsBytes(), QString("Grüße").toUtf8());

    EXPECT_TRUE(DuplicateRefused("R-1"));
    EXPECT_FALSE(DuplicateRefused("R-3"));
}

TEST_P(PatchLevel83Test, SharedNumbersAreNamedOnceAndTheLevelIsReached)
{
    AddInvoice("R-7");
    AddInvoice("R-7");
    AddInvoice("R-9");
    AddInvoice("R-9");
    AddInvoice("R-9");
    DialogRecorder Dialogs;
    EXPECT_TRUE(UpdateDatabaseStructure(nullptr, false));
    EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel);
    int Named = 0;
    for (const auto& R : Dialogs.Requests)
        if (R.Content.contains("R-7")) {
            ++Named;
            EXPECT_TRUE(R.Content.contains("R-9"));
        }
    EXPECT_EQ(Named, 1);
    EXPECT_EQ(Count("select count(*) as anzahl from logbook where logtext like ?", {"%R-7, R-9%"}), 1);
    EXPECT_EQ(Count("select count(*) as anzahl from patchlog where newpatchlevel = 83 and successfull = 1"), 1);
    // Without the index a further duplicate still goes in; the contents changed anyway.
    EXPECT_FALSE(DuplicateRefused("R-7"));
    auto DS = OpenSQL("select filecontent from documents where document_nr = ?", false, nullptr, {DocNr});
    EXPECT_EQ(DS->FieldByName("filecontent")->DataType(), ftBlob);
}

KL_INSTANTIATE_DB_TESTS(PatchLevel83Test);
