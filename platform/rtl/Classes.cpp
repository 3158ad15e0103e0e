/*
 * Keeps strings, each with an attached QVariant, in one vector, and reads and writes them as plain
 * text, delimited text, name/value lines and files. The parsers pass each piece through Add, so a
 * sorted list orders the pieces and handles duplicates while it loads. While FSorted is set, the
 * items must stay in CompareStrings order, because Find searches them by halving. SetStrings and
 * InsertObject therefore throw on a sorted list, and the value setters delete the line and add it
 * again. CustomSort does nothing while FSorted is set, so the setters sort first and set the flag
 * afterwards.
 */
#include "rtl/Classes.h"

#include "rtl/CodePage1252.h"

#include <QFile>
#include <QStringDecoder>

namespace kl {

namespace {

[[noreturn]] void IndexError(int Index)
{
    throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

[[noreturn]] void SortedError()
{
    throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
}

// Text of a file: BOM first, else UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString DecodeText(const QByteArray& Bytes)
{
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(Bytes.constData() + 3, Bytes.size() - 3);
    if (Bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d.decode(Bytes.mid(2));
    }
    if (Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d.decode(Bytes.mid(2));
    }
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // waiting for more input. A lone byte 0xFC, for instance, is not valid UTF-8, so the text is
    // decoded again as Windows-1252 and gives U+00FC.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString s = utf8.decode(Bytes);
    if (!utf8.hasError())
        return s;
    return Cp1252ToString(Bytes);
}

} // namespace

TStringList::TStringList(const QStringList& Strings)
{
    FItems.reserve(size_t(Strings.size()));
    for (const QString& s : Strings)
        FItems.push_back(Item{s, QVariant()});
}

void TStringList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        IndexError(Index);
}

void TStringList::CheckNotSorted() const
{
    if (FSorted)
        SortedError();
}

// Sort and Find both go through this comparison. If they differed, the binary search would look in
// the wrong half.
int TStringList::CompareStrings(const QString& A, const QString& B) const
{
    return FCaseSensitive ? AnsiCompareStr(A, B) : AnsiCompareText(A, B);
}

// The reference points into FItems, so it must not be kept across a call that adds, deletes or
// reorders items.
const QString& TStringList::Strings(int Index) const
{
    CheckIndex(Index);
    return FItems[size_t(Index)].S;
}

void TStringList::SetStrings(int Index, const QString& S)
{
    CheckNotSorted();
    CheckIndex(Index);
    FItems[size_t(Index)].S = S;
}

QVariant TStringList::Objects(int Index) const
{
    CheckIndex(Index);
    return FItems[size_t(Index)].Object;
}

void TStringList::SetObjects(int Index, const QVariant& Object)
{
    CheckIndex(Index);
    FItems[size_t(Index)].Object = Object;
}

int TStringList::Add(const QString& S)
{
    return AddObject(S, QVariant());
}

// Duplicates matters only while the list is sorted; an unsorted list appends at Count(). With
// dupIgnore the item already there stays as it is, its object included, and its index is returned,
// so the Object passed in is dropped.
int TStringList::AddObject(const QString& S, const QVariant& Object)
{
    int index = Count();
    if (FSorted && Find(S, index)) {
        switch (Duplicates) {
        case dupIgnore:
            return index;
        case dupError:
            throw EStringListError(QStringLiteral("String list does not allow duplicates"));
        // The index from Find is then the first of the equal strings, so the new one goes in front
        // of them.
        case dupAccept:
            break;
        }
    }
    InsertItem(index, S, Object);
    return index;
}

void TStringList::AddStrings(const TStringList& Strings)
{
    // Adding to FItems while iterating over it would invalidate the iterators, so a list added to
    // itself is read from a copy.
    if (&Strings == this) {
        const TStringList copy(Strings);
        AddStrings(copy);
        return;
    }
    for (const Item& it : Strings.FItems)
        AddObject(it.S, it.Object);
}

void TStringList::AddStrings(const QStringList& Strings)
{
    for (const QString& s : Strings)
        Add(s);
}

// Does no check of its own: AddObject passes a position that keeps the order, and InsertObject has
// checked the index and the sorted flag before.
void TStringList::InsertItem(int Index, const QString& S, const QVariant& Object)
{
    FItems.insert(FItems.begin() + Index, Item{S, Object});
}

void TStringList::Insert(int Index, const QString& S)
{
    InsertObject(Index, S, QVariant());
}

void TStringList::InsertObject(int Index, const QString& S, const QVariant& Object)
{
    CheckNotSorted();
    // Index may equal Count(), which appends.
    if (Index < 0 || Index > Count())
        IndexError(Index);
    InsertItem(Index, S, Object);
}

void TStringList::Delete(int Index)
{
    CheckIndex(Index);
    FItems.erase(FItems.begin() + Index);
}

void TStringList::Clear()
{
    FItems.clear();
}

void TStringList::Exchange(int Index1, int Index2)
{
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FItems[size_t(Index1)], FItems[size_t(Index2)]);
}

