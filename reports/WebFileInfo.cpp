/*
 * Looks for a newer program version on a web page, offers it to the user, downloads it and hands
 * it to the package installer. CheckForProgramUpdate decides whether a check is due and allowed,
 * then RunCheck fills a TWebFileInfo that lives as long as the process. ReadInfo has to succeed
 * before Execute, which works on the version, addresses and file name taken from the page. Page,
 * readme and package all travel through UpdateHttpsGet, whose progress callback keeps the windows
 * responsive while the call blocks. The result is true only when an update was installed and the
 * program should close.
 */
#include "reports/WebFileInfo.h"

#include "reports/KLUpdatePackage.h"

#include "projects/KLProjectsHooks.h"

#include "base/dzAppTitle.h"
#include "controls/dzDialogsExt.h"
#include "core/KLConfiguration.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "base/DZInternet.h"
#include "base/dzDateTime.h"
#include "base/dzDialogHook.h"
#include "base/dzFiles.h"
#include "base/dzNetUtils.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "base/dzShell.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "net/HttpClient.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSaveFile>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace kl {

// True while CheckForProgramUpdate runs, and left true afterwards only if that call returns true.
bool ClosingForUpdate = false;
// When not empty, it replaces the application's folder as default install target, as the place
// where the installed version is looked up and in the write protection test.
QString UpdateProgramFolderOverride;

