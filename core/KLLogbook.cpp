/*
 * Catches exceptions that escape from Qt event handlers and records them, along with other events,
 * in the table logbook. TKLApplication sends each event through NotifyCatchingExceptions, which
 * passes an exception to ApplicationOnException. Once Initialize has run, that handler is
 * MyOnException, which writes an entry and then calls the handler that was there before. Entries
 * need Initialize, the enabled flag and a connected MainConnection; otherwise AddEntry returns
 * false without a message. The logbook can also be emptied after a question or exported as a text
 * file.
 */
#include "core/KLLogbook.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzFileDialogLocale.h"
#include "base/dzFiles.h"
#include "base/dzNumbers.h"
#include "base/dzShell.h"
#include "base/dzString.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "core/KLFuncsPatchlevel.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

namespace kl {

// One slot shared by the whole program: Initialize saves its content in OldOnException and
// replaces it. A handler assigned after that displaces the logbook unless it calls the previous
// one itself.
TExceptionEvent ApplicationOnException;

namespace {

TKLLogbook LogbookInstance;

const QString sLogbook = QStringLiteral("Logbuch");
const QString sWriteError = QStringLiteral("Fehler beim Schreiben in das Logbuch.");
constexpr int LineWidth = 120;

void HandleEscapedException(QObject* Sender, const std::exception& E)
{
    if (ApplicationOnException)
        ApplicationOnException(Sender, E);
    else
        qWarning().noquote() << "Unbehandelte Ausnahme:" << ExceptionText(E);
}

// Text cut to the field's size, when it has one.
QString FitField(const TField* Field, const QString& Text)
{
    return Field->Size() > 0 ? Text.left(Field->Size()) : Text;
}

} // namespace

// Points to a static object that lives until the program ends; it must not be deleted.
TKLLogbook* Logbook = &LogbookInstance;

bool NotifyCatchingExceptions(QApplication* App, QObject* Receiver, QEvent* Event)
{
    try {
        // The qualified name calls the base implementation directly. A plain App->notify would be
        // dispatched to TKLApplication::notify, which calls this function again, without end.
        return App->QApplication::notify(Receiver, Event);
    } catch (const std::exception& E) {
        HandleEscapedException(Receiver, E);
    } catch (...) {
        // Something thrown that is not a std::exception carries no readable message; it is wrapped
        // so that the handlers need to deal with one type only.
        HandleEscapedException(Receiver, Exception(QStringLiteral("Unbekannter Fehler")));
    }
    return false;
}

namespace {

// Takes and returns argc so that it can run inside the base class initializer, that is, before the
// QApplication constructor reads the locale.
int& WithGermanDates(int& argc)
{
    // Qt treats an unset and an empty LC_ALL alike here; in both cases LC_TIME decides the date
    // format.
    if (qEnvironmentVariableIsEmpty("LC_ALL"))
        qputenv("LC_TIME", "de_DE.UTF-8");
    return argc;
}

} // namespace

TKLApplication::TKLApplication(int& argc, char** argv) : QApplication(WithGermanDates(argc), argv)
{
    ListFileDialogsInInterfaceLanguage();
}

bool TKLApplication::notify(QObject* Receiver, QEvent* Event)
{
    return NotifyCatchingExceptions(this, Receiver, Event);
}

TKLLogbook::TKLLogbook(QObject* AOwner) : QObject(AOwner) {}

bool TKLLogbook::Initialize()
{
    // A second run would save the logbook's own handler in OldOnException, and MyOnException would
    // then call itself forever.
    if (FInitialized)
        return false;
    OldOnException = ApplicationOnException;
    // The lambda holds this, so the logbook must live for as long as the handler can be called.
    ApplicationOnException = [this](QObject* Sender, const std::exception& E) { MyOnException(Sender, &E); };
    FInitialized = true;
    return true;
}

void TKLLogbook::MyOnException(QObject* Sender, const std::exception* E)
{
    // The exception may have skipped the EndWait of the code it left, so the wait state is reset
    // before anything else happens.
    ResetWait();
    if (E) {
        const QString Msg = ExceptionText(*E);
        // Messages with this text about a failed connection are not logged, but they still reach
        // the previous handler below.
        if (!Msg.contains(QStringLiteral("Fehler beim Verbinden")))
            AddEntry(Msg, etError);
    }
    if (OldOnException && E)
        OldOnException(Sender, *E);
}

bool TKLLogbook::AddEntry(const QString& msg, TKLLogEntrytype entrytype)
{
    if (!FEnabled || !FInitialized || !MainConnection || !MainConnection->Connected())
        return false;
    try {
        const QString Key = NewGUIDString();
        // The key is new, so the query finds no row; it serves to obtain a dataset with the
        // table's fields, to which the row is appended.
        const std::unique_ptr<TADODataSet> Row = OpenSQL(
            QStringLiteral("select * from logbook where logbook_nr = ? "), false, MainConnection, {Key});
        QString Creator = CurrentUserNr ? CurrentUserNr() : QString();
        // Entries made while nobody is logged in get this fixed key. ExportLogbook joins with
        // users, so they appear there only if a user with that key exists.
        if (Creator.isEmpty())
            Creator = NumberedGUID(1);
        Row->Append();
        Row->FieldByName(QStringLiteral("logbook_nr"))->SetAsString(Key);
        Row->FieldByName(QStringLiteral("creator_nr"))->SetAsString(Creator);
        Row->FieldByName(QStringLiteral("date_created"))->SetAsDateTime(Now());
        Row->FieldByName(QStringLiteral("logtext"))->SetAsString(msg);
        // The ordinal is stored, so new entry types belong at the end of TKLLogEntrytype;
        // reordering would change the meaning of existing rows.
        Row->FieldByName(QStringLiteral("entrytype"))->SetAsInteger(entrytype);
        Row->FieldByName(QStringLiteral("patchlevel"))->SetAsInteger(ProgramPatchLevel);
        TField* F = Row->FieldByName(QStringLiteral("appversion"));
        F->SetAsString(FitField(F, GetFileVersionText(QCoreApplication::applicationFilePath(), true)));
        F = Row->FieldByName(QStringLiteral("computername"));
        F->SetAsString(FitField(F, GetComputer()));
        F = Row->FieldByName(QStringLiteral("username"));
        F->SetAsString(FitField(F, GetWindowsUserName()));
        Row->Post();
        return true;
    } catch (const std::exception& E) {
        // Exceptions must not leave this method: it also runs from MyOnException, which is called
        // inside a catch block of NotifyCatchingExceptions, and a new exception there would escape
        // into the event loop.
        ShowErrorDialog(sWriteError + QStringLiteral("\r") + ExceptionText(E), sWriteError);
        return false;
    }
}

bool TKLLogbook::ClearLogbook(bool /*all*/)
{
    if (!FEnabled || !FInitialized)
        return false;
    TTaskDialogRequest Ask;
    Ask.Instruction = sLogbook;
    Ask.Content = QStringLiteral("Wollen Sie wirklich den Inhalt des Logbuchs löschen?");
    Ask.Icon = tiQuestion;
    Ask.CommonButtons = cbYes | cbNo;
    // Any other result ends the call before a row has been touched.
    if (ExecuteTaskDialog(Ask) != 6)
        return false;
    // Handles pending events, such as the repaint where the question stood, before the delete
    // blocks the thread.
    QCoreApplication::processEvents();
    // Empties the table for all users, including the rows with storniert set that an export leaves
    // out.
    if (!ExecSQL(QStringLiteral("delete from logbook"), true)) {
        ShowErrorDialog(QStringLiteral("Fehler beim Löschen des Logbuchs."), sLogbook);
        return false;
    }
    TTaskDialogRequest Done;
    Done.Instruction = sLogbook;
    Done.Content = QStringLiteral("Das Logbuch wurde gelöscht!");
    ExecuteTaskDialog(Done);
    return true;
}

bool TKLLogbook::ShowLogbook(const QString& /*user_nr*/)
{
    return false;
}

bool TKLLogbook::ExportLogbook(const QString& fname, bool ShowLogbuch, const QString& user_nr,
                               TDateTime DatumVon, TDateTime DatumBis)
{
    if (!FEnabled || !FInitialized)
        return false;
    const QString FileName = fname.isEmpty() ? GetTempDir() + QStringLiteral("kllogbook.txt") : fname;
    const QString Separator(LineWidth, u'=');
    bool Written = false;
    BeginWait();
    try {
        // The inner join drops entries whose creator is not in users. The descending order also
        // makes the entries of one day adjacent, which the day separators below depend on.
        QString SQL = QStringLiteral(
            "SELECT l.*, u.shortcut  FROM logbook l,users u  WHERE l.storniert is null  "
            "AND l.creator_nr = u.user_nr ORDER BY l.date_created DESC");
        QVariantList Params;
        if (!user_nr.isEmpty()) {
            SQL = AddWhereCondition(SQL, QStringLiteral("l.creator_nr = ?"));
            Params.append(user_nr);
        }
        if (DatumVon > 0)
            SQL = AddWhereCondition(SQL, QStringLiteral("l.date_created >= ")
                                             + SQLDateTimeFor(MainConnection, DateOf(DatumVon)));
        // The end is exclusive at the following midnight, so the whole last day counts: a DatumBis
        // of 31 March 14:00 becomes "< 1 April 00:00". A value of 0 leaves that side open.
        if (DatumBis > 0)
            SQL = AddWhereCondition(SQL, QStringLiteral("l.date_created < ")
                                             + SQLDateTimeFor(MainConnection, IncDay(DateOf(DatumBis))));
        const std::unique_ptr<TADODataSet> Rows = OpenSQL(SQL, false, MainConnection, Params);

        // The old file is removed only after the query has succeeded, so a database error leaves
        // the previous export in place.
        if (QFile::exists(FileName) && !QFile::remove(FileName))
            throw EInOutError(QStringLiteral("Die Datei \"%1\" kann nicht ersetzt werden.").arg(FileName));
        QFile File(FileName);
        if (!File.open(QIODevice::WriteOnly))
            throw EInOutError(File.errorString());
        QString Out;
        const auto Line = [&Out](const QString& S) { Out += S + QStringLiteral("\r\n"); };
        Line(Separator);
        Line(QStringLiteral("Kelvo Logbuch: ") + DateTimeToStr(Now()));
        Line(Separator);
        Line(QString());
        const TField* Created = Rows->FieldByName(QStringLiteral("date_created"));
        const TField* Shortcut = Rows->FieldByName(QStringLiteral("shortcut"));
        const TField* Text = Rows->FieldByName(QStringLiteral("logtext"));
        bool First = true;
        TDateTime LastDay = 0;
        for (Rows->First(); !Rows->Eof(); Rows->Next()) {
            const TDateTime Day = DateOf(Created->AsDateTime());
            // A separator block goes between two days; First keeps it away from the first entry,
            // since the header already ends with one.
            if (!First && Day != LastDay) {
                Line(QString());
                Line(Separator);
                Line(QString());
            }
            First = false;
            LastDay = Day;
            const QString Prefix = Created->AsString() + QStringLiteral(" - ") + Shortcut->AsString()
                                   + QStringLiteral(" : ");
            // Width and indent both grow with the prefix, leaving LineWidth columns for the text
            // itself: a prefix of 30 characters gives a width of 150 and an indent of 30.
            Line(WrapText(Prefix + Text->AsString(), LineWidth + Prefix.length(), Prefix.length(), false,
                          QString()));
        }
        Line(QString());
        Line(Separator);
        // write may only fill the buffer, so an error such as a full disk can first show up in
        // flush.
        if (File.write(Out.toUtf8()) < 0 || !File.flush())
            throw EInOutError(File.errorString());
        File.close();
        Written = true;
    } catch (const std::exception& E) {
        // The wait state ends before the dialog opens, and the return here keeps EndWait from
        // running twice.
        EndWait();
        ShowErrorDialog(ExceptionText(E), QStringLiteral("Fehler beim Export des Logbuchs"));
        return false;
    }
    EndWait();
    if (ShowLogbuch)
        ShellOpen(FileName);
    return Written;
}

} // namespace kl