void TStringList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    CheckIndex(CurIndex);
    const Item it = FItems[size_t(CurIndex)];
    Delete(CurIndex);
    InsertObject(NewIndex, it.S, it.Object);
}

void TStringList::Assign(const TStringList& Source)
{
    if (&Source == this)
        return;
    *this = Source;
}

// A sorted list is searched by halving, an unsorted one from the front, so there the first match
// wins.
int TStringList::IndexOf(const QString& S) const
{
    if (FSorted) {
        int index;
        return Find(S, index) ? index : -1;
    }
    const Qt::CaseSensitivity cs = FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i)
        if (QString::compare(FItems[size_t(i)].S, S, cs) == 0)
            return i;
    return -1;
}

// Lines without a separator are passed over. The name ends at the first separator, so "a=b=c" has
// the name "a", and a line starting with the separator matches the empty name.
int TStringList::IndexOfName(const QString& Name) const
{
    const Qt::CaseSensitivity cs = FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i) {
        const QString& s = FItems[size_t(i)].S;
        const qsizetype p = s.indexOf(NameValueSeparator);
        if (p >= 0 && QStringView(s).left(p).compare(Name, cs) == 0)
            return i;
    }
    return -1;
}

int TStringList::IndexOfObject(const QVariant& Object) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].Object == Object)
            return i;
    return -1;
}

QString TStringList::Names(int Index) const
{
    const QString& s = Strings(Index);
    const qsizetype p = s.indexOf(NameValueSeparator);
    return p >= 0 ? s.left(p) : QString();
}

QString TStringList::ValueFromIndex(int Index) const
{
    const QString& s = Strings(Index);
    const qsizetype p = s.indexOf(NameValueSeparator);
    return p >= 0 ? s.mid(p + 1) : QString();
}

// An empty Value deletes the line, and a negative Index with a value adds a new one. On an
// unsorted list, index -1 with "5" appends an empty line, whose name is empty, and turns it into
// "=5". The object of an existing line is kept.
void TStringList::SetValueFromIndex(int Index, const QString& Value)
{
    if (!Value.isEmpty()) {
        if (Index < 0)
            Index = Add(QString());
        const QString line = Names(Index) + NameValueSeparator + Value;
        if (FSorted) {
            // Re-sort by deleting and adding, as a sorted list allows no Put.
            const QVariant obj = Objects(Index);
            Delete(Index);
            AddObject(line, obj);
        } else {
            SetStrings(Index, line);
        }
    } else if (Index >= 0) {
        Delete(Index);
    }
}

QString TStringList::Values(const QString& Name) const
{
    const int i = IndexOfName(Name);
    return i >= 0 ? ValueFromIndex(i) : QString();
}

// Replaces the first line with this name or adds one if there is none. An unsorted list changes
// the line in place, so position and object stay.
void TStringList::SetValues(const QString& Name, const QString& Value)
{
    int i = IndexOfName(Name);
    if (!Value.isEmpty()) {
        const QString line = Name + NameValueSeparator + Value;
        if (i < 0) {
            Add(line);
        } else if (FSorted) {
            // Delete destroys the object along with the line, so it is fetched first. The new text
            // may belong elsewhere in the order, which AddObject finds.
            const QVariant obj = Objects(i);
            Delete(i);
            AddObject(line, obj);
        } else {
            SetStrings(i, line);
        }
    } else if (i >= 0) {
        Delete(i);
    }
}

