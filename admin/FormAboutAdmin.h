#pragma once
// The about box of the administration program.

#include "controls/dlginfo.h"

namespace kl {

class TfrmAboutAdmin : public TfrmInfoDlg {
public:
    explicit TfrmAboutAdmin(QWidget* Owner = nullptr);
};

// Shows the about box modally on page PageIndex (0 Info, 1 Kontakt,
// 2 Historie, 3 Systeminfo).
void ShowAboutDialog(int PageIndex, QWidget* Owner = nullptr);

} // namespace kl
