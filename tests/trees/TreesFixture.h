/*
 * Builds on the engine fixture and gives the tree and picker tests a common start: an
 * administrator as current user, Yes as the standard dialog answer and tree reading that no Escape
 * key can break off. Tests fill the database through the row helpers, which return the new key,
 * and then read the names back from a tree. SetUp and TearDown form a pair around global hooks, so
 * a derived fixture calls the base SetUp first and the base TearDown last. A separate helper turns
 * a report into plain text for comparison.
 */
#pragma once
// The engine's fixture (a patched database, a logged-in user, the dialog
// layer answered by a recorder) with clients and contacts to list.
#include "timing/EngineFixture.h"

#include "trees/dzKLTreeClients.h"

#include "base/dzDialogHook.h"
#include "base/dzFiles.h"
#include "core/KLFuncsSession.h"

#include "report/frxClass.h"
#include "report/frxExportPDF.h"

#include <QApplication>
#include <QProcess>
#include <QDialog>
#include <QLineEdit>

namespace kl::test {

// Prepares Report, exports it to PdfFile and reads it back with pdftotext
// (-layout) into Text; false when preparing or exporting fails.
inline bool ReportToPdfText(TfrxReport& Report, const QString& PdfFile, const QString& PdfToText, QString& Text)
{
    if (!Report.PrepareReport())
        return false;
    TfrxPDFExport Pdf;
    Pdf.FileName = PdfFile;
    if (!Pdf.Export(Report))
        return false;
    QProcess P;
    // The final "-" makes pdftotext write to standard output, from where the text is read; no text
    // file is left behind.
    P.start(PdfToText, {QStringLiteral("-layout"), PdfFile, QStringLiteral("-")});
    P.waitForFinished(30000);
    Text = QString::fromUtf8(P.readAllStandardOutput());
    return true;
}

// Tests fill this by position, as in {"Meier", 9, "REF-9"} for name, id and reference, so the
// order of the members is part of its use. Members left out take the defaults given here.
struct TClientRow {
    QString Name;
    int Id = 0;
    QString Reference{};
    bool Active = true;
    QString Info{};
    QString Keywords{};
    QString Userdef7{};
    int RelationState = 0;
};

class TreesTest : public EngineTest {
public:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A fatal failure in the base SetUp returns normally to this point, so it has to be asked
        // for before going on.
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserIsAdmin = true;
        Answer = mrYes;
        // The hook is shared by all trees of the process; the previous function is kept so that
        // TearDown can put it back.
        SavedEscape = TdzKLCustomTree::ReadEscapeCheck();
        TdzKLCustomTree::ReadEscapeCheck() = [] { return false; };
    }
    void TearDown() override
    {
        // Empty when SetUp stopped early; the hook was not replaced then and must not be
        // overwritten with nothing.
        if (SavedEscape)
            TdzKLCustomTree::ReadEscapeCheck() = SavedEscape;
        // Responders often capture locals of a test by reference, so they must be gone before the
        // next test opens a dialog.
        ModalFormResponder = nullptr;
        ExportSQLToCSVHook = nullptr;
        CurrentUserIsAdmin = false;
        EngineTest::TearDown();
    }

    QString AddClient(const TClientRow& S)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into clients (client_nr, clientname, clientid, clientreference, active, info, keywords, "
                            "userdefined7, relationstate) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {Nr, S.Name, S.Id, S.Reference, int(S.Active), S.Info, S.Keywords, S.Userdef7, S.RelationState});
        return Nr;
    }
    // A contact of the client; Column = Value for each pair.
    QString AddContact(const QString& ClientNr, const std::vector<std::pair<QString, QString>>& Values,
                       bool Cancelled = false)
    {
        const QString Nr = NewGUIDString();
        // Columns, marks and bound values grow in step: two pairs give four columns, "?, ?, ?, ?"
        // and four values. The column names go into the statement as they are; only the values are
        // bound.
        QString Cols = QStringLiteral("contact_nr, client_nr"), Marks = QStringLiteral("?, ?");
        QVariantList P{Nr, ClientNr};
        for (const auto& [C, V] : Values) {
            Cols += QStringLiteral(", ") + C;
            Marks += QStringLiteral(", ?");
            P << V;
        }
        Exec(QStringLiteral("insert into contacts (") + Cols + QStringLiteral(") values (") + Marks + QStringLiteral(")"), P);
        // The time is SQL text from SQLDateTime rather than a bound value, so it is set by a
        // statement of its own.
        if (Cancelled)
            Exec(QStringLiteral("update contacts set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where contact_nr = ?"), {Nr});
        return Nr;
    }
    // The client names of the tree's client nodes in tree order.
    static QStringList Names(const TdzKLTreeClients& T)
    {
        QStringList L;
        T.ForEachNode([&](const QModelIndex& I) {
            if (const TClientRec* R = T.Rec(I); R && R->Nodetype == ntClient)
                L << R->clientname;
        });
        return L;
    }
    void AnswerInput(const QString& Text)
    {
        // Text is captured by value, since the responder runs after this method has returned. A
        // dialog without the field edValue is cancelled.
        ModalFormResponder = [Text](QDialog& F) {
            auto* E = F.findChild<QLineEdit*>(QStringLiteral("edValue"));
            if (!E)
                return int(mrCancel);
            E->setText(Text);
            F.accept();
            return int(mrOk);
        };
    }

    std::function<bool()> SavedEscape;
};

} // namespace kl::test
