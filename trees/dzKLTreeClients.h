#pragma once
// The clients tree: the live clients flat, by first letter, by category or
// by relation state, with fifteen search fields, state, letter and
// client-number filters and saved client selections (table clientselection).
// Its check boxes build a selection that can be saved under a name, turned
// into an e-mail distribution list on the clipboard or into map markers.
// Every search text is bound; LIKE patterns match %, _ and ! as typed.

#include "trees/KLFuncsTree.h"

#include "rtl/Classes.h" // TStringList

namespace kl {

enum TdzKLTreeClientsPopupmenuCommand {
    pmcclNew, pmcclEdit, pmcclDelete, pmcclPrint, pmcclReminder, pmcclEmailVerteiler
};
enum TdzKLTreeClientsFilterState {
    klfsAll, klfsActive, klfsInactive, klfsOpenInvoices, klfsOpenProjectItems, klfsOpenProjects, klfsOpenTodos
};
enum TdzKLTreeClientsGroupBy { klgbNone, klgbAlphabet, klgbCategory, klgbRelationState };
enum TdzKLTreeClientsSearchfield {
    klsfClientname, klsfContactname, klsfStreet, klsfCity, klsfZip, klsfCountry, klsfPhone, klsfEmail,
    klsfKeyword, klsfCategory, klsfUserdef, klsfNote, klsfInvoicenumber, klsfDocumentname, klsfState
};
enum TdzKLTreeClientsColumn { klclClientId, klclClientname, klclComment };
using TdzKLTreeClientsColumns = unsigned; // bit (1 << TdzKLTreeClientsColumn) per member
constexpr TdzKLTreeClientsColumns AllClientsColumns = 0x7;

// The export writers of the exchange folder (CSV and Excel), registered by
// it at start-up; tests install their own. Without one the export fails.
using TExportSQLToCSVFunc = std::function<bool(QWidget* Parent, const QString& Table, const QString& SQL,
                                               bool Silent, bool WithKeys, bool WithHeader,
                                               const QString& Delimiter, QString& FileName)>;
using TExportSQLToExcelFunc = std::function<bool(QWidget* Parent, const QString& Table, const QString& SQL,
                                                 bool Silent, bool WithKeys, const QString& TemplateFile,
                                                 QString& FileName)>;
extern TExportSQLToCSVFunc ExportSQLToCSVHook;
extern TExportSQLToExcelFunc ExportSQLToExcelHook;
// The XML export; base/dzXML's ExportSQLToXML unless replaced.
using TExportSQLToXMLFunc = std::function<bool(QWidget* Parent, const QString& Table, const QString& SQL,
                                               QString& FileName)>;
extern TExportSQLToXMLFunc ExportSQLToXMLHook;

// The text as a JavaScript string literal (the map scripts): JSON's escapes,
// and the two line separators that JSON leaves as they are.
QString ScriptStringLiteral(const QString& Text);

// A LIKE pattern (for " like ? escape '!'") that matches Text as typed:
// anywhere (Contains) or at the start.
QString LikeContains(const QString& Text);
QString LikeBeginsWith(const QString& Text);

class TdzKLTreeClients : public TdzKLCustomTree {
    Q_OBJECT
public:
    explicit TdzKLTreeClients(QWidget* Parent = nullptr);
    ~TdzKLTreeClients() override;

    // ---- properties
    TdzKLTreeClientsColumns ColumnsAvailable() const { return FColumnsAvailable; }
    void SetColumnsAvailable(TdzKLTreeClientsColumns Value);
    QString FilterText;
    TdzKLTreeClientsSearchfield FilterSearchField = klsfClientname;
    QString FilterClientId;
    TdzKLTreeClientsFilterState FilterState = klfsAll;
    int FilterAlphabet = 0;
    const TStringList& FilterGUIDS() const { return FFilterGUIDS; }
    void SetFilterGUIDS(const TStringList& Value);
    QString ClientSelection_Nr() const { return FClientSelection_Nr; }
    // Loads the saved selection (an empty key clears the selection), then reads.
    void SetClientSelection_Nr(const QString& Value);
    QString ClientSelectionname() const { return FClientSelectionname; }
    TDateTime FilterDateFrom = 0, FilterDateTill = 0;
    TdzKLTreeClientsGroupBy GroupBy() const { return FGroupBy; }
    void SetGroupBy(int Value);
    QString SelectedClient_Nr() const;
    void SetSelectedClient_Nr(const QString& Value);
    QString SelectedListClient_Nr() const;
    TClientRec* SelectedData() const;
    int Count() const;