namespace {

const QStringList& DefaultTagNames()
{
    // The order is fixed: ReadPage fetches the values by index 0 to 10, so a name that is moved or
    // inserted would land in the wrong field.
    static const QStringList L{"kl-name",  "kl-version",    "kl-versiondate", "kl-author",
                               "kl-url",   "kl-readme",     "kl-redirect",    "kl-runparams",
                               "kl-infourl", "kl-patchlevel", "kl-directdownloadurl"};
    return L;
}

QString ProgramFolder()
{
    return UpdateProgramFolderOverride.isEmpty() ? QCoreApplication::applicationDirPath() : UpdateProgramFolderOverride;
}

// The small tool window shown while a request runs.
class TWaitWindow : public QDialog {
public:
    // Shows itself from the constructor and goes away when it is destroyed, so callers hold it in
    // a unique_ptr and reset it once the request is over.
    TWaitWindow(QWidget* Owner, const QString& Text) : QDialog(Owner, Qt::Tool)
    {
        setObjectName(QStringLiteral("frmUpdateWait"));
        setWindowTitle(QStringLiteral(" Bitte warten"));
        auto* L = new QVBoxLayout(this);
        L->setContentsMargins(12, 12, 12, 12);
        auto* Label = new QLabel(Text, this);
        Label->setObjectName(QStringLiteral("lbText"));
        L->addWidget(Label);
        auto* Bar = new QProgressBar(this);
        Bar->setRange(0, 0);  // running marquee
        L->addWidget(Bar);
        // The size must be settled before the move below, which centres the window using rect().
        adjustSize();
        if (QScreen* S = QGuiApplication::primaryScreen())
            move(S->availableGeometry().center() - rect().center());
        show();
        // The caller goes straight into a blocking request, so pending events are handled here to
        // give the window a chance to appear first.
        QCoreApplication::processEvents();
    }
};

// "Downloadfortschritt": the bar never moves back; "Abbrechen" cancels.
class TDownloadWindow : public QDialog {
public:
    TDownloadWindow(QWidget* Owner, const QString& FileName) : QDialog(Owner)
    {
        setObjectName(QStringLiteral("frmDownloadProgress"));
        setWindowTitle(QStringLiteral("Downloadfortschritt"));
        resize(300, 132);
        auto* L = new QVBoxLayout(this);
        L->addWidget(new QLabel(QStringLiteral("Lade Update"), this));
        auto* Name = new QLabel(FileName, this);
        Name->setObjectName(QStringLiteral("lbFileName"));
        L->addWidget(Name);
        Bar = new QProgressBar(this);
        Bar->setObjectName(QStringLiteral("pbDownload"));
        Bar->setRange(0, 100);
        L->addWidget(Bar);
        Bytes = new QLabel(this);
        Bytes->setObjectName(QStringLiteral("lbBytes"));
        L->addWidget(Bytes);
        auto* Cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
        Cancel->setObjectName(QStringLiteral("btnAbbrechen"));
        // The click only sets a flag. The transfer ends when its progress callback next reads the
        // flag and returns false.
        connect(Cancel, &QPushButton::clicked, this, [this] { Cancelled = true; });
        L->addWidget(Cancel, 0, Qt::AlignRight);
        if (QScreen* S = QGuiApplication::primaryScreen())
            move(S->availableGeometry().center() - rect().center());
        show();
    }
    void Progress(qint64 Received, qint64 Total)
    {
        // 50 of 200 bytes gives 25. The cap of 100 covers more data than announced, and with an
        // unknown total (0 or less) the bar stays where it is.
        if (Total > 0)
            Bar->setValue(std::max(Bar->value(), int(std::min<qint64>(100, Received * 100 / Total))));
        // Taking the larger value keeps the text sensible when the total is unknown: 500 bytes
        // received with a total of 0 reads as 500 of 500.
        Bytes->setText(QStringLiteral("%1 von %2 übertragen.")
                           .arg(FormatFileSize(Received), FormatFileSize(std::max<qint64>(Total, Received))));
        // Repaints the window and lets a click on the cancel button arrive while the request is
        // still running.
        QCoreApplication::processEvents();
    }
    bool Cancelled = false;

private:
    QProgressBar* Bar = nullptr;
    QLabel* Bytes = nullptr;
};

// "Update-Informationen".
class TReadmeWindow : public QDialog {
public:
    // Closes as Accepted through the update button and as Rejected through the other one;
    // ShowReadme turns that into the user's decision.
    TReadmeWindow(QWidget* Owner, const QString& Title, const QString& Current, const QString& Offered,
                  const QString& Text)
        : QDialog(Owner)
    {
        setObjectName(QStringLiteral("frmUpdateInfo"));
        setWindowTitle(QStringLiteral("Update-Informationen"));
        setSizeGripEnabled(true);
        auto* L = new QVBoxLayout(this);
        auto* Head = new QLabel(Title, this);
        Head->setObjectName(QStringLiteral("lbTitle"));
        QFont F = Head->font();
        F.setBold(true);
        F.setPointSize(12);
        Head->setFont(F);
        Head->setAutoFillBackground(true);
        L->addWidget(Head);
        auto AddBlock = [&](const char* Name, const QString& Caption, const QString& Block) {
            L->addWidget(new QLabel(Caption, this));
            // VersionBlock separates its lines with \r and pads with tabs; the label needs \n for
            // line breaks.
            auto* B = new QLabel(QString(Block).replace(u'\r', u'\n').replace(u'\t', QStringLiteral(" ")), this);
            B->setObjectName(QLatin1String(Name));
            L->addWidget(B);
        };
        AddBlock("lbCurrent", QStringLiteral("Ihre derzeitige Version ist:"), Current);
        AddBlock("lbOffered", QStringLiteral("Die folgende Version steht im Internet zum Download bereit:"), Offered);
        L->addWidget(new QLabel(QStringLiteral("Wollen Sie das Update jetzt herunterladen?"), this));
        auto* Memo = new QPlainTextEdit(Text, this);
        Memo->setObjectName(QStringLiteral("memReadme"));
        Memo->setReadOnly(true);
        Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        L->addWidget(Memo, 1);
        auto* Buttons = new QHBoxLayout;
        Buttons->addStretch();
        auto* Ok = new QPushButton(QStringLiteral("&Update laden"), this);
        Ok->setObjectName(QStringLiteral("btnUpdate"));
        Ok->setDefault(true);
        auto* Cancel = new QPushButton(QStringLiteral("&Abbruch"), this);
        Cancel->setObjectName(QStringLiteral("btnAbbruch"));
        connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
        Buttons->addWidget(Ok);
        Buttons->addWidget(Cancel);
        L->addLayout(Buttons);
        // The fallback size is used when there is no screen. On a 1024 x 768 area the window gets
        // 800 x 512: 4/5 of the width is 819 and is capped at 800, and 4/6 of the height is 512.
        // Neither side goes below 300.
        const QRect Screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                              : QRect(0, 0, 1024, 768);
        resize(std::max(300, std::min(800, Screen.width() * 4 / 5)), std::max(300, std::min(600, Screen.height() * 4 / 6)));
        move(Screen.center() - rect().center());
    }
};

// Without the build number: a fourth part is dropped.
QList<int> Parts(const QString& Version, bool DropBuild)
{
    QStringList S = Version.split(u'.');
    if (DropBuild && S.size() > 3)
        S = S.mid(0, 3);
    QList<int> R;
    for (const QString& P : S)
        R << P.trimmed().toInt();
    return R;
}

} // namespace

