#pragma once
// "Nachtrag": entering working time afterwards, one entry after another,
// for a project, a day and an employee, with that project's and employee's
// stamps listed below. Each save is a late entry of the project
// (TProject::Nachtrag); the next entry starts where the saved one ended.
#include "controls/FormKLBaseDialog.h"

#include "rtl/DateUtils.h"

class QButtonGroup;
class QComboBox;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QAction;
class QSpinBox;
class QToolButton;

namespace kl {

class TKLPickProject;
class TKLPickUser;
class TKLPickDate;
class TdzDateTimeEdit;
class TdzKLMemo;
class TdzKLTreeTimestamps;

class TfrmNachtrag : public TfrmKLBaseDialog {
public:
    explicit TfrmNachtrag(QWidget* Owner = nullptr);
    ~TfrmNachtrag() override;

    TKLPickProject* cbProject = nullptr;
    QPushButton* btnUseRunningProject = nullptr;
    QWidget* paMitarbeiter = nullptr;
    TKLPickUser* cbUser = nullptr;
    QWidget* paOptions = nullptr;
    QGroupBox* rgArt = nullptr;            // 0 "Von/Bis", 1 "Von/Stunden"
    QGroupBox* rgErfassung = nullptr;      // 0 "Datum", 1 "Kalenderwoche"
    QGroupBox* rgAbrechnung = nullptr;     // 0 "Ja", 1 "Nein"
    QWidget* paMultiDatum = nullptr;
    TKLPickDate* edItemDate = nullptr;
    QToolButton* btnTagZurueck = nullptr;
    QToolButton* btnTagWeiter = nullptr;
    QWidget* paMultiKW = nullptr;
    QSpinBox* edKWJahr = nullptr;
    QSpinBox* edKWWoche = nullptr;
    QComboBox* cbKWTag = nullptr;
    QToolButton* btnKWTagZurueck = nullptr;
    QToolButton* btnKWTagWeiter = nullptr;
    TdzDateTimeEdit* edTimeFrom = nullptr;
    TdzDateTimeEdit* edTimeTill = nullptr;
    QLineEdit* edMultiHours = nullptr;
    QLineEdit* edMultiStunden = nullptr;
    TdzKLMemo* memMultiComment = nullptr;
    QCheckBox* chkbxAddTextphrase = nullptr;
    TdzKLTreeTimestamps* vtvTimes = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnSaveAndClose = nullptr;   // the base dialog's Ok button
    QPushButton* btnOptionen = nullptr;
    QMenu* pmOptionen = nullptr;
    QAction* miShowMitarbeiter = nullptr;
    QAction* miShowErfassungsart = nullptr;
    QAction* miShowErfassungsmodus = nullptr;
    QAction* miShowAbrechnungsart = nullptr;

    bool NoEvents = false;

    int ArtIndex() const;
    void SetArtIndex(int Index);
    int ErfassungIndex() const;
    void SetErfassungIndex(int Index);
    int AbrechnungIndex() const;
    void SetAbrechnungIndex(int Index);

    // The day of the entry (0: none).
    TDateTime ItemDate() const;
    void SetItemDate(TDateTime Value);

    void UpdateControls();
    void ReadTimes();
    // Saves the entry; false when nothing was saved.
    bool Save();
    void DayStep(int Delta);     // previous/next day, by date or by week
    // The till time the hours text gives (0 when it gives none).
    TDateTime TillFromHoursText(const QString& Text) const;

    // Sets the dialog up as it is shown; the show event runs it once.
    void FormShow();
    void FormCreate() override;
    void FormDestroy() override;

    // The close box asks as "Schließen" does.
    void reject() override;

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CloseClick();
    void WeekChanged();
    void TimeFromChanged();
    void TillFollowsFrom();
    bool FShown = false;
    bool FBuilt = false;
    QButtonGroup* FArt = nullptr;
    QButtonGroup* FErfassung = nullptr;
    QButtonGroup* FAbrechnung = nullptr;
};

// Registers the dialog as the engine's ShowNachtragHook.
void InstallNachtragDialog();

} // namespace kl
