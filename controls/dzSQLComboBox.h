#pragma once
// The SQL combo box of the report program's filter fields: the same as
// TdzKLSQLComboBox, except that it always queries the database connection
// directly, never the web server.

#include "controls/dzKLSQLComboBox.h"

namespace kl {

class TdzSQLComboBox : public TdzKLSQLComboBox {
    Q_OBJECT
public:
    explicit TdzSQLComboBox(QWidget* Parent = nullptr);

protected:
    bool OpenDataSet(const QString& SQLText) override;
};

} // namespace kl
