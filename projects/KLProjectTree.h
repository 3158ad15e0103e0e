#pragma once
// The project tree of the project manager window: clients, their main
// projects and sub-projects, and below a project its users, tasks and
// documents, filled when the node is expanded. The window builds the nodes
// (DisplayProjects); the tree gives them their texts, colours, fonts and
// hints from the node record and the engine's project.
#include "trees/KLFuncsTree.h"

#include "base/KLIncludes.h"

#include <QString>

#include <utility>

class QMimeData;

namespace kl {

class TProject;
class TfrmProjectmanager;

// The record of every node of the project tree.
struct TProjectRecOld {
    QString Project_Nr;
    int ImageIndex = 0;
    TProject* Project = nullptr;
    bool NoParent = false;
    int Integer1 = 0;           // document nodes: the document type
    TProjectNodeType Nodetype = ntProjekt;
    QString guid_nr;
    QString nodetext;
    QString nodecomment;
    int nodeimageindex = -1;
    TColor nodecolor = clWindowText;
    TFontStyles nodefontstyle = 0;
    int UserMinutesNeeded = 0;
};

// What a cell of the tree gets painted beyond its text.
struct TProjectCellPaint {
    TColor Gradient = clNone;   // the background's base colour; clNone: none
    bool ActiveRow = false;     // the gradient is the running project's row
    int Progress = 0;           // column "Fortschritt": the share of the bar filled (0: no bar)
};

class TProjectTree : public TdzKLCustomTree {
    Q_OBJECT
public:
    explicit TProjectTree(TfrmProjectmanager* Owner, QWidget* Parent);

    // The record of a node (nullptr for an invalid index).
    TProjectRecOld* Rec(const QModelIndex& Index) const;
    QModelIndex AddRec(const QModelIndex& Parent, const TProjectRecOld& R, bool Checkable = false);
    // Whether a project node (project or sub-project).
    static bool IsProjectNode(const TProjectRecOld* R)
    {
        return R && (R->Nodetype == ntProjekt || R->Nodetype == ntTeilprojekt);
    }
    // The node's project: its own, else the engine's project of its key.
    TProject* ProjectOf(const TProjectRecOld* R) const;

    bool DeleteByNrInDB(const QString&) override { return false; }
    QString NodeKey(const QModelIndex& Index) const override;
    QVariant NodeText(const QModelIndex& Index, int Column) const override;
    QVariant NodeHint(const QModelIndex& Index, int Column) const override;
    QVariant NodeForeground(const QModelIndex& Index, int Column) const override;
    QVariant NodeFont(const QModelIndex& Index, int Column) const override;
    QVariant NodeBackground(const QModelIndex& Index, int Column) const override;
    void NodeChecked(const QModelIndex& Index, bool Checked) override;

    // The text of a project cell (column as in the window's column table).
    QString ProjectCellText(const QModelIndex& Index, const TProjectRecOld* R, int Column) const;
    // The column's caption (a language switch renames them).
    void SetColumnCaption(int Column, const QString& Caption);
    // The painted background and bar of a cell.
    TProjectCellPaint CellPaint(const QModelIndex& Index, int Column) const;
    // The image of column 0 in the project-tree images, -1 for none;
    // Ghosted: drawn faded (an inactive project).
    int NodeImageIndex(const QModelIndex& Index, bool& Ghosted) const;
    // Whether column 0 carries the mark of a hint of its own: a client with
    // an info text, a project with a description.
    bool HasDescriptionMark(const QModelIndex& Index) const;
    // The top and bottom colours of a cell's gradient.
    static std::pair<TColor, TColor> GradientColors(const TProjectCellPaint& Paint);

protected:
    void FocusChanged(const QModelIndex& Current) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    // Drags of nodes within the program always reach the tree; the tree's
    // own acceptDrops says whether it takes files from the desktop.
    bool event(QEvent* Event) override;
    void startDrag(Qt::DropActions Actions) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    // Whether the drag would be taken where it is (the desktop's files, or a
    // tree of the program); Target and OnNode receive the drop place.
    bool AcceptsDrag(QDropEvent* Event, QModelIndex& Target, bool& OnNode) const;
    static QStringList DroppedFiles(const QMimeData* Data);

    TfrmProjectmanager* FOwner;
};

// Minutes read back from a minutes text: "h:mm", or decimal hours with
// Decimal; 0 for an empty or unreadable text.
int MinutesFromText(const QString& Text, bool Decimal);

} // namespace kl
