/*
 * Finds the word at the caret, looks it up among the text phrases and builds the context menu of
 * the phrase edits. TextphraseLookupSQL and TextphraseMenuSQL produce a query together with its
 * bound values, and a TTextphraseSource runs the pair either on the data layer or on the database
 * connection. TTextphraseCore keeps the shortcuts in a list filled at the first search, while the
 * menu queries its phrases at each build. Menu items carry a tag and, for phrases, a key, from
 * which the handler passed in can tell what was chosen.
 */
#include "controls/dzKLTextphraseEdit.h"

#include "controls/FormKLIcons.h"

#include "base/dzDb.h"
#include "base/dzFuncs.h"
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include "ado/ADODB.h"

namespace kl {

const char* const TextphraseRights =
    "{6C7E6063-1121-4B96-8FA7-A18B8718C12B};{C9A59C70-9906-4D8C-8653-B0F24A935693};"
    "{4BABA7B8-0B1A-4054-A7B3-8006C0AE6D9A}";

// Upper case first, so only capitals need testing; ß has no single-character capital here and
// stays itself. Letters such as é end a word.
bool IsTextphraseWordChar(QChar C)
{
    const QChar U = C.toUpper();
    const char16_t c = U.unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'ß' || c == u'Ä'
           || c == u'Ü' || c == u'Ö';
}

// Works with 1-based positions inside and turns them at the end into a 0-based start and an end
// just past the range. For "abc mfg" with the caret at 7, p is 7, the blank at 4 gives Start 5,
// End stays 7, and the result is 4, 7 and "mfg".
TTextphraseWord FindTextphraseWord(const QString& Text, int SelStart, int SelLength)
{
    TTextphraseWord R;
    const int L = int(Text.size());
    if (L == 0)
        return R;
    // 1-based as the positions of the description: the character after the caret or selection.
    auto At = [&Text](int Pos) { return Text[Pos - 1]; };
    int p = qMin(SelStart + SelLength + 1, L);
    if (p < 1)
        p = 1;
    // Steps back over separators, so a word is still found when the caret stands behind the blank
    // that follows it.
    for (int i = p; i >= 1; --i)
        if (IsTextphraseWordChar(At(i))) {
            p = i;
            break;
        }
    int Start = 1;
    for (int i = p; i >= 1; --i)
        if (!IsTextphraseWordChar(At(i))) {
            Start = i + 1;
            break;
        }
    int End = L;   // last position of the range, 1-based
    // The separator that stops the search belongs to the range: in "mfg xy" with the caret at 3
    // End is 4, and trimming takes the blank out of Word only.
    for (int i = Start + 1; i <= L; ++i)
        if (!IsTextphraseWordChar(At(i))) {
            End = i;
            break;
        }
    if (Start > L) {   // no word character at all before p
        R.Start = R.End = L;
        return R;
    }
    R.Start = Start - 1;
    R.End = End;
    R.Word = Text.mid(R.Start, R.End - R.Start).trimmed();
    return R;
}

namespace {

// AddWhereCondition puts each condition right after "where", in front of the
// earlier ones: so each condition's value goes in front of theirs.
QString Narrowed(QString SQL, KLTextphraseGroupID Group, QVariantList& Params)
{
    // Without a user the creator is not tested, so phrases of every creator qualify.
    if (!CurrentUserNr.isEmpty()) {
        SQL = AddWhereCondition(SQL, QStringLiteral("(creator_nr is null or creator_nr = ? or IsGlobal <> 0)"));
        Params.prepend(CurrentUserNr);
    }
    // This condition lands in front of the user's, so Params ends as group, then user. Phrases
    // without a group or with group 0 show up in each group.
    if (Group != kltpGeneral) {
        SQL = AddWhereCondition(SQL, QStringLiteral("(groupid = ? or groupid = 0 or groupid is null)"));
        Params.prepend(int(Group));
    }
    return SQL;
}

class TDataLayerSource : public TTextphraseSource {
public:
    void FillShortcuts(const QString& SQL, const QVariantList& Params, TStringList& List) override
    {
        FillListFromSQL(QStringLiteral("shortcut"), QStringLiteral("textphrase_nr"), SQL, &List, Params);
    }
    bool MenuRows(const QString& SQL, const QVariantList& Params, std::vector<Row>& Rows) override
    {
        std::unique_ptr<TDataSet> Q = DataOpenSQL(SQL, Params);
        if (!Q || !Q->Active())
            return false;
        for (; !Q->Eof(); Q->Next())
            Rows.push_back({Q->FieldByName(QStringLiteral("textphrase"))->AsString(),
                            Q->FieldByName(QStringLiteral("shortcut"))->AsString(),
                            Q->FieldByName(QStringLiteral("textphrase_nr"))->AsString()});
        return true;
    }
    QString PhraseText(const QString& Key) override
    {
        return DataOpenSQLFieldValue(QStringLiteral("select textphrase from textphrases where textphrase_nr = ?"),
                                     QStringLiteral("textphrase"), QString(), {Key})
            .toString();
    }
};

// The same three reads on the database connection. Both sources name the same columns, so one
// query text serves either.
class TDirectSource : public TTextphraseSource {
public:
    void FillShortcuts(const QString& SQL, const QVariantList& Params, TStringList& List) override
    {
        SQLToStringList(QStringLiteral("shortcut"), QStringLiteral("textphrase_nr"), SQL, &List, Params);
    }
    bool MenuRows(const QString& SQL, const QVariantList& Params, std::vector<Row>& Rows) override
    {
        std::unique_ptr<TADODataSet> Q = OpenSQL(SQL, true, nullptr, Params);
        if (!Q || !Q->Active())
            return false;
        for (; !Q->Eof(); Q->Next())
            Rows.push_back({Q->FieldByName(QStringLiteral("textphrase"))->AsString(),
                            Q->FieldByName(QStringLiteral("shortcut"))->AsString(),
                            Q->FieldByName(QStringLiteral("textphrase_nr"))->AsString()});
        return true;
    }
    QString PhraseText(const QString& Key) override
    {
        return OpenSQLFieldValue(QStringLiteral("select textphrase from textphrases where textphrase_nr = ?"),
                                 QStringLiteral("textphrase"), QString(), true, nullptr, {Key})
            .toString();
    }
};

} // namespace

// Params receives the values of the placeholders in the text, so both must go to the source
// together. A phrase whose active is NULL counts as active.
QString TextphraseLookupSQL(KLTextphraseGroupID Group, QVariantList& Params)
{
    return Narrowed(QStringLiteral("select textphrase_nr, shortcut from textphrases where storniert is null and "
                                   "(active <> 0 or active is null)"),
                    Group, Params);
}

QString TextphraseMenuSQL(KLTextphraseGroupID Group, bool OnlyWithText, QVariantList& Params)
{
    const QString Text = OnlyWithText ? QStringLiteral("textphrase is not null and not textphrase like '' and ") : QString();
    return Narrowed(QStringLiteral("select textphrase,shortcut,TEXTPHRASE_NR from textphrases where ") + Text
                        + QStringLiteral("storniert is null and (active <> 0 or active is null) order by groupid"),
                    Group, Params);
}

// Number 3, a phrase of 50 letters and the shortcut mfg give "3. ", the first 40 letters, "..."
// and " [MFG]". Line breaks are removed, since an item has one line.
QString TextphraseMenuCaption(int Number, const QString& Phrase, const QString& Shortcut)
{
    QString OneLine = Phrase;
    OneLine.remove(QStringLiteral("\r\n")).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    QString Caption = QString::number(Number) + QStringLiteral(". ") + OneLine.left(40);
    if (Phrase.size() > 40)
        Caption += QStringLiteral("...");
    if (!Shortcut.isEmpty())
        Caption += QStringLiteral(" [") + Shortcut.toUpper() + QLatin1Char(']');
    return Caption;
}

std::unique_ptr<TTextphraseSource> DataLayerTextphraseSource()
{
    return std::make_unique<TDataLayerSource>();
}

std::unique_ptr<TTextphraseSource> DirectTextphraseSource()
{
    return std::make_unique<TDirectSource>();
}

TTextphraseCore::TTextphraseCore(std::unique_ptr<TTextphraseSource> Source) : FSource(std::move(Source)) {}

// Word must come in trimmed and in upper case, as the list entry is brought to that form and
// compared exactly. Returns the second field, the phrase's textphrase_nr, or an empty text. A
// filled list is not read again, so a change of group shows only after it was emptied; an empty
// one is queried at each call.
QString TTextphraseCore::FindShortcut(const QString& Word)
{
    if (slTextbausteine.Count() == 0) {
        QVariantList Params;
        const QString SQL = TextphraseLookupSQL(TextphrasesGroupID, Params);
        FSource->FillShortcuts(SQL, Params, slTextbausteine);
    }
    for (int i = 0; i < slTextbausteine.Count(); ++i) {
        const QString Line = slTextbausteine[i];
        if (GetCSVField(Line, 1, QStringLiteral(";")).toUpper().trimmed() == Word)
            return GetCSVField(Line, 2, QStringLiteral(";"));
    }
    return QString();
}

// ------------------------------------------------------------ menu

namespace {

TdzMenuItem* NewItem(QMenu* Menu, const QString& Caption, int Tag, int Image,
                     const std::function<void(TdzMenuItem*)>& Handler)
{
    auto* Item = new TdzMenuItem(Caption, Menu);
    Item->setProperty("Tag", Tag);
    if (Image >= 0 && frmKLIcons)
        Item->setIcon(frmKLIcons->ilMemo->Icon(Image));
    else if (Image >= 0)
        Item->setIcon(KLIcons()->ilMemo->Icon(Image));
    Item->setProperty("ImageIndex", Image);
    // Menu is the context of the connection, so the handler is no longer called once the menu is
    // gone.
    QObject::connect(Item, &QAction::triggered, Menu, [Item, Handler] { Handler(Item); });
    Menu->addAction(Item);
    return Item;
}

void AddSeparator(QMenu* Menu)
{
    // A TdzMenuItem instead of QMenu::addSeparator, so that the next build recognises it as its
    // own and removes it.
    auto* S = new TdzMenuItem(Menu);
    S->setSeparator(true);
    Menu->addAction(S);
}

QString Escaped(QString Caption)
{
    // In an action's text a single & marks the access key and would vanish from the phrase.
    return Caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// Builds the items anew in a menu that may hold foreign actions: those stay on top, parted by a
// separator, and only TdzMenuItem entries are replaced. Handler is copied into each item's
// connection, so what it captured by reference must live as long as the items.
void BuildTextphraseMenuItems(QMenu* Menu, TTextphraseCore& Core, const TTextphraseMenuSpec& Spec,
                              const std::function<void(TdzMenuItem*)>& Handler)
{
    const QList<QAction*> Items = Menu->actions();
    for (int i = int(Items.size()) - 1; i >= 0; --i)
        if (auto* Own = dynamic_cast<TdzMenuItem*>(Items[i])) {
            Menu->removeAction(Own);
            // The submenu's parent is Menu, not the item, so without this it would pile up with
            // each build.
            if (QMenu* Sub = Own->menu())
                Sub->deleteLater();
            // Deletion waits for the event loop, so an item whose handler is still running is not
            // freed under it.
            Own->deleteLater();
        }
    if (!Menu->actions().isEmpty())
        AddSeparator(Menu);

    const bool RO = Spec.ReadOnly;
    if (Spec.PhrasePart) {
        TdzMenuItem* Insert = NewItem(Menu, QStringLiteral("Textbaustein einfügen"), -1, 4, Handler);
        Insert->setObjectName(QStringLiteral("miTextphrases"));
        Insert->setEnabled(!RO);
        Menu->setDefaultAction(Insert);
        auto* Sub = new QMenu(Menu);
        Insert->setMenu(Sub);
        QVariantList Params;
        const QString SQL = TextphraseMenuSQL(Core.TextphrasesGroupID, Spec.OnlyWithText, Params);
        std::vector<TTextphraseSource::Row> Rows;
        Core.Source()->MenuRows(SQL, Params, Rows);   // a failed query lists none
        int n = 0;
        for (const TTextphraseSource::Row& R : Rows) {
            TdzMenuItem* P = NewItem(Sub, Escaped(TextphraseMenuCaption(++n, R.Phrase, R.Shortcut)), tmPhrase, -1, Handler);
            P->guid_nr = R.Key;
            P->setEnabled(!RO);
        }
        if (Rows.empty()) {
            TdzMenuItem* None = NewItem(Sub, QStringLiteral("Keine vorhanden"), -1, -1, Handler);
            None->setEnabled(false);
        }
        AddSeparator(Menu);
    }
    auto Edit = [&](const QString& Caption, int Tag, int Image, const QKeySequence& Keys) {
        TdzMenuItem* I = NewItem(Menu, Caption, Tag, Image, Handler);
        I->setShortcut(Keys);
        // Limits the keys to the widget that holds the action and has the focus.
        I->setShortcutContext(Qt::WidgetShortcut);
        I->setShortcutVisibleInContextMenu(true);
        return I;
    };
    Edit(QStringLiteral("Kopieren"), tmCopy, 1, QKeySequence(QStringLiteral("Ctrl+C")));
    Edit(QStringLiteral("Ausschneiden"), tmCut, 2, QKeySequence(QStringLiteral("Ctrl+X")));
    Edit(QStringLiteral("Einfügen"), tmPaste, 0, QKeySequence(QStringLiteral("Ctrl+V")))->setEnabled(Spec.PasteEnabled);
    Edit(QStringLiteral("Alles auswählen"), tmSelectAll, 5, QKeySequence(QStringLiteral("Ctrl+A")));
    AddSeparator(Menu);
    if (Core.TextphraseVariables) {
        if (TextphraseUserLoggedIn())
            NewItem(Menu, QStringLiteral("Benutzername"), tmUserName, 8, Handler)->setEnabled(!RO);
        NewItem(Menu, QStringLiteral("Datum"), tmDate, 6, Handler)->setEnabled(!RO);
        NewItem(Menu, QStringLiteral("Uhrzeit"), tmTime, 7, Handler)->setEnabled(!RO);
        AddSeparator(Menu);
    }
    if (Spec.SwitchShown) {
        TdzMenuItem* Switch = NewItem(Menu, QStringLiteral("Automatisches Einfügen aktiv"), tmAutoCorrect, -1, Handler);
        Switch->setCheckable(true);
        // setChecked sends no triggered signal, so building the menu does not run Handler.
        Switch->setChecked(Core.TextphrasesAutoCorrect);
        Switch->setEnabled(!RO);
    }
}

// ------------------------------------------------------------ session

bool TextphraseRightsHeld() { return HasRight(QLatin1String(TextphraseRights)); }
// An empty number means no one is logged in; Narrowed makes the same test.
bool TextphraseUserLoggedIn() { return !CurrentUserNr.isEmpty(); }
bool TextphraseAutoCorrectSetting()
{
    return ReadUserParam(QStringLiteral("Textphrases"), QStringLiteral("AutoCorrect"), false).toBool();
}
void StoreTextphraseAutoCorrect(bool Value)
{
    WriteUserParam(QStringLiteral("Textphrases"), QStringLiteral("AutoCorrect"), Value);
}
bool TextphraseConnectionExists() { return MainConnection != nullptr; }
QString TextphraseUserName() { return CurrentUserName; }
QString TextphraseDateText() { return DateToStr(Date()); }
QString TextphraseTimeText() { return TimeToStr(Now()); }

void AttachMemoImages(QMenu* Menu)
{
    // Stored as a QObject pointer, so a reader must ask for that type and cast.
    if (Menu)
        Menu->setProperty("Images", QVariant::fromValue<QObject*>(KLIcons()->ilMemo));
}

} // namespace kl
