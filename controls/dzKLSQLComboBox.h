#pragma once
// A drop-down list filled from an SQL query, one item per row, that gives
// the key (a GUID text) of the chosen row as GUID_Nr, with an optional first
// item that stands for "none" or "all". The query runs on the data layer
// (and so reaches the web server in REST mode); dzSQLComboBox's
// TdzSQLComboBox always asks the database connection.

#include "controls/FormKLIcons.h"
#include "rtl/Classes.h"

#include <QComboBox>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace kl {

class TDataSet;


// The data of one row's item.
struct TGUIDRec {
    QString Text;
    QString GUID_NR;
};

class TdzKLSQLComboBox;
using TGetDisplaytextEvent = std::function<void(TdzKLSQLComboBox* Sender, TDataSet* DataSet, QString& DisplayText)>;

class TdzKLSQLComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TdzKLSQLComboBox(QWidget* Parent = nullptr);
    ~TdzKLSQLComboBox() override;

    const TStringList& SQL() const { return fsql; }
    void SetSQL(const TStringList& Value) { fsql.Assign(Value); }
    void SetSQLText(const QString& Value) { fsql.SetText(Value); }

    QString DisplayFieldname;
    QString Keyfieldname;
    QString EmptyText;
    int EmptyIconIndex = -1;
    bool RenumberImageindex = false;
    TGetDisplaytextEvent OnGetDisplaytext;
    // Bound values of the query's "?" placeholders.
    QVariantList Params;

    // The images of the items.
    void SetImages(TPngImageList* Value) { FImages = Value; }
    TPngImageList* Images() const;

    bool Active() const { return FActive; }
    void SetActive(bool Value);

    QString GUID_Nr() const { return FGUID_Nr; }
    void SetGUID_Nr(const QString& Value);

    // (Re)runs the query (sqlcmd, when given, replaces SQL) and fills the items.
    void Open(const QString& sqlcmd = {});
    // Closes and opens again, keeping the chosen key.
    void Reread();
    void Close();
    void ClearItemsEx();

    // The record behind an item, nullptr for the empty item.
    const TGUIDRec* ItemRecord(int Index) const;
    // The image index of an item, -1 for none.
    int ItemImageIndex(int Index) const;

    // The dataset of the last query (kept between openings).
    TDataSet* DataSet() const { return adsSQL.get(); }

    // The usual change and click events, after the key has been taken.
    std::function<void(TdzKLSQLComboBox* Sender)> OnChange;
    std::function<void(TdzKLSQLComboBox* Sender)> OnClick;

protected:
    // Runs the query into the kept dataset; false when it could not be opened.
    virtual bool OpenDataSet(const QString& SQLText);
    void keyPressEvent(QKeyEvent* Event) override;
    std::unique_ptr<TDataSet> adsSQL;

private:
    void SelectionChanged(int Index);
    void ItemClicked(int Index);

    TStringList fsql;
    QString FGUID_Nr;
    bool FActive = false;
    bool noEvents = false;
    QPointer<TPngImageList> FImages;
    std::vector<std::unique_ptr<TGUIDRec>> FRecords;
};

} // namespace kl
