/*
 * Opens files and addresses through the desktop, runs programs, keeps shell links as desktop entry
 * files and shows file choosers. ShellOpen hands on four address schemes and existing files that
 * do not count as programs. CreateShellLink quotes the arguments and then escapes the values;
 * ReadShellLink undoes the two steps in the opposite order, so both sides must change together.
 * The choosers fill a TFileDialogRequest and give it to RunChooser, which prefers
 * FileDialogHandler to a QFileDialog of its own. Apart from that handler, the shared state is the
 * icon list whose positions GetSystemIconIndex returns and SystemIcon looks up.
 */
#include "base/dzShell.h"

#include "base/dzDialogHook.h"
#include "base/dzFileDialogLocale.h"
#include "base/dzFiles.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <vector>

namespace kl {

// Empty until something assigns it. Once set, RunChooser passes it every request and returns its
// answer, and no QFileDialog is built.
TFileDialogHandler FileDialogHandler;

namespace {

// ---------------------------------------------------------------- programs

// Types that start a program when the desktop "opens" them. Scripts are
// covered by application/x-executable, from which their types derive.
const char* const ProgramMimeTypes[] = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/vnd.microsoft.portable-executable",
    "application/x-msi",
    "application/x-bat",
    "application/vnd.appimage",
    "application/x-iso9660-appimage",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
};

// The execute permission is tested first, the MIME type second. A document with the execute bit
// set therefore counts as a program too: ShellOpen refuses it, and CreateShellLink gives it an
// Exec line instead of a URL.
bool IsProgramFile(const QFileInfo& File)
{
    if (File.isExecutable())
        return true;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(File);
    for (const char* name : ProgramMimeTypes)
        if (type.inherits(QLatin1String(name)))
            return true;
    return false;
}

// The comparison is case-sensitive, so Scheme must already be in lower case, as ShellOpen passes
// it. An empty scheme or another one, "ftp" for instance, gives false.
bool IsAddressScheme(const QString& Scheme)
{
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("mailto"), QStringLiteral("tel")};
    return schemes.contains(Scheme);
}

// ------------------------------------------------------ desktop associations

