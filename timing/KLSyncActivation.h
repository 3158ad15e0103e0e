#pragma once
// Activation files of the synchronisation ("KLSyncActivate_*.kla"): the
// server's user dialog writes one for a new sync client, the client's start
// finds it beside the program or in the documents folder and reads it.
//
// A file counts only when it is a regular file of the user running the
// program, not writable by group or others, carries a valid signature under
// [Security] "ActivationKey" (core/KLActivation) and its keys are GUIDs;
// its secrets ("password", "Connection", "WebserverPassword",
// "WebserverProxyPassword") are stored encrypted and come back decrypted. A
// file for the built-in administrator never counts, nor one whose connection
// would load an ODBC driver that this computer has not registered.
#include <QMap>
#include <QString>

namespace kl {

class TStringList;

// Empties List and fills it with the activation files of the first of these
// folders whose activation files hold more than 0 bytes: the program's
// folder, the user's documents folder. True when such a folder was found.
bool FindSyncActivationFiles(TStringList& List);

struct TSyncActivationFile {
    QString FileName;
    QString Signature;          // of the signed body; recorded once the file was applied
    // The entries of [Settings], keyed by the lower-cased name; the secrets
    // decrypted.
    QMap<QString, QString> Settings;

    QString Value(const QString& Name, const QString& Default = {}) const;
    int IntValue(const QString& Name, int Default) const;
    // "Date": the day the file was written; 0 when missing or unreadable.
    double Created() const;
    // Older than 14 days (or without a date).
    bool Expired() const;
    // The parameter text of the new sync client (the syncclients row's params).
    QString SyncParams() const;
};

// Reads FileName into File. Returns why the file does not count (German,
// for the user); empty when it counts. A file applied before never counts
// again (RecordActivationFileApplied with its Signature).
QString ReadSyncActivationFile(const QString& FileName, TSyncActivationFile& File);

// Removes the file itself: a link is removed, never what it points to, and
// never a folder. False when nothing was removed.
bool DeleteSyncActivationFile(const QString& FileName);

} // namespace kl
