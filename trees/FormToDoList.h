#pragma once
// "Aufgaben": the floating task window beside the time bar. It lists the
// session user's tasks of all projects, of the running project's client,
// of the running main project or of the running project alone (ToDoMode),
// with a search field, the tree's tool bar, a quick entry (Enter adds and
// selects, Ctrl+Enter also starts work on the new task) and a preview
// switch. Collapsed to its title strip it reads nothing; F5 reads anyway.

#include "timing/FormKLBaseToolwindow.h"
#include "timing/FormMain.h"

#include "base/dzWindowFuncs.h"

#include <functional>

class QAction;
class QCheckBox;
class QMenu;
class QToolBar;
class QToolButton;

namespace kl {

class TdzKLTreeTodo;
class TKLQuickTaskEntry;
class TKLSearchEdit;

// The task dialog for a task of a project: Owner, the task key (empty: a
// new task), the project preset (empty: none), the priority of a new task.
// True when it ended with OK. Empty while the program has no task dialog.
extern std::function<bool(QWidget* Owner, QString& todo_nr, const QString& project_nr, int Priority)>
    ShowTodoEditForProjectHook;

class TfrmToDoList : public TfrmKLBaseToolwindow, public TTodoWindowIntf {
public:
    explicit TfrmToDoList(QWidget* Parent = nullptr);
    ~TfrmToDoList() override;

    QToolButton* btnAdd = nullptr;
    // The strip at the right edge that widens the window by 200 pixels.
    QToolButton* btnResize = nullptr;
    QWidget* paFilter = nullptr;
    TKLSearchEdit* edFilterText = nullptr;
    QToolBar* tbTodo = nullptr;
    TKLQuickTaskEntry* edQuickTaskEntry = nullptr;
    TdzKLTreeTodo* vtvTodo = nullptr;
    QCheckBox* chkbxPreview = nullptr;
    QAction* miAlles = nullptr;
    QAction* miGanzerKunde = nullptr;
    QAction* miNurOberProjekt = nullptr;
    QAction* miNuraktuellesProjekt = nullptr;
    QAction* miOptionVolltextsucheanzeigen = nullptr;
    QAction* miOptionKnopfleisteanzeigen = nullptr;
    QAction* miOptionSchnellerfassunganzeigen = nullptr;
    QAction* miOptionSpaltenueberschriften = nullptr;
    QAction* miImmerimVordergrund2 = nullptr;

    TfrmKLBaseToolwindow* Form() override { return this; }
    // Re-reads the list while the window is expanded.
    void DisplayList() override;
    void DropDown() override;
    void HidePreviewHint() override;
    void UpdateControls() override;
    // The base's; then the tree's filter, the preview switch and the four
    // options (section "frmToDoList"); the height only without self-sizing.
    void ReadSettings() override;
    void WriteSettings() override;
    void btnAddClick() override;
    // The base's collapse or expand; expanded, the list is read and the
    // stored height (without self-sizing) comes back.
    void btnMinimizeClick();
    void btnResizeClick();
    // The base's look; then the list's header in the window's font and the
    // list in its colour.
    void SetFont(const QString& fname, int fsize, bool fbold, TColor Farbe, bool aTransparent,
                 int TransparentFaktor) override;
    // With ToDoAutoResize the window takes the height of its rows and fixed
    // parts; docked to the bottom of the work area it grows upwards.
    void AdjustHeight();
    // The window's title of the current read (without the count).
    QString Title() const { return FTitle; }

    // The tree's events.
    void TreeBeforeRead();
    void TreeAfterRead();
    void TreeSelectionChanged();
    // The quick entry's events.
    void QuickEntryBeforeAdd();
    void QuickEntryAfterAdd(const QString& todo_nr, bool AutoStart);

    // The tree's new and edit actions: the task dialog.
    void TreeActionNewOrEdit(QString& guid_nr, bool& reread);

protected:
    void keyReleaseEvent(QKeyEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void SetMode(int Mode);
    void OptionChanged();
    QString FTitle;
};

// Lets the main window make the to-do window.
void InstallTodoWindow();

} // namespace kl
