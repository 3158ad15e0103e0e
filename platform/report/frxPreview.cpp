#include "report/frxPreview.h"

#include "report/frxEngine.h"
#include "report/frxExportHTML.h"
#include "report/frxExportODF.h"
#include "report/frxExportPDF.h"
#include "report/frxExportRTF.h"
#include "report/frxExportText.h"
#include "report/frxExportXLSX.h"
#include "report/frxExportXML.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kl {

std::function<QString(QWidget*, const QString&, const QString&, const QString&)> frxExportFileNameHook;

const std::vector<TfrxExportFormat>& frxExportFormats()
{
    static const std::vector<TfrxExportFormat> formats{
        {QStringLiteral("PDF"), QStringLiteral("PDF-Datei"), QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)|*.pdf")},
        {QStringLiteral("RTF"), QStringLiteral("RTF-Datei (Textverarbeitung)"), QStringLiteral(".rtf"), QStringLiteral("RTF (*.rtf)|*.rtf")},
        {QStringLiteral("Text"), QStringLiteral("Textdatei"), QStringLiteral(".txt"), QStringLiteral("Textdatei (*.txt)|*.txt")},
        {QStringLiteral("HTML"), QStringLiteral("HTML-Datei"), QStringLiteral(".html"), QStringLiteral("HTML (*.html)|*.html")},
        {QStringLiteral("XML"), QStringLiteral("XML-Tabelle (Excel)"), QStringLiteral(".xml"), QStringLiteral("XML (*.xml)|*.xml")},
        {QStringLiteral("XLSX"), QStringLiteral("Excel-Tabelle"), QStringLiteral(".xlsx"), QStringLiteral("Excel (*.xlsx)|*.xlsx")},
        {QStringLiteral("ODS"), QStringLiteral("OpenDocument-Tabelle"), QStringLiteral(".ods"), QStringLiteral("OpenDocument (*.ods)|*.ods")},
        {QStringLiteral("ODT"), QStringLiteral("OpenDocument-Text"), QStringLiteral(".odt"), QStringLiteral("OpenDocument (*.odt)|*.odt")},
    };
    return formats;
}

namespace {

template <class E>
bool RunExport(E&& Export, const QString& FileName, const TfrxPreparedPages& Pages, QString& ErrorText)
{
    Export.FileName = FileName;
    const bool ok = Export.Export(Pages);
    ErrorText = Export.ErrorText;
    return ok;
}

template <class E>
E Titled(const QString& Title)
{
    E e;
    e.Title = Title;
    return e;
}

}  // namespace

// One page at the zoom, with the found text marked.
class TfrxPreviewPage : public QWidget {
public:
    using QWidget::QWidget;
    const TfrxPreparedPage* Page = nullptr;
    double Zoom = 1;
    QRectF Mark;   // report units
    std::function<void(const QString& Key)> OnDrillClick;

    const TfrxDrillArea* DrillAreaAt(const QPointF& Pos) const
    {
        if (!Page || !OnDrillClick) return nullptr;
        const QPointF at(Pos.x() / Zoom, Pos.y() / Zoom);
        for (const TfrxDrillArea& a : Page->DrillAreas)
            if (a.Rect.contains(at) || MarkerRect(a).contains(at)) return &a;
        return nullptr;
    }

    // The box with "+" or "-" left of a collapsible group's header.
    static QRectF MarkerRect(const TfrxDrillArea& a)
    {
        const double size = 9;
        return QRectF(a.Rect.left() - size - 3, a.Rect.top() + 3, size, size);
    }