QStringList ApplicationDirs()
{
    // standardLocations names the user's own data folder first and the system-wide ones after it.
    // The folders need not exist, as they are only used to build paths that are tested later.
    QStringList dirs;
    for (const QString& d : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        dirs << d + QLatin1String("/applications");
    return dirs;
}

bool DesktopFileExists(const QString& Id, const QStringList& AppDirs)
{
    // A desktop file id "vendor-app.desktop" may also live as "vendor/app.desktop".
    QString nested = Id;
    // Only the first dash becomes a slash: "kde-foo-bar.desktop" is also looked for as
    // "kde/foo-bar.desktop". Without a dash, or with one at the very start, both lookups use the
    // same name.
    const int dash = nested.indexOf(QLatin1Char('-'));
    if (dash > 0)
        nested[dash] = QLatin1Char('/');
    for (const QString& d : AppDirs)
        if (QFileInfo::exists(d + QLatin1Char('/') + Id) || QFileInfo::exists(d + QLatin1Char('/') + nested))
            return true;
    return false;
}

// Looks for a line such as "application/pdf=a.desktop;b.desktop;" whose type is in MimeTypes. A
// listed id counts only when its desktop file exists, so an entry left behind by a removed program
// does not. A list file that cannot be opened gives false, which lets the caller pass paths that
// may not exist.
bool AssociationListed(const QString& ListFile, const QStringList& MimeTypes, const QStringList& AppDirs)
{
    QFile f(ListFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&f);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group switches the matching off again. "[Removed Associations]" in
            // mimeapps.list has lines of the same form but means the opposite.
            inGroup = line == QLatin1String("[Default Applications]") ||
                      line == QLatin1String("[Added Associations]") || line == QLatin1String("[MIME Cache]");
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (!inGroup || eq <= 0 || !MimeTypes.contains(line.left(eq).trimmed()))
            continue;
        for (const QString& id : line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (DesktopFileExists(id.trimmed(), AppDirs))
                return true;
    }
    return false;
}

// ------------------------------------------------------------ desktop entries

QString EscapeEntryValue(const QString& Value)
{
    // An entry value must stay on one line, otherwise the rest of it would be read as further
    // keys. A leading space becomes "\s" because readers drop blanks after the "="; later spaces
    // can stand as they are.
    QString r;
    for (int i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (c == QLatin1Char('\\'))
            r += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            r += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            r += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            r += QLatin1String("\\r");
        else if (c == QLatin1Char(' ') && i == 0)
            r += QLatin1String("\\s");
        else
            r += c;
    }
    return r;
}

// Reverses EscapeEntryValue. An unknown pair such as "\;" keeps both characters, and a lone
// backslash at the end is kept as it is.
QString UnescapeEntryValue(const QString& Value)
{
    QString r;
    for (int i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (c != QLatin1Char('\\') || i + 1 == Value.size()) {
            r += c;
            continue;
        }
        const QChar n = Value[++i];
        if (n == QLatin1Char('s'))
            r += QLatin1Char(' ');
        else if (n == QLatin1Char('n'))
            r += QLatin1Char('\n');
        else if (n == QLatin1Char('t'))
            r += QLatin1Char('\t');
        else if (n == QLatin1Char('r'))
            r += QLatin1Char('\r');
        else if (n == QLatin1Char('\\'))
            r += QLatin1Char('\\');
        else
            r += QString(c) + n;
    }
    return r;
}

// One argument of an Exec line, quoted as the desktop entry rules ask.
QString QuoteExecArgument(const QString& Arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString r = Arg;
    // An empty argument has to be written as "" or it would vanish from the line.
    bool quote = r.isEmpty();
    for (QChar c : r)
        if (reserved.contains(c))
            quote = true;
    // Inside the quotes four characters take a backslash: a b$c becomes "a b\$c". EscapeEntryValue
    // later doubles each backslash again, so the single one in a\b ends up as four in the file.
    if (quote) {
        QString q;
        for (QChar c : r) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                q += QLatin1Char('\\');
            q += c;
        }
        r = QLatin1Char('"') + q + QLatin1Char('"');
    }
    // A percent sign starts a field code on an Exec line, quoted or not, so it is doubled in
    // either case: 100% becomes 100%%. SplitExecLine turns it back.
    return r.replace(QLatin1Char('%'), QLatin1String("%%"));
}

// Expects the value after UnescapeEntryValue. The line prog "a b" "" %U gives three arguments:
// prog, a b and an empty one.
QStringList SplitExecLine(const QString& Exec)
{
    QStringList args;
    QString cur;
    // have records that an argument has begun even if cur is still empty; without it a quoted
    // empty argument would be lost.
    bool inQuote = false, have = false;
    for (int i = 0; i < Exec.size(); ++i) {
        const QChar c = Exec[i];
        if (inQuote) {
            // A backslash is an escape only inside quotes and only before one of these four
            // characters; otherwise it is an ordinary character.
            if (c == QLatin1Char('\\') && i + 1 < Exec.size() && QStringLiteral("\"`$\\").contains(Exec[i + 1]))
                cur += Exec[++i];
            else if (c == QLatin1Char('"'))
                inQuote = false;
            else
                cur += c;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (have)
                args << cur;
            cur.clear();
            have = false;
        } else if (c == QLatin1Char('"')) {
            inQuote = true;
            have = true;
        } else {
            cur += c;
            have = true;
        }
    }
    // The last argument has no blank after it to finish it. A quote left open also ends here, with
    // its text kept.
    if (have)
        args << cur;

    QStringList result;
    // Codes such as %f or %U stand for files given at launch and are no arguments of the link. The
    // test has to come before "%%" is reduced: the argument %%f is the literal text %f and would
    // otherwise be dropped as a code.
    static const QRegularExpression fieldCode(QStringLiteral("^%[a-zA-Z]$"));
    for (QString a : args)
        if (!fieldCode.match(a).hasMatch())
            result << a.replace(QLatin1String("%%"), QLatin1String("%"));
    return result;
}

