#pragma once
// The report preview: the prepared pages at a zoom, a navigator, a search
// over the page texts and the outline of the report.
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kl {

class TfrxPreparedPages;
class TfrxPreviewPage;

class TfrxPreview : public QWidget {
    Q_OBJECT
public:
    explicit TfrxPreview(QWidget* Parent = nullptr);
    // The pages stay owned by the caller (the report) and must outlive the preview.
    void SetPages(const TfrxPreparedPages* Pages);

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

private:
    void UpdateInfo();
    const TfrxPreparedPages* FPages = nullptr;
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
