#pragma once
// "Auswahl" of a client: the clients tree with a search field (name, client
// number or reference) and the switch for active clients only.

#include "controls/FormKLBaseDialog.h"
#include "trees/dzKLPicker.h"

#include <QStringList>

class QCheckBox;

namespace kl {

class TdzKLTreeClients;

class TFrmDZKLPickerClient : public TfrmKLBaseDialog {
public:
    explicit TFrmDZKLPickerClient(QWidget* Owner = nullptr);
    ~TFrmDZKLPickerClient() override;

    TKLSearchEdit* edSearch = nullptr;
    TdzKLTreeClients* tvClients = nullptr;
    QCheckBox* chkbxActive = nullptr;

    QString Client_nr;

    void ApplyFilters();
    void UpdateOk();
    void PressOk();

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// True on OK: Client_nr is the chosen client. FilterSQL and DisplayOptions
// are not applied by this dialog.
bool ShowClientPicker(QWidget* Owner, QString& Client_nr, const QString& FilterSQL,
                      TKLPickerClientDisplayOptions DisplayOptions, const QStringList& HeaderText,
                      const QString& Title, const QString& SearchText);

} // namespace kl