// Quotes only what would fall apart or vanish in a command line: the arguments -x, a b and an
// empty one give -x "a b" "".
QString JoinArguments(const QStringList& Args)
{
    QStringList parts;
    for (const QString& a : Args)
        parts << ((a.isEmpty() || a.contains(QLatin1Char(' ')) || a.contains(QLatin1Char('\t')))
                      ? QLatin1Char('"') + a + QLatin1Char('"')
                      : a);
    return parts.join(QLatin1Char(' '));
}

// A link name is a plain file name: nothing that leads into another folder.
bool IsPlainLinkName(const QString& LinkName)
{
    return !LinkName.isEmpty() && LinkName != QLatin1String(".") && LinkName != QLatin1String("..") &&
           !LinkName.contains(QLatin1Char('/')) && !LinkName.contains(QChar(0));
}

// An empty result means that the shell folder is unknown or not available, or that the name is not
// a plain one. CreateShellLink raises on it; DeleteShellLink and ShellLinkExists return false.
QString LinkFilePath(const QString& LinkName, const QString& ShellFolder, bool AllUsers)
{
    const QString folder = ShellFolderPath(ShellFolder, AllUsers);
    if (folder.isEmpty() || !IsPlainLinkName(LinkName))
        return {};
    return folder + QLatin1Char('/') + LinkName + ShellLinkExtension;
}

// ---------------------------------------------------------------- choosers

