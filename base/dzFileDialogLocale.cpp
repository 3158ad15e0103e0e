/*
 * Puts a proxy between a file dialog and its file system model that rewrites size and date texts
 * on their way to the view. A filter on the application object sees a file dialog's show event and
 * sets the proxy in, so dialogs built inside Qt are reached too.
 */
#include "base/dzFileDialogLocale.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace kl {

namespace {

// The columns of QFileSystemModel.
constexpr int SizeColumn = 1, DateColumn = 3;

class TInterfaceLanguageList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& Index, int Role) const override
    {
        // Another source model, or none yet, has no file facts to ask for, so its texts pass
        // through unchanged.
        const auto* Files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (Role != Qt::DisplayRole || !Files || (Index.column() != SizeColumn && Index.column() != DateColumn))
            return QIdentityProxyModel::data(Index, Role);
        const QModelIndex Source = mapToSource(Index);
        if (Index.column() == DateColumn) {
            const QDateTime Changed = Files->lastModified(Source);
            return Changed.isValid() ? QLocale().toString(Changed, QLocale::ShortFormat) : QString();
        }
        // Folders show no size.
        return Files->isDir(Source) ? QIdentityProxyModel::data(Index, Role)
                                    : QVariant(QLocale().formattedDataSize(Files->size(Source)));
    }
};

class TFileDialogWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Show)
            if (auto* Dialog = qobject_cast<QFileDialog*>(Watched))
                ListInInterfaceLanguage(*Dialog);
        // False lets the show event go on to the dialog; true would swallow it.
        return false;
    }
};

} // namespace

void ListInInterfaceLanguage(QFileDialog& Dialog)
{
    // The show event comes again whenever the dialog is reopened, so without this test a further
    // proxy would be made at each showing.
    if (dynamic_cast<TInterfaceLanguageList*>(Dialog.proxyModel()))
        return;
    // The dialog takes the proxy as its child.
    Dialog.setProxyModel(new TInterfaceLanguageList(&Dialog));
    // The list's size, type and date show whole ("Verzeichnis", a long date).
    if (auto* List = Dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        for (int Column = 1; Column < List->header()->count(); ++Column)
            List->header()->setSectionResizeMode(Column, QHeaderView::ResizeToContents);
}

void ListFileDialogsInInterfaceLanguage()
{
    static TFileDialogWatcher* Watcher = nullptr;
    // A call before the application object exists installs nothing and leaves Watcher null, so a
    // later call can still do it.
    if (!Watcher && QCoreApplication::instance()) {
        Watcher = new TFileDialogWatcher(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(Watcher);
    }
}

} // namespace kl
