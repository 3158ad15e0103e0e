#pragma once
// kelvo's update check: the version page of the update server (META tags
// "kl-…"), the comparison with the running version, the read-me window, the
// download of the update package and its installation into the program
// folder. Pages, read-me texts and downloads go over https only, with the
// certificate verified (the registry's "Internet"/"CAFile" may name the
// certificates to trust) and at most MaxUpdateRedirects redirects; a
// downloaded package is installed only when the firm's key verifies it, and
// nothing downloaded is ever started.
#include "rtl/DateUtils.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kl {

inline constexpr int MaxUpdateRedirects = 3;
// "Updateprüfung im Internet erlauben".
inline constexpr const char* UpdateCheckRight = "{3ACF3DDD-27B1-42FD-82A5-6BF984C4A0DD}";

// ---------------------------------------------------------------- https

struct TUpdateFetch {
    bool Ok = false;       // an answer came (any status)
    int StatusCode = 0;
    QString ErrorText;     // transport error, or the reason of a status above 200
    QByteArray Body;
};
// One GET of an https address; "http://" and every other scheme are refused.
// OnProgress (received, total) may stop the transfer by returning false.
TUpdateFetch UpdateHttpsGet(const QString& Url,
                            const std::function<bool(qint64 Received, qint64 Total)>& OnProgress = {},
                            const std::function<bool(const char* Data, qint64 Size)>& OnData = {});
// Downloads an https address into FileName with the progress window
// "Downloadfortschritt" titled Title; FileName is replaced only when
// everything arrived with a status of 200 or below. Error gets the reason.
bool DownloadUpdateFile(const QString& Url, const QString& FileName, const QString& Title, QString* Error = nullptr);
// The reason phrase of an HTTP status.
QString HttpReasonPhrase(int StatusCode);
bool IsHttpsUrl(const QString& Url);

// ---------------------------------------------------------------- the page

// One META tag value of a version page line: the text after CONTENT=" (in
// capitals) up to the next double quote, empty when that quote does not come
// within 1000 characters.
QString ParseMetaContent(const QString& Line, int From = 0);
// The tags of a version page whose names are in Names (exact case): per line
// the first "META HTTP-EQUIV" (any case) counts; the last line of a name wins.
// Lines end with CR LF, LF or CR.
QMap<QString, QString> ParseVersionPage(const QByteArray& Page, const QStringList& Names);

// ---------------------------------------------------------------- component

enum TWebFileInfoOption : unsigned {
    wfoAlwaysOverwrite = 1,
    wfoShowWindows = 2,
    wfoShowReadme = 4,
    wfoStartUpdate = 8,
    wfoTerminateForUpdate = 16,
    wfoCheckBuild = 32
};

class TWebFileInfo {
public:
    TWebFileInfo();

    // Only https addresses are accepted (others are kept empty).
    void SetHomeURL(const QString& URL);
    QString HomeURL() const { return FHomeURL; }
    QString ProxyHost;
    int ProxyPort = 80;
    unsigned Options = 0;
    QStringList TagNames;  // the eleven names below

    QString CurrentVersion;
    int CurrentPatchlevel = 0;
    TDateTime CurrentDate = 0;
    bool ShowMessages = false;

    // Read from the page.
    QString Name, Version, Author, URL, Readme, Redirect, RunParams, InfoURL, DirectDownloadURL;
    TDateTime VersionDate = 0;
    int Patchlevel = 0;

    QString LastError;
    QString ProposedFileName;
    QString TargetFile;
    bool TerminateForUpdate = false;
    bool Ready = false;
    // Folder the package is installed into; the program folder when empty.
    QString InstallFolder;
    // The application title in the questions.
    QString ApplicationTitle;
    // The owner of the windows.
    QWidget* Owner = nullptr;

    // Reads the page (and its kl-redirect pages, at most MaxUpdateRedirects).
    bool ReadInfo();
    // Deciding: newer version -> read-me -> download -> installation. True
    // when the update was installed and the program is to end.
    bool Execute();
    // Newer by the rules of the check (build numbers only with wfoCheckBuild;
    // a missing part counts 0).
    bool IsNewer() const;
    QString VersionBlock(const QString& Version, TDateTime Date, int Patchlevel) const;

private:
    void ClearValues();
    bool ReadPage(const QString& Url);
    bool ShowReadme();
    bool Download();
    bool InstallDownloaded();

    QString FHomeURL;
};

// ---------------------------------------------------------------- check

// Set while a check may end the program for its update (the main window then
// closes without its questions).
extern bool ClosingForUpdate;

// The program's entry: true when an update was installed and the program is
// ending. Manual checks show every message; CheckBuild compares build numbers.
bool CheckForProgramUpdate(bool Manual, bool CheckBuild);

// The page address: [Update] ServerURL joined with VersionPage (or
// VersionPagePortable in portable mode); a page that is a whole address
// stands alone. Empty when not set.
QString UpdateVersionPageURL();
// The folder CheckForProgramUpdate installs into; the program folder when empty (tests).
extern QString UpdateProgramFolderOverride;

// Fills the project manager's and the main window's update hooks.
void InstallWebUpdateCheck();

} // namespace kl
