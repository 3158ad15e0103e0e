#pragma once
// The about box of the report generator.

#include "controls/dlginfo.h"

namespace kl {

class TfrmAboutReport : public TfrmInfoDlg {
public:
    explicit TfrmAboutReport(QWidget* Owner = nullptr);
};

// Shows the about box modally on page PageIndex (0 Info, 1 Kontakt,
// 2 Historie, 3 Systeminfo).
void ShowAboutDialog(int PageIndex, QWidget* Owner = nullptr);

} // namespace kl
