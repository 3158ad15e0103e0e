#pragma once
// "Kunde": one client's base data and, on the pages below it, everything
// that hangs on the client (contacts, projects with their monthly hours,
// notes, tasks, time stamps, documents, project items, invoices) and the
// additional data (user-defined fields, comment, billing, relationship,
// categories, keyword). ShowClientEdit makes the row of a new client
// itself; a new client that leaves the dialog without a name is removed.

#include "controls/FormKLBaseDialog.h"

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace kl {

class TADODataSet;
class TADOConnection;
class TdzKLTreeContactDetails;
class TdzKLTreeDocuments;
class TdzKLTreeInvoices;
class TdzKLTreeNotes;
class TdzKLTreeProjectItems;
class TdzKLTreeProjectsExt;
class TdzKLTreeTimestampsExt;
class TdzKLTreeTodoExt;
class TFrameInfo;
class TKLPickDate;
class TKLPickProject;
class TKLPickUser;
class TKLSearchEdit;

// Appends and posts the row of a new client Client_nr into DataSet (open on
// MainConnection): its number is the highest number of the live clients + 1,
// read in the transaction that inserts the row, after a lock that makes a
// second program creating a client wait until this one is committed. False
// (nothing kept, the error shown) when that failed.
bool AppendNewClient(TADODataSet* DataSet, const QString& Client_nr);

class TfrmClientEdit : public TfrmKLBaseDialog {
public:
    // The page indexes (RefreshActiveTab, the stored ActivePageIndex).
    enum { piContacts, piProjects, piNotes, piTodo, piTimes, piDocuments, piProjectItems, piInvoices, piAdditional };

    explicit TfrmClientEdit(QWidget* Owner = nullptr);
    ~TfrmClientEdit() override;

    // ---- fields
    bool IsNew = false;
    bool NoEvents = true;
    bool ro = false;
    QString myclient_nr;
    std::unique_ptr<TADODataSet> adsClients;

    // ---- controls
    QLabel* dzHeader = nullptr;
    QGroupBox* gbClient = nullptr;
    QLineEdit *dbedClientname = nullptr, *dbedClientid = nullptr, *dbedDate = nullptr;
    QCheckBox* dbchkbxActive = nullptr;
    QLabel *imgActive = nullptr, *imgInactive = nullptr;
    QPushButton* btnSave = nullptr;
    QTabWidget* pc = nullptr;
    QWidget *tsContacts = nullptr, *tsProjects = nullptr, *tsNotes = nullptr, *tsTodo = nullptr, *tsTimes = nullptr,
            *tsDocuments = nullptr, *tsProjectItems = nullptr, *tsInvoices = nullptr, *tsAdditional2 = nullptr;
    TFrameInfo *fiinfo1 = nullptr, *fiinfo2 = nullptr;

    TdzKLTreeContactDetails* vtvContacts = nullptr;
    TdzKLTreeProjectsExt* vtvProjects = nullptr;
    TdzKLTreeNotes* vtvNotes = nullptr;
    TdzKLTreeTodoExt* vtvTodos = nullptr;
    TdzKLTreeTimestampsExt* vtvTimes = nullptr;
    TdzKLTreeDocuments* vtvDocuments = nullptr;
    TdzKLTreeProjectItems* vtvProjectItems = nullptr;
    TdzKLTreeInvoices* vtvInvoices = nullptr;
    QToolBar *tbContacts = nullptr, *tbProjects = nullptr, *tbNotes = nullptr, *tbTodo = nullptr, *tbtimes = nullptr,
             *tbDocuments = nullptr, *tbProjectItems = nullptr, *tbInvoices = nullptr;

    // The projects page's chart of monthly hours (made by the chart hook).
    QSplitter* Splitter = nullptr;
    QWidget* paChart = nullptr;
    QWidget* DBChartSubprojectTimesMonth = nullptr;

    // Filters of the pages.
    TKLSearchEdit *edFilterNotesText = nullptr, *edFilterTodoText = nullptr, *edFiltertimesText = nullptr,
                  *edFilterDocsTitel = nullptr, *edFilterProjectitemsTitel = nullptr, *edFilterInvoicename = nullptr;
    TKLPickDate *edFilterNotesDatumVon = nullptr, *edFilterNotesDatumBis = nullptr, *edFilterTodoDatumVon = nullptr,
                *edFilterTodoDatumBis = nullptr, *edFilterTimesDatumVon = nullptr, *edFilterTimesDatumBis = nullptr,
                *edFilterDocsDatumVon = nullptr, *edFilterDocsDatumBis = nullptr,
                *edFilterProjectItemsDatumVon = nullptr, *edFilterProjectItemsDatumBis = nullptr,
                *edFilterInvoiceDatumVon = nullptr, *edFilterInvoiceDatumBis = nullptr;
    TKLPickProject *cbFiltertimesProject = nullptr, *cbFilterProjectitemsProject = nullptr,
                   *cbFilterInvoiceProject = nullptr;
    TKLPickUser *cbFilterTimesUser = nullptr, *edFilterProjectitemsUser = nullptr;
    QLabel* lbFilterTimesUser = nullptr;
    QComboBox *cbFilterDocsTyp = nullptr, *cbFilterProjectItemsState = nullptr, *cbFilterInvoiceState = nullptr;

    // Documents tool bar.
    QToolButton* btnDokumentNeu = nullptr;
    QMenu* pmDokumentNeu = nullptr;
    QAction *acDokumentDelete = nullptr, *acDokumentEdit = nullptr, *acDocumentPrint = nullptr;

    // "Zusatzinfos".
    QGroupBox* gbUserdef = nullptr;
    std::array<QLabel*, 10> lbUserdef{};
    std::array<QLineEdit*, 10> DBEdit{};
    QLabel* lbUserDefMessage = nullptr;
    QMenu *pmUserdef = nullptr, *miUserdefShow = nullptr, *miUserdefRename = nullptr;
    QPlainTextEdit *dbmemInfo = nullptr, *dbmemRelationComment = nullptr;
    QLineEdit *dbedVATId = nullptr, *dbedClientRef = nullptr, *dbedKeywords = nullptr;
    QCheckBox* dbchkbxHasVAT = nullptr;
    QSpinBox* edAbrechnungseinheit = nullptr;
    QWidget* paPreisProEinheit = nullptr;
    QDoubleSpinBox* edPreisProEinheit = nullptr;
    QComboBox* cbRelationState = nullptr;
    TKLPickDate* DBDateEditDate = nullptr;
    QListWidget* lvClientCategories = nullptr;
    QToolButton *btnCategoryNew = nullptr, *btnCategoryDelete = nullptr, *btnCategoryEdit = nullptr;

    QTimer *TimerShowTab = nullptr, *TimerInvoice = nullptr;

    // ---- behaviour
    // Opens the client row (steps of ShowClientEdit); a new client's row is
    // made here. Client_nr becomes the new client's key. False when the
    // row could not be opened or made.
    bool OpenClient(QString& Client_nr);
    // The row is being edited or inserted.
    bool Editing() const;
    void FormShow();
    void RefreshActiveTab();
    void UpdateControls();
    // Saves (Sender btnOk or btnSave); false when the save stopped.
    bool Save(QObject* Sender);
    // What closing does to the row: a new client without a name goes.
    void FormClose();
    // Whether the page may change now (asks to save pending base data).
    bool CanChangePage();
    void LoadUserFields();
    void SaveUserFields();
    void RefreshCategories();
    void CategoryNew();
    void CategoryEdit();
    void CategoryDelete();
    void UserfieldShowClick(int Tag, bool Checked);
    void UserfieldRenameClick(int Tag);
    void RelationStateChange();
    // The help topic of the active page.
    QString PageHelpTopic() const;

protected:
    void showEvent(QShowEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreateBaseData();
    void CreateTreePages();
    void CreateAdditionalPage();
    void SetupTrees();
    void LoadControls();
    // Puts the row into edit state and writes Value into Field (a bound control changed).
    void WriteField(const QString& Field, const QVariant& Value);
    void BindLine(QLineEdit* Edit, const char* Field);
    void BindMemo(QPlainTextEdit* Memo, const char* Field);
    void BindCheck(QCheckBox* Box, const char* Field);
    void ProjectSelectionChanged();
    void SaveLayout();
    bool FShown = false;
    bool FLoading = false;
    int FLastPage = 0;
    struct TBound {
        QWidget* Control;
        QString Field;
    };
    std::vector<TBound> FBound;
};

// The client dialog for Client_nr (empty: a new client, whose key comes
// back in Client_nr). ShowInvoices opens an existing client on the invoice
// page and starts a new invoice. True when closed with Ok.
bool ShowClientEdit(QWidget* Owner, QString& Client_nr, bool ShowInvoices);

// Fills the hook of the lower folders that opens the dialog.
void InstallClientEdit();

} // namespace kl
