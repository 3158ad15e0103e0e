#pragma once
// Fields and datasets held in memory, as Delphi's DB unit offers them.
//
// A TDataSet keeps all its rows; a cursor walks them (First, Next, Prior,
// Last, RecNo, Locate) and an edit buffer holds the row being edited or
// inserted until Post. Subclasses fill the rows (InternalOpen) and write
// the changes somewhere (InternalPost, InternalDelete); the base class on
// its own is an in-memory table built with AddFieldDef and AppendRecord.
//
// Values are kept in one form per field type: QString for text, int or
// qint64, double, bool, Currency, QByteArray, and TDateTime (a double) for
// date and time fields; NULL is an invalid QVariant. TField converts on the
// way in and out.

#include "rtl/SysUtils.h"   // Exception
#include "rtl/DateUtils.h"  // TDateTime
#include "rtl/Currency.h"   // Currency

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace kl {

class TDataSet;
namespace dbvalues {
class TRowStore;
}

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// Ordinals as in Delphi's DB unit.
enum TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat,
    ftCurrency, ftBCD, ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes,
    ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle,
    ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
    ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob,
    ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp,
    ftFMTBcd, ftFixedWideChar, ftWideMemo
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = quint32;

// One column of an open dataset, bound to the dataset's current row.
class TField {
public:
    TField(TDataSet* DataSet, int Index, const QString& Name, TFieldType Type, int Size);

    const QString& FieldName() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }        // characters of a text column, 0 otherwise
    int Index() const { return FIndex; }
    TDataSet* DataSet() const { return FDataSet; }

    bool IsNull() const;
    QVariant Value() const;                   // null variant (VarIsNull) for NULL
    void SetValue(const QVariant& V);         // a null or empty variant writes NULL
    void Clear();                             // sets NULL

    QString AsString() const;                 // "" for NULL; dates in the FormatSettings
    void SetAsString(const QString& S);       // converted by the field's type
    QString Text() const { return AsString(); }
    void SetText(const QString& S) { SetAsString(S); }
    int AsInteger() const;
    void SetAsInteger(int V);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 V);
    double AsFloat() const;
    void SetAsFloat(double V);
    TDateTime AsDateTime() const;             // 0 for NULL
    void SetAsDateTime(TDateTime V);
    bool AsBoolean() const;
    void SetAsBoolean(bool V);
    Currency AsCurrency() const;
    void SetAsCurrency(Currency V);
    QByteArray AsBytes() const;               // blobs
    void SetAsBytes(const QByteArray& V);
    // The current value of a text field as UTF-8 bytes, without making a
    // QString (AsString is QString::fromUtf8 of them); valid until the
    // dataset's rows change or the cursor leaves browsing. False when the
    // value is NULL, not held as text, or being edited: AsString tells then.
    bool AsUtf8(QByteArrayView& Bytes) const;

private:
    TDataSet* FDataSet;
    int FIndex;
    QString FName;
    TFieldType FDataType;
    int FSize;
};

// The rows of a dataset, held in memory.
class TDataSet {
public:
    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    void Open();
    void Close();                             // drops the rows; a pending edit is cancelled
    bool Active() const { return FState != dsInactive; }
    void SetActive(bool Value);
    TDataSetState State() const { return FState; }

    // Moving the cursor posts a pending edit first, as Delphi does.
    void First();
    void Next();
    void Prior();
    void Last();                              // Eof is true afterwards
    bool Eof() const;
    bool Bof() const;
    int RecordCount() const;
    bool IsEmpty() const;
    int RecNo() const;                        // 1-based, 0 when empty
    void SetRecNo(int Value);
    bool Locate(const QString& KeyFields, const QVariantList& KeyValues, TLocateOptions Options = 0);

    int FieldCount() const;
    TField* Fields(int Index) const;
    TField* FindField(const QString& Name) const;   // case-insensitive, nullptr when missing
    TField* FieldByName(const QString& Name) const; // throws EDatabaseError when missing
    QStringList FieldNames() const;