// ---------------------------------------------------------------- https

bool IsHttpsUrl(const QString& Url)
{
    // Strict parsing rejects malformed addresses instead of repairing them. QUrl stores the scheme
    // in lower case, so "HTTPS" passes too. An empty string is not valid, so callers also use this
    // as a test for whether an address is present.
    const QUrl U(Url, QUrl::StrictMode);
    return U.isValid() && U.scheme() == QLatin1String("https") && !U.host().isEmpty();
}

QString HttpReasonPhrase(int StatusCode)
{
    static const QMap<int, const char*> Phrases{
        {201, "Created"},     {202, "Accepted"},           {204, "No Content"},
        {206, "Partial Content"}, {300, "Multiple Choices"}, {304, "Not Modified"},
        {400, "Bad Request"}, {401, "Unauthorized"},       {403, "Forbidden"},
        {404, "Not Found"},   {405, "Method Not Allowed"}, {408, "Request Timeout"},
        {410, "Gone"},        {429, "Too Many Requests"},  {500, "Internal Server Error"},
        {501, "Not Implemented"}, {502, "Bad Gateway"},    {503, "Service Unavailable"},
        {504, "Gateway Timeout"}};
    // A code that is not in the table gets the general text, so the result is not empty.
    return QString::fromLatin1(Phrases.value(StatusCode, "HTTP-Fehler"));
}

TUpdateFetch UpdateHttpsGet(const QString& Url, const std::function<bool(qint64, qint64)>& OnProgress,
                            const std::function<bool(const char*, qint64)>& OnData)
{
    // Ok only says that the request itself went through. A response with a status above 200 still
    // has Ok set and its reason phrase in ErrorText, so callers have to test both Ok and
    // StatusCode.
    TUpdateFetch R;
    if (!IsHttpsUrl(Url)) {
        R.ErrorText = QStringLiteral("Nur https-Adressen sind erlaubt: %1").arg(Url);
        return R;
    }
    THttpRequest Request;
    Request.Url = Url;
    Request.NoCache = true;
    // The check above has seen only the first address, so the request itself carries the https
    // restriction and the redirect limit for the addresses that follow.
    Request.HttpsOnly = true;
    Request.MaxRedirects = MaxUpdateRedirects;
    Request.Options.UserAgent = QStringLiteral("InetURL:/1.0");
    Request.Options.CAFile = InternetCAFile();
    THttpCallbacks C;
    int Status = 0;
    qint64 Received = 0;
    C.OnResponse = [&](int StatusCode, qint64) {
        // Kept in a local because OnData needs the status while HttpExecute is still running,
        // before there is a Response to ask.
        Status = StatusCode;
        return true;
    };
    if (OnData)
        C.OnData = [&](const char* Data, qint64 Size) {
            Received += Size;
            // The body of an error response is dropped rather than passed on, so an error page
            // does not end up in the downloaded file. Returning true lets the transfer finish, and
            // the caller then gets the status instead of a cancellation.
            return Status > 200 || OnData(Data, Size);
        };
    // This Received is the parameter and hides the outer counter. Events are handled first, so a
    // click on cancel is already visible when OnProgress is asked. Without OnProgress the events
    // still run, which keeps the wait window alive.
    C.OnProgress = [&](qint64 Received, qint64 Total) {
        QCoreApplication::processEvents();
        return !OnProgress || OnProgress(Received, Total);
    };
    const THttpResponse Response = HttpExecute(Request, C);
    R.StatusCode = Response.StatusCode;
    if (!Response.Ok()) {
        R.ErrorText = Response.Error == TNetError::Cancelled ? QStringLiteral("Abbruch durch Benutzer")
                                                             : Response.ErrorText;
        return R;
    }
    R.Ok = true;
    R.Body = Response.Body;
    // The closing report passes the same number twice, so the window ends at 100 percent even if
    // the total was unknown during the transfer.
    if (R.StatusCode > 200)
        R.ErrorText = HttpReasonPhrase(R.StatusCode);
    // The last block may come after the last progress report: the window
    // shows the finished transfer before it closes.
    else if (OnProgress)
        OnProgress(OnData ? Received : R.Body.size(), OnData ? Received : R.Body.size());
    return R;
}

