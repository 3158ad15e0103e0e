// Lists to files and clients from files, each against the plainest code that
// does the same work, on SQLite and (with KL_TEST_MYSQL) on MariaDB:
//   - Stamps time stamps to CSV against a forward-only QSqlQuery writing the same text;
//   - XlsxRows rows to XLSX against libxlsxwriter writing the same cells directly;
//   - ImportLines CSV lines imported as clients against bound INSERTs of the same rows in one
//     transaction, each way twice (ours, plain, plain, ours), the better time counting.
// Prints the times and their ratios.
//
//   kl_exportimport_bench [stamps] [xlsx rows] [import lines]

#include "sync/FormImportCSV.h"
#include "BenchTimer.h"
#include "sync/KLFuncsExport.h"

#include "ado/ADODB.h"
#include "ado/DB.h"
#include "base/dzCSV.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzTaskDialog.h"
#include "core/KLFuncsPatchlevel.h"
#include "support/TestDatabases.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

using kl::bench::Clock;
using kl::bench::Seconds;

void Report(const char* What, double Ours, double Plain, double Limit)
{
    const double Ratio = Plain > 0 ? Ours / Plain : 0.0;
    std::printf("%s: %.3f s against %.3f s, ratio %.2f (at most %.0f: %s)\n", What, Ours, Plain, Ratio, Limit,
                Ratio <= Limit ? "met" : "NOT met");
}

const char* const StampSQL = "select times_nr, fromtime, tilltime, minutesneeded, comment from times";

void FillStamps(TADOConnection* Conn, int Rows)
{
    Conn->Execute(QStringLiteral("delete from times"));
    Conn->BeginTrans();
    for (int I = 0; I < Rows; ++I) {
        const int Day = 1 + I % 28, Hour = 6 + I % 12;
        const QString From = QStringLiteral("2026-03-%1 %2:00:00").arg(Day, 2, 10, QChar('0')).arg(Hour, 2, 10, QChar('0'));
        Conn->Execute(QStringLiteral("insert into times (times_nr, fromtime, tilltime, minutesneeded, comment) "
                                     "values (?, ?, ?, ?, ?)"),
                      {NewGUIDString(), From, From, 45, QStringLiteral("Eintrag Nr. %1 für Müller").arg(I)});
    }
    Conn->CommitTrans();
}

// The same text as the export, from a bare query.
double PlainCSV(QSqlDatabase Db, const QString& FileName)
{
    const auto Start = Clock::now();
    QSqlQuery Q(Db);
    Q.setForwardOnly(true);
    Q.exec(QString::fromLatin1(StampSQL));
    TCSVWriter W;
    W.Open(FileName);
    W.WriteLine(QStringLiteral("FROMTIME;TILLTIME;MINUTESNEEDED;COMMENT"));
    while (Q.next()) {
        const QDateTime F = Q.value(1).toDateTime(), T = Q.value(2).toDateTime();
        W.WriteLine(QStringLiteral("\"%1\";\"%2\";%3;\"%4\"")
                        .arg(F.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                             T.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), Q.value(3).toString(),
                             Q.value(4).toString().replace(QLatin1Char('"'), QStringLiteral("\"\""))));
    }
    W.Close();
    return Seconds(Start);
}

double PlainXlsx(int Rows, const QString& FileName)
{
    const auto Start = Clock::now();
    lxw_workbook* B = workbook_new(QFile::encodeName(FileName).constData());
    lxw_worksheet* S = workbook_add_worksheet(B, nullptr);
    for (int I = 0; I < Rows; ++I) {
        worksheet_write_number(S, lxw_row_t(I + 1), 0, I, nullptr);
        worksheet_write_number(S, lxw_row_t(I + 1), 1, 1.5 * I, nullptr);
        worksheet_write_string(S, lxw_row_t(I + 1), 2, QStringLiteral("Zeile %1 für Müller").arg(I).toUtf8().constData(),
                               nullptr);
        worksheet_write_number(S, lxw_row_t(I + 1), 3, 46000 + I % 300, nullptr);
    }
    workbook_close(B);
    return Seconds(Start);
}

double OursXlsx(int Rows, const QString& FileName)
{
    TDataSet D;
    D.AddFieldDef(QStringLiteral("n"), ftInteger);
    D.AddFieldDef(QStringLiteral("f"), ftFloat);
    D.AddFieldDef(QStringLiteral("s"), ftString, 80);
    D.AddFieldDef(QStringLiteral("d"), ftDate);
    for (int I = 0; I < Rows; ++I)
        D.AppendRecord({I, 1.5 * I, QStringLiteral("Zeile %1 für Müller").arg(I), double(46000 + I % 300)});
    QString Name = FileName;
    const auto Start = Clock::now();
    ExportDatasetToExcel(nullptr, &D, QString(), false, Name);
    return Seconds(Start);
}

// The clients of an earlier round; the built-in ones stay.
void RemoveBenchClients(TADOConnection* Conn)
{
    Conn->Execute(QStringLiteral("delete from contacts where client_nr in (select client_nr from clients "
                                 "where clientname like 'Kunde %')"));
    Conn->Execute(QStringLiteral("delete from clients where clientname like 'Kunde %'"));
}

