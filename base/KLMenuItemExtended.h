#pragma once
// The menu item class of the items that menus create at run time, so that a
// menu can remove exactly those before it is filled again; the other items
// of a menu belong to its form. The list trees build their items on it.

#include <QAction>
#include <QString>

namespace kl {

class TMenuItemExtended : public QAction {
    Q_OBJECT
    Q_PROPERTY(QString Guid_Nr MEMBER Guid_Nr)
    Q_PROPERTY(QString String1 MEMBER String1)
    Q_PROPERTY(QString String2 MEMBER String2)
    Q_PROPERTY(QString String3 MEMBER String3)
public:
    explicit TMenuItemExtended(QObject* Owner = nullptr);
    // The caption "-" makes a separator.
    TMenuItemExtended(const QString& Caption, QObject* Owner);

    QString Guid_Nr;
    QString String1;
    QString String2;
    QString String3;
};

} // namespace kl