bool DownloadUpdateFile(const QString& Url, const QString& FileName, const QString& Title, QString* Error)
{
    // QSaveFile writes to a temporary file and replaces FileName only in commit, so an existing
    // file survives a failed or cancelled download.
    QSaveFile Out(FileName);
    bool Written = Out.open(QIODevice::WriteOnly);
    TDownloadWindow W(QApplication::activeWindow(), QFileInfo(FileName).fileName());
    if (!Title.isEmpty())
        W.setWindowTitle(Title);
    TUpdateFetch F;
    // The request is not started when the file could not be opened; F then keeps its default
    // values and Written selects the file's error text below.
    if (Written)
        F = UpdateHttpsGet(
            Url,
            [&](qint64 Received, qint64 Total) {
                W.Progress(Received, Total);
                return !W.Cancelled;
            },
            [&](const char* Data, qint64 Size) {
                // A short write returns false and stops the transfer. Written then also tells a
                // disk error from a network error when the message is chosen.
                Written = Out.write(Data, Size) == Size;
                return Written;
            });
    // commit comes last in the chain, so it runs only after a complete transfer with a status of
    // at most 200.
    const bool Ok = Written && F.Ok && F.StatusCode <= 200 && Out.commit();
    if (!Ok && Error)
        *Error = !Written ? Out.errorString() : F.ErrorText;
    return Ok;
}

// ---------------------------------------------------------------- the page

QString ParseMetaContent(const QString& Line, int From)
{
    // The 9 added below is the length of CONTENT=" including the quote. For CONTENT="5.2" found at
    // 0, Start is 9, End is 12 and the result is 5.2. The search is case-sensitive. A missing
    // closing quote or a value of more than 1000 characters counts as no value.
    const int C = Line.indexOf(QStringLiteral("CONTENT=\""), From);
    if (C < 0)
        return QString();
    const int Start = C + 9;
    const int End = Line.indexOf(u'"', Start);
    if (End < 0 || End - Start > 1000)
        return QString();
    return Line.mid(Start, End - Start);
}

QMap<QString, QString> ParseVersionPage(const QByteArray& Page, const QStringList& Names)
{
    QMap<QString, QString> Values;
    QString Text = QString::fromUtf8(Page);
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // Each line is searched once, so a tag must sit whole on one line and only the first tag of a
    // line is read.
    for (const QString& Line : Text.split(u'\n')) {
        const int Meta = Line.indexOf(QStringLiteral("META HTTP-EQUIV"), 0, Qt::CaseInsensitive);
        if (Meta < 0)
            continue;
        // 17 is the 15 characters of META HTTP-EQUIV plus =" and so leads to the first character
        // of the name. The page must therefore write the attribute without spaces around the
        // equals sign.
        const int NameStart = Meta + 17;
        const int NameEnd = Line.indexOf(u'"', NameStart);
        if (NameEnd < 0)
            continue;
        const QString Name = Line.mid(NameStart, NameEnd - NameStart);
        // Names must match exactly, including case. If a name occurs twice, the later line wins,
        // even with an empty value.
        if (Names.contains(Name))
            Values[Name] = ParseMetaContent(Line, NameEnd);
    }
    return Values;
}

// ---------------------------------------------------------------- component

TWebFileInfo::TWebFileInfo() : TagNames(DefaultTagNames()) {}

void TWebFileInfo::SetHomeURL(const QString& URL)
{
    // An address that is not https is stored as empty, which ReadInfo then reports as missing. A
    // changed address drops the cached page values by clearing Ready; setting the same one again
    // keeps them.
    const QString U = IsHttpsUrl(URL) ? URL : QString();
    if (U != FHomeURL)
        Ready = false;
    FHomeURL = U;
}

void TWebFileInfo::ClearValues()
{
    // Resets only what comes from the page. The caller's settings, such as CurrentVersion and
    // Options, stay.
    Name = Version = Author = URL = Readme = Redirect = RunParams = InfoURL = DirectDownloadURL = QString();
    VersionDate = 0;
    Patchlevel = 0;
    ProposedFileName.clear();
}