    void Fit()
    {
        if (Page) setFixedSize(int(Page->Width * Zoom) + 1, int(Page->Height * Zoom) + 1);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (!Page) return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Fonts are set in points: scale from the widget's resolution.
        const double dpiScale = logicalDpiY() / 96.0;
        p.scale(1 / dpiScale, 1 / dpiScale);
        frxDrawPage(*Page, p, Zoom * dpiScale);
        if (!Mark.isNull()) {
            const double s = Zoom * dpiScale;
            QColor c(255, 200, 0, 90);
            p.fillRect(QRectF(Mark.left() * s, Mark.top() * s, Mark.width() * s, Mark.height() * s), c);
        }
        if (OnDrillClick) {
            const double s = Zoom * dpiScale;
            p.setPen(QPen(Qt::darkGray, 1));
            for (const TfrxDrillArea& a : Page->DrillAreas) {
                const QRectF m = MarkerRect(a);
                const QRectF box(m.left() * s, m.top() * s, m.width() * s, m.height() * s);
                p.setBrush(Qt::white);
                p.drawRect(box);
                const QPointF c = box.center();
                const double arm = box.width() * 0.3;
                p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
                if (!a.Expanded) p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
            }
        }
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        const TfrxDrillArea* a = e->button() == Qt::LeftButton ? DrillAreaAt(e->position()) : nullptr;
        if (!a) return QWidget::mousePressEvent(e);
        const QString key = a->Key;   // the pages change under the click
        OnDrillClick(key);
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        setCursor(DrillAreaAt(e->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QWidget::mouseMoveEvent(e);
    }
};

TfrxPreview::TfrxPreview(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frxPreview"));
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbPreview"));
    auto button = [&](const char* name, const QString& text, auto slot) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        connect(b, &QToolButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    button("btnFirst", QStringLiteral("|<"), [this] { First(); });
    button("btnPrior", QStringLiteral("<"), [this] { Prior(); });
    FInfo = new QLabel(bar);
    FInfo->setObjectName(QStringLiteral("lbPageInfo"));
    bar->addWidget(FInfo);
    button("btnNext", QStringLiteral(">"), [this] { Next(); });
    button("btnLast", QStringLiteral(">|"), [this] { Last(); });
    button("btnZoomIn", QStringLiteral("+"), [this] { SetZoom(FZoom * 1.25); });
    button("btnZoomOut", QStringLiteral("-"), [this] { SetZoom(FZoom / 1.25); });
    FFind = new QLineEdit(bar);
    FFind->setObjectName(QStringLiteral("edFind"));
    FFind->setPlaceholderText(QStringLiteral("Suchen"));
    bar->addWidget(FFind);
    connect(FFind, &QLineEdit::returnPressed, this, [this] { Find(FFind->text()); });
    button("btnFind", QStringLiteral("Suchen"), [this] { Find(FFind->text()); });
    auto* exportButton = new QToolButton(bar);
    exportButton->setObjectName(QStringLiteral("btnExport"));
    exportButton->setText(QStringLiteral("Exportieren"));
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(exportButton);
    menu->setObjectName(QStringLiteral("pmExport"));
    for (int i = 0; i < int(frxExportFormats().size()); ++i) {
        QAction* a = menu->addAction(frxExportFormats()[size_t(i)].Text);
        a->setObjectName(QStringLiteral("miExport") + frxExportFormats()[size_t(i)].Name);
        connect(a, &QAction::triggered, this, [this, i] { Export(i); });
    }
    exportButton->setMenu(menu);
    bar->addWidget(exportButton);

    FOutline = new QTreeWidget(this);
    FOutline->setObjectName(QStringLiteral("tvOutline"));
    FOutline->setHeaderHidden(true);
    connect(FOutline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        SetPageNo(item->data(0, Qt::UserRole).toInt());
    });
    FScroll = new QScrollArea(this);
    FScroll->setObjectName(QStringLiteral("sbPages"));
    FScroll->setAlignment(Qt::AlignHCenter);
    FScroll->setBackgroundRole(QPalette::Dark);
    FPage = new TfrxPreviewPage(FScroll);
    FPage->setObjectName(QStringLiteral("pnlPage"));
    FPage->setMouseTracking(true);
    FScroll->setWidget(FPage);
    auto* split = new QSplitter(this);
    split->addWidget(FOutline);
    split->addWidget(FScroll);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(split, 1);
}

void TfrxPreview::SetPages(const TfrxPreparedPages* Pages)
{
    FPages = Pages;
    FOutline->clear();
    FFoundPage = FFoundItem = -1;
    if (Pages) {
        // Group headings at the top level, the other entries below the last heading.
        QTreeWidgetItem* group = nullptr;
        for (const TfrxOutlineItem& o : Pages->Outline) {
            auto* item = (o.Level > 0 && group) ? new QTreeWidgetItem(group) : new QTreeWidgetItem(FOutline);
            item->setText(0, o.Text);
            item->setData(0, Qt::UserRole, o.Page);
            if (o.Level == 0) group = item;
        }
        FOutline->expandAll();
    }
    FOutline->setVisible(Pages && !Pages->Outline.empty());
    FPageNo = -1;
    SetPageNo(0);
}

void TfrxPreview::SetReport(TfrxReport* Report)
{
    FReport = Report;
    if (Report)
        FPage->OnDrillClick = [this](const QString& Key) { ToggleDrillDown(Key); };
    else
        FPage->OnDrillClick = nullptr;
    SetPages(Report ? Report->PreparedPages() : nullptr);
}

bool TfrxPreview::ToggleDrillDown(QString Key)
{
    if (!FReport || !FPages) return false;
    const TfrxDrillArea* found = nullptr;
    for (const TfrxPreparedPage& pg : FPages->Pages)
        for (const TfrxDrillArea& a : pg.DrillAreas)
            if (a.Key == Key) found = &a;
    if (!found) return false;
    const bool expanded = found->Expanded;
    const std::map<QString, bool> before = FReport->DrillState;
    FReport->DrillState[Key] = !expanded;
    const int pageNo = FPageNo;
    FPages = nullptr;   // the old pages go with the next preparation
    if (!FReport->PrepareReport()) {
        const QString error = FReport->Errors.join(u'\n');
        FReport->DrillState = before;
        FReport->PrepareReport();
        SetPages(FReport->PreparedPages());
        if (OnReportError) OnReportError(error);
        return false;
    }
    SetPages(FReport->PreparedPages());
    // Stay with the group that was clicked.
    int target = pageNo;
    for (int i = 0; i < FPages->Count(); ++i)
        for (const TfrxDrillArea& a : FPages->Pages[size_t(i)].DrillAreas)
            if (a.Key == Key) target = i;
    SetPageNo(target);
    return true;
}

void TfrxPreview::SetPageNo(int Value)
{
    if (!FPages || FPages->Count() == 0) {
        FPage->Page = nullptr;
        FPage->Fit();
        UpdateInfo();
        return;
    }
    Value = std::clamp(Value, 0, FPages->Count() - 1);
    FPageNo = Value;
    FPage->Page = &FPages->Pages[size_t(Value)];
    FPage->Mark = (FFoundPage == Value && FFoundItem >= 0) ? FPage->Page->Items[size_t(FFoundItem)].Rect : QRectF();
    FPage->Zoom = FZoom;
    FPage->Fit();
    UpdateInfo();
}

void TfrxPreview::SetZoom(double Value)
{
    FZoom = std::clamp(Value, 0.25, 4.0);
    FPage->Zoom = FZoom;
    FPage->Fit();
}

void TfrxPreview::Last()
{
    if (FPages) SetPageNo(FPages->Count() - 1);
}

bool TfrxPreview::Find(const QString& Text)
{
    if (!FPages || Text.isEmpty()) return false;
    if (Text != FFoundText) { FFoundPage = -1; FFoundItem = -1; FFoundText = Text; }
    int page = FFoundPage < 0 ? 0 : FFoundPage;
    int item = FFoundItem + 1;
    for (; page < FPages->Count(); ++page, item = 0) {
        const auto& items = FPages->Pages[size_t(page)].Items;
        for (; item < int(items.size()); ++item) {
            if (items[size_t(item)].Text.contains(Text, Qt::CaseInsensitive)) {
                FFoundPage = page;
                FFoundItem = item;
                FPageNo = -1;
                SetPageNo(page);
                const QRectF r = items[size_t(item)].Rect;
                FScroll->ensureVisible(int(r.center().x() * FZoom), int(r.center().y() * FZoom), 50, 100);
                return true;
            }
        }
    }
    FFoundPage = FFoundItem = -1;
    SetPageNo(FPageNo);
    return false;
}

bool TfrxPreview::ExportTo(int Format, const QString& FileName, QString& ErrorText)
{
    if (!FPages || FPages->Count() == 0) {
        ErrorText = QStringLiteral("Der Bericht hat keine Seiten.");
        return false;
    }
    const TfrxPreparedPages& p = *FPages;
    const QString name = Format >= 0 && Format < int(frxExportFormats().size()) ? frxExportFormats()[size_t(Format)].Name : QString();
    if (name == u"PDF") return RunExport(Titled<TfrxPDFExport>(ExportTitle), FileName, p, ErrorText);
    if (name == u"RTF") return RunExport(TfrxRTFExport(), FileName, p, ErrorText);
    if (name == u"Text") return RunExport(TfrxSimpleTextExport(), FileName, p, ErrorText);
    if (name == u"HTML") return RunExport(Titled<TfrxHTMLExport>(ExportTitle), FileName, p, ErrorText);
    if (name == u"XML") return RunExport(Titled<TfrxXMLExport>(ExportTitle), FileName, p, ErrorText);
    if (name == u"XLSX") return RunExport(Titled<TfrxXLSExport>(ExportTitle), FileName, p, ErrorText);
    if (name == u"ODS") return RunExport(Titled<TfrxODSExport>(ExportTitle), FileName, p, ErrorText);
    if (name == u"ODT") return RunExport(Titled<TfrxODTExport>(ExportTitle), FileName, p, ErrorText);
    ErrorText = QStringLiteral("Unbekanntes Format.");
    return false;
}

void TfrxPreview::Export(int Format)
{
    if (Format < 0 || Format >= int(frxExportFormats().size())) return;
    const TfrxExportFormat& f = frxExportFormats()[size_t(Format)];
    const QString title = QStringLiteral("Exportieren");
    QString file;
    if (frxExportFileNameHook) {
        file = frxExportFileNameHook(this, title, f.Filter, f.Extension);
    } else {
        file = QFileDialog::getSaveFileName(this, title, QString(), f.Filter.section(u'|', 0, 0));
        if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty()) file += f.Extension;
    }
    if (file.isEmpty()) return;
    QString error;
    if (!ExportTo(Format, file, error) && OnExportError)
        OnExportError(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden:\n%2").arg(file, error));
}

void TfrxPreview::UpdateInfo()
{
    const int count = FPages ? FPages->Count() : 0;
    FInfo->setText(count ? QStringLiteral(" %1 / %2 ").arg(FPageNo + 1).arg(count) : QStringLiteral(" 0 / 0 "));
}

}  // namespace kl
