/*
 * Opens the combo box's query over the direct database connection and reuses the data set in
 * adsSQL when it is an ADO one.
 */
#include "controls/dzSQLComboBox.h"

#include "base/dzDb.h"

namespace kl {

TdzSQLComboBox::TdzSQLComboBox(QWidget* Parent) : TdzKLSQLComboBox(Parent)
{
}

bool TdzSQLComboBox::OpenDataSet(const QString& SQLText)
{
    if (auto* Kept = dynamic_cast<TCustomADODataSet*>(adsSQL.get()))
        return OpenDataSetSQL(Kept, SQLText, Params);
    adsSQL = OpenSQL(SQLText, true, nullptr, Params);
    return adsSQL && adsSQL->Active();
}

} // namespace kl
