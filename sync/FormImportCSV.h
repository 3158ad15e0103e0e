#pragma once
// Clients with one address contact each from a delimited text file: the
// user maps file columns onto 21 target fields; mapping, delimiter, filter
// and options are remembered in the registry section "ImportClients".
// Each imported line (client, categories, contact) is written whole or not at all.

#include "base/dzDb.h"
#include "controls/FormKLBaseDialog.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kl {

constexpr int ImportCSVFieldCount = 21;

// The target fields in list order: caption and key.
struct TImportCSVField {
    const char* Caption;
    const char* GUID;
};
extern const TImportCSVField ImportCSVFields[ImportCSVFieldCount];

class TfrmImportCSV : public TfrmKLBaseDialog {
public:
    explicit TfrmImportCSV(QWidget* Owner = nullptr);
    ~TfrmImportCSV() override;

    QLineEdit* edFilename = nullptr;
    QPushButton* btnSelectFile = nullptr;
    QLabel* lbRecordcount = nullptr;
    QComboBox* cbTrennzeichen = nullptr;
    QCheckBox* chkbxFieldnamesIncluded = nullptr;
    QPushButton* btnOpen = nullptr;
    QCheckBox* chkbxDontDeleteExistingContacts = nullptr;
    QTreeWidget* lvFields = nullptr;
    QLineEdit* edField = nullptr;
    QComboBox* cbFields = nullptr;
    QLineEdit* edFilterText = nullptr;
    QComboBox* cbFilterField = nullptr;
    QPushButton* btnFilter = nullptr;
    QTreeWidget* lvClientCategories = nullptr;
    QPushButton* btnNewCategory = nullptr;
    QPushButton* btnDeleteCategory = nullptr;
    QPushButton* btnEditCategory = nullptr;

    // Reads the file named in edFilename (nothing when it does not exist).
    void LoadFile();
    // Importable data lines; Total receives all data lines.
    int CountRecords(int* Total = nullptr) const;
    void UpdateRecordCount();
    // The import of "&Importieren": true when it ran to its end.
    bool Import();

    int Mapping(int Field) const { return FMapping[Field]; }
    void SetMapping(int Field, int Column);
    const QStringList& ColumnNames() const { return FColumnNames; }
    int ImportedNew() const { return FNew; }
    int ImportedChanged() const { return FChanged; }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QChar Delimiter() const;
    int FirstDataLine() const;
    bool IsEmptyLine(const QStringList& Line) const;
    bool PassesFilter(const QStringList& Line) const;
    QString Value(const QStringList& Line, int Field) const;
    void FillFieldList();
    void UpdateFieldRow(int Field);
    void SelectField(int Field);
    void LoadSettings();
    void SaveSettings() const;
    void FillCategories();
    void NewCategory();
    void EditCategory();
    void DeleteCategory();
    void SelectFile();
    void UpdateButtons();
    // The lines written since the batch's savepoint, with what they changed
    // in memory, so that a refused line can take back only itself.
    struct TImportBatch {
        std::vector<std::pair<qsizetype, int>> Lines;   // file line, running number
        QSet<int> ClientIds;
        QHash<QString, QString> References;
        int New = 0, Changed = 0;
    };
    static constexpr int LinesPerSavepoint = 200;
    inline static const QString BatchSavepoint = QStringLiteral("kl_importbatch");
    void BeginBatch(TImportBatch& Batch);
    bool ImportLine(TImportBatch& Batch, qsizetype L, int RunningNumber);
    void WriteLine(const QStringList& Line, int RunningNumber);
    void ExecLine(const QString& SQL, const QVariantList& Params);
    const QString& StampLiteral(int Macro);

    QList<QStringList> FLines;
    QStringList FColumnNames;
    QStringList FPreview;
    int FMapping[ImportCSVFieldCount];
    int FNew = 0, FChanged = 0;
    // Read once per import: the text column sizes and whether contacts have a state.
    std::map<QString, int, std::less<>> FClientSizes, FContactSizes;
    bool FHasState = false;
    // The statements that write a line's contact, made once per import.
    QString FContactInsert, FContactUpdate;
    QSet<int> FClientIds;
    QHash<QString, QString> FReferences;      // upper-case reference number -> client_nr
    // The moment of the line in work, read once per second of the clock, and
    // its :now, :date and :utcnow literals, made once per second; each
    // statement of a line with its literals filled in, also once per second.
    double FLineNow = 0;
    qint64 FClockSecond = -1;
    struct TStamp { qint64 Second = -1; QString Literal; };
    TStamp FStamps[3];
    struct TFilledStatement { qint64 Second = -1; QString SQL; };
    QHash<QString, TFilledStatement> FFilled;
    TADODatabaseType FDialect = adtSQLite;
    bool FShown = false;
};

// Opens the import window modally; true when an import ran to its end.
bool ShowImportCSV(QWidget* Owner);

} // namespace kl