QStringList NameFiltersOf(const QString& Filter)
{
    // Qt reads the masks from the parentheses at the end of a filter, so masks already written in
    // the description are cut off first. "PDF (*.pdf)|*.pdf;*.fdf" becomes "PDF (*.pdf *.fdf)".
    static const QRegularExpression trailingMasks(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs of description and masks, and a last part without a partner is
    // ignored. An empty Filter thus gives an empty list, and RunChooser sets no filters.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i].trimmed();
        text.remove(trailingMasks);
        QStringList masks;
        // As a Qt wildcard "*.*" demands a dot in the name and would hide files without an
        // extension, hence "*".
        for (const QString& m : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            masks << (m.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : m.trimmed());
        filters << text + QLatin1String(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

QWidget* ChooserOwner(QWidget* Owner)
{
    // Without an Owner the chooser belongs to the active window, if that is visible. activeWindow
    // is null while no window of this program has the focus; the dialog then has no parent.
    if (Owner)
        return Owner;
    QWidget* active = QApplication::activeWindow();
    return active && active->isVisible() ? active : nullptr;
}

// Selected is filled by the dialog here only when the user accepts. CenterOnScreen affects this
// dialog alone, since the handler is not told of it.
bool RunChooser(const TFileDialogRequest& Request, QStringList& Selected, bool CenterOnScreen = false)
{
    if (FileDialogHandler)
        return FileDialogHandler(Request, Selected);

    QFileDialog d(Request.Owner, Request.Title, Request.Directory);
    if (!Request.NameFilters.isEmpty())
        d.setNameFilters(Request.NameFilters);
    switch (Request.Kind) {
    case TFileDialogKind::Open:
        d.setFileMode(QFileDialog::ExistingFile);
        break;
    case TFileDialogKind::Save:
        d.setFileMode(QFileDialog::AnyFile);
        d.setAcceptMode(QFileDialog::AcceptSave);
        // An existing file is accepted without a question, so asking before overwriting is left to
        // the caller.
        d.setOption(QFileDialog::DontConfirmOverwrite);
        break;
    case TFileDialogKind::OpenFiles:
        d.setFileMode(QFileDialog::ExistingFiles);
        break;
    case TFileDialogKind::Folder:
        d.setFileMode(QFileDialog::Directory);
        d.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!Request.FileName.isEmpty())
        d.selectFile(Request.FileName);
    ListInInterfaceLanguage(d);
    if (CenterOnScreen) {
        // The position depends on the dialog's size, so the size has to be settled before the
        // move. On an area 1920 wide starting at 0, a dialog 800 wide gets its left edge at 960 -
        // 400 = 560.
        d.adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            d.move(area.left() + area.width() / 2 - d.width() / 2, area.top() + area.height() / 2 - d.height() / 2);
        }
    }
    if (d.exec() != QDialog::Accepted)
        return false;
    Selected = d.selectedFiles();
    return true;
}

} // namespace

// ------------------------------------------------------- opening and starting

bool ShellOpen(const QString& Text)
{
    const int colon = Text.indexOf(QLatin1Char(':'));
    const QString scheme = colon > 0 ? Text.left(colon).toLower() : QString();
    if (IsAddressScheme(scheme)) {
        const QUrl url(Text, QUrl::TolerantMode);
        // The scheme is compared once more after parsing, so that what is opened has the very
        // scheme that was checked in the text.
        return url.isValid() && url.scheme() == scheme && QDesktopServices::openUrl(url);
    }
    // Addresses in any other form are not handed on, and are no file names either.
    if (Text.contains(QLatin1String("http:")) || Text.contains(QLatin1String("https:")) ||
        Text.contains(QLatin1String("mailto:")))
        return false;

    const QFileInfo file(Text);
    // Only a regular file, or a symbolic link to one, passes; a folder or a missing name leads to
    // the message below. A program file is refused without a message, so a caller that wants to
    // tell the user must look at the result.
    if (file.isFile()) {
        if (IsProgramFile(file))
            return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
    }
    ShowErrorDialog(Format(QStringLiteral("Datei nicht gefunden \"%s\""), Text), QString());
    return false;
}

int ShellExecuteElevated(const QString& FileName, const QString& Params, const QString& Dir, int ShowCmd)
{
    // Starts nothing and uses none of its arguments; each call gets the access-denied code.
    Q_UNUSED(FileName)
    Q_UNUSED(Params)
    Q_UNUSED(Dir)
    Q_UNUSED(ShowCmd)
    return SE_ERR_ACCESSDENIED;
}

// Returns the exit code, -1 when there is no command or the program did not start, and
// STILL_ACTIVE when it is still running after the wait. TimeoutMs is 0 for no wait for the end,
// negative for a wait without limit, else milliseconds. The wait blocks the calling thread, and
// its event loop does not run meanwhile.
int ExecuteAndWait(const QString& CommandLine, int ShowCmd, int TimeoutMs)
{
    Q_UNUSED(ShowCmd)
    const QStringList args = QProcess::splitCommand(CommandLine);
    if (args.isEmpty())
        return -1;
    // Not owned by anything: a program still running after the wait keeps
    // running, also when this program ends; the object goes when it finishes.
    auto* process = new QProcess;
    process->setProgram(args.first());
    process->setArguments(args.mid(1));
    // The program shares this one's output and input, so no output piles up in a QProcess that
    // nobody reads. The channel modes take effect at start, so they must be set before it.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return -1;
    }
    if (TimeoutMs != 0 && process->waitForFinished(TimeoutMs < 0 ? -1 : TimeoutMs)) {
        const int code = process->exitCode();
        delete process;
        return code;
    }
    // The signal comes through this thread's event loop. A program that ends just after the wait
    // is therefore still noticed, and the object is then deleted.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return STILL_ACTIVE;
}

QString ShellErrorText(int Code)
{
    // Codes without a text of their own reach the default, which puts the number into the message:
    // 31 ends in "(31)".
    switch (Code) {
    case 0: return QStringLiteral("Zuwenig Speicher, ausführbare Datei war zerstört, Relokationswerte waren ungültig");
    case 2: return QStringLiteral("Datei wurde nicht gefunden.");
    case 3: return QStringLiteral("Verzeichnis wurde nicht gefunden.");
    case 5: return QStringLiteral("Fehler beim gemeinsamen Zugriff auf eine Datei im Netz oder Fehler beim Zugriff auf eine gesperrte Datei im Netz.");
    case 6: return QStringLiteral("Bibliothek forderte separate Datensegmente für jede Task an.");
    case 8: return QStringLiteral("Zuwenig Speicher, um die Anwendung zu starten.");
    case 10: return QStringLiteral("Falsche Windows-Version.");
    case 11: return QStringLiteral("Ungültige ausführbare Datei. Entweder keine Windows-Anwendung oder Fehler in der EXE-Datei.");
    case 12: return QStringLiteral("Anwendung für ein anderes Betriebssystem.");
    case 13: return QStringLiteral("Anwendung für MS-DOS 4.0.");
    case 14: return QStringLiteral("Typ der ausführbaren Datei unbekannt.");
    case 15: return QStringLiteral("Versuch, eine Real-Mode-Anwendung (für eine frühere Windows-Version) zu laden.");
    case 16: return QStringLiteral("Versuch, eine zweite Instanz einer ausführbaren Datei mit mehreren Datensegmenten die nicht als nur lesbar gekennzeichnet waren, zu laden.");
    case 19: return QStringLiteral("Versuch, eine komprimierte ausführbare Datei zu laden.\rDie Datei muss dekomprimiert werden, bevor sie geladen werden kann.");
    case 20: return QStringLiteral("Ungültige dynamische Linkbibliothek (DLL).\rEine der DLLs, die benötigt wurde, um die Anwendung auszuführen, war beschädigt.");
    default: return Format(QStringLiteral("Ein Unbekannter Fehler ist aufgetreten. (%d)"), Code);
    }
}

// Asks the desktop's file manager over D-Bus to show its properties window. The helper is started
// detached and its result is not looked at, so nothing is reported when no file manager answers.
void ShowFileProperties(const QString& FileName)
{
    // The interface takes URIs, not paths, and a relative name has to be made absolute first
    // because the file manager has its own current folder.
    const QString uri = QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath()).toString(QUrl::FullyEncoded);
    QProcess::startDetached(QStringLiteral("dbus-send"),
                            {QStringLiteral("--session"), QStringLiteral("--type=method_call"),
                             QStringLiteral("--dest=org.freedesktop.FileManager1"),
                             QStringLiteral("/org/freedesktop/FileManager1"),
                             QStringLiteral("org.freedesktop.FileManager1.ShowItemProperties"),
                             QStringLiteral("array:string:") + uri, QStringLiteral("string:")});
}

