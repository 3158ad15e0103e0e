#pragma once
// The program's popup menu (16 x 16 images) and a menu item with free-use
// data fields.

#include "rtl/DateUtils.h"

#include <QAction>
#include <QMenu>

namespace kl {

class TdzMenuItem : public QAction {
public:
    explicit TdzMenuItem(QObject* Parent = nullptr) : QAction(Parent) {}
    explicit TdzMenuItem(const QString& Caption, QObject* Parent = nullptr) : QAction(Caption, Parent) {}

    int ItemType = 0;
    QString guid_nr, guid1, guid2, guid3, guid4;
    QString string1, string2, string3, string4;
    void* Pointer1 = nullptr;
    void* Pointer2 = nullptr;
    int Integer1 = 0;
    int Integer2 = 0;
    float Float1 = 0;
    float Float2 = 0;
    TDateTime Datum1 = 0;
    TDateTime Datum2 = 0;
    bool Boolean1 = false;
    bool Boolean2 = false;
};

class TdzPopupMenu : public QMenu {
public:
    explicit TdzPopupMenu(QWidget* Parent = nullptr);
};

} // namespace kl
