/*
 * Writes the result of a query or an open dataset to a CSV or an .xlsx file, behind a progress
 * window that the user can cancel. The SQL entry points open the dataset and pass it to the
 * dataset versions, which pick the fields and go through the records. CSV lines are written one by
 * one, so a cancel keeps what is there; a workbook is collected by TExcelWriter and reaches the
 * disk only when it is closed, so a cancel leaves no file. FileName is both input and result.
 * InstallExports connects these routines and two import dialogs to the hooks that other code
 * calls.
 */
#include "sync/KLFuncsExport.h"

#include "sync/FormImportCSV.h"
#include "sync/FormImportOutlook.h"
#include "records/FormClientManager.h" // the client imports' hooks

#include "base/dzCSV.h"
#include "base/dzDialogHook.h"
#include "base/dzProgressHook.h"
#include "base/dzShell.h"
#include "controls/dzDialogsExt.h"
#include "core/KLDataset.h"
#include "trees/dzKLTreeClients.h"
#include "win/FileAccess.h"

#include "ado/DB.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <vector>

namespace kl {

namespace {

constexpr int ExcelMaxColumns = 256;
// The header takes sheet row 1, so data fills rows 2 to 65534 at most, which is 65533 records.
constexpr int ExcelRowLimit = 65535;          // the first sheet row (1-based) that receives no data
constexpr int ExcelTextLimit = 255;

// Goes by the last three characters of the name in any case: "Client_nr" and "CLIENT_NR" are keys,
// "DocumentNumber" is not.
bool IsKeyField(const QString& Name)
{
    return Name.right(3).compare(QStringLiteral("_nr"), Qt::CaseInsensitive) == 0;
}

// Types not listed here go into the CSV line exactly as AsString gives them, so a type may be left
// out only if its text can hold neither the delimiter nor a quote.
bool IsQuotedType(TFieldType T)
{
    switch (T) {
    case ftString: case ftWideString: case ftMemo: case ftFmtMemo: case ftWideMemo: case ftGuid:
    case ftFloat: case ftCurrency: case ftBCD: case ftDate: case ftTime: case ftDateTime:
        return true;
    default:
        return false;
    }
}

// Keeps the dataset's field order, which becomes the column order in both formats. The pointers
// are borrowed from the dataset, so it has to outlive the vector.
std::vector<TField*> ExportedFields(TDataSet* Dataset, bool ExportGUIDs)
{
    std::vector<TField*> Fields;
    for (int I = 0; I < Dataset->FieldCount(); ++I) {
        TField* F = Dataset->Fields(I);
        if (ExportGUIDs || !IsKeyField(F->FieldName()))
            Fields.push_back(F);
    }
    return Fields;
}

// Replaces the extension instead of appending one: "Kunden" and "Kunden.txt" both become
// "Kunden.csv" when Extension is ".csv".
QString FileDialogName(const QString& Name, const QString& Fallback, const QString& Extension)
{
    return ChangeFileExt(Name.isEmpty() ? Fallback : Name, Extension);
}

std::unique_ptr<IDZProgress> ExportProgress(const QString& Text, QWidget* Owner)
{
    return StartProgressExBase(QStringLiteral("Export"), piExport, Text, QStringLiteral("Öffne Datenquelle"), 0,
                               400, false, Owner);
}

void ShowWriteError(const QString& FileName, const QString& Error)
{
    ShowError(QStringLiteral("%1\r\n\r\n%2").arg(QDir::toNativeSeparators(FileName), Error),
              QStringLiteral("Fehler beim Datenexport"));
}

} // namespace

// Keeps a quoted value on one physical line. Quotes are doubled, a line feed is dropped, and a
// carriage return or tab becomes a backslash with a letter, so a CR/LF pair ends up as the two
// characters \r and a lone line feed leaves no trace.
QString CSVExportValue(const QString& Text, bool Quoted)
{
    if (!Quoted)
        return Text;
    QString V = Text;
    V.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    V.remove(QLatin1Char('\n'));
    V.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    V.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    // No spreadsheet program runs the cell as a formula; the import takes the guard off.
    return QLatin1Char('"') + CSVGuardedCell(V) + QLatin1Char('"');
}

// Index is 0-based; an index outside 0 to 255 throws.
QString ExcelColumnName(int Index)
{
    if (Index < 0 || Index >= ExcelMaxColumns)
        throw Exception(QStringLiteral("Excel unterstützt nur 256 Spalten"));
    const auto Letter = [](int N) { return QChar(QLatin1Char(char('A' + N))); };
    if (Index < 26)
        return QString(Letter(Index));
    // The first letter has no zero digit, hence the -1: index 26 gives 26/26-1 = 0 and 26%26 = 0,
    // "AA"; index 255 gives 8 and 21, "IV", the last column.
    return QString(Letter(Index / 26 - 1)) + Letter(Index % 26);
}

// ------------------------------------------------------------------ CSV

bool ExportSQLToCSV(QWidget* Owner, const QString& Name, const QString& SQL, bool Silent, bool ExportGUIDs,
                    bool WithHeader, const QString& Delimiter, QString& FileName)
{
    // The dataset belongs to this function and lives until the export returns. A query that gives
    // none ends here, before any file dialog appears.
    std::unique_ptr<TDataSet> DS = DataOpenSQL(SQL);
    if (!DS)
        return false;
    return ExportDatasetToCSV(Owner, DS.get(), Name, Silent, ExportGUIDs, WithHeader, Delimiter, FileName);
}

// Exports from the dataset's current record onwards, without rewinding. After the dialog stage the
// dataset is closed whatever the result; when the user leaves the dialog it stays open and nothing
// is written.
bool ExportDatasetToCSV(QWidget* Owner, TDataSet* Dataset, const QString& Name, bool Silent, bool ExportGUIDs,
                        bool WithHeader, const QString& Delimiter, QString& FileName)
{
    // With Silent set no dialog follows, so this name is used as it is and comes back to the
    // caller.
    if (FileName.isEmpty())
        FileName = FileDialogName(Name, QStringLiteral("ausgabe.csv"), QStringLiteral(".csv"));
    if (!Silent
        && !SelectFileDialog(QStringLiteral("Ausgabedatei eingeben"),
                             QStringLiteral("Textdateien (*.csv)|*.csv|Alle Dateien (*.*)|*.*"), FileName, Owner,
                             true))
        return false;

    auto Progress = ExportProgress(QStringLiteral("Exportiere nach CSV"), Owner);
    TCSVWriter Writer;
    const std::vector<TField*> Fields = ExportedFields(Dataset, ExportGUIDs);
    bool Ok = Writer.Open(FileName);
    if (Ok && WithHeader) {
        QStringList Names;
        for (TField* F : Fields)
            Names << UpperCase(F->FieldName());
        Ok = Writer.WriteLine(Names.join(Delimiter));
    }
    const int Count = Dataset->RecordCount();
    Progress->SetMax(Count);
    // The position starts at 1 because the text shows it before the record is written: the first
    // of 20 records reads "1 / 20".
    Progress->SetPosition(1);
    while (Ok && !Dataset->Eof()) {
        Progress->SetText(QStringLiteral("Exportiere %1 / %2").arg(Progress->Position()).arg(Progress->Max()));
        // Lets the progress window repaint and the click on cancel arrive. Other event handlers
        // can run here too, so none of them may close or move this dataset.
        QCoreApplication::processEvents();
        QString Line;
        for (TField* F : Fields)
            Line += CSVExportValue(F->AsString(), IsQuotedType(F->DataType())) + Delimiter;
        // Every value was followed by the delimiter, and this takes off the last one. It removes
        // one character, so Delimiter has to be exactly one character long.
        Line.chop(1);
        Ok = Writer.WriteLine(Line);
        Progress->NextStep();
        if (Progress->Cancel())
            break;
        Dataset->Next();
    }
    Progress->Close(0);
    // Close stands first in the condition so that it also runs after a failed write; the other way
    // round, the short circuit would skip it.
    Ok = Writer.Close() && Ok;
    Dataset->Close();
    if (!Ok)
        ShowWriteError(FileName, Writer.Error());
    // A cancel keeps the lines written so far: the export still counts as done.
    return Ok;
}

// ---------------------------------------------------------------- Excel

namespace {

// Decides three things for a column: the write call in TExcelWriter::Row, the number format and
// the alignment.
enum class TCellKind { Integer, Float, Money, Date, DateTime, Text };

// Types without a case of their own, such as strings and memos, are written as text. A pure time
// shares the format of date and time.
TCellKind CellKind(TFieldType T)
{
    switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc:
        return TCellKind::Integer;
    case ftFloat: case ftBCD: case ftFMTBcd:
        return TCellKind::Float;
    case ftCurrency:
        return TCellKind::Money;
    case ftDate:
        return TCellKind::Date;
    case ftTime: case ftDateTime: case ftTimeStamp:
        return TCellKind::DateTime;
    default:
        return TCellKind::Text;
    }
}

// The number formats in the file's own notation; German Excel shows them
// as "0", "0,00", "$#.##0,00", "TT.MM.JJJJ" and "TT.MM.JJJJ hh:mm".
const char* NumberFormat(TCellKind K)
{
    switch (K) {
    case TCellKind::Integer: return "0";
    case TCellKind::Float: return "0.00";
    case TCellKind::Money: return "$#,##0.00";
    case TCellKind::Date: return "dd.mm.yyyy";
    case TCellKind::DateTime: return "dd.mm.yyyy hh:mm";
    case TCellKind::Text: return "@";
    }
    return "@";
}

// Line ends are shortened before the cut, so a CR/LF pair counts as one of the 255 characters.
QString ExcelText(const QString& Text)
{
    QString T = Text;
    T.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return T.left(ExcelTextLimit);
}

// One exported field with its sheet settings. Header fills Format and the first Width, Row widens
// Width, and Finish uses both. The workbook owns Format and frees it on closing.
struct TExcelColumn {
    TField* Field = nullptr;
    TCellKind Kind = TCellKind::Text;
    lxw_format* Format = nullptr;
    int Width = 0;
};

// Holds one workbook with a single sheet. The order is Header, Row for each record, Finish, Save;
// Row and Finish need the formats that Header creates. Unless Save was called, the destructor
// discards the workbook, so an early return needs no clean-up.
class TExcelWriter {
public:
    explicit TExcelWriter(const QString& FileName)
        : FName(QFile::encodeName(FileName)), FBook(workbook_new(FName.constData()))
    {
        if (FBook)
            FSheet = workbook_add_worksheet(FBook, nullptr);
    }
    ~TExcelWriter() { Discard(); }
    TExcelWriter(const TExcelWriter&) = delete;
    TExcelWriter& operator=(const TExcelWriter&) = delete;

