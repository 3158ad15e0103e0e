#pragma once
// "Auswahl" of a user: the users tree with a search field, a project filter
// and a workgroup filter.

#include "controls/FormKLBaseDialog.h"

#include <QStringList>

namespace kl {

class TKLSearchEdit;
class TKLPickProject;
class TdzKLSQLComboBox;
class TdzKLTreeUsers;

class TFrmDZKLPickerUser : public TfrmKLBaseDialog {
public:
    explicit TFrmDZKLPickerUser(QWidget* Owner = nullptr);
    ~TFrmDZKLPickerUser() override;

    TKLSearchEdit* edSearch = nullptr;
    QWidget* paProject = nullptr;
    TKLPickProject* edProject = nullptr;
    QWidget* paWorkgroup = nullptr;
    TdzKLSQLComboBox* cbWorkgroup = nullptr;
    TdzKLTreeUsers* tvUsers = nullptr;

    QString Project_nr;
    QString User_nr;

    // Sets the tree's filters from the controls (before every read).
    void ApplyFilters();
    void UpdateOk();
    // Presses "&Ok" when it is enabled.
    void PressOk();

protected:
    void showEvent(QShowEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// True on OK: User_nr is the chosen user, with MultiSelect the chosen keys
// joined by ";".
bool ShowUserPicker(QWidget* Owner, QString& User_nr, const QString& FilterSQL, bool MultiSelect,
                    const QString& FilterWorkgroup_Nr, const QStringList& HeaderText, const QString& Title,
                    const QString& Project_nr, const QString& SearchText);
bool ShowUserPickerMulti(QWidget* Owner, QString& User_nr, const QString& FilterSQL,
                         const QString& FilterWorkgroup_Nr, const QStringList& HeaderText, const QString& Title,
                         const QString& Project_nr, const QString& SearchText);

// Registers the user dialog as the users tree's ShowUserPickerHook.
void InstallUserPicker();

} // namespace kl
