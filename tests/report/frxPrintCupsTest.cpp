// Printing to a real print queue: a CUPS server of the test's own, started in
// the build folder on a loopback port, with a raw queue whose jobs are kept in
// its spool folder. The print itself runs in a child process, since the
// printing library reads the server address once per process.
#include "report/frxClass.h"
#include "report/frxPrint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>
#include <grp.h>
#include <pwd.h>

using namespace kl;

namespace {

// Set in the child's environment by PrintsToARawQueue. Both tests look at it, so one test program
// can play the parent and the child without running the wrong half.
const char* const ChildServerVar = "KL_TEST_CUPS_CHILD";
const QString QueueName = QStringLiteral("KelvoRaw");

// Listening on port 0 lets the system pick a free port. The probe closes on return, so that cupsd
// can bind the same number afterwards; 0 comes back when listening fails.
int FreeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

// The count is compared in UTF-8 bytes, not in characters: a path with one "ü" is a byte longer
// than its QString. Missing folders are not created here.
bool WriteFile(const QString& Path, const QString& Text)
{
    QFile f(Path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Text.toUtf8()) == Text.toUtf8().size();
}

// A cupsd of its own: configuration, spool, logs and queues below Root.
class TCupsServer {
public:
    TCupsServer(const QString& Root, int Port) : Root(Root), Port(Port) {}
    // Also runs when an ASSERT leaves the test early, so no scheduler outlives it. cupsd gets five
    // seconds to end by itself before it is killed.
    ~TCupsServer()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.terminate();
            if (!Process.waitForFinished(5000)) Process.kill();
        }
    }

    // The Listen line, lpadmin's -h and the child's CUPS_SERVER all take this text, so the three
    // cannot drift apart.
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(Port); }
    QString Spool() const { return Root + QStringLiteral("/spool"); }

    // True means that the queue exists, not merely that cupsd runs. On false, Error holds the
    // reason: the files, the process start, or the last answer of lpadmin together with cupsd's
    // output if it has ended.
    bool Start(QString& Error)
    {
        // This also creates Root itself, which has to be there before WriteFile puts the two
        // configuration files into it.
        for (const char* sub : {"spool", "cache", "state", "tmp", "log", "ppd"})
            QDir().mkpath(Root + QLatin1Char('/') + QLatin1String(sub));
        const QString allow = QStringLiteral("  Order allow,deny\n  Allow from 127.0.0.1\n");
        // PreserveJobFiles keeps the document after the job is done; the test reads it from the
        // spool afterwards. The access lines fill %2 in all three sections, and DefaultAuthType
        // None lets lpadmin work without a password.
        const QString conf = QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nDefaultAuthType None\n"
                                            "PreserveJobFiles Yes\nPreserveJobHistory Yes\n"
                                            "<Location />\n%2</Location>\n<Location /admin>\n%2</Location>\n"
                                            "<Policy default>\n  <Limit All>\n  %2  </Limit>\n</Policy>\n")
                                 .arg(Address(), allow);
        QString files = QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                                       "TempDir %1/tmp\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                       "PageLog %1/log/page_log\nFileDevice Yes\n")
                            .arg(Root);
        if (geteuid() != 0) {
            // Not root: the scheduler runs its helpers as the same user.
            const passwd* pw = getpwuid(geteuid());
            const group* gr = getgrgid(getegid());
            // A user or group id without an entry gives null; then none of the three lines is
            // written and cupsd keeps its defaults.
            if (pw && gr)
                files += QStringLiteral("User %1\nGroup %2\nSystemGroup %2\n")
                             .arg(QString::fromLocal8Bit(pw->pw_name), QString::fromLocal8Bit(gr->gr_name));
        } else {
            files += QStringLiteral("SystemGroup root\n");
        }
        if (!WriteFile(Root + QStringLiteral("/cupsd.conf"), conf) ||
            !WriteFile(Root + QStringLiteral("/cups-files.conf"), files)) {
            Error = QStringLiteral("Konfiguration nicht geschrieben");
            return false;
        }
        Process.setProcessChannelMode(QProcess::MergedChannels);
        // With -f cupsd stays in the foreground. Otherwise it would detach, and Process would
        // watch a program that has already ended.
        Process.start(Cupsd(), {QStringLiteral("-f"), QStringLiteral("-c"), Root + QStringLiteral("/cupsd.conf"),
                                QStringLiteral("-s"), Root + QStringLiteral("/cups-files.conf")});
        if (!Process.waitForStarted(5000)) {
            Error = Process.errorString();
            return false;
        }
        // The queue can be added as soon as the scheduler answers.
        for (int i = 0; i < 100; ++i) {
            QProcess admin;
            admin.setProcessChannelMode(QProcess::MergedChannels);
            // After -p, -E means enable the queue and accept jobs; before it, the same letter
            // would ask for encryption. The raw model adds no filter, so the spool keeps what the
            // printing library sent.
            admin.start(QStandardPaths::findExecutable(QStringLiteral("lpadmin"), {QStringLiteral("/usr/sbin")}),
                        {QStringLiteral("-h"), Address(), QStringLiteral("-p"), QueueName, QStringLiteral("-E"),
                         QStringLiteral("-v"), QStringLiteral("file:///dev/null"), QStringLiteral("-m"),
                         QStringLiteral("raw")});
            admin.waitForFinished(10000);
            if (admin.exitStatus() == QProcess::NormalExit && admin.exitCode() == 0) return true;
            Error = QString::fromLocal8Bit(admin.readAll()).trimmed();
            // Once cupsd has ended, further tries are pointless; its own output usually tells more
            // than lpadmin's failed connection.
            if (Process.state() == QProcess::NotRunning) {
                Error += QStringLiteral(" / cupsd: ") + QString::fromLocal8Bit(Process.readAll());
                return false;
            }
            QThread::msleep(100);
        }
        return false;
    }

    static QString Cupsd() { return QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin")}); }

private:
    QString Root;
    int Port;
    QProcess Process;
};