    // To be asked before any other call, since those use the book and the sheet unchecked.
    bool Valid() const { return FBook && FSheet; }

    void Header(std::vector<TExcelColumn>& Columns)
    {
        lxw_format* Bold = workbook_add_format(FBook);
        // The header row of a list: bold, left and top, unwrapped, underlined by a border.
        format_set_bold(Bold);
        format_set_align(Bold, LXW_ALIGN_LEFT);
        format_set_align(Bold, LXW_ALIGN_VERTICAL_TOP);
        format_set_bottom(Bold, LXW_BORDER_THIN);
        for (size_t C = 0; C < Columns.size(); ++C) {
            TExcelColumn& Col = Columns[C];
            const QString Name = Col.Field->FieldName().toUpper();
            worksheet_write_string(FSheet, 0, lxw_col_t(C), Name.toUtf8().constData(), Bold);
            Col.Width = int(Name.size());
            Col.Format = workbook_add_format(FBook);
            format_set_num_format(Col.Format, NumberFormat(Col.Kind));
            format_set_align(Col.Format, Col.Kind == TCellKind::Text ? LXW_ALIGN_LEFT : LXW_ALIGN_RIGHT);
            format_set_align(Col.Format, LXW_ALIGN_VERTICAL_TOP);
        }
    }

