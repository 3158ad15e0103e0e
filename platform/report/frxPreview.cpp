#include "report/frxPreview.h"

#include "report/frxEngine.h"

#include <QHBoxLayout>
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

// One page at the zoom, with the found text marked.
class TfrxPreviewPage : public QWidget {
public:
    using QWidget::QWidget;
    const TfrxPreparedPage* Page = nullptr;
    double Zoom = 1;
    QRectF Mark;   // report units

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

void TfrxPreview::UpdateInfo()
{
    const int count = FPages ? FPages->Count() : 0;
    FInfo->setText(count ? QStringLiteral(" %1 / %2 ").arg(FPageNo + 1).arg(count) : QStringLiteral(" 0 / 0 "));
}

}  // namespace kl