QString TStringList::Text() const
{
    QString r;
    qsizetype len = 0;
    for (const Item& it : FItems)
        len += it.S.size() + 2;
    r.reserve(len);
    for (const Item& it : FItems) {
        r += it.S;
        r += QLatin1String("\r\n");
    }
    return r;
}

// CR LF, a lone CR and a lone LF each end a line. "a\r\n\r\nb" gives "a", "" and "b", while a
// break at the very end adds no empty line: "a\r\n" gives just "a".
void TStringList::SetText(const QString& Value)
{
    Clear();
    const QChar* p = Value.constData();
    const QChar* const end = p + Value.size();
    while (p < end) {
        const QChar* start = p;
        while (p < end && *p != u'\n' && *p != u'\r')
            ++p;
        Add(QString(start, int(p - start)));
        if (p < end && *p == u'\r')
            ++p;
        if (p < end && *p == u'\n')
            ++p;
    }
}

QString TStringList::DelimitedText() const
{
    // A list of one empty string is written as a pair of quotes, because empty text reads back as
    // a list without items.
    if (Count() == 1 && FItems[0].S.isEmpty())
        return QString(2, QuoteChar);
    QString r;
    for (int i = 0; i < Count(); ++i) {
        const QString& s = FItems[size_t(i)].S;
        bool quote = false;
        for (QChar c : s) {
            // Without StrictDelimiter, blanks and control characters also separate items on
            // reading, so a string holding one is quoted: "a" and "b c" become a,"b c". With it,
            // blanks are ordinary text and stay unquoted.
            if (c == QuoteChar || c == Delimiter || (!StrictDelimiter && c.unicode() <= ' ')
                || c.unicode() == 0) {
                quote = true;
                break;
            }
        }
        if (i > 0)
            r += Delimiter;
        r += quote ? AnsiQuotedStr(s, QuoteChar) : s;
    }
    return r;
}

