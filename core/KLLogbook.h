#pragma once
// The logbook: noteworthy events and the exceptions that reach the event
// loop, written to table logbook with computer, user and program version.

#include "rtl/DateUtils.h" // TDateTime

#include <QApplication>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace kl {

// Stored as the ordinal in column entrytype.
enum TKLLogEntrytype { etInfo, etSystem, etError, etEntryNew, etEntryDeleted, etEntryChanged, etKLAPIDLL };

// The application's exception handler: called for every exception that an
// event handler let escape into the event loop. Empty: the exception is
// written to the debug output and the program goes on.
using TExceptionEvent = std::function<void(QObject* Sender, const std::exception& E)>;
extern TExceptionEvent ApplicationOnException;

// Delivers Event to Receiver through App's standard notify; an exception
// that escapes goes to ApplicationOnException and the event counts as not
// handled.
bool NotifyCatchingExceptions(QApplication* App, QObject* Receiver, QEvent* Event);

// The application class of the programs: every event goes through
// NotifyCatchingExceptions. Qt's own dialogs write dates in the German form
// of the programs' texts, whatever the desktop's locale: LC_TIME is set
// before Qt reads it, unless LC_ALL overrides every category; the file
// dialogs' lists follow the interface language in any case.
class TKLApplication : public QApplication {
public:
    TKLApplication(int& argc, char** argv);
    bool notify(QObject* Receiver, QEvent* Event) override;
};

class TKLLogbook : public QObject {
public:
    explicit TKLLogbook(QObject* AOwner = nullptr);

    // Once only: puts MyOnException in place of ApplicationOnException.
    bool Initialize();
    void MyOnException(QObject* Sender, const std::exception* E);
    bool AddEntry(const QString& msg, TKLLogEntrytype entrytype);
    // Asks first; "all" does not change what is deleted.
    bool ClearLogbook(bool all);
    bool ShowLogbook(const QString& user_nr);
    // Writes the logbook as a text file, newest first (empty fname: kllogbook.txt
    // in the temporary folder); true when the file was written.
    bool ExportLogbook(const QString& fname, bool ShowLogbuch, const QString& user_nr,
                       TDateTime DatumVon, TDateTime DatumBis);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    bool Initialized() const { return FInitialized; }

    // The logged-in user's key, empty while nobody is logged in. The session
    // registers its user here.
    std::function<QString()> CurrentUserNr;

    TExceptionEvent OldOnException;

private:
    bool FEnabled = true;
    bool FInitialized = false;
};

extern TKLLogbook* Logbook;

} // namespace kl