// Reads exactly one page into the fields; following the Redirect value is left to ReadInfo.
bool TWebFileInfo::ReadPage(const QString& Url)
{
    QString Text = QStringLiteral("Prüfe auf Update...");
    if (!ProxyHost.isEmpty())
        Text += QStringLiteral("\n\nProxy: %1 (Port %2)").arg(ProxyHost).arg(ProxyPort);
    Text += QStringLiteral("\n\n") + QUrl(Url).host();
    std::unique_ptr<TWaitWindow> Wait;
    if (Options & wfoShowWindows)
        Wait = std::make_unique<TWaitWindow>(Owner, Text);
    const TUpdateFetch F = UpdateHttpsGet(Url);
    // The wait window is closed before a message box can open on top of it.
    Wait.reset();
    if (!F.Ok) {
        LastError = F.ErrorText;
        ShowError(QStringLiteral("Fehler beim Laden der Update-Informationen.\r\rFehler: %1.").arg(F.ErrorText),
                  QStringLiteral("Fehler"));
        return false;
    }
    // Reached once the server has answered. A failed connection returns above and keeps the
    // earlier values, while an error status leaves them cleared.
    ClearValues();
    if (F.StatusCode > 200) {
        LastError = F.ErrorText;
        if (ShowMessages)
            ShowError(QStringLiteral("Fehler beim Prüfen auf Update: #%1\r\r\"%2\"").arg(F.StatusCode).arg(F.ErrorText),
                      QStringLiteral("Internetupdate"));
        return false;
    }
    const QMap<QString, QString> V = ParseVersionPage(F.Body, TagNames);
    // Turns a position into a tag name and then into its value; a tag missing from the page, or a
    // TagNames list that is too short, yields an empty string.
    auto Tag = [&](int I) { return V.value(TagNames.value(I)); };
    Name = Tag(0);
    Version = Tag(1);
    const QString D = Tag(2);
    // Text of fewer than 10 characters, such as "1.2.2024" with 8, is not parsed. The date is then
    // 0, which VersionBlock shows as "-".
    VersionDate = D.size() < 10 ? 0 : ParseDateTimeDMY(D);
    Author = Tag(3);
    URL = Tag(4);
    Readme = Tag(5);
    Redirect = Tag(6);
    RunParams = Tag(7);
    InfoURL = Tag(8);
    Patchlevel = Tag(9).toInt();
    DirectDownloadURL = Tag(10);
    // "files/setup.zip" gives "setup.zip". Without a slash, lastIndexOf returns -1, so the text is
    // taken from 0 and stays whole.
    ProposedFileName = URL.mid(URL.lastIndexOf(u'/') + 1);
    return true;
}

bool TWebFileInfo::ReadInfo()
{
    LastError.clear();
    if (FHomeURL.isEmpty()) {
        LastError = QStringLiteral("Keine Home URL vorhanden.");
        if (ShowMessages)
            ShowError(QStringLiteral("Fehler beim Laden der Update-Informationen.\rKeine Home URL vorhanden."),
                      QStringLiteral("Keine Home URL"));
        return false;
    }
    // The page was already read for this address, so its values are used again without a request.
    if (Ready)
        return true;
    QString Url = FHomeURL;
    // Each page clears the values of the one before, so the fields end up with those of the last
    // page alone. With a limit of 2, three pages would be read, and a redirect on the third would
    // be an error.
    for (int Hop = 0;; ++Hop) {
        if (!ReadPage(Url))
            return false;
        if (Redirect.isEmpty())
            break;
        if (Hop >= MaxUpdateRedirects) {
            LastError = QStringLiteral("Zu viele Weiterleitungen der Updateinformation.");
            return false;
        }
        Url = Redirect;
    }
    // Set only after the whole chain succeeded, so a failed attempt is repeated on the next call.
    Ready = true;
    return true;
}

bool TWebFileInfo::IsNewer() const
{
    const bool Drop = !(Options & wfoCheckBuild);
    const QList<int> Offered = Parts(Version, Drop);
    const QList<int> Current = Parts(CurrentVersion, Drop);
    for (int I = 0; I < std::max(Offered.size(), Current.size()); ++I)
        if (Offered.value(I) != Current.value(I))
            return Offered.value(I) > Current.value(I);
    return false;
}

QString TWebFileInfo::VersionBlock(const QString& V, TDateTime Date, int PL) const
{
    // An empty version and a date of 0 appear as "-". The \r line breaks suit the message texts
    // built in Execute; TReadmeWindow converts them for its labels.
    QString B = QStringLiteral(" Version  \t: %1\r Datum    \t: %2")
                    .arg(V.isEmpty() ? QStringLiteral("-") : V,
                         Date > 0 ? DateToStr(Date) : QStringLiteral("-"));
    if (PL > 0)
        B += QStringLiteral("\r Datenbank\t: Patchlevel %1").arg(PL);
    return B;
}

