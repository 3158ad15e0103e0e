#pragma once
// "Aufgabe": the dialog of one task (a row of todo) with its subject, its
// formatted description (stored as RTF), assignee, project, category,
// priority, state with progress, planned dates and done date. Whoever
// creates a task or hands it to someone else tells the assignee (messaging
// command 7); a state change tells the creator (10, or 12 for
// "Zurückgewiesen"). A done task is read-only until it is reopened.
// PrintTodo prints one task through the output dialog.

#include "controls/FormKLBaseDialog.h"

#include "base/KLIncludes.h"
#include "rtl/DateUtils.h"

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTextCharFormat;
class QToolBar;
class QToolButton;

namespace kl {

class TADODataSet;
class TdzComboBoxEx;
class TdzKLEditDuration;
class TdzKLRichEdit;
class TdzKLSQLComboBox;
class TKLPickDate;
class TKLPickProject;
class TKLPickUser;
class TProject;

// The eight task colours (Windows colour values); entry 0 is "no colour".
extern const TColor TodoColors[8];

class TFrmTodoEdit : public TfrmKLBaseDialog {
public:
    explicit TFrmTodoEdit(QWidget* Owner = nullptr);
    ~TFrmTodoEdit() override;

    std::unique_ptr<TADODataSet> tbToDo;

    QLineEdit* dbedTodoNumber = nullptr;
    QLineEdit* dbedText = nullptr;
    TKLPickDate* dbedDatum = nullptr;
    TKLPickDate* DBDateEditAb = nullptr;
    TKLPickDate* DBDateEditBis = nullptr;
    TKLPickDate* dbedErledigt = nullptr;
    QWidget* paComment = nullptr;
    QLineEdit* dbmemTaskStateComment = nullptr;
    TKLPickProject* cbProject = nullptr;
    QLabel* lbMitarbeiter = nullptr;
    TKLPickUser* cbMitarbeiter = nullptr;
    QLabel* lbSender = nullptr;
    TKLPickUser* cbSender = nullptr;
    TdzComboBoxEx* cbPriority = nullptr;
    TdzComboBoxEx* cbTaskstate = nullptr;
    QSpinBox* edProgress = nullptr;
    TdzKLEditDuration* edMinutesEstimated = nullptr;
    TdzKLSQLComboBox* cbCategory = nullptr;
    QToolButton* btnEditCategory = nullptr;
    QComboBox* cbColor = nullptr;
    QToolBar* tbRichEdit = nullptr;
    QAction* btnBold = nullptr;
    QAction* btnItalic = nullptr;
    QAction* btnUnderline = nullptr;
    QAction* btnAlignLeft = nullptr;
    QAction* btnAlignCenter = nullptr;
    QAction* btnAlignRight = nullptr;
    QAction* btnAlignJustify = nullptr;
    QAction* btnFontColor = nullptr;
    QAction* btnBullets = nullptr;
    QAction* btnNumbering = nullptr;
    QAction* btnInsertFileLink = nullptr;
    QFontComboBox* cbFontName = nullptr;
    QSpinBox* FontSize = nullptr;
    TdzKLRichEdit* Editor = nullptr;
    QWidget* paTextbaustein = nullptr;
    QCheckBox* chkbxAddTextphrase = nullptr;
    QLabel* lbMessageTextVeryBig = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnUndo = nullptr;
    QPushButton* btnSendToOutlook = nullptr;

    // DoneDate as loaded.
    TDateTime DoneDateOrig = 0;
    // The save button saved the task: the caller gets true however the dialog ends.
    bool Saved = false;
    // Set for a new task, a changed assignee and a reopened task.
    bool Notify = false;

    QString Todo_Nr() const;
    // Loads the controls from the row (the dialog's show handling).
    void LoadControls();
    void UpdateControls();
    void CheckTextSize();
    void cbTaskstateChange();
    void edProgressChange();
    void ApplyDateRule();
    void btnUndoClick();
    // Writes the controls into the row and posts it in one transaction (a
    // new task gets its number there), then tells the assignee's and the
    // creator's programs. False (the dialog stays open) when that failed.
    bool Save();
    bool btnOkClick();
    bool btnSaveClick();
    void btnPrintClick();
    void btnCancelClick();
    // Inserts "file://" links to the files, one a line, at the caret.
    void InsertFileLinks(const QStringList& Files);

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildEditorToolbar(QWidget* Parent);
    void EditorSelectionChange();
    void ApplyCharFormat(const std::function<void(QTextCharFormat&)>& Change);
    void SetList(int Kind);
    QString FieldText(const char* Name) const;
    bool MayEdit() const;
    bool FShown = false;
    bool FUpdating = false;
    bool noevents = false;
};

// Edits the task Todo_nr, or makes a new one when it is empty (Todo_nr then
// holds its key); Project_nr, User_nr and Category_nr preset a new task,
// Client_nr restricts the project choice. True when saved.
bool ShowTodoEdit(QWidget* Owner, QString& Todo_nr, const QString& Project_nr, const QString& User_nr,
                  const QString& Client_nr, const QString& Category_nr, TKLPriority Priority);
// The same for a project of the engine (nullptr: the active project).
bool ShowTodoEditForProject(QWidget* Owner, QString& Todo_nr, TProject* Project, const QString& User_nr,
                            const QString& Client_nr, const QString& Category_nr, TKLPriority Priority);
// Prints the task; the output dialog's result, false at once for an empty key.
bool PrintTodo(QWidget* Owner, const QString& Todo_nr);

// Fills the task-dialog hooks of the lower folders.
void InstallTodoEdit();

} // namespace kl