// The report the child prints: a title and forty rows.
void BuildReport(TfrxReport& Report, TfrxMemoryDataSource& Rows)
{
    // The rows read "Druckzeile 1" to "Druckzeile 40". The report is handed the address of Rows,
    // so the caller has to keep them alive while it prepares.
    for (int i = 1; i <= 40; ++i) Rows.AddRow({TfrxValue::Str(QStringLiteral("Druckzeile %1").arg(i))});
    Report.AddDataSet(QStringLiteral("sqlquery"), &Rows);
    TfrxReportPage* page = Report.AddPage(QStringLiteral("Page1"));
    // The page takes ownership of the band. The pointer returned stays good when Bands grows,
    // since the vector moves the unique_ptr and not the band.
    auto band = [&](std::unique_ptr<TfrxBand> b, const QString& name, double top) {
        b->Name = name;
        b->Top = top;
        b->Height = 20;
        b->Parent = page;
        page->Bands.push_back(std::move(b));
        return page->Bands.back().get();
    };
    auto* title = band(std::make_unique<TfrxBand>(btReportTitle), QStringLiteral("klreport"), 0)->Add<TfrxMemoView>(QStringLiteral("memTitle"));
    title->Text = QStringLiteral("Kelvo Druckwarteschlange");
    title->Width = 400;
    title->Height = 20;
    auto* md = static_cast<TfrxDataBand*>(band(std::make_unique<TfrxDataBand>(btMasterData), QStringLiteral("MasterData"), 30));
    md->DataSet = Report.FindDataSet(QStringLiteral("sqlquery"));
    auto* row = md->Add<TfrxMemoView>(QStringLiteral("memRow"));
    row->Text = QStringLiteral("[<sqlquery.\"name\">]");
    row->Width = 300;
    row->Height = 20;
}

} // namespace

// Runs only as the child of the test below, with CUPS_SERVER set.
TEST(frxPrintCups, ChildPrintsToTheQueue)
{
    if (qEnvironmentVariableIsEmpty(ChildServerVar)) GTEST_SKIP() << "runs as the child of PrintsToARawQueue";
    // The queue is looked up on the server named by CUPS_SERVER, which therefore has to be in the
    // environment before this process starts.
    const QPrinterInfo info = QPrinterInfo::printerInfo(QueueName);
    ASSERT_FALSE(info.isNull()) << "queue not seen";
    TfrxReport report;
    TfrxMemoryDataSource rows{{QStringLiteral("name")}};
    BuildReport(report, rows);
    ASSERT_TRUE(report.PrepareReport()) << report.Errors.join(u'\n').toStdString();
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Kelvo Testdruck"));
    QString error;
    ASSERT_TRUE(frxPrintPages(*report.PreparedPages(), printer, error)) << error.toStdString();
}

TEST(frxPrintCups, PrintsToARawQueue)
{
    if (!qEnvironmentVariableIsEmpty(ChildServerVar)) GTEST_SKIP() << "the child only prints";
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (TCupsServer::Cupsd().isEmpty() || pdftotext.isEmpty())
        GTEST_SKIP() << "cupsd (cups-daemon) or pdftotext (poppler-utils) is not installed";
    const QString root = QCoreApplication::applicationDirPath() + QStringLiteral("/cups-%1").arg(getpid());
    QDir(root).removeRecursively();
    TCupsServer server(root, FreeLoopbackPort());
    QString error;
    ASSERT_TRUE(server.Start(error)) << error.toStdString();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildServerVar), QStringLiteral("1"));
    env.insert(QStringLiteral("CUPS_SERVER"), server.Address());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=frxPrintCups.ChildPrintsToTheQueue")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    // A skipped test, or a filter that matches nothing, also exits with 0. Only googletest's OK
    // line shows that the child has printed.
    ASSERT_TRUE(output.contains(QStringLiteral("[       OK ]"))) << output.toStdString();

    // The spooled document of the job: what the printer would have received.
    QString text;
    // The document may reach the spool after the child has ended, so up to 100 tries are made, 100
    // ms apart. CUPS starts the names of document files with "d"; a file that yields no text yet
    // is read again.
    for (int i = 0; i < 100 && text.isEmpty(); ++i) {
        const QStringList docs = QDir(server.Spool()).entryList({QStringLiteral("d*")}, QDir::Files);
        if (!docs.isEmpty()) {
            QProcess p;
            p.start(pdftotext, {server.Spool() + QLatin1Char('/') + docs.first(), QStringLiteral("-")});
            p.waitForFinished(10000);
            text = QString::fromUtf8(p.readAllStandardOutput());
        }
        if (text.isEmpty()) QThread::msleep(100);
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Kelvo Druckwarteschlange"))) << text.toStdString();
    // The line end or blank after the number matters: "Druckzeile 1" alone would also be found in
    // "Druckzeile 10".
    EXPECT_TRUE(text.contains(QStringLiteral("Druckzeile 1\n")) || text.contains(QStringLiteral("Druckzeile 1 ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Druckzeile 40"))) << text.toStdString();
    // Reached when the ASSERTs above hold. After one of them fails, the folder stays with its logs
    // and spool.
    QDir(root).removeRecursively();
}