    // R is the 0-based row index of the library, where 0 is the header.
    void Row(lxw_row_t R, std::vector<TExcelColumn>& Columns)
    {
        for (size_t C = 0; C < Columns.size(); ++C) {
            TExcelColumn& Col = Columns[C];
            // A NULL gets no cell at all, so it shows as empty and not as 0 or as a date.
            if (Col.Field->IsNull())
                continue;
            const lxw_col_t X = lxw_col_t(C);
            QString Shown;
            switch (Col.Kind) {
            case TCellKind::Integer:
                // The sheet stores numbers as doubles, which hold whole numbers exactly up to
                // 2^53.
                worksheet_write_number(FSheet, R, X, double(Col.Field->AsLargeInt()), Col.Format);
                Shown = QString::number(Col.Field->AsLargeInt());
                break;
            case TCellKind::Float:
            case TCellKind::Money:
                worksheet_write_number(FSheet, R, X, Col.Kind == TCellKind::Money
                                                         ? Col.Field->AsCurrency().ToDouble()
                                                         : Col.Field->AsFloat(), Col.Format);
                Shown = Col.Field->AsString();
                break;
            case TCellKind::Date:
            case TCellKind::DateTime:
                // The date is written as a plain number of days without conversion; only the cell
                // format makes it appear as a date.
                worksheet_write_number(FSheet, R, X, Col.Field->AsDateTime(), Col.Format);
                Shown = Col.Kind == TCellKind::Date ? QStringLiteral("00.00.0000")
                                                    : QStringLiteral("00.00.0000 00:00");
                break;
            case TCellKind::Text:
                Shown = ExcelText(Col.Field->AsString());
                worksheet_write_string(FSheet, R, X, Shown.toUtf8().constData(), Col.Format);
                break;
            }
            Col.Width = std::max(Col.Width, int(Shown.size()));
        }
    }