bool TWebFileInfo::ShowReadme()
{
    // False stands for no readme address, a failed load and the user's refusal alike, and Execute
    // stops in each case. A failed load leaves its reason in LastError only.
    if (Readme.isEmpty())
        return false;
    std::unique_ptr<TWaitWindow> Wait;
    if (Options & wfoShowWindows)
        Wait = std::make_unique<TWaitWindow>(Owner, QStringLiteral("Lade Update-Informationen ..."));
    const TUpdateFetch F = UpdateHttpsGet(Readme);
    Wait.reset();
    if (!F.Ok || F.StatusCode > 200) {
        LastError = F.ErrorText;
        return false;
    }
    TReadmeWindow W(Owner, ApplicationTitle, VersionBlock(CurrentVersion, CurrentDate, CurrentPatchlevel),
                    VersionBlock(Version, VersionDate, Patchlevel), QString::fromUtf8(F.Body));
    return ShowModalForm(W) == QDialog::Accepted;
}

bool TWebFileInfo::Download()
{
    // Target goes into the dialog as the proposal and is read back as the choice.
    QString Target = QDir(QDir::homePath()).filePath(ProposedFileName);
    if (!SelectFileDialog(QStringLiteral("Downloadziel festlegen"),
                          QStringLiteral("Zipdatei (*.ZIP)|*.ZIP|Alle Dateien (*.*)|*.*"), Target, Owner, true))
        return false;
    // A choice ending in a slash names a folder, so the proposed file name is added. A name
    // without an extension gets one: "update" becomes "update.ZIP".
    if (Target.endsWith(u'/'))
        Target += ProposedFileName;
    if (QFileInfo(Target).suffix().isEmpty())
        Target += QStringLiteral(".ZIP");
    if (!QFileInfo(QFileInfo(Target).absolutePath()).isDir())
        return false;
    // InstallDownloaded works on this path, so it is set before the transfer starts.
    TargetFile = Target;

    QFile Out(Target);
    QString Error;
    bool Written = Out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    std::unique_ptr<TDownloadWindow> W;
    if (Options & wfoShowWindows)
        W = std::make_unique<TDownloadWindow>(Owner, QFileInfo(Target).fileName());
    TUpdateFetch F;
    if (Written) {
        F = UpdateHttpsGet(
            URL,
            [&](qint64 Received, qint64 Total) {
                if (W)
                    W->Progress(Received, Total);
                // Without a window there is nothing to cancel with, so the transfer goes on.
                return !(W && W->Cancelled);
            },
            [&](const char* Data, qint64 Size) {
                Written = Out.write(Data, Size) == Size;
                return Written;
            });
        Error = F.ErrorText;
    } else {
        Error = Out.errorString();
    }
    // Closing flushes what is still buffered; InstallDownloaded opens the file by name afterwards
    // and needs its full content.
    Out.close();
    W.reset();
    if (!F.Ok || F.StatusCode > 200 || !Written) {
        if (Error.isEmpty())
            ShowError(QStringLiteral("Es ist ein Fehler während des Downloads aufgetreten.\r\rUnbekannter Fehler."),
                      QStringLiteral("Downloadfehler"));
        else
            ShowError(QStringLiteral("Es ist ein Fehler während des Downloads aufgetreten.\r\rFehler: \"%1.\"").arg(Error),
                      QStringLiteral("Downloadfehler"));
        return false;
    }
    return true;
}

bool TWebFileInfo::InstallDownloaded()
{
    const QString Folder = InstallFolder.isEmpty() ? ProgramFolder() : InstallFolder;
    // The defaults apply, so a package that is not newer than the installed version is refused as
    // well.
    TUpdateInstallOptions O;
    // Checked before the user is asked to close the program. InstallUpdatePackages runs its own
    // verification again later, on the file as it is then.
    const TUpdateInstallResult Check = VerifyUpdatePackages({TargetFile}, Folder, O);
    if (!Check.Ok()) {
        ShowError(QStringLiteral("Das heruntergeladene Update wird nicht installiert, weil es nicht als "
                                 "vertrauenswürdig geprüft werden konnte:\r\r%1\r\rDie Datei bleibt gespeichert unter\r\r\"%2\"")
                      .arg(Check.ErrorText, TargetFile),
                  QStringLiteral("Update nicht vertrauenswürdig"));
        return false;
    }
    // RunCheck leaves this flag out when the program folder is write-protected. The package then
    // stays where it was saved, and false lets the program carry on.
    if (!(Options & wfoStartUpdate)) {
        ShowInfoMessage(QStringLiteral("Das Update wurde heruntergeladen auf\r\n\r\n\"%1\"").arg(TargetFile),
                        QStringLiteral("Update installieren"));
        return false;
    }
    if (!AskYesNo(QStringLiteral("Wollen Sie das Update nun installieren?\r\rHierzu muss %1 geschlossen werden.")
                      .arg(ApplicationTitle),
                  QStringLiteral("Update installieren")))
        return false;
    const TUpdateInstallResult R = InstallUpdatePackages({TargetFile}, Folder, O);
    if (!R.Ok()) {
        ShowError(QStringLiteral("Programm kann nicht gestartet werden.\r\r") + R.ErrorText, QStringLiteral("Fehler"));
        return false;
    }
    // Kept apart from the return value: RunCheck asks for both before it reports that the program
    // should close.
    if (Options & wfoTerminateForUpdate)
        TerminateForUpdate = true;
    return true;
}

