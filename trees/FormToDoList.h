#pragma once
// "Aufgaben": the floating task window beside the time bar. It lists the
// session user's tasks of all projects, of the running project's client,
// of the running main project or of the running project alone (ToDoMode),
// with a search field, the tree's tool bar, a quick entry (Enter adds and
// selects, Ctrl+Enter also starts work on the new task) and a preview
// switch. Collapsed to its title strip it reads nothing; F5 reads anyway.

#include "timing/FormKLBaseToolwindow.h"

class QAction;
class QCheckBox;
class QMenu;
class QToolBar;
class QToolButton;

namespace kl {

class TdzKLTreeTodo;
class TKLQuickTaskEntry;
class TKLSearchEdit;

class TfrmToDoList : public TfrmKLBaseToolwindow {
public:
    explicit TfrmToDoList(QWidget* Parent = nullptr);
    ~TfrmToDoList() override;

    QToolButton* btnAdd = nullptr;
    QWidget* paFilter = nullptr;
    TKLSearchEdit* edFilterText = nullptr;
    QToolBar* tbTodo = nullptr;
    TKLQuickTaskEntry* edQuickTaskEntry = nullptr;
    TdzKLTreeTodo* vtvTodo = nullptr;
    QCheckBox* chkbxPreview = nullptr;
    QMenu* pmTitle = nullptr;
    QAction* miAlles = nullptr;
    QAction* miGanzerKunde = nullptr;
    QAction* miNurOberProjekt = nullptr;
    QAction* miNuraktuellesProjekt = nullptr;
    QAction* miOptionVolltextsucheanzeigen = nullptr;
    QAction* miOptionKnopfleisteanzeigen = nullptr;
    QAction* miOptionSchnellerfassunganzeigen = nullptr;
    QAction* miOptionSpaltenueberschriften = nullptr;

    // Re-reads the list while the window is expanded.
    void DisplayList();
    void UpdateControls() override;
    // The base's; then the tree's filter, the preview switch and the four
    // options (section "frmToDoList"); the height only without self-sizing.
    void ReadSettings() override;
    void WriteSettings() override;
    void btnAddClick();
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

protected:
    void keyReleaseEvent(QKeyEvent* Event) override;

private:
    void SetMode(int Mode);
    void OptionChanged();
    QString FTitle;
};

} // namespace kl