    // LastRow is the 0-based index of the last row written, 0 when there is only the header.
    // Columns must not be empty, or the subtraction below would wrap around.
    void Finish(lxw_row_t LastRow, const std::vector<TExcelColumn>& Columns)
    {
        const lxw_col_t LastCol = lxw_col_t(Columns.size() - 1);
        // Four characters are added to the longest text, up to Excel's limit of 255: a date column
        // with a short name gets 10 + 4 = 14, a text of 255 characters stays at 255.
        for (size_t C = 0; C < Columns.size(); ++C)
            worksheet_set_column(FSheet, lxw_col_t(C), lxw_col_t(C),
                                 std::min(255, Columns[C].Width + 4), Columns[C].Format);
        worksheet_autofilter(FSheet, 0, 0, LastRow, LastCol);
        // Without data the range would run from row 1 back to row 0, so the shading is left out.
        if (LastRow > 0) {
            // Even sheet rows (1-based) in palette colour 35, odd ones without fill.
            lxw_format* Even = workbook_add_format(FBook);
            format_set_bg_color(Even, 0xCCFFCC);
            lxw_format* Odd = workbook_add_format(FBook);
            lxw_conditional_format Shade{};
            Shade.type = LXW_CONDITIONAL_TYPE_FORMULA;
            Shade.value_string = const_cast<char*>("=MOD(ROW(),2)=0");
            Shade.format = Even;
            // ROW() counts from 1, so the first record, in sheet row 2, is shaded and the header
            // is not part of the range.
            worksheet_conditional_format_range(FSheet, 1, 0, LastRow, LastCol, &Shade);
            Shade.value_string = const_cast<char*>("=MOD(ROW(),2)<>0");
            Shade.format = Odd;
            worksheet_conditional_format_range(FSheet, 1, 0, LastRow, LastCol, &Shade);
        }
        worksheet_set_selection(FSheet, 0, 0, 0, 0);
    }