bool TWebFileInfo::Execute()
{
    BeginWait();
    // Ends the wait state on each return path, so BeginWait above needs no matching call at every
    // exit.
    struct TEnd {
        ~TEnd() { EndWait(); }
    } End;
    // A direct download address takes precedence over the version comparison. The wait state is
    // lifted while the browser is opened and then entered again, because the destructor of End
    // will leave it once more.
    if (IsHttpsUrl(DirectDownloadURL)) {
        EndWait();
        ShellOpen(DirectDownloadURL);
        BeginWait();
        return false;
    }
    if (!IsNewer()) {
        if (ShowMessages)
            ShowInfoIcon(QStringLiteral("Es liegt keine neuere Version im Internet.\r\rIhre derzeitige Version ist:\r")
                             + VersionBlock(CurrentVersion, CurrentDate, CurrentPatchlevel)
                             + QStringLiteral("\r\rDie folgende Version steht im Internet zum Download bereit:\r")
                             + VersionBlock(Version, VersionDate, Patchlevel),
                         QStringLiteral("Kein Update gefunden"), QString(),
                         QFile::exists(QStringLiteral(":/icons/icoUpdate.png")) ? QStringLiteral("icoUpdate")
                                                                                 : QStringLiteral("icoInformation"));
        return false;
    }
    // The readme window is where the user agrees to the download, so without wfoShowReadme, or
    // without a readme, nothing is downloaded.
    if (!(Options & wfoShowReadme) || !ShowReadme())
        return false;
    if (!Download())
        return false;
    // Opened only after a successful download, and before the installation questions.
    if (IsHttpsUrl(InfoURL))
        ShellOpen(InfoURL);
    return InstallDownloaded();
}

// ---------------------------------------------------------------- check

QString UpdateVersionPageURL()
{
    auto Setting = [](const char* Key) {
        return ReadGlobalParam(QStringLiteral("Update"), QLatin1String(Key), QString()).toString().trimmed();
    };
    const QString Page = Setting(IsPortableMode ? "VersionPagePortable" : "VersionPage");
    // A value containing "://" is already a full address and is returned as it is; an empty one
    // means that no page is configured.
    if (Page.isEmpty() || Page.contains(QStringLiteral("://")))
        return Page;
    const QString Server = Setting("ServerURL");
    if (Server.isEmpty())
        return QString();
    // Adds a slash only when neither side has one: "server" and "page" give "server/page", and so
    // do "server/" and "page".
    return Server.endsWith(u'/') || Page.startsWith(u'/') ? Server + Page : Server + u'/' + Page;
}

