#pragma once
// The report preview: the prepared pages at a zoom, a navigator, a search
// over the page texts, the outline of the report, printing, page set-up and
// the export menu.
#include <QWidget>

#include <functional>
#include <vector>

class QDialog;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kl {

class TfrxPreparedPages;
class TfrxPreviewPage;
class TfrxReport;

// A file format of the preview's export menu.
struct TfrxExportFormat {
    QString Name;        // the action "miExport" + Name
    QString Text;        // the menu entry
    QString Extension;   // ".xlsx"
    QString Filter;      // "Excel-Tabelle (*.xlsx)|*.xlsx"
};
const std::vector<TfrxExportFormat>& frxExportFormats();
// The target file of an export (a save dialog): empty = cancelled. Empty hook:
// a plain QFileDialog.
extern std::function<QString(QWidget* Owner, const QString& Title, const QString& Filter, const QString& DefaultExt)>
    frxExportFileNameHook;

// How the preview runs its own dialogs (the page set-up, the printer dialog
// when frxPrintDialogHook is empty): the dialog's result. Empty hook: exec().
extern std::function<int(QDialog& Dialog)> frxModalDialogHook;

// The printer dialog of the preview's print button: true = print on Printer
// as set up. Empty hook: a QPrintDialog run modally.
extern std::function<bool(QWidget* Owner, QPrinter& Printer)> frxPrintDialogHook;

// Paper, orientation and margins (millimetres) of the report's pages.
struct TfrxPageSetup {
    int PaperSize = 9;   // Windows code: 9 A4, 1 Letter
    bool Landscape = false;
    double LeftMargin = 10, RightMargin = 10, TopMargin = 10, BottomMargin = 10;
};
// The page set-up dialog: true = apply Setup as changed. Empty hook: the
// preview's own dialog run modally.
extern std::function<bool(QWidget* Owner, TfrxPageSetup& Setup)> frxPageSetupHook;

enum TfrxZoomMode { zmManual, zmPageWidth, zmWholePage };

class TfrxPreview : public QWidget {
    Q_OBJECT
public:
    explicit TfrxPreview(QWidget* Parent = nullptr);
    // The pages stay owned by the caller (the report) and must outlive the preview.
    void SetPages(const TfrxPreparedPages* Pages);
    // Shows the prepared pages of Report (which must outlive the preview) and
    // lets a click on the header of a collapsible group fold or unfold it: the
    // report is prepared again with that group's state turned round.
    void SetReport(TfrxReport* Report);
    // Folds or unfolds the group Key (see TfrxDrillArea); false when the
    // preview shows no report or the pages hold no such group.
    bool ToggleDrillDown(QString Key);
    // A report that could not be prepared again.
    std::function<void(const QString& Message)> OnReportError;

    int PageNo() const { return FPageNo; }      // 0-based
    void SetPageNo(int Value);
    double Zoom() const { return FZoom; }
    void SetZoom(double Value);   // a zoom of its own: ends a zoom mode
    TfrxZoomMode ZoomMode() const { return FZoomMode; }
    // Page width and whole page follow the size of the preview.
    void SetZoomMode(TfrxZoomMode Value);
    // Finds Text (case-insensitive) after the last hit; false when there is none.
    bool Find(const QString& Text);
    void First() { SetPageNo(0); }
    void Prior() { SetPageNo(FPageNo - 1); }
    void Next() { SetPageNo(FPageNo + 1); }
    void Last();

    QTreeWidget* Outline() const { return FOutline; }
    void SetOutlineVisible(bool Value);

    // Prints the pages as shown (folded groups stay folded) after the printer
    // dialog (frxPrintDialogHook); false when cancelled or failed (failures go
    // to OnPrintError, else OnReportError).
    bool Print();
    std::function<void(const QString& Message)> OnPrintError;
    // Folds (false) or unfolds (true) every collapsible group; false when
    // there is none or the report could not be prepared again.
    bool SetAllDrillDown(bool Expanded);
    // Changes paper, orientation and margins of the report's pages after the
    // page set-up dialog (frxPageSetupHook) and prepares the report again;
    // false when cancelled, failed or the preview shows no report.
    bool PageSetup();

    // The export menu: writes the pages in the format of frxExportFormats()[Format].
    QString ExportTitle;
    bool ExportTo(int Format, const QString& FileName, QString& ErrorText);
    // Asks for the file (frxExportFileNameHook) and exports; a failure goes to OnExportError.
    void Export(int Format);
    // The file the export dialog proposes: the report's title (ExportTitle,
    // else the report's name) with the format's extension in the user's
    // documents folder; the folder alone without a title.
    QString ProposedExportFile(int Format) const;
    std::function<void(const QString& Message)> OnExportError;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void UpdateInfo();
    void UpdateButtons();
    void ApplyZoomMode();
    bool Reprepare(const std::function<void()>& Change, const std::function<void()>& Undo);
    const TfrxPreparedPages* FPages = nullptr;
    TfrxReport* FReport = nullptr;
    int FPageNo = 0;
    double FZoom = 1;
    TfrxZoomMode FZoomMode = zmManual;
    int FFoundPage = -1, FFoundItem = -1;
    QString FFoundText;
    TfrxPreviewPage* FPage;
    QScrollArea* FScroll;
    QLabel* FInfo;
    QLineEdit* FFind;
    QLineEdit* FPageEdit;
    QTreeWidget* FOutline;
};

}  // namespace kl