    // Writes the file; false with Error when that failed.
    bool Save(QString& Error)
    {
        const lxw_error E = workbook_close(FBook);
        // workbook_close frees the workbook even when writing fails. Clearing the pointer before
        // the result is looked at keeps the destructor from closing it a second time.
        FBook = nullptr;
        if (E == LXW_NO_ERROR)
            return true;
        Error = QString::fromUtf8(lxw_strerror(E));
        return false;
    }

    // Drops the workbook without writing it: libxlsxwriter has no call for
    // that, so it is written and removed again.
    void Discard()
    {
        if (!FBook)
            return;
        workbook_close(FBook);
        FBook = nullptr;
        QFile::remove(QFile::decodeName(FName));
    }

    lxw_worksheet* Sheet() const { return FSheet; }

private:
    // Must stay declared before FBook: members are initialised in this order, and workbook_new
    // reads the encoded name.
    QByteArray FName;
    lxw_workbook* FBook = nullptr;
    lxw_worksheet* FSheet = nullptr;
};

void ShowFileLocked(const QString& FileName)
{
    ShowError(QStringLiteral("Die Datei\r\n\r\n%1\r\n\r\nist derzeit gesperrt und kann nicht bearbeitet werden.")
                  .arg(QDir::toNativeSeparators(FileName)),
              QStringLiteral("Datei gesperrt"));
}

// Removes an earlier file and makes sure that the folder takes a new one.
bool TargetWritable(const QString& Target)
{
    // The test for an open file comes first, so that a file in use is not deleted.
    if (QFileInfo::exists(Target) && (win::IsFileOpenForWriting(Target) || !QFile::remove(Target)))
        return false;
    // Opening for writing creates an empty file, which is removed again below.
    QFile Probe(Target);
    if (!Probe.open(QIODevice::WriteOnly))
        return false;
    Probe.close();
    Probe.remove();
    return true;
}

} // namespace

// Silent and the template have no effect here: the dialog appears exactly when FileName comes in
// empty.
bool ExportSQLToExcel(QWidget* Owner, const QString& Name, const QString& SQL, bool /*Silent*/, bool ExportGUIDs,
                      const QString& /*TemplateFile*/, QString& FileName)
{
    if (FileName.isEmpty()) {
        FileName = FileDialogName(Name, QStringLiteral("ausgabe"), QStringLiteral(".xlsx"));
        if (!SelectFileDialog(QStringLiteral("Ausgabedatei festlegen"),
                              QStringLiteral("Microsoft Excel Datei (*.xlsx)|*.xlsx|Alle Dateien (*.*)|*.*"),
                              FileName, Owner, true))
            return false;
    }
    std::unique_ptr<TDataSet> DS = DataOpenSQL(SQL);
    if (!DS)
        return false;
    return ExportDatasetToExcel(Owner, DS.get(), Name, ExportGUIDs, FileName);
}