namespace {

int CheckModeDays(int Mode)
{
    // Days between automatic checks. An unknown mode gives 0, which makes a check due on the same
    // day again.
    switch (Mode) {
    case 0: return 1;
    case 1: return 7;
    case 2: return 30;
    case 3: return 365;
    default: return 0;
    }
}

std::unique_ptr<TWebFileInfo>& ProgramWebFileInfo()
{
    // One object for the whole process, created by RunCheck on first use, so a page that was read
    // stays cached between checks.
    static std::unique_ptr<TWebFileInfo> W;
    return W;
}

bool RunCheck(bool ShowMessages, bool StartUpdate, bool CheckBuild)
{
    std::unique_ptr<TWebFileInfo>& W = ProgramWebFileInfo();
    if (!W)
        W = std::make_unique<TWebFileInfo>();
    QString Host;
    quint16 Port = 0;
    if (GetIEProxy(1, Host, Port)) {
        W->ProxyHost = Host;
        // A proxy reported without a port is taken to use 80.
        W->ProxyPort = Port ? Port : 80;
    }
    W->SetHomeURL(UpdateVersionPageURL());
    W->CurrentVersion = GetFileVersionText(QCoreApplication::applicationFilePath(), false);
    // The installed version found for the folder takes precedence over the program file's version
    // text, so IsNewer compares with the same version as the package check does later.
    const QString Installed = InstalledVersion(ProgramFolder());
    if (!Installed.isEmpty())
        W->CurrentVersion = Installed;
    W->CurrentPatchlevel = 82;
    W->CurrentDate = QDateTimeToDateTime(QFileInfo(QCoreApplication::applicationFilePath()).lastModified());
    W->ApplicationTitle = kl::ApplicationTitle();
    W->ShowMessages = ShowMessages;
    // Start and build check are the only flags that depend on the caller. The casts give both
    // branches of each conditional the same type.
    W->Options = wfoAlwaysOverwrite | wfoShowWindows | wfoShowReadme | wfoTerminateForUpdate
                 | (StartUpdate ? unsigned(wfoStartUpdate) : 0u) | (CheckBuild ? unsigned(wfoCheckBuild) : 0u);
    W->Owner = QApplication::activeWindow();
    // The object outlives the check, so a true left from an earlier run has to be cleared.
    W->TerminateForUpdate = false;

    if (!W->ReadInfo()) {
        // Only a check with messages offers the browser as a way out; an automatic one just
        // returns false here.
        if (ShowMessages
            && AskYesNo(QStringLiteral("Die Suche nach Updateinformation ist fehlgeschlagen: \r\n\r\"%1\"\r\n\r\n"
                                       "Wollen Sie selbst auf unserer Webseite über Ihren Standardbrowser nach einem "
                                       "Update suchen?")
                            .arg(W->LastError),
                        QStringLiteral("Internetupdatefehler"))) {
            const QString Page = ReadGlobalParam(QStringLiteral("Update"), QStringLiteral("DownloadPage"), QString())
                                     .toString().trimmed();
            if (IsHttpsUrl(Page))
                ShellOpen(Page);
        }
        return false;
    }
    // Reached only after the page was read, so a failed check leaves both dates unchanged.
    WriteRegistryValue(QStringLiteral("General"), QStringLiteral("LastUpdateCheck"), VarFromDateTime(Date()));
    WriteRegistryValue(QStringLiteral("General"), QStringLiteral("NextUpdateCheck"), VarFromDateTime(Date() + 1));
    return W->Execute() && W->TerminateForUpdate;
}

} // namespace

bool CheckForProgramUpdate(bool Manual, bool CheckBuild)
{
    if (!ReadGlobalParam(QStringLiteral("Update"), QStringLiteral("CheckActive"), true).toBool())
        return false;
    if (!HasRight(QString::fromLatin1(UpdateCheckRight)))
        return false;
    if (!Manual) {
        // An automatic check needs a configuration with checking switched on; a manual one skips
        // this test. DateOf drops the time of day: last checked on day 100 with mode 1 (7 days), a
        // check is refused on day 106 and runs from day 107.
        if (!Configuration || !Configuration->CheckUpdate
            || Date() < DateOf(Configuration->CheckUpdateLastCheck) + CheckModeDays(Configuration->CheckUpdateMode))
            return false;
    }
    ShowDesktopAlert(QStringLiteral("Prüfe auf neue Programmversion ..."), true, -1);
    ClosingForUpdate = true;
    if (Configuration) {
        // Stored before the check runs, so a failed automatic check also waits for the full
        // interval before the next attempt.
        Configuration->CheckUpdateLastCheck = Date();
        if (!CurrentUserNr.isEmpty())
            Configuration->WriteConfig(CurrentUserNr);
    }
    bool Result = false;
    try {
        // A manual check shows messages, an automatic one passes false. Installing is offered only
        // when the program folder can be written.
        Result = RunCheck(Manual, !IsDirWriteProtected(ProgramFolder()), CheckBuild);
    } catch (const std::exception& E) {
        ShowError(QStringLiteral("Fehler beim Laden der Update-Informationen.\r\rFehler: %1.").arg(QString::fromUtf8(E.what())),
                  QStringLiteral("Fehler"));
    }
    // Also covers an exception, since Result is still false then.
    if (!Result)
        ClosingForUpdate = false;
    return Result;
}

void InstallWebUpdateCheck()
{
    // Callers that go through the hook reach this check only once this has run, so it belongs
    // ahead of their first use. Calling it again just assigns the same function.
    CheckForProgramUpdateHook = [](bool Manual, bool CheckBuild) { return CheckForProgramUpdate(Manual, CheckBuild); };
}

} // namespace kl
