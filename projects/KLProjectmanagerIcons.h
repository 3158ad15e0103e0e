#pragma once
// The pictures of the project manager's tool bar, drawn in code in the
// quiet style of the pickers' pictures, at the three symbol sizes (16, 24
// and 32 pixels), so that the buttons need no caption to be told apart.
#include <QIcon>
#include <QString>

namespace kl {

// The picture of the tool button named Button ("btnActivate" ...); a null
// icon for a name that has none.
QIcon ProjectmanagerToolIcon(const QString& Button);

} // namespace kl
