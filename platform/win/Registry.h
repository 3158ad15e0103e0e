#pragma once
// The per-user registry of a program (Delphi's TRegistry on
// HKEY_CURRENT_USER\Software\<program>). Each program has one ini file,
// $XDG_CONFIG_HOME/<program>/registry.ini, with one section per key path
// below the program's key; the values keep their data types:
//
//   [Forms]
//   TfrmAbout_left=dword:00000064
//   LastClosed=binary:0000000000a0e540
//   Username=sz:"Anna"
//
// Key and value names compare without regard to case, except the program
// name, which is a folder name. Names are written with "%XX" for the
// characters an ini line cannot hold as they are. Nothing is cached, so every instance sees the writes of the
// others at once. The store holds passwords too: its file is made mode 0600
// (its program folder 0700 when the store makes it). Other root keys and paths outside "Software\<program>"
// do not exist here: opening them fails.

#include "rtl/Currency.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QByteArray>
#include <QString>

namespace kl {

enum HKEY : quint32 {
    HKEY_CLASSES_ROOT = 0x80000000u,
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
    HKEY_USERS = 0x80000003u,
    HKEY_CURRENT_CONFIG = 0x80000005u,
};

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

class TRegistry {
public:
    explicit TRegistry(HKEY RootKey = HKEY_CURRENT_USER) : FRootKey(RootKey) {}

    HKEY RootKey() const { return FRootKey; }
    // Key is the path below the root ("Software\kelvo\Forms"). False when the
    // key does not exist (and CanCreate is false) or cannot be created.
    bool OpenKey(const QString& Key, bool CanCreate);
    bool OpenKeyReadOnly(const QString& Key);
    void CloseKey();
    bool KeyExists(const QString& Key) const;

    // The value routines work on the open key. A read of a missing value or
    // of one of another type raises ERegistryException ("Invalid data type
    // for 'Name'"), except ReadString, which gives "" for a missing value; a
    // failed write raises ERegistryException ("Failed to set data for 'Name'").
    bool ValueExists(const QString& Name) const;
    TRegDataType GetDataType(const QString& Name) const;
    int ReadInteger(const QString& Name) const;
    bool ReadBool(const QString& Name) const;
    QString ReadString(const QString& Name) const;
    QByteArray ReadBinaryData(const QString& Name) const;
    double ReadFloat(const QString& Name) const;      // 8 bytes, IEEE double
    TDateTime ReadDateTime(const QString& Name) const;
    Currency ReadCurrency(const QString& Name) const; // 8 bytes, the scaled integer
    void WriteInteger(const QString& Name, int Value);
    void WriteBool(const QString& Name, bool Value);
    void WriteString(const QString& Name, const QString& Value);
    void WriteExpandString(const QString& Name, const QString& Value);
    void WriteBinaryData(const QString& Name, const QByteArray& Value);
    void WriteFloat(const QString& Name, double Value);
    void WriteDateTime(const QString& Name, TDateTime Value);
    void WriteCurrency(const QString& Name, Currency Value);

    // The store file of a program's key, empty for a name that cannot be a
    // folder name.
    static QString StoreFileName(const QString& Program);

private:
    struct TStoreKey {
        QString File;
        QString Section;
    };
    bool Resolve(const QString& Key, TStoreKey& Result) const;
    QString RawValue(const QString& Name, TRegDataType& Type) const;
    void WriteRaw(const QString& Name, const QString& Raw);
    QByteArray ReadSized(const QString& Name, int Size) const;

    HKEY FRootKey;
    bool FOpen = false;
    bool FReadOnly = false;
    TStoreKey FCurrent;
};

} // namespace kl