    // ---- operations
    virtual QString ClientSelectionSave();
    virtual QString ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr);
    virtual bool ExportToFile(TKLExportmode exportmode, QString& filename);

    TClientRec* FindByNr(const QString& Client_nr) const;
    void DeleteByNr(const QString& Client_nr, bool ask);
    void DeleteSelected(bool ask);
    int SelectedClientsCount() const;
    virtual bool CheckEnabled(int pmcmd, const QString& guid_nr) const;
    QString GenerateGoogleMapsMarkerFromSelection();

    void CreateHeader() override;
    void CreatePopupmenu() override;
    void CreateToolbar() override;
    void PopupmenuPopup() override;
    void PopupmenuItemClick(QAction* Sender) override;
    void ToolbuttonClick(QAction* Sender) override;
    void DisplayStatus() override;
    bool DeleteByNrInDB(const QString& guid_nr) override;
    bool ExecuteActionNew(QString& guid_nr) override;
    bool ExecuteActionEdit(const QString& guid_nr) override;
    bool ExecuteActionDelete(const QString& guid_nr) override;
    bool ExecuteActionPrint(const QString& guid_nr) override;
    bool Read(const QString& Client_nr) override;
    bool ReadUserparams(const QString& settingsname) override;
    bool WriteUserparams(const QString& settingsname) override;

    QString NodeKey(const QModelIndex& Index) const override;
    QVariant NodeText(const QModelIndex& Index, int Column) const override;
    QVariant NodeHint(const QModelIndex& Index, int Column) const override;
    QVariant NodeForeground(const QModelIndex& Index, int Column) const override;
    QVariant NodeFont(const QModelIndex& Index, int Column) const override;
    QVariant NodeBackground(const QModelIndex& Index, int Column) const override;
    void NodeChecked(const QModelIndex& Index, bool Checked) override;
    bool NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const override;
    bool NodeFocusable(const QModelIndex& Index) const override;

    TClientRec* Rec(const QModelIndex& Index) const;
    // The SQL of a read and its bound values (without running it).
    void BuildSQL(QString& SQL, QVariantList& Params) const;

    // A main project dragged from a projects tree (its focused node) onto a
    // client or group node: moved (Shift), copied (Ctrl) or as the user
    // chooses, through the project routines; the projects tree reads again.
    bool CanDropProject(QObject* Source, const QModelIndex& Target, bool OnItem) const;
    void DoDropProject(QObject* Source, const QModelIndex& Target, Qt::KeyboardModifiers Modifiers);

protected:
    void FocusChanged(const QModelIndex& Current) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void AddMenuItem(const QString& Caption, int Command, int ImageIndex, bool Enabled, bool Visible,
                     bool Default = false);
    void AddToolButton(const QString& Caption, int Command, int ImageIndex, const QString& Hint, bool Visible);
    // "c.client_nr in (?, …)" for the valid keys of Keys, bound into Params;
    // "1 = 0" when none is valid.
    static QString KeyCondition(const TStringList& Keys, QVariantList& Params);

    TdzKLTreeClientsColumns FColumnsAvailable = AllClientsColumns;
    TStringList FFilterGUIDS;
    QString FClientSelection_Nr;
    QString FClientSelectionname = QStringLiteral("Neue Auswahl");
    TdzKLTreeClientsGroupBy FGroupBy = klgbNone;
    bool FRead = false;
};

} // namespace kl
