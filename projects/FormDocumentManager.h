#pragma once
// "Dokumentenverwaltung": every document of the store in the documents
// tree, with filters by text, date, project, client and file type; the
// tree's own commands open, edit and remove them.

#include "controls/FormKLBaseDialog.h"

class QComboBox;
class QToolBar;

namespace kl {

class TdzKLTreeDocuments;
class TKLPickClient;
class TKLPickDate;
class TKLPickProject;
class TKLSearchEdit;

class TfrmDocumentManager : public TfrmKLBaseDialog {
public:
    explicit TfrmDocumentManager(QWidget* Owner = nullptr);

    QToolBar* tbDocuments = nullptr;
    TKLSearchEdit* edFilterText = nullptr;
    TKLPickDate* edFilterDatumVon = nullptr;
    TKLPickDate* edFilterDatumBis = nullptr;
    TKLPickProject* cbProject = nullptr;
    TKLPickClient* cbClient = nullptr;
    QComboBox* cbFilterDocsTyp = nullptr;
    TdzKLTreeDocuments* vtvDocuments = nullptr;

    // The filters into the tree, then the tree read.
    void ReadDocuments();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FShown = false;
};

// Modal; the result is never true (the window has no OK).
bool ShowDocumentManager(QWidget* Owner);

} // namespace kl
