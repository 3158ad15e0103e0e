#include "sync/KLFuncsDMS.h"

#include "sync/FormDocument.h"

#include "base/dzDb.h"
#include "base/dzFiles.h"
#include "base/dzNumbers.h"
#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "core/KLFuncsSession.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLEngineSQL.h"

#include "rtl/SysUtils.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace kl {

const QString CentralDocumentFolder = QStringLiteral("{11111111-1111-1111-1111-111111111111}");

namespace {

struct Busy {
    Busy() { BeginWait(); }
    ~Busy() { EndWait(); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

QVariant KeyOrNull(const QString& Key) { return Key.isEmpty() ? QVariant() : QVariant(Key); }
QVariant TextOrNull(const QString& Text) { return Text.isEmpty() ? QVariant() : QVariant(Text); }

} // namespace

bool IsStoredDocumentType(TDocumentType Type)
{
    return Type == TDocumentType::dtDatabase || Type == TDocumentType::dtDatabaseReadOnly;
}

bool ReadDocumentFile(const QString& FileName, TNewDocument& Doc, QString& Error)
{
    QFile F(FileName);
    if (!QFileInfo(FileName).isFile() || !F.open(QIODevice::ReadOnly)) {
        Error = F.errorString();
        return false;
    }
    // Content, size and date come from this one read, so they agree.
    const TDateTime Date = FileDateTime(FileName);
    QByteArray Bytes = F.readAll();
    if (F.error() != QFileDevice::NoError) {
        Error = F.errorString();
        return false;
    }
    QBuffer In(&Bytes), Out;
    In.open(QIODevice::ReadOnly);
    Out.open(QIODevice::ReadWrite);
    try {
        CompressStream(In, Out, TCompressionLevel::clFastest);
    } catch (const std::exception& E) {
        Error = QString::fromUtf8(E.what());
        return false;
    }
    Doc.Content = Out.data();
    Doc.FileSize = Bytes.size();
    Doc.FileDate = Date;
    Doc.FileName = ExtractFileName(FileName);
    return true;
}

int NextDocumentNumber()
{
    const int N = engine::FieldInt(QStringLiteral("select (max(documentnumber)+1) as docnumber from documents"),
                                   QStringLiteral("docnumber"), {}, 1);
    return N < 1 ? 1 : N;
}

bool InsertDocumentWithLink(const TNewDocument& Doc, const QString& Project_nr, QString& Client_nr)
{
    const Busy Wait;
    QString Parent;
    if (!Project_nr.isEmpty()) {
        auto P = engine::Open(QStringLiteral("select parent_project_nr, client_nr from projects where project_nr = ?"),
                              {Project_nr});
        if (!P->Eof()) {
            Parent = P->FieldByName(QStringLiteral("parent_project_nr"))->AsString();
            if (Client_nr.isEmpty())
                Client_nr = P->FieldByName(QStringLiteral("client_nr"))->AsString();
        }
    }
    if (Client_nr.isEmpty())
        Client_nr = NumberedGUID(1);   // the placeholder client of records without one

    const bool Stored = IsStoredDocumentType(Doc.Type);
    QString Cols = QStringLiteral("document_nr, documentnumber, type, filename, filecontent, filedate, filesize, title, "
                                  "keywords, parameter, comment, documentfolder_nr, securitylevel, ShowInTimepanel, "
                                  "ProjectGlobal, date_created, creator_nr, LastChange");
    QString Marks = QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, NULL, ?, ?, ?, ?, :now, ?, :utcnow");
    QVariantList P{Doc.Document_nr,
                   Doc.DocumentNumber > 0 ? QVariant(Doc.DocumentNumber) : QVariant(),
                   int(Doc.Type),
                   Doc.FileName,
                   Stored ? QVariant(Doc.Content) : QVariant(),
                   Stored ? engine::DateOrNullParam(Doc.FileDate) : QVariant(),
                   Stored ? QVariant(int(Doc.FileSize)) : QVariant(),
                   Doc.Title,
                   TextOrNull(Doc.Parameter),
                   Doc.Folder_nr.isEmpty() ? CentralDocumentFolder : Doc.Folder_nr,
                   Doc.SecurityLevel,
                   int(Doc.ShowInTimepanel),
                   int(Doc.ProjectGlobal),
                   CurrentUserNr};
    if (ColumnExists(QStringLiteral("documents"), QStringLiteral("LastChangeBy_Nr"))) {
        Cols += QStringLiteral(", LastChangeBy_Nr");
        Marks += QStringLiteral(", ?");
        P << CurrentUserNr;
    }

    engine::Transaction T;
    if (!engine::Exec(QStringLiteral("insert into documents (") + Cols + QStringLiteral(") values (") + Marks
                          + QStringLiteral(")"),
                      P))
        return false;
    if (!engine::Exec(QStringLiteral("insert into documentprojects (documentproject_nr, project_nr, parent_project_nr, "
                                     "document_nr, date_created, creator_nr, client_nr, LastChange) "
                                     "values (?, ?, ?, ?, :now, ?, ?, :utcnow)"),
                      {NewGUIDString(), KeyOrNull(Project_nr), KeyOrNull(Parent), Doc.Document_nr, CurrentUserNr,
                       Client_nr}))
        return false;
    T.Commit();
    return true;
}

bool AddDocumentToProject(QString FileName, QString& Document_nr, QString& Project_nr, QString& Client_nr,
                          TDocumentType DocumentType, bool LockType, const QString& Parameter, QWidget* Owner)
{
    if (FileName.isEmpty()
        && !SelectFileDialog(QStringLiteral("Datei wählen"), QStringLiteral("Alle Dateien (*.*)|*.*"), FileName, Owner,
                             false))
        return false;
    if (FileName.isEmpty())
        return false;
    TNewDocument Doc;
    if (!ShowDocumentAdd(FileName, Document_nr, Project_nr, Client_nr, DocumentType, LockType, Parameter, QString(),
                         Doc))
        return false;
    return InsertDocumentWithLink(Doc, Project_nr, Client_nr);
}

void InstallDocumentStore()
{
    AddDocumentToProjectHook = [](TAddDocumentRequest& R) {
        return AddDocumentToProject(R.FileName, R.Document_nr, R.Project_nr, R.Client_nr, R.DocumentType,
                                    R.TypeLocked, R.Parameter, R.Owner);
    };
}

} // namespace kl
