#pragma once
// TStringList with Delphi's semantics: Names/Values, CommaText and
// DelimitedText quoting, Text with CR LF, sorting with duplicates handling.

#include "rtl/SysUtils.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <iterator>
#include <vector>

namespace kl {

class EListError : public Exception {
public:
    using Exception::Exception;
};
class EStringListError : public EListError {
public:
    using EListError::EListError;
};
class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// The horizontal alignment of a text in its control.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TStringList {
public:
    using TStringListSortCompare = std::function<int(TStringList& List, int Index1, int Index2)>;

    TStringList() = default;
    TStringList(const QStringList& Strings);  // NOLINT: converting on purpose

    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    const QString& operator[](int Index) const { return Strings(Index); }
    const QString& Strings(int Index) const;  // EListError when out of range
    void SetStrings(int Index, const QString& S);
    QVariant Objects(int Index) const;
    void SetObjects(int Index, const QVariant& Object);

    int Add(const QString& S);  // index of the line (sorted: where it went)
    int AddObject(const QString& S, const QVariant& Object);
    void AddStrings(const TStringList& Strings);
    void AddStrings(const QStringList& Strings);
    void Append(const QString& S) { Add(S); }
    void Insert(int Index, const QString& S);
    void InsertObject(int Index, const QString& S, const QVariant& Object);
    void Delete(int Index);
    void Clear();
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    void Assign(const TStringList& Source);  // strings, objects and settings

    int IndexOf(const QString& S) const;        // -1 when missing
    int IndexOfName(const QString& Name) const;
    int IndexOfObject(const QVariant& Object) const;
    QString Names(int Index) const;           // "" for a line without separator
    QString ValueFromIndex(int Index) const;
    void SetValueFromIndex(int Index, const QString& Value);
    QString Values(const QString& Name) const;
    void SetValues(const QString& Name, const QString& Value);  // "" deletes the line

    QChar NameValueSeparator = u'=';
    QChar Delimiter = u',';
    QChar QuoteChar = u'"';
    bool StrictDelimiter = false;

    QString Text() const;  // each line followed by CR LF
    void SetText(const QString& Value);
    QString CommaText() const;
    void SetCommaText(const QString& Value);
    QString DelimitedText() const;
    void SetDelimitedText(const QString& Value);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    TDuplicates Duplicates = dupIgnore;
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);
    void Sort();
    void CustomSort(const TStringListSortCompare& Compare);
    // Binary search of a sorted list; Index is the match or the insert position.
    bool Find(const QString& S, int& Index) const;

    // UTF-8 (with or without BOM) or UTF-16 with BOM; otherwise, when the
    // bytes are not valid UTF-8, Windows-1252. EFOpenError when unreadable.
    void LoadFromFile(const QString& FileName);
    // UTF-8 without BOM unless WriteBOM; EFCreateError when not writable.
    void SaveToFile(const QString& FileName, bool WriteBOM = false) const;

    void BeginUpdate() {}
    void EndUpdate() {}

    QStringList ToQStringList() const;

    // Iteration over the strings.
    struct Item {
        QString S;
        QVariant Object;
    };
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = QString;
        using difference_type = std::ptrdiff_t;
        using pointer = const QString*;
        using reference = const QString&;
        const_iterator() = default;
        explicit const_iterator(std::vector<Item>::const_iterator It) : FIt(It) {}
        const QString& operator*() const { return FIt->S; }
        const QString* operator->() const { return &FIt->S; }
        const_iterator& operator++() { ++FIt; return *this; }
        const_iterator operator++(int) { auto t = *this; ++FIt; return t; }
        const_iterator& operator--() { --FIt; return *this; }
        const_iterator operator+(difference_type n) const { return const_iterator(FIt + n); }
        difference_type operator-(const const_iterator& o) const { return FIt - o.FIt; }
        bool operator==(const const_iterator& o) const { return FIt == o.FIt; }
        bool operator!=(const const_iterator& o) const { return FIt != o.FIt; }

    private:
        std::vector<Item>::const_iterator FIt;
    };
    const_iterator begin() const { return const_iterator(FItems.cbegin()); }
    const_iterator end() const { return const_iterator(FItems.cend()); }

private:
    int CompareStrings(const QString& A, const QString& B) const;
    void CheckIndex(int Index) const;
    void CheckNotSorted() const;
    void InsertItem(int Index, const QString& S, const QVariant& Object);
    void QuickSort(int L, int R, const TStringListSortCompare& Compare);

    std::vector<Item> FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
};

using TStrings = TStringList;

} // namespace kl