bool ExportDatasetToExcel(QWidget* Owner, TDataSet* Dataset, const QString& /*Name*/, bool ExportGUIDs,
                          QString& FileName)
{
    const QFileInfo Info(FileName);
    // Only the last extension is replaced: "liste.v2.xls" becomes "liste.v2.xlsx". The file can
    // therefore differ from the name chosen, which is why FileName is set to Target after saving.
    const QString Target = QFileInfo(Info.dir(), Info.completeBaseName() + QStringLiteral(".xlsx")).absoluteFilePath();
    // The progress window does not exist yet, so this exit closes the dataset itself instead of
    // going through Finish.
    if (!TargetWritable(Target)) {
        ShowFileLocked(Target);
        Dataset->Close();
        return false;
    }
    auto Progress = ExportProgress(QStringLiteral("Exportiere nach Excel"), Owner);
    Progress->SetText2(QStringLiteral("Erstelle Excel-Datenblatt"));
    const int Count = Dataset->RecordCount();
    Progress->SetMax(Count);
    Progress->refresh();

    std::vector<TExcelColumn> Columns;
    for (TField* F : ExportedFields(Dataset, ExportGUIDs))
        Columns.push_back({F, CellKind(F->DataType()), nullptr, 0});
    // The exits below go through this, so that the window and the dataset are closed on each of
    // them. It runs before Book is destroyed, which is when an unsaved workbook is discarded.
    const auto Finish = [&](bool Result) {
        Progress->Close(0);
        Dataset->Close();
        return Result;
    };
    // The limits and a cancel end the export as the user was told, which is
    // no failure; without a saved workbook FileName comes back empty, so that
    // no caller opens a file that is not there.
    if (int(Columns.size()) > ExcelMaxColumns) {
        ShowError(QStringLiteral("Sie können nicht mehr als 256 Spalten in eine Exceltabelle exportieren."),
                  QStringLiteral("Zu viele Spalten"));
        FileName.clear();
        return Finish(true);
    }
    // A query with nothing but key fields ends up here when ExportGUIDs is off.
    if (Columns.empty())
        return Finish(false);

    TExcelWriter Book(Target);
    if (!Book.Valid()) {
        ShowError(QStringLiteral("Excel konnte nicht gestartet werden!"));
        return Finish(false);
    }
    Book.Header(Columns);
    lxw_row_t SheetRow = 1;                   // 1-based sheet row of the last row written
    // Rewinds, so the whole dataset is exported wherever its cursor stood.
    Dataset->First();
    for (int N = 1; !Dataset->Eof(); ++N) {
        Progress->SetText2(QStringLiteral("Exportiere Daten in Datenblatt (%1 / %2)").arg(N).arg(Count));
        Progress->NextStep();
        QCoreApplication::processEvents();
        // Reaching the limit only leaves the loop: the rows so far are still finished and saved,
        // and FileName names that file.
        if (SheetRow + 1 >= lxw_row_t(ExcelRowLimit)) {
            ShowError(QStringLiteral("Sie können nur maximal 65536 Datenzeilen in eine Exceltabelle ausgeben."
                                     "\r\n\r\nDer Vorgang wird abgebrochen."),
                      QStringLiteral("Zu viele Zeilen"));
            break;
        }
        Book.Row(SheetRow, Columns);          // the 0-based index of the next sheet row
        ++SheetRow;
        Dataset->Next();
        // Asked after the row is written, so a cancel during the last record still drops the whole
        // workbook.
        if (Progress->Cancel()) {
            FileName.clear();
            return Finish(true);
        }
    }
    // SheetRow counts from 1 and Finish wants an index from 0: after three records SheetRow is 4
    // and the last index 3.
    Book.Finish(SheetRow - 1, Columns);
    QString Error;
    if (!Book.Save(Error)) {
        ShowWriteError(Target, Error);
        return Finish(false);
    }
    FileName = Target;
    return Finish(true);
}

// Has to run before the hooks are used. The hooks' Table argument serves only as the suggested
// file name, and WithKeys decides whether the "_nr" fields are exported.
void InstallExports()
{
    ExportSQLToCSVHook = [](QWidget* Parent, const QString& Table, const QString& SQL, bool Silent, bool WithKeys,
                            bool WithHeader, const QString& Delimiter, QString& FileName) {
        return ExportSQLToCSV(Parent, Table, SQL, Silent, WithKeys, WithHeader, Delimiter, FileName);
    };
    ExportSQLToExcelHook = [](QWidget* Parent, const QString& Table, const QString& SQL, bool Silent,
                              bool WithKeys, const QString& TemplateFile, QString& FileName) {
        return ExportSQLToExcel(Parent, Table, SQL, Silent, WithKeys, TemplateFile, FileName);
    };
    ShowImportCSVHook = [](QWidget* Owner) { return ShowImportCSV(Owner); };
    ShowImportOutlookHook = [](QWidget* Owner) { return ShowImportOutlook(Owner); };
}

} // namespace kl