// Without StrictDelimiter, blanks separate items just as the delimiter does, and blanks around a
// delimiter are skipped: "a b, c" gives three items. With it, only the delimiter ends an unquoted
// item, and blanks belong to the text.
void TStringList::SetDelimitedText(const QString& Value)
{
    Clear();
    const qsizetype n = Value.size();
    qsizetype p = 0;
    auto isBlank = [&](qsizetype i) { return i < n && Value[i].unicode() >= 1 && Value[i].unicode() <= ' '; };
    if (!StrictDelimiter)
        while (isBlank(p))
            ++p;
    while (p < n) {
        QString s;
        if (Value[p] == QuoteChar) {
            ++p;
            while (p < n) {
                if (Value[p] == QuoteChar) {
                    // A doubled quote inside a quoted item stands for one quote, so "x""y" reads
                    // as x"y. An item whose closing quote is missing runs to the end of the text.
                    if (p + 1 < n && Value[p + 1] == QuoteChar) {
                        s += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += Value[p++];
            }
        } else {
            const qsizetype start = p;
            while (p < n && (StrictDelimiter || Value[p].unicode() > ' ') && Value[p] != Delimiter)
                ++p;
            s = Value.mid(start, p - start);
        }
        Add(s);
        if (!StrictDelimiter)
            while (isBlank(p))
                ++p;
        if (p < n && Value[p] == Delimiter) {
            // A delimiter as the last character is followed by one more, empty item: "a," gives
            // "a" and "". The loop would end without adding it.
            if (p + 1 >= n)
                Add(QString());
            do {
                ++p;
            } while (!StrictDelimiter && isBlank(p));
        }
    }
}

QString TStringList::CommaText() const
{
    TStringList& self = const_cast<TStringList&>(*this);
    const QChar d = Delimiter, q = QuoteChar;
    const bool strict = StrictDelimiter;
    self.Delimiter = u',';
    self.QuoteChar = u'"';
    self.StrictDelimiter = false;
    QString r = DelimitedText();
    self.Delimiter = d;
    self.QuoteChar = q;
    self.StrictDelimiter = strict;
    return r;
}

void TStringList::SetCommaText(const QString& Value)
{
    const QChar d = Delimiter, q = QuoteChar;
    const bool strict = StrictDelimiter;
    Delimiter = u',';
    QuoteChar = u'"';
    StrictDelimiter = false;
    // Add throws on a repeated string when the list is sorted with dupError, so the caller's
    // settings are put back on that path too.
    try {
        SetDelimitedText(Value);
    } catch (...) {
        Delimiter = d;
        QuoteChar = q;
        StrictDelimiter = strict;
        throw;
    }
    Delimiter = d;
    QuoteChar = q;
    StrictDelimiter = strict;
}

// The sort has to come before the flag, since CustomSort skips a list already marked sorted.
// Switching the flag off leaves the items in their present order.
void TStringList::SetSorted(bool Value)
{
    if (FSorted == Value)
        return;
    if (Value)
        Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value)
{
    if (FCaseSensitive == Value)
        return;
    FCaseSensitive = Value;
    if (FSorted) {
        // The old order need not hold under the new comparison. The flag is lowered for the moment
        // because Sort would otherwise do nothing.
        FSorted = false;
        Sort();
        FSorted = true;
    }
}

void TStringList::Sort()
{
    CustomSort([](TStringList& List, int Index1, int Index2) {
        return List.CompareStrings(List.FItems[size_t(Index1)].S, List.FItems[size_t(Index2)].S);
    });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare)
{
    if (!FSorted && Count() > 1)
        QuickSort(0, Count() - 1, Compare);
}

// Sorts L..R in place, recursing into the left part and looping on the right. Equal strings may
// change their relative order. Compare must give a consistent order, as the inner scans rely on
// the pivot to stop them.
void TStringList::QuickSort(int L, int R, const TStringListSortCompare& Compare)
{
    int I;
    do {
        I = L;
        int J = R;
        int P = (L + R) / 2;
        do {
            while (Compare(*this, I, P) < 0)
                ++I;
            while (Compare(*this, J, P) > 0)
                --J;
            if (I <= J) {
                if (I != J)
                    std::swap(FItems[size_t(I)], FItems[size_t(J)]);
                // P is the index of the pivot, not a copy, because Compare takes indexes; it has
                // to follow the pivot when a swap moves it. With c, a, b the pivot a is at 1;
                // swapping 0 and 1 moves it to 0, and P becomes 0.
                if (P == I)
                    P = J;
                else if (P == J)
                    P = I;
                ++I;
                --J;
            }
        } while (I <= J);
        if (L < J)
            QuickSort(L, J, Compare);
        L = I;
    } while (I < R);
}

bool TStringList::Find(const QString& S, int& Index) const
{
    bool found = false;
    int L = 0, H = Count() - 1;
    while (L <= H) {
        const int I = (L + H) / 2;
        const int C = CompareStrings(FItems[size_t(I)].S, S);
        if (C < 0) {
            L = I + 1;
        } else {
            H = I - 1;
            if (C == 0) {
                found = true;
                if (Duplicates != dupAccept)
                    L = I;
            }
        }
    }
    Index = L;
    return found;
}

void TStringList::LoadFromFile(const QString& FileName)
{
    QFile f(FileName);
    // This throws before SetText clears the list, so a file that cannot be opened leaves the items
    // as they were.
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
    SetText(DecodeText(f.readAll()));
}

void TStringList::SaveToFile(const QString& FileName, bool WriteBOM) const
{
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, f.errorString()));
    QByteArray bytes = Text().toUtf8();
    if (WriteBOM)
        bytes.prepend("\xEF\xBB\xBF");
    // QFile buffers what it is given, so a failure to store the data may show only at the flush;
    // without it the error would go unnoticed.
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, f.errorString()));
}

QStringList TStringList::ToQStringList() const
{
    QStringList r;
    r.reserve(Count());
    for (const Item& it : FItems)
        r.append(it.S);
    return r;
}

} // namespace kl
