#pragma once
// The report preview: the prepared pages at a zoom, a navigator, a search
// over the page texts and the outline of the report.
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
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
    void SetZoom(double Value);
    // Finds Text (case-insensitive) after the last hit; false when there is none.
    bool Find(const QString& Text);
    void First() { SetPageNo(0); }
    void Prior() { SetPageNo(FPageNo - 1); }
    void Next() { SetPageNo(FPageNo + 1); }
    void Last();

    QTreeWidget* Outline() const { return FOutline; }

    // The export menu: writes the pages in the format of frxExportFormats()[Format].
    QString ExportTitle;
    bool ExportTo(int Format, const QString& FileName, QString& ErrorText);
    // Asks for the file (frxExportFileNameHook) and exports; a failure goes to OnExportError.
    void Export(int Format);
    std::function<void(const QString& Message)> OnExportError;

private:
    void UpdateInfo();
    const TfrxPreparedPages* FPages = nullptr;
    TfrxReport* FReport = nullptr;
    int FPageNo = 0;
    double FZoom = 1;
    int FFoundPage = -1, FFoundItem = -1;
    QString FFoundText;
    TfrxPreviewPage* FPage;
    QScrollArea* FScroll;
    QLabel* FInfo;
    QLineEdit* FFind;
    QTreeWidget* FOutline;
};

}  // namespace kl
