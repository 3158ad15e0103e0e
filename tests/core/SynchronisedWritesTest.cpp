// Every INSERT and UPDATE that the programs write into a table the
// synchronisation carries must set lastchange, or the change never reaches
// the other database. The test reads the program sources and lists each such
// statement without it; the few that keep lastchange on purpose stand in the
// table below with their reason.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <set>

namespace {

// The tables a synchronisation run transfers.
const std::set<QString> SynchronisedTables{
    "users", "rights", "workgroups", "workgroupusers", "usergroups", "usergrouprights", "userusergroups",
    "todocategory", "projecttypes", "clients", "projects", "times", "todo", "history", "projectprogress",
    "userprojects", "contacts", "notes", "textphrases", "itemcategory", "itemunits", "catalogitems",
    "projectitems", "invoiceitems", "invoices", "reminders", "clientselection", "clientcategory",
    "clientclientcategory", "documentfolders", "documents", "documentprojects", "reportgroups", "reports",
    "reportworkgroups", "reportreportgroups"};

const char* const ScannedProgramFolders[] = {"base", "core", "controls", "timing", "trees", "projects", "records",
                                      "sync", "reports", "admin", "reportgen"};

struct TLastChangeExemption {
    const char* File;       // below the source root
    const char* Statement;  // a piece of the source line where the statement begins
    // A variable of the file whose column list holds lastchange; then the
    // statement counts once that list really holds it.
    const char* ColumnList;
    const char* Reason;
};

const TLastChangeExemption LastChangeExemptions[] = {
    {"core/FormLogin.cpp", "\"update users set password = ? where user_nr = ?\"", nullptr,
     "the same password turned into its hash at login: no edit, and a newer row would send it to the server"},
    {"timing/FormMainActivation.cpp", "\"update users set password = ? where user_nr = ?\"", nullptr,
     "completes the row the activation has just inserted with the file's lastchange"},
    {"timing/KLClasses.cpp", "\"update users set \") + UsersSQL", nullptr,
     "the user's recording state on this computer, not an edit of the user"},
    {"timing/KLClasses.cpp", "\"update users set activeproject_nr = NULL,activetodo_nr = NULL where user_nr = ?\"", nullptr,
     "the user's recording state on this computer, not an edit of the user"},
    {"timing/KLClasses.cpp", "\"update users set activetodo_nr = NULL where user_nr = ?\"", nullptr,
     "the user's recording state on this computer, not an edit of the user"},
    {"timing/KLTodoFuncs.cpp", "\"update users set activetodo_nr = NULL where user_nr = ?\"", nullptr,
     "the user's recording state on this computer, not an edit of the user"},
    {"timing/KLClassesLogin.cpp", "\"update users set lastlogout = :now, isloggedin = 0 where user_nr = ?\"", nullptr,
     "the login state, which a run never carries to the other database"},
    {"timing/KLClassesMaintenance.cpp", "\"update projects set minutesneeded = \")", nullptr,
     "totals rebuilt from the stamps, which each database rebuilds itself"},
    {"timing/KLClassesMaintenance.cpp", "\"update userprojects set minutesneeded = \")", nullptr,
     "totals rebuilt from the stamps, which each database rebuilds itself"},
    {"timing/KLTimestampOps.cpp", "\"update projects set minutesneeded = (select coalesce(sum(t.minutesneeded), 0)", nullptr,
     "totals rebuilt from the stamps, which each database rebuilds itself"},
    {"timing/KLTimestampOps.cpp", "\"update userprojects set minutesneeded = (select coalesce(sum(t.minutesneeded), 0)", nullptr,
     "totals rebuilt from the stamps, which each database rebuilds itself"},
    {"records/KLFuncsInvoice.cpp", "QString SQL = QStringLiteral(\"update invoiceitems set \")", nullptr,
     "a discarded invoice puts its items back as they were, their lastchange with them"},
    {"timing/KLClassesProject.cpp", "\"insert into history (\") + Columns", "Columns", nullptr},
    {"records/FormUserEdit.cpp", "\"insert into users (\") + Columns", "Columns", nullptr},
    {"records/KLFuncsInvoice.cpp", "\"insert into invoices (\") + Cols", "Cols", nullptr},
    {"records/KLFuncsInvoice.cpp", "\"insert into invoiceitems (\") + ItemColumns", "ItemColumns", nullptr},
    {"records/KLFuncsInvoice.cpp", "QString UpdateSQL = QStringLiteral(\"update invoiceitems set \")", "ItemColumns", nullptr},
    {"sync/KLFuncsDMS.cpp", "\"insert into documents (\") + Cols", "Cols", nullptr},
};

struct TSyncTableWrite {
    QString File;
    int Line = 0;
    QString Table;
    QString Text;  // the whole C++ statement from the SQL text on
    QString LineText;  // the source line where it begins
};

// From the opening quote at From to the end of the C++ statement: the first
// ";" outside string literals and parentheses, or the "{" of the block that
// follows the condition the statement stands in.
qsizetype CppStatementEnd(const QString& Source, qsizetype From)
{
    int Depth = 0;
    for (qsizetype I = From; I < Source.size(); ++I) {
        const QChar C = Source[I];
        if (C == u'"') {
            for (++I; I < Source.size() && Source[I] != u'"'; ++I)
                if (Source[I] == u'\\')
                    ++I;
        } else if (C == u'(') {
            ++Depth;
        } else if (C == u')') {
            --Depth;
        } else if (C == u';' && Depth <= 0) {
            return I;
        } else if (C == u'{' && Depth < 0 && QStringView(Source).left(I).trimmed().endsWith(u')')) {
            return I;  // the block of an if or a loop
        }
    }
    return Source.size();
}

QString ReadProgramSource(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

std::vector<TSyncTableWrite> WritesOfSynchronisedTables(const QString& Root)
{
    static const QRegularExpression Sql(QStringLiteral("\"\\s*(update|insert\\s+into)\\s+([A-Za-z_]+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    std::vector<TSyncTableWrite> Result;
    for (const char* Folder : ScannedProgramFolders) {
        QDirIterator It(Root + u'/' + QString::fromLatin1(Folder), {QStringLiteral("*.cpp")}, QDir::Files);
        while (It.hasNext()) {
            const QString Path = It.next();
            // The schema steps write the rows of a database that is still being built.
            if (Path.contains(QLatin1String("Patchlevel")))
                continue;
            const QString Source = ReadProgramSource(Path);
            for (auto M = Sql.globalMatch(Source); M.hasNext();) {
                const auto Match = M.next();
                const QString Table = Match.captured(2).toLower();
                if (!SynchronisedTables.count(Table))
                    continue;
                const qsizetype Start = Match.capturedStart();
                const qsizetype LineStart = Source.lastIndexOf(u'\n', Start) + 1;
                const qsizetype LineEnd = Source.indexOf(u'\n', Start);
                Result.push_back({Path.mid(Root.size() + 1), int(Source.left(Start).count(u'\n')) + 1, Table,
                                  Source.mid(Start, CppStatementEnd(Source, Start) - Start),
                                  Source.mid(LineStart, (LineEnd < 0 ? Source.size() : LineEnd) - LineStart)});
            }
        }
    }
    return Result;
}

bool WritesLastChange(const QString& Text)
{
    return Text.contains(QLatin1String("lastchange"), Qt::CaseInsensitive);
}

// Whether File assigns Variable a text that names lastchange.
bool ColumnListHoldsLastChange(const QString& Root, const QString& File, const QString& Variable)
{
    const QString Source = ReadProgramSource(Root + u'/' + File);
    const QRegularExpression Assign(QStringLiteral("\\b%1\\s*=\\s*QStringLiteral\\(").arg(Variable));
    for (auto M = Assign.globalMatch(Source); M.hasNext();) {
        const qsizetype Start = M.next().capturedStart();
        if (WritesLastChange(Source.mid(Start, CppStatementEnd(Source, Start) - Start)))
            return true;
    }
    return false;
}

const TLastChangeExemption* LastChangeExemptionOf(const TSyncTableWrite& W)
{
    for (const TLastChangeExemption& K : LastChangeExemptions)
        if (W.File == QLatin1String(K.File) && W.LineText.contains(QLatin1String(K.Statement)))
            return &K;
    return nullptr;
}

} // namespace

TEST(SynchronisedWrites, EveryInsertAndUpdateOfASynchronisedTableWritesLastchange)
{
    const QString Root = QStringLiteral(KL_SOURCE_ROOT_DIR);
    const std::vector<TSyncTableWrite> Writes = WritesOfSynchronisedTables(Root);
    // The scan finds the program's writes at all (a few hundred of them).
    ASSERT_GT(Writes.size(), 150u);

    std::set<const TLastChangeExemption*> Used;
    QStringList Missing;
    for (const TSyncTableWrite& W : Writes) {
        if (WritesLastChange(W.Text))
            continue;
        const TLastChangeExemption* K = LastChangeExemptionOf(W);
        if (K) {
            Used.insert(K);
            if (!K->ColumnList || ColumnListHoldsLastChange(Root, W.File, QString::fromLatin1(K->ColumnList)))
                continue;
        }
        Missing << QStringLiteral("%1:%2 (%3): %4").arg(W.File).arg(W.Line).arg(W.Table, W.Text.simplified().left(120));
    }
    EXPECT_TRUE(Missing.isEmpty()) << "statements without lastchange:\n" << Missing.join(u'\n').toStdString();

    for (const TLastChangeExemption& K : LastChangeExemptions)
        EXPECT_TRUE(Used.count(&K)) << "no longer in the sources: " << K.File << ": " << K.Statement;
}

TEST(SynchronisedWrites, TheScanSeesAStatementWithoutLastchange)
{
    // The statement end is found across concatenations and parentheses.
    const QString Source = QStringLiteral(
        "Exec(QStringLiteral(\"update todo set priority = ? \") + QStringLiteral(\"where todo_nr = ?\"), {P, (N)});\n"
        "Exec(QStringLiteral(\"update todo set x = 1\"), {}); QStringLiteral(\"lastchange\");");
    const qsizetype First = Source.indexOf(u'"');
    const QString Statement = Source.mid(First, CppStatementEnd(Source, First) - First);
    EXPECT_TRUE(Statement.endsWith(QLatin1String("{P, (N)})")));
    EXPECT_FALSE(WritesLastChange(Statement));
    const qsizetype Second = Source.indexOf(QLatin1String("\"update todo set x"));
    EXPECT_FALSE(WritesLastChange(Source.mid(Second, CppStatementEnd(Source, Second) - Second)));
}
