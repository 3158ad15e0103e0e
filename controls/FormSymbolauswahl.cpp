/*
 * Shows the project type icons in a grid and returns the one picked. ShowSymbolSelection converts
 * between the caller's index, which starts at 10, and the rows of the list, which start at 0. The
 * constructor fills the list from the shared icon form and restores the last position and size,
 * and the destructor stores them, however the dialog ended. An event filter on the list's viewport
 * handles the mouse, so a single left click both selects and confirms.
 */
#include "controls/FormSymbolauswahl.h"

#include "controls/FormKLIcons.h"

#include "base/dzDialogHook.h"
#include "base/hhfuncs.h"
#include "core/KLFuncsSession.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kl {

namespace {
const QString SymbolSection = QStringLiteral("Symbolauswahl");
}

TfrmSymbolauswahl::TfrmSymbolauswahl(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmSymbolauswahl"));
    setWindowTitle(QStringLiteral("Symbolauswahl"));
    setMinimumSize(400, 400);
    resize(400, 400);

    auto* L = new QVBoxLayout(this);
    ilv = new QListWidget(this);
    ilv->setObjectName(QStringLiteral("ilv"));
    ilv->setViewMode(QListView::IconMode);
    ilv->setIconSize(QSize(16, 16));
    ilv->setGridSize(QSize(32, 32));
    ilv->setResizeMode(QListView::Adjust);
    ilv->setMovement(QListView::Static);
    ilv->setUniformItemSizes(true);
    ilv->setSelectionMode(QAbstractItemView::SingleSelection);
    // An item view receives its mouse events on the viewport, so a filter on the list itself would
    // not see them.
    ilv->viewport()->installEventFilter(this);
    L->addWidget(ilv, 1);

    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnHelp = new QPushButton(QStringLiteral("Hilfe"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setAutoDefault(false);
    for (QPushButton* B : {btnOk, btnCancel, btnHelp})
        Buttons->addWidget(B);
    L->addLayout(Buttons);
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    QObject::connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });

    if (TPngImageList* Icons = KLIcons()->ilProjecttypeIcons)
        for (int i = 0; i < Icons->Count(); ++i) {
            // Passing ilv as parent appends the item and gives the list ownership. The row is
            // therefore the icon's index in ilProjecttypeIcons, which ItemIndex relies on.
            auto* Item = new QListWidgetItem(Icons->Icon(i), QString(), ilv);
            Item->setSizeHint(QSize(32, 32));
        }

    btnHelp->setEnabled(HookHelpSystem() != nullptr);

    // Position and size of the last time, else centred in the work area.
    const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
    // The second argument is the default for the first use: in a work area 1920 wide starting at
    // 0, a form 400 wide goes to (1920 - 400) / 2 = 760.
    const int Left = ReadUserParam(SymbolSection, QStringLiteral("Left"),
                                   Work.left() + (Work.width() - width()) / 2).toInt();
    const int Top = ReadUserParam(SymbolSection, QStringLiteral("top"),
                                  Work.top() + (Work.height() - height()) / 2).toInt();
    const int W = ReadUserParam(SymbolSection, QStringLiteral("width"), width()).toInt();
    const int H = ReadUserParam(SymbolSection, QStringLiteral("height"), height()).toInt();
    move(Left, Top);
    // A stored size below the minimum of 400 x 400 is raised to it.
    resize(qMax(W, 400), qMax(H, 400));
}

TfrmSymbolauswahl::~TfrmSymbolauswahl()
{
    // x and y include the window frame, as move expects, and width and height leave it out, as
    // resize does, so the values fit the constructor's calls. The keys must match the ones read
    // there.
    WriteUserParam(SymbolSection, QStringLiteral("Left"), x());
    WriteUserParam(SymbolSection, QStringLiteral("top"), y());
    WriteUserParam(SymbolSection, QStringLiteral("width"), width());
    WriteUserParam(SymbolSection, QStringLiteral("height"), height());
}

int TfrmSymbolauswahl::ItemIndex() const
{
    // The current item can be unselected, since clearing the selection leaves it current; both are
    // tested, and -1 means no choice.
    return ilv->currentItem() && ilv->currentItem()->isSelected() ? ilv->currentRow() : -1;
}

void TfrmSymbolauswahl::SetItemIndex(int Value)
{
    if (Value >= 0 && Value < ilv->count()) {
        ilv->setCurrentRow(Value);
        ilv->scrollToItem(ilv->item(Value));
    } else {
        // Selection and current row are separate states of the list, so both are reset.
        ilv->clearSelection();
        ilv->setCurrentRow(-1);
    }
}

void TfrmSymbolauswahl::btnHelpClick()
{
    if (THookHelpSystem* Help = HookHelpSystem())
        Help->HelpTopic(QStringLiteral("projecttypes_editsymbol.htm"));
}

bool TfrmSymbolauswahl::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == ilv->viewport()) {
        if (Event->type() == QEvent::MouseButtonPress) {
            // Any button selects the item under the pointer.
            const auto* M = static_cast<QMouseEvent*>(Event);
            if (QListWidgetItem* Item = ilv->itemAt(M->position().toPoint()))
                ilv->setCurrentItem(Item);
            // The press is consumed, so the list's own mouse handling doesn't run. The other
            // buttons only select; the dialog then stays open for Ok.
            return true;
        }
        if (Event->type() == QEvent::MouseButtonRelease) {
            const auto* M = static_cast<QMouseEvent*>(Event);
            // The press has already set the selection, so the left button's release only has to
            // end the dialog.
            if (M->button() == Qt::LeftButton)
                done(mrOk);
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

bool ShowSymbolSelection(QWidget* Owner, int& IconIndex)
{
    bool Ok = false;
    {
        TfrmSymbolauswahl Form(Owner);
        // Index 10 is row 0, so 12 selects row 2 and comes back as 12. An index below 10 gives a
        // negative row and selects nothing; no selection comes back as -1 + 10 = 9.
        Form.SetItemIndex(IconIndex - 10);
        Ok = ShowModalForm(Form) == mrOk;
        IconIndex = Form.ItemIndex() + 10;
    }
    return Ok;
}

} // namespace kl
