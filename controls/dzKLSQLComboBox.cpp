/*
 * Fills a drop-down list from a query and keeps the chosen row's key beside the current item. Open
 * runs the query through OpenDataSet and makes one record per row; a row's item carries the index
 * of its record, which ItemRecord turns back into the record. Qt's change and click signals lead
 * to SelectionChanged and ItemClicked, which take the key and then call OnChange and OnClick.
 * noEvents mutes both while the code itself moves the selection; its former value is put back
 * afterwards, so that nested calls stay muted.
 */
#include "controls/dzKLSQLComboBox.h"

#include "controls/FormKLIcons.h"
#include "base/dzDialogHook.h"
#include "core/KLDataset.h"

#include <QKeyEvent>

namespace kl {

namespace {
constexpr int ImageIndexRole = Qt::UserRole + 1;
}

TdzKLSQLComboBox::TdzKLSQLComboBox(QWidget* Parent) : QComboBox(Parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, [this](int Index) { SelectionChanged(Index); });
    connect(this, &QComboBox::activated, this, [this](int Index) { ItemClicked(Index); });
}

TdzKLSQLComboBox::~TdzKLSQLComboBox()
{
    noEvents = true;
}

TPngImageList* TdzKLSQLComboBox::Images() const
{
    return FImages;
}

void TdzKLSQLComboBox::SetActive(bool Value)
{
    if (Value)
        Open();
    else
        Close();
}

// The dataset object is reused, so a pointer from DataSet() stays valid over later openings.
bool TdzKLSQLComboBox::OpenDataSet(const QString& SQLText)
{
    if (adsSQL)
        return DataOpenSQLInto(adsSQL.get(), SQLText, Params);
    adsSQL = DataOpenSQL(SQLText, Params);
    return adsSQL && adsSQL->Active();
}

void TdzKLSQLComboBox::ClearItemsEx()
{
    const bool Saved = noEvents;
    // clear() reports a change to index -1, which would empty FGUID_Nr if it were not muted.
    noEvents = true;
    clear();
    FRecords.clear();
    noEvents = Saved;
}

const TGUIDRec* TdzKLSQLComboBox::ItemRecord(int Index) const
{
    if (Index < 0 || Index >= count())
        return nullptr;
    const QVariant V = itemData(Index);
    // The empty item carries no record index; with it in front, item 1 leads to record 0.
    if (!V.isValid())
        return nullptr;
    const int R = V.toInt();
    return R >= 0 && R < int(FRecords.size()) ? FRecords[size_t(R)].get() : nullptr;
}

int TdzKLSQLComboBox::ItemImageIndex(int Index) const
{
    const QVariant V = itemData(Index, ImageIndexRole);
    return V.isValid() ? V.toInt() : -1;
}

void TdzKLSQLComboBox::Open(const QString& sqlcmd)
{
    // A query given here stays for later openings.
    if (!sqlcmd.isEmpty())
        fsql.SetText(sqlcmd);
    const bool Saved = noEvents;
    noEvents = true;
    // Reopening keeps the chosen key, so that its row is chosen again.
    if (FActive) {
        if (adsSQL)
            adsSQL->Close();
        ClearItemsEx();
        FActive = false;
    }
    bool Opened = false;
    try {
        Opened = OpenDataSet(fsql.Text());
    } catch (const Exception& E) {
        // The data layer raises what is no network error: shown here, the list stays empty.
        ShowErrorDialog(E.Message(), QStringLiteral("Datenbankfehler"));
    }
    ClearItemsEx();
    if (!Opened) {
        noEvents = Saved;
        return;
    }
    auto AddItem = [this](const QString& Caption, int Image, const QVariant& Record) {
        const QIcon Icon = FImages && Image >= 0 ? FImages->Icon(Image) : QIcon();
        addItem(Icon, Caption, Record);
        setItemData(count() - 1, Image, ImageIndexRole);
    };
    if (!EmptyText.isEmpty())
        AddItem(EmptyText, EmptyIconIndex, QVariant());
    TDataSet* D = adsSQL.get();
    TField* Display = D->FindField(DisplayFieldname);
    TField* Key = D->FindField(Keyfieldname);
    TField* Icon = D->FindField(QStringLiteral("icon"));
    int Running = 0;
    int Selected = -1;
    for (D->First(); !D->Eof(); D->Next()) {
        auto Rec = std::make_unique<TGUIDRec>();
        Rec->Text = Display ? Display->AsString() : QString();
        if (OnGetDisplaytext)
            OnGetDisplaytext(this, D, Rec->Text);
        Rec->GUID_NR = Key ? Key->AsString() : QString();
        int Image = -1;
        // An icon column wins over RenumberImageindex, and its NULL means no image.
        if (Icon)
            Image = Icon->IsNull() ? -1 : Icon->AsInteger();
        else if (RenumberImageindex)
            Image = Running;
        ++Running;
        // The row is added below, so count() is the index it will get. Of rows with the same key
        // the last is chosen, as in SetGUID_Nr.
        if (!FGUID_Nr.isEmpty() && Rec->GUID_NR == FGUID_Nr)
            Selected = count();
        FRecords.push_back(std::move(Rec));
        AddItem(FRecords.back()->Text, Image, int(FRecords.size()) - 1);
    }
    // Qt selects the first item added to an empty list by itself; -1 undoes that when no row has
    // the key.
    setCurrentIndex(Selected);
    if (FGUID_Nr.isEmpty() && !EmptyText.isEmpty())
        setCurrentIndex(0);
    FActive = true;
    noEvents = Saved;
}