// The rows the import writes for the lines of the file, as bound INSERTs in
// one transaction: each client with its one contact, every column the import
// fills (those of unmapped fields null), the creation day and the change time
// as the import gives them.
double PlainImport(TADOConnection* Conn, int Lines)
{
    const QString Today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    const QVariant Null;
    const auto Start = Clock::now();
    Conn->BeginTrans();
    for (int I = 0; I < Lines; ++I) {
        const QString C = NewGUIDString();
        const QString Changed = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        const QString Client = QStringLiteral("Kunde %1 Müller").arg(I + 1);
        Conn->Execute(QStringLiteral("insert into clients (client_nr, clientid, clientreference, date_created, active, "
                                     "clientname, vatid, keywords, info, lastchange) values (?, ?, ?, ?, 1, ?, ?, ?, ?, ?)"),
                      {C, I + 1, Null, Today, Client, Null, Null, Null, Changed});
        Conn->Execute(QStringLiteral("insert into contacts (name, phone1, fax, email1, mobile, address1, address2, city, "
                                     "country, zip, website, salutation, state, birthday, lastchange, contact_nr, "
                                     "client_nr, imported, active, date_created, description, contacttype) "
                                     "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, null, ?, ?, ?, 1, 1, ?, 'Anschrift', 0)"),
                      {Client, QStringLiteral("0221 %1").arg(I + 1), Null, Null, Null, Null, Null, QStringLiteral("Köln"),
                       Null, Null, Null, 0, Null, Changed, NewGUIDString(), C, Today});
    }
    Conn->CommitTrans();
    return Seconds(Start);
}

bool RunOn(TestDbKind Kind, int Stamps, int XlsxRows, int Lines)
{
    TestDatabase Db(Kind);
    auto Conn = Db.Connect();
    MainConnection = Conn.get();
    CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    if (!UpdateDatabaseStructure(nullptr, false)) {
        std::fprintf(stderr, "the database did not reach the patch level\n");
        return false;
    }
    std::printf("--- %s\n", Kind == TestDbKind::SQLite ? "SQLite" : "MariaDB");
    QTemporaryDir Dir;
    QSqlDatabase Q = Conn->Database();

    FillStamps(Conn.get(), Stamps);
    QString Csv = Dir.filePath(QStringLiteral("times.csv"));
    auto Start = Clock::now();
    ExportSQLToCSV(nullptr, QStringLiteral("times"), QString::fromLatin1(StampSQL), true, false, true,
                   QStringLiteral(";"), Csv);
    const double OurCsv = Seconds(Start);
    Report(qPrintable(QStringLiteral("%1 time stamps to CSV").arg(Stamps)), OurCsv,
           PlainCSV(Q, Dir.filePath(QStringLiteral("plain.csv"))), 2);

    if (Kind == TestDbKind::SQLite)
        Report(qPrintable(QStringLiteral("%1 rows to XLSX").arg(XlsxRows)),
               OursXlsx(XlsxRows, Dir.filePath(QStringLiteral("ours.xlsx"))),
               PlainXlsx(XlsxRows, Dir.filePath(QStringLiteral("plain.xlsx"))), 2);

    // The import file and the same rows as bound INSERTs.
    QStringList File{QStringLiteral("Nr;Name;Ort;Telefon")};
    for (int I = 0; I < Lines; ++I)
        File << QStringLiteral("%1;Kunde %1 Müller;Köln;0221 %1").arg(I + 1);
    const QString Name = Dir.filePath(QStringLiteral("clients.csv"));
    {
        QFile F(Name);
        F.open(QIODevice::WriteOnly);
        F.write(File.join(QStringLiteral("\r\n")).toUtf8());
    }
    TfrmImportCSV Form;
    Form.show();
    Form.cbTrennzeichen->setCurrentIndex(0);
    Form.chkbxFieldnamesIncluded->setChecked(true);
    Form.edFilename->setText(Name);
    Form.LoadFile();
    Form.SetMapping(0, 0);
    Form.SetMapping(2, 1);
    Form.SetMapping(10, 2);
    Form.SetMapping(13, 3);
    // Each way twice, in the order ours, plain, plain, ours, each on the
    // emptied tables: the first run grows the database file, the later ones
    // reuse its freed pages, and a change of the machine's load meets both
    // alike. The better time of each counts.
    double OurImport = 1e9, Plain = 1e9;
    int Imported = 0;
    for (int Round = 0; Round < 4; ++Round) {
        RemoveBenchClients(Conn.get());
        if (Round == 0 || Round == 3) {
            Start = Clock::now();
            Form.Import();
            OurImport = std::min(OurImport, Seconds(Start));
            Imported = Form.ImportedNew();
        } else {
            Plain = std::min(Plain, PlainImport(Conn.get(), Lines));
        }
    }
    RemoveBenchClients(Conn.get());
    std::printf("imported: %d of %d\n", Imported, Lines);
    Report(qPrintable(QStringLiteral("%1 CSV lines imported").arg(Lines)), OurImport, Plain, 3);
    MainConnection = nullptr;
    return Imported == Lines;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const int Stamps = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int XlsxRows = argc > 2 ? std::atoi(argv[2]) : 65000;
    const int Lines = argc > 3 ? std::atoi(argv[3]) : 10000;
    TaskDialogHandler = [](const TTaskDialogRequest& R) {
        if (R.Icon == tiError)
            std::fprintf(stderr, "dialog: %s\n", qPrintable(R.Content));
        return 6;
    };
    InstallDialogLayer();
    DialogResponder = [](TdzTaskDialog& D, const QString&) {
        if (D.Instruction.contains(QStringLiteral("fehler"), Qt::CaseInsensitive))
            std::fprintf(stderr, "dialog: %s\n", qPrintable(D.Content));
        return (D.CommonButtons & cbYes) ? 6 : 1;
    };
    bool Ok = RunOn(TestDbKind::SQLite, Stamps, XlsxRows, Lines);
    if (!qEnvironmentVariableIsEmpty("KL_TEST_MYSQL"))
        Ok = RunOn(TestDbKind::MySQL, Stamps, XlsxRows, Lines) && Ok;
    return Ok ? 0 : 1;
}
