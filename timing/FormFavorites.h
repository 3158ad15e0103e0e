#pragma once
// The favourites bar: a tool window with one button per favourite project of
// the logged-in user (QuickAccessProjects of the settings, keys joined by
// ";"); a click starts recording on that project. The same list fills the
// favourites drop-down menu.
#include "timing/FormKLBaseToolwindow.h"

#include <QString>
#include <QStringList>
#include <QToolButton>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QVBoxLayout;

namespace kl {

class TProject;

// A tool button that carries the project it stands for.
class TdzToolbutton : public QToolButton {
public:
    using QToolButton::QToolButton;
    QString project_nr;
    QString client_nr;
    QString parent_project_nr;
    QString FullProjectName;
};

class TfrmFavorites : public TfrmKLBaseToolwindow {
public:
    // The window follows the recording: a project started or stopped
    // anywhere presses its button (through the program's change notices).
    explicit TfrmFavorites(QWidget* Parent = nullptr);
    ~TfrmFavorites() override;

    // The favourites query for a list (empty without a valid entry) and its
    // bound values: the listed keys, the user and the no-client key.
    static QString FavoritesSQL(const QString& List, QVariantList& Params);
    // The list rebuilt from its GUID entries only.
    static QString CleanList(const QString& List);

    // Pops up pmFavorites below a tool button, else below the time bar's left
    // end (for the time bar's button or while the bar is visible), else at
    // the screen's top-left corner; FavoritesMenuPoint is that place.
    void OpenPopupmenu(QWidget* Sender);
    QPoint FavoritesMenuPoint(QWidget* Sender) const;
    // The project key a drag from the project manager's project list
    // carries (its current item's key), else "".
    static QString DraggedProjectKey(const QObject* Source);

    void DisplayFavorites(bool Rebuild);
    void MarkActiveProject();
    void BuildFavoritesItems(QMenu* ParentMenu);
    // Fills pmFavorites; false when it does not open.
    bool pmFavoritesPopup();
    // The menu states of pmToolwindow for the button it opens on (nullptr:
    // not on a button).
    void pmToolwindowPopup(TdzToolbutton* Button);
    void UpdateControls() override;
    void ReadSettings() override;
    void WriteSettings() override;

    // A click on a button (and miStartProject).
    void StartProject(TdzToolbutton* Button);
    // List changes on a button (each rebuilds the buttons).
    void AddProject(const QString& Project_nr);
    void RemoveProject(TdzToolbutton* Button);
    void MoveProject(TdzToolbutton* Button, bool Up);
    void DropButtonOnButton(TdzToolbutton* Dragged, TdzToolbutton* Target);

    TdzToolbutton* Button(int Index) const { return Buttons.at(size_t(Index)); }
    int ButtonCount() const { return int(Buttons.size()); }

    QWidget* paProjects;
    QWidget* tbProjects;
    QLabel* lbMessage;
    QToolButton* btnResize;
    QMenu* pmFavorites;
    QAction* miStartProject;
    QAction* miStopProject;
    QAction* miNachtrag;
    QAction* miEditProject;
    QAction* miAddProject;
    QAction* miRemoveProject;
    QAction* sepMove;
    QAction* miMoveUp;
    QAction* miMoveDown;
    QAction* miShowIconOnly;
    QAction* miShowClientname;
    QAction* miShowMainprojectname;

    // Filled by the program; while one is empty its menu item is disabled.
    // The project picker for the logged-in user: the picked key, or "".
    std::function<QString()> ShowProjectPicker;
    // The hidden main window's sub-project menu for a main project without
    // time account.
    std::function<void(TProject* Main)> PopupSubprojectMenu;
    // The project manager's late entry and project properties (true on OK).
    std::function<void(TProject* Project)> Nachtrag;
    std::function<bool(const QString& Project_nr)> ShowProjectInfo;
    // The project manager's ProjektClick for a favourites menu item (its
    // data holds the project key).
    std::function<void(QAction* Item)> ProjektClick;
    // Told when the window hides (the project manager unchecks its
    // acShowQuickAccess).
    std::function<void()> OnHidden;
    // The program's closing flag (the hide handler keeps ShowQuickAccess
    // while it is set).
    std::function<bool()> ProgramClosing;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    static QStringList Keys(const QString& List);
    void SetList(const QString& List, bool Announce);
    TProject* ProjectOf(const TdzToolbutton* Button) const;
    int IndexOf(const TdzToolbutton* Button) const;

    std::vector<TdzToolbutton*> Buttons;
    QVBoxLayout* FLayout;
    TdzToolbutton* FMenuButton = nullptr;
    int FButtonWidth = 42;
    int FButtonHeight = 36;
    bool FSizable = true;
    QPoint FDragStart;
};

} // namespace kl