void TdzKLSQLComboBox::Close()
{
    if (adsSQL)
        adsSQL->Close();
    ClearItemsEx();
    FGUID_Nr.clear();
    FActive = false;
}

void TdzKLSQLComboBox::Reread()
{
    // Close clears the key, so it is saved here first.
    const QString Kept = FGUID_Nr;
    Close();
    Open();
    SetGUID_Nr(Kept);
}

// An equal key returns at once, but an empty one goes on so that the empty item gets selected. A
// key that no row has is still stored, while the shown item stays.
void TdzKLSQLComboBox::SetGUID_Nr(const QString& Value)
{
    if (Value == FGUID_Nr && !Value.isEmpty())
        return;
    const bool Saved = noEvents;
    noEvents = true;
    if (!adsSQL || !adsSQL->Active())
        Open();
    FGUID_Nr = Value;
    if (EmptyText.isEmpty() || !Value.isEmpty()) {
        if (adsSQL && adsSQL->Active() && !Keyfieldname.isEmpty()
            && adsSQL->Locate(Keyfieldname, {Value})) {
            for (int i = count() - 1; i >= 0; --i) {
                const TGUIDRec* R = ItemRecord(i);
                if (R && R->GUID_NR == Value) {
                    setCurrentIndex(i);
                    break;
                }
            }
        }
    } else if (count() > 0) {
        setCurrentIndex(0);
    }
    noEvents = Saved;
}

void TdzKLSQLComboBox::SelectionChanged(int Index)
{
    if (noEvents)
        return;
    if (const TGUIDRec* R = ItemRecord(Index))
        SetGUID_Nr(R->GUID_NR);
    else
        FGUID_Nr.clear();
    if (!FActive)
        Open();
    if (OnChange)
        OnChange(this);
}

// On a user's choice Qt sends the change signal first and this one after it. Choosing the same
// item again sends only this one, so the key is taken here as well.
void TdzKLSQLComboBox::ItemClicked(int Index)
{
    if (noEvents)
        return;
    if (const TGUIDRec* R = ItemRecord(Index))
        FGUID_Nr = R->GUID_NR;
    else
        FGUID_Nr.clear();
    if (!FActive)
        Open();
    if (OnClick)
        OnClick(this);
}

void TdzKLSQLComboBox::keyPressEvent(QKeyEvent* Event)
{
    const bool Enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    // Enter without a text means no choice: the key is dropped before the base class handles the
    // key press, and the first item is then selected without OnChange.
    if (Enter && currentText().isEmpty())
        FGUID_Nr.clear();
    QComboBox::keyPressEvent(Event);
    if (Enter && FGUID_Nr.isEmpty() && count() > 0) {
        const bool Saved = noEvents;
        noEvents = true;
        setCurrentIndex(0);
        noEvents = Saved;
    }
}

} // namespace kl