namespace {

// The type, its aliases and ancestors as far as the desktop's MIME database knows them.
QStringList TypeNames(const QMimeType& type)
{
    // Association lists may name a type by an alias, and a program for an ancestor can open the
    // file as well: an editor registered for text/plain serves a C source file.
    QStringList types = QStringList{type.name()} + type.aliases() + type.allAncestors();
    // Every type derives from application/octet-stream; a program for that
    // says nothing about this file's type.
    if (type.name() != QLatin1String("application/octet-stream"))
        types.removeAll(QStringLiteral("application/octet-stream"));
    return types;
}

bool HasProgramForTypes(const QStringList& types)
{
    if (types.isEmpty())
        return false;

    // Collects the user's and system's mimeapps.list, then the lists in each applications folder.
    // Only yes or no is wanted, so the first hit ends the search and it does not matter which list
    // has precedence.
    const QStringList appDirs = ApplicationDirs();
    QStringList lists;
    for (const QString& d : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << d + QLatin1String("/mimeapps.list");
    for (const QString& d : appDirs)
        lists << d + QLatin1String("/mimeapps.list") << d + QLatin1String("/defaults.list")
              << d + QLatin1String("/mimeinfo.cache");
    for (const QString& l : lists)
        if (AssociationListed(l, types, appDirs))
            return true;
    return false;
}

} // namespace

bool HasAssociatedProgram(const QString& FileName)
{
    // The file must exist, since its content may be needed to find the type.
    const QFileInfo file(FileName);
    if (!file.exists())
        return false;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    return type.isValid() && HasProgramForTypes(TypeNames(type));
}

bool HasProgramForMimeType(const QString& MimeName)
{
    // A type unknown to the MIME database is searched under the given name, as a program may list
    // a type that the database lacks. A known one is widened by its aliases and ancestors.
    const QMimeType type = QMimeDatabase().mimeTypeForName(MimeName);
    return HasProgramForTypes(type.isValid() ? TypeNames(type) : QStringList{MimeName});
}

bool OpenPDFFile(const QString& FileName)
{
    // The result tells whether a program for the file is there, not whether the file came up: the
    // answer of ShellOpen is not passed on.
    if (HasAssociatedProgram(FileName)) {
        ShellOpen(FileName);
        return true;
    }
    ShowErrorDialog(QStringLiteral("Sie müssen erst den Acrobat Reader oder ein anderes PDF-Anzeigeprogramm "
                                   "installieren um eine PDF-Datei öffnen zu können."),
                    QStringLiteral("Kein PDF-Reader installiert"));
    return false;
}

namespace {
// The two theme icon names of one file type. GenericName is the fallback when the theme has no
// icon called Name.
struct TFileIcon {
    QString Name;
    QString GenericName;
};
std::vector<TFileIcon>& FileIcons()
{
    // Entries are only appended, never removed or reordered, so an index handed out stays valid
    // until the program ends. It must not be stored beyond that, as the order depends on the calls
    // made.
    static std::vector<TFileIcon> icons;
    return icons;
}
} // namespace

int GetSystemIconIndex(const QString& FileName, quint32 Attributes)
{
    // Only the name and the directory bit of Attributes are used, so the file need not exist.
    // Starting from an empty list, a.pdf gives 0, b.txt gives 1 and c.pdf gives 0 again, because
    // types with the same icon names share an entry.
    const QMimeDatabase db;
    const QMimeType type = (Attributes & FILE_ATTRIBUTE_DIRECTORY)
                               ? db.mimeTypeForName(QStringLiteral("inode/directory"))
                               : db.mimeTypeForFile(FileName, QMimeDatabase::MatchExtension);
    const TFileIcon icon{type.iconName(), type.genericIconName()};
    std::vector<TFileIcon>& icons = FileIcons();
    for (size_t i = 0; i < icons.size(); ++i)
        if (icons[i].Name == icon.Name && icons[i].GenericName == icon.GenericName)
            return int(i);
    icons.push_back(icon);
    return int(icons.size() - 1);
}

QIcon SystemIcon(int Index)
{
    const std::vector<TFileIcon>& icons = FileIcons();
    // An index that GetSystemIconIndex has not handed out gives an empty icon.
    if (Index < 0 || size_t(Index) >= icons.size())
        return QIcon();
    return QIcon::fromTheme(icons[size_t(Index)].Name, QIcon::fromTheme(icons[size_t(Index)].GenericName));
}

// -------------------------------------------------------------- shell links

QString ShellFolderPath(const QString& ShellFolder, bool AllUsers)
{
    // "Common Startup" with AllUsers becomes "startup", as the prefix "common " is 7 characters
    // long. Without AllUsers the prefix stays, no name matches and the result is "".
    QString name = ShellFolder.trimmed().toLower();
    if (AllUsers && name.startsWith(QLatin1String("common ")))
        name = name.mid(7);

    // The system-wide folder is the first one after the user's own.
    auto systemFolder = [](QStandardPaths::StandardLocation Location, const char* Sub) {
        // With only the user's own folder in the list there is no system-wide one, and the result
        // is "" rather than the user's folder.
        const QStringList l = QStandardPaths::standardLocations(Location);
        return l.size() > 1 ? l[1] + QLatin1String(Sub) : QString();
    };
    // An unknown base folder must stay empty: appending to it would give "/autostart", a path at
    // the root of the file system.
    auto userFolder = [](const QString& Folder, const char* Sub) {
        return Folder.isEmpty() ? QString() : Folder + QLatin1String(Sub);
    };
    // There is no desktop folder shared by all users here, so that combination has no path.
    if (name == QLatin1String("desktop"))
        return AllUsers ? QString() : GetDesktopDir();
    if (name == QLatin1String("startup"))
        return AllUsers ? systemFolder(QStandardPaths::GenericConfigLocation, "/autostart")
                        : userFolder(GetAppDataDir(), "/autostart");
    if (name == QLatin1String("programs"))
        return AllUsers ? systemFolder(QStandardPaths::GenericDataLocation, "/applications")
                        : userFolder(GetLocalAppDataDir(), "/applications");
    return {};
}

// Either returns true or raises EOSError; it does not return false. A link of the same name in
// that folder is replaced.
bool CreateShellLink(const QString& LinkName, const QString& Target, const QString& Arguments,
                     const QString& ShellFolder, bool AllUsers)
{
    const QString path = LinkFilePath(LinkName, ShellFolder, AllUsers);
    if (path.isEmpty())
        throw EOSError(Format(QStringLiteral("Cannot create the shell link \"%s\" in the shell folder \"%s\""),
                              LinkName, ShellFolder));

    const QFileInfo target(Target);
    QString entry = QStringLiteral("[Desktop Entry]\nVersion=1.0\n");
    entry += QLatin1String("Name=") + EscapeEntryValue(LinkName) + QLatin1Char('\n');
    // A folder or a document is linked by URL and opened with its usual program; Arguments is not
    // used then. All else gets an Exec line, also a target that is no existing file, such as a
    // bare command name.
    if (target.isDir() || (target.isFile() && !IsProgramFile(target))) {
        entry += QLatin1String("Type=Link\n");
        entry += QLatin1String("URL=") +
                 EscapeEntryValue(QUrl::fromLocalFile(target.absoluteFilePath()).toString(QUrl::FullyEncoded)) +
                 QLatin1Char('\n');
    } else {
        // The arguments are split by command-line rules and quoted one by one by those of the
        // desktop entry, since the two differ, in the percent sign for instance.
        QStringList exec{QuoteExecArgument(Target)};
        for (const QString& a : QProcess::splitCommand(Arguments))
            exec << QuoteExecArgument(a);
        entry += QLatin1String("Type=Application\n");
        entry += QLatin1String("Exec=") + EscapeEntryValue(exec.join(QLatin1Char(' '))) + QLatin1Char('\n');
        entry += QLatin1String("Path=") + EscapeEntryValue(target.absolutePath()) + QLatin1Char('\n');
        entry += QLatin1String("Terminal=false\n");
    }

    // The folder may not exist yet, for example autostart for a new user. A failure here shows up
    // when the file is opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place only at commit, so a failed write
    // leaves an existing link as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(entry.toUtf8()) < 0 || !f.commit())
        throw EOSError(Format(QStringLiteral("%s: %s"), path, f.errorString()));
    // Desktops start only launchers that are marked executable.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

bool DeleteShellLink(const QString& LinkName, const QString& ShellFolder, bool AllUsers)
{
    // False also when the file is not there or cannot be removed. LinkName comes without the
    // extension, which LinkFilePath adds.
    const QString path = LinkFilePath(LinkName, ShellFolder, AllUsers);
    return !path.isEmpty() && QFile::remove(path);
}

bool ShellLinkExists(const QString& LinkName, const QString& ShellFolder, bool AllUsers)
{
    const QString path = LinkFilePath(LinkName, ShellFolder, AllUsers);
    // A folder that happens to have the link's name does not count.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool ReadShellLink(const QString& LinkFile, QString& Path, QString& WorkDir, QString& Arguments,
                   QString& Description)
{
    // LinkFile is the full path, unlike the name and folder the other link functions take. The
    // results are assigned only after the whole file has been read, so they keep their values when
    // EOSError is raised.
    QFile f(LinkFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EOSError(Format(QStringLiteral("%s: %s"), LinkFile, f.errorString()));
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    bool inEntry = false, seenEntry = false;
    QString type, exec, url, workDir, comment;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as "[Desktop Action new]", can hold an Exec line of their own,
            // which must not replace that of the main entry.
            inEntry = line == QLatin1String("[Desktop Entry]");
            seenEntry = seenEntry || inEntry;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (!inEntry || eq <= 0)
            continue;
        // A translated key such as "Comment[de]" does not match, so the untranslated text is used.
        // When a key is repeated, the last one counts.
        const QString key = line.left(eq).trimmed();
        const QString value = UnescapeEntryValue(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("URL"))
            url = value;
        else if (key == QLatin1String("Path"))
            workDir = value;
        else if (key == QLatin1String("Comment"))
            comment = value;
    }
    if (!seenEntry)
        throw EOSError(Format(QStringLiteral("\"%s\" is no shell link"), LinkFile));

    if (type == QLatin1String("Link")) {
        const QUrl u(url);
        // A file URL is turned back into a path; any other address is returned as written.
        Path = u.isLocalFile() ? u.toLocalFile() : url;
        WorkDir.clear();
        Arguments.clear();
    } else {
        // Each type other than "Link", also a missing one, is read as a program. The line "/opt/my
        // app" -x %U gives the path /opt/my app and the arguments -x; an empty Exec gives an empty
        // path.
        const QStringList args = SplitExecLine(exec);
        Path = args.value(0);
        Arguments = JoinArguments(args.mid(1));
        WorkDir = workDir;
    }
    Description = comment;
    return true;
}

// ----------------------------------------------------------------- choosers

bool SelectFileDialog(const QString& Title, const QString& Filter, QString& FileName, QWidget* Owner, bool Save)
{
    TFileDialogRequest r;
    r.Kind = Save ? TFileDialogKind::Save : TFileDialogKind::Open;
    r.Title = Title;
    r.NameFilters = NameFiltersOf(Filter);
    r.Owner = ChooserOwner(Owner);
    // FileName is input and output. A folder is only the place to start in, with nothing
    // preselected; any other text gives both the start folder and the preselected name.
    if (!FileName.isEmpty() && QFileInfo(FileName).isDir()) {
        r.Directory = FileName;
    } else {
        r.Directory = ExtractFileDir(FileName);
        r.FileName = FileName;
    }
    QStringList selected;
    const bool ok = RunChooser(r, selected) && !selected.isEmpty();
    // After a cancel a file name is the same as before, while a folder passed in comes back as "".
    FileName = ok ? selected.first() : r.FileName;
    return ok;
}

bool SelectFilesDialog(const QString& Title, const QString& Filter, const QString& InitialDir, QWidget* Owner,
                       TStringList& Files)
{
    TFileDialogRequest r;
    r.Kind = TFileDialogKind::OpenFiles;
    r.Title = Title;
    r.NameFilters = NameFiltersOf(Filter);
    r.Directory = InitialDir;
    // Only the first entry of Files is preselected.
    r.FileName = Files.Count() > 0 ? Files[0] : QString();
    r.Owner = ChooserOwner(Owner);
    QStringList selected;
    if (!RunChooser(r, selected) || selected.isEmpty())
        return false;
    // Files is emptied only once there is a new selection, so a cancel leaves the list as it was.
    Files.Clear();
    Files.AddStrings(selected);
    return true;
}

QString BrowseForFolder(const QString& Title, const QString& InitialDir, QWidget* Owner)
{
    TFileDialogRequest r;
    r.Kind = TFileDialogKind::Folder;
    r.Title = Title;
    r.Directory = InitialDir;
    // Unlike the other choosers, this one does not fall back to the active window; without an
    // Owner the dialog has no parent.
    r.Owner = Owner ? Owner->window() : nullptr;
    QStringList selected;
    // The dialog is centred only when a start folder is given.
    if (!RunChooser(r, selected, !InitialDir.isEmpty()) || selected.isEmpty())
        return {};
    // A handler may return something that is no folder; that gives "", the same as a cancel.
    const QFileInfo folder(selected.first());
    return folder.isDir() ? folder.absoluteFilePath() : QString();
}

bool SelectFolder(const QString& Title, QString& Folder, QWidget* Owner)
{
    // Folder is also where the dialog starts, and it keeps its value on a cancel.
    const QString chosen = BrowseForFolder(Title, Folder, Owner);
    if (chosen.isEmpty())
        return false;
    Folder = chosen;
    return true;
}

} // namespace kl