    void Edit();
    void Append();
    void Insert();
    void Post();
    void Cancel();
    void Delete();

    // Hooks a caller may set, as the dataset events of the VCL.
    std::function<void(TDataSet*)> BeforePost, AfterPost, AfterOpen, BeforeClose;
    // Set before Open, for reading many rows into records of the caller's
    // own: Open hands each row to it, with the dataset browsing that row
    // alone, and keeps none of them (the dataset is empty once open). The
    // fields stay the same from row to row; a column typed by its values is
    // typed by the first row's. Datasets that do not fetch rows themselves
    // (in-memory ones) ignore it.
    std::function<void(TDataSet*)> EachRow;
    // With EachRow on MariaDB: the rows are handed on as the server sends
    // them, not all fetched first, so that a long list is not held twice.
    // Meanwhile EachRow runs no other statement on the dataset's connection.
    bool StreamEachRow = false;

    // Building a dataset by hand (in-memory datasets, e.g. rows from JSON).
    // AppendRecord opens an inactive dataset that has field definitions.
    void AddFieldDef(const QString& Name, TFieldType Type, int Size = 0);
    void AppendRecord(const QVariantList& Values);

    // Used by TField: the stored form of the current row's value (the edit
    // buffer while editing); an invalid QVariant is NULL.
    QVariant CurrentValue(int FieldIndex) const;
    bool CurrentIsNull(int FieldIndex) const;   // without making the value
    // The current row's stored value without making a QVariant, while
    // browsing: a number (integer, Boolean, double and date-time cells), a
    // Currency (money cells) or the UTF-8 bytes of a text. False for any
    // other cell (NULL among them) and while editing.
    bool CurrentNumber(int FieldIndex, double& Value) const;
    bool CurrentMoney(int FieldIndex, Currency& Value) const;
    bool CurrentUtf8(int FieldIndex, QByteArrayView& Value) const;
    void SetCurrentValue(int FieldIndex, const QVariant& Value);

protected:
    // A subclass fills the field definitions and rows here.
    virtual void InternalOpen();
    // Writes an edited, inserted or deleted row to the database; the default keeps it in memory.
    virtual void InternalPost(bool Inserting, const QVariantList& OldValues, QVariantList& NewValues);
    virtual void InternalDelete(const QVariantList& Values);
    void ClearFields();
    // Browses the one row in the row store while Run runs (see EachRow).
    void BrowseOnlyRow(const std::function<void()>& Run);
    // The rows (ado/DBValues.h), one value a column, hidden ones included.
    dbvalues::TRowStore& Store() { return *FStore; }
    struct FieldDef {
        QString Name;
        TFieldType Type = ftUnknown;
        int Size = 0;
        bool Hidden = false;                  // kept in the rows for the subclass, without a TField
    };
    // Replaces the field list (hidden columns last); fields whose name, type
    // and size did not change keep their TField object, so that pointers
    // taken before a reopen of the same query stay valid.
    void SetFieldDefs(const std::vector<FieldDef>& Defs);

private:
    void CheckActive() const;
    void CheckEditing() const;
    void CheckBrowseMode();
    void CheckNotEmpty() const;
    // True while browsing a field the row store holds; else checks the
    // dataset and the index (and throws) and is false (editing).
    bool BrowsingCell(int FieldIndex) const;

    TDataSetState FState = dsInactive;
    std::vector<std::unique_ptr<TField>> FFields;
    std::unique_ptr<dbvalues::TRowStore> FStore;
    int FCursor = 0;                          // 0-based index into the rows
    bool FEof = true;
    bool FBof = true;
    QVariantList FEditValues;
    QVariantList FOldValues;
    int FInsertAt = -1;
    bool FModified = false;
    int FWidth = 0;                           // values a row, hidden ones included
};

} // namespace kl
