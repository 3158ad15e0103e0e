/*
 * Shows the pages of a prepared report one at a time, with search, zoom, outline, printing,
 * export, page set-up and folding of groups. The preview borrows the prepared pages and hands a
 * pointer to the current one to the page widget, which paints it and reports clicks on collapsible
 * groups. Folding and page set-up change the report itself, prepare it again and load the new
 * pages through SetPages, going back to the former settings when that fails. Page numbers are
 * zero-based inside and one-based on screen. Global hooks can stand in for the dialogs.
 */
#include "report/frxPreview.h"

#include "report/frxEngine.h"
#include "report/frxExportHTML.h"
#include "report/frxExportODF.h"
#include "report/frxExportPDF.h"
#include "report/frxExportRTF.h"
#include "report/frxExportText.h"
#include "report/frxExportXLSX.h"
#include "report/frxExportXML.h"
#include "report/frxPrint.h"
#include "report/frxRes.h"

#include <QButtonGroup>
#include <QEvent>
#include <QStyle>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QFormLayout>
#include <QIntValidator>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOption>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kl {

// A hook that is set replaces its dialog; an empty one leaves the built-in dialog in use. This one
// gets owner, title, filter and extension, and an empty result counts as cancelled.
std::function<QString(QWidget*, const QString&, const QString&, const QString&)> frxExportFileNameHook;
// Must return a QDialog result code, since the callers compare it with QDialog::Accepted. It gets
// the finished dialog, so it can find the controls by object name.
std::function<int(QDialog&)> frxModalDialogHook;
// Takes precedence over frxModalDialogHook in Print, because the print dialog is not even created
// when this hook is set. The choices are made on the printer passed in; false cancels.
std::function<bool(QWidget*, QPrinter&)> frxPrintDialogHook;
// Edits the set-up in place; returning false makes PageSetup leave the report as it is.
std::function<bool(QWidget*, TfrxPageSetup&)> frxPageSetupHook;

// The position in this list is the format number that Export, ExportTo and ProposedExportFile
// take. PDF has to stay first, because the quick export button calls Export(0). ExportTo selects
// the writer by Name, so a new entry needs a branch there as well, otherwise it ends as an unknown
// format.
const std::vector<TfrxExportFormat>& frxExportFormats()
{
    // Built on the first call and kept until the program ends, so references to the list and its
    // entries stay valid.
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

// Common ending of the export branches. The forwarding reference lets the caller pass a temporary
// writer, which lives until the call is over. ErrorText is overwritten on success too, so the
// return value decides, not the text.
template <class E>
bool RunExport(E&& Export, const QString& FileName, const TfrxPreparedPages& Pages, QString& ErrorText)
{
    // The target has to be known before Export runs, and the error text can be fetched only
    // afterwards.
    Export.FileName = FileName;
    const bool ok = Export.Export(Pages);
    ErrorText = Export.ErrorText;
    return ok;
}

// Makes a writer with its title set, so that one expression can create it and pass it to
// RunExport. It fits only writers with a Title member; RTF and plain text are created directly,
// without a title.
template <class E>
E Titled(const QString& Title)
{
    E e;
    e.Title = Title;
    return e;
}

// The one place where dialogs of this unit are executed, so a hook can answer them without a user.
int ExecModal(QDialog& Dialog)
{
    return frxModalDialogHook ? frxModalDialogHook(Dialog) : Dialog.exec();
}

// The preview's own page set-up dialog.
bool RunPageSetupDialog(QWidget* Owner, TfrxPageSetup& Setup)
{
    // The dialog lives on the stack and owns the controls created below, so they go when the
    // function returns. Their values must therefore be read before that.
    QDialog dlg(Owner);
    dlg.setObjectName(QStringLiteral("frmPageSetup"));
    dlg.setWindowTitle(frxGet(QStringLiteral("frmPageSetup"), QStringLiteral("Seite einrichten")));
    auto* form = new QFormLayout(&dlg);
    auto* paper = new QComboBox(&dlg);
    paper->setObjectName(QStringLiteral("cbPaper"));
    paper->addItem(QStringLiteral("A4"), 9);
    paper->addItem(QStringLiteral("Letter"), 1);
    // Any other paper number gets an entry of its own that carries the number as data. findData
    // below then always has a hit, and leaving the entry selected returns the same number, which
    // PageSetup takes as "keep the paper".
    if (Setup.PaperSize != 9 && Setup.PaperSize != 1)
        paper->addItem(frxGet(QStringLiteral("cbPaper.Custom"), QStringLiteral("Benutzerdefiniert")), Setup.PaperSize);
    paper->setCurrentIndex(paper->findData(Setup.PaperSize));
    form->addRow(frxGet(QStringLiteral("cbPaper"), QStringLiteral("Papier:")), paper);
    auto* portrait = new QRadioButton(frxGet(QStringLiteral("rbPortrait"), QStringLiteral("Hochformat")), &dlg);
    portrait->setObjectName(QStringLiteral("rbPortrait"));
    auto* landscape = new QRadioButton(frxGet(QStringLiteral("rbLandscape"), QStringLiteral("Querformat")), &dlg);
    landscape->setObjectName(QStringLiteral("rbLandscape"));
    (Setup.Landscape ? landscape : portrait)->setChecked(true);
    // The group makes the two choices exclude each other; with one of them checked beforehand,
    // reading the landscape button alone is enough later.
    auto* orientation = new QButtonGroup(&dlg);
    orientation->addButton(portrait);
    orientation->addButton(landscape);
    auto* row = new QHBoxLayout;
    row->addWidget(portrait);
    row->addWidget(landscape);
    form->addRow(frxGet(QStringLiteral("lbOrientation"), QStringLiteral("Ausrichtung:")), row);
    auto margin = [&](const char* name, const QString& label, double value) {
        auto* e = new QDoubleSpinBox(&dlg);
        e->setObjectName(QLatin1String(name));
        // Range and decimals come before the value, because a spin box rounds and limits the value
        // at the moment it is set.
        e->setRange(0, 100);
        e->setDecimals(1);
        e->setSuffix(QStringLiteral(" mm"));
        e->setValue(value);
        form->addRow(frxGet(QLatin1String(name), label), e);
        return e;
    };
    auto* left = margin("edLeftMargin", QStringLiteral("Rand links:"), Setup.LeftMargin);
    auto* right = margin("edRightMargin", QStringLiteral("Rand rechts:"), Setup.RightMargin);
    auto* top = margin("edTopMargin", QStringLiteral("Rand oben:"), Setup.TopMargin);
    auto* bottom = margin("edBottomMargin", QStringLiteral("Rand unten:"), Setup.BottomMargin);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    // Setup is written only after this point, so a cancelled dialog leaves the caller's values
    // untouched.
    if (ExecModal(dlg) != QDialog::Accepted) return false;
    Setup.PaperSize = paper->currentData().toInt();
    Setup.Landscape = landscape->isChecked();
    Setup.LeftMargin = left->value();
    Setup.RightMargin = right->value();
    Setup.TopMargin = top->value();
    Setup.BottomMargin = bottom->value();
    return true;
}

}  // namespace

// One page at the zoom, with the found text marked.
class TfrxPreviewPage : public QWidget {
public:
    using QWidget::QWidget;
    // Borrowed from the preview's prepared pages; null means an empty white widget.
    const TfrxPreparedPage* Page = nullptr;
    double Zoom = 1;
    // Kept unscaled, so that it stays on the found text when the zoom changes. A null rectangle
    // means nothing is marked.
    QRectF Mark;   // report units
    // Doubles as the switch for folding: while it is empty no boxes are painted, no area is hit
    // and the cursor stays an arrow.
    std::function<void(const QString& Key)> OnDrillClick;

    // Turns a widget position back into report units before comparing: at zoom 1.5 a click at
    // (150, 75) is tested as (100, 50). Both the header and its box count as a hit, and the first
    // matching area wins. The pointer leads into the page and is valid only as long as the page
    // is.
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
        // In report units, so the box grows with the zoom. For an area starting at left 20 and top
        // 40 it spans 8 to 17 across and 43 to 52 down, which leaves a gap of 3 before the header.
        // Painting and hit test both use this rectangle and therefore agree.
        const double size = 9;
        return QRectF(a.Rect.left() - size - 3, a.Rect.top() + 3, size, size);
    }

    // To be called after Page or Zoom has changed; the fixed size is what the scroll area derives
    // its scroll bars from. The added pixel makes up for the cut-off fraction: a width of 794 at
    // zoom 1.25 is 992.5 and gives 993. Without a page the old size stays and only a repaint
    // follows.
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
        // The two scalings cancel out for geometry but not for point-sized fonts. At 120 dpi
        // dpiScale is 1.25: the painter shrinks to 0.8 while the page is drawn at 1.25 times the
        // zoom, so lengths end at the plain zoom and fonts lose the enlargement the resolution
        // gave them.
        p.scale(1 / dpiScale, 1 / dpiScale);
        frxDrawPage(*Page, p, Zoom * dpiScale);
        // From here on coordinates must be multiplied by the same factor that frxDrawPage got, or
        // marks and boxes would drift away from the page. The colour is translucent and laid over
        // the finished page, so the text stays readable.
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
                // The horizontal stroke is there in both states; the vertical one turns the minus
                // into a plus for a collapsed group.
                if (!a.Expanded) p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
            }
        }
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        // Other buttons, and clicks outside the areas, go on to the base class.
        const TfrxDrillArea* a = e->button() == Qt::LeftButton ? DrillAreaAt(e->position()) : nullptr;
        if (!a) return QWidget::mousePressEvent(e);
        const QString key = a->Key;   // the pages change under the click
        OnDrillClick(key);
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        // Arrives without a pressed button only because the preview turns on mouse tracking for
        // this widget.
        setCursor(DrillAreaAt(e->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QWidget::mouseMoveEvent(e);
    }
};

// Builds the tool bar, the outline and the page area. The object names matter beyond styling:
// UpdateButtons and SetOutlineVisible look the controls up by them, and frxGet uses the same names
// as keys for captions, with ".Hint" added for tool tips. The German texts are passed along as
// defaults.
TfrxPreview::TfrxPreview(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frxPreview"));
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbPreview"));
    // The slot type is left open, so a slot may take the checked state of clicked, as the outline
    // button does, or ignore it.
    auto button = [&](const char* name, const QString& text, const QString& hint, auto slot) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setText(frxGet(QLatin1String(name), text));
        b->setToolTip(frxGet(QLatin1String(name) + QStringLiteral(".Hint"), hint));
        connect(b, &QToolButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    // InstantPopup opens the menu on a simple press, so these buttons need no slot of their own.
    // The menu is returned for its entries to be added.
    auto menuButton = [&](const char* name, const QString& text, const QString& hint, const char* menuName) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setText(frxGet(QLatin1String(name), text));
        b->setToolTip(frxGet(QLatin1String(name) + QStringLiteral(".Hint"), hint));
        b->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(b);
        menu->setObjectName(QLatin1String(menuName));
        b->setMenu(menu);
        bar->addWidget(b);
        return menu;
    };
    auto entry = [&](QMenu* menu, const char* name, const QString& text, auto slot) {
        QAction* a = menu->addAction(frxGet(QLatin1String(name), text));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    button("btnPrint", QStringLiteral("Drucken"), QStringLiteral("Bericht drucken"), [this] { Print(); });
    QMenu* exportMenu = menuButton("btnExport", QStringLiteral("Exportieren"), QStringLiteral("Bericht in eine Datei exportieren"),
                                   "pmExport");
    // The index is captured by value, because the slot runs long after the loop has ended.
    for (int i = 0; i < int(frxExportFormats().size()); ++i)
        entry(exportMenu, ("miExport" + frxExportFormats()[size_t(i)].Name.toStdString()).c_str(),
              frxExportFormats()[size_t(i)].Text, [this, i] { Export(i); });
    button("btnQuickExport", QStringLiteral("PDF"), QStringLiteral("Schnellexport als PDF-Datei"), [this] { Export(0); });
    bar->addSeparator();
    // Steps multiply, so one step in and one step out cancel each other: 1 becomes 1.25 and then 1
    // again, unless SetZoom has hit a limit in between.
    button("btnZoomIn", QStringLiteral("+"), QStringLiteral("Vergrößern"), [this] { SetZoom(FZoom * 1.25); });
    button("btnZoomOut", QStringLiteral("-"), QStringLiteral("Verkleinern"), [this] { SetZoom(FZoom / 1.25); });
    QMenu* zoomMenu = menuButton("btnZoom", QStringLiteral("Zoom"), QStringLiteral("Zoom wählen"), "pmZoom");
    entry(zoomMenu, "miZoomPageWidth", QStringLiteral("Seitenbreite"), [this] { SetZoomMode(zmPageWidth); });
    entry(zoomMenu, "miZoomWholePage", QStringLiteral("Ganze Seite"), [this] { SetZoomMode(zmWholePage); });
    entry(zoomMenu, "miZoom100", QStringLiteral("100 %"), [this] { SetZoom(1); });
    bar->addSeparator();
    FFind = new QLineEdit(bar);
    FFind->setObjectName(QStringLiteral("edFind"));
    FFind->setPlaceholderText(frxGet(QStringLiteral("edFind"), QStringLiteral("Suchen")));
    FFind->setToolTip(frxGet(QStringLiteral("edFind.Hint"), QStringLiteral("Gesuchter Text")));
    // However little room the bar leaves it, the field shows its hint whole.
    {
        QStyleOptionFrame frame;
        frame.initFrom(FFind);
        frame.lineWidth = FFind->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, FFind);
        const QSize text(FFind->fontMetrics().horizontalAdvance(FFind->placeholderText()) + 4, FFind->fontMetrics().height());
        FFind->setMinimumWidth(FFind->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, text, FFind).width());
    }
    bar->addWidget(FFind);
    connect(FFind, &QLineEdit::returnPressed, this, [this] { Find(FFind->text()); });
    button("btnFind", QStringLiteral("Suchen"), QStringLiteral("Text im Bericht suchen"), [this] { Find(FFind->text()); });
    auto* outline = button("btnOutline", QStringLiteral("Gliederung"), QStringLiteral("Gliederung ein- oder ausblenden"),
                           [this](bool On) { SetOutlineVisible(On); });
    outline->setCheckable(true);
    button("btnPageSetup", QStringLiteral("Seite einrichten"), QStringLiteral("Papier, Ausrichtung und Ränder einstellen"),
           [this] { PageSetup(); });
    QMenu* tools = menuButton("btnTools", QStringLiteral("Extras"), QStringLiteral("Gruppen auf- und zuklappen"), "pmTools");
    entry(tools, "miExpandAll", QStringLiteral("Alle Gruppen aufklappen"), [this] { SetAllDrillDown(true); });
    entry(tools, "miCollapseAll", QStringLiteral("Alle Gruppen zuklappen"), [this] { SetAllDrillDown(false); });
    bar->addSeparator();
    button("btnFirst", QStringLiteral("|<"), QStringLiteral("Erste Seite"), [this] { First(); });
    button("btnPrior", QStringLiteral("<"), QStringLiteral("Vorherige Seite"), [this] { Prior(); });
    FPageEdit = new QLineEdit(bar);
    FPageEdit->setObjectName(QStringLiteral("edPageNo"));
    FPageEdit->setToolTip(frxGet(QStringLiteral("edPageNo.Hint"), QStringLiteral("Seite aufrufen")));
    // With a validator the field emits returnPressed only for acceptable input, so an empty field
    // or 0 does nothing. A number beyond the last page passes here and is limited by SetPageNo.
    FPageEdit->setValidator(new QIntValidator(1, 999999, FPageEdit));
    FPageEdit->setMaximumWidth(60);
    FPageEdit->setAlignment(Qt::AlignRight);
    bar->addWidget(FPageEdit);
    // The user types one-based numbers: 3 calls page index 2.
    connect(FPageEdit, &QLineEdit::returnPressed, this, [this] { SetPageNo(FPageEdit->text().toInt() - 1); });
    FInfo = new QLabel(bar);
    FInfo->setObjectName(QStringLiteral("lbPageInfo"));
    bar->addWidget(FInfo);
    button("btnNext", QStringLiteral(">"), QStringLiteral("Nächste Seite"), [this] { Next(); });
    button("btnLast", QStringLiteral(">|"), QStringLiteral("Letzte Seite"), [this] { Last(); });
    bar->addSeparator();
    button("btnClose", QStringLiteral("Schließen"), QStringLiteral("Vorschau schließen"), [this] { window()->close(); });

    FOutline = new QTreeWidget(this);
    FOutline->setObjectName(QStringLiteral("tvOutline"));
    FOutline->setHeaderHidden(true);
    // The item carries the page index that SetPages stored with it, so no search through the pages
    // is needed.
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
    // The scroll area takes over the widget but does not resize it, so the size set by Fit stands
    // and decides whether scroll bars appear.
    FScroll->setWidget(FPage);
    // Lets eventFilter see size changes of the scroll area, on which the fitting zoom modes
    // depend.
    FScroll->installEventFilter(this);
    auto* split = new QSplitter(this);
    split->addWidget(FOutline);
    split->addWidget(FScroll);
    // Only the page side takes up extra width when the window grows; the outline keeps its own.
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(split, 1);
    // Has to come last, since it finds the controls by name and reads the outline.
    UpdateButtons();
}

// Takes over a new set of pages, or none with null. Only the pointer is kept, so the pages must
// outlive their use here. Everything that refers to the former pages, such as outline, search hit
// and page number, is reset.
void TfrxPreview::SetPages(const TfrxPreparedPages* Pages)
{
    FPages = Pages;
    FOutline->clear();
    // Reset before SetPageNo runs, which would otherwise use the old item index on a page that may
    // have fewer items.
    FFoundPage = FFoundItem = -1;
    if (Pages) {
        // Group headings at the top level, the other entries below the last heading.
        QTreeWidgetItem* group = nullptr;
        // An entry with a level above 0 that comes before any heading has no parent yet and goes
        // to the top level. All levels above 0 end up at the same depth.
        for (const TfrxOutlineItem& o : Pages->Outline) {
            auto* item = (o.Level > 0 && group) ? new QTreeWidgetItem(group) : new QTreeWidgetItem(FOutline);
            item->setText(0, o.Text);
            item->setData(0, Qt::UserRole, o.Page);
            if (o.Level == 0) group = item;
        }
        FOutline->expandAll();
    }
    SetOutlineVisible(Pages && !Pages->Outline.empty());
    // Stays at -1 when there are no pages, because SetPageNo returns before it stores a number.
    FPageNo = -1;
    SetPageNo(0);
    // Follows SetPageNo because the fitting zoom is worked out from the size of the current page.
    ApplyZoomMode();
    UpdateButtons();
}

void TfrxPreview::SetOutlineVisible(bool Value)
{
    // A request to show an empty outline is turned into hiding it, so the button never stays
    // pressed without an outline.
    Value = Value && FOutline->topLevelItemCount() > 0;
    FOutline->setVisible(Value);
    // Keeps the button in step when the call came from elsewhere. setChecked does not emit
    // clicked, so this does not lead back into the slot.
    if (auto* b = findChild<QToolButton*>(QStringLiteral("btnOutline"))) b->setChecked(Value);
}

// Page set-up depends on the report and not on prepared pages, so it stays available when a
// preparation gave none. The tools menu needs a report plus at least one collapsible group on some
// page.
void TfrxPreview::UpdateButtons()
{
    const bool pages = FPages && FPages->Count() > 0;
    bool drill = false;
    if (FReport && FPages)
        for (const TfrxPreparedPage& pg : FPages->Pages) drill = drill || !pg.DrillAreas.empty();
    auto enable = [this](const char* name, bool on) {
        if (auto* w = findChild<QWidget*>(QLatin1String(name))) w->setEnabled(on);
    };
    for (const char* name : {"btnPrint", "btnExport", "btnQuickExport", "btnZoomIn", "btnZoomOut", "btnZoom", "edFind",
                             "btnFind", "btnFirst", "btnPrior", "edPageNo", "btnNext", "btnLast"})
        enable(name, pages);
    enable("btnOutline", FOutline->topLevelItemCount() > 0);
    enable("btnPageSetup", FReport != nullptr && !FReport->Pages.empty());
    enable("btnTools", drill);
}

// Applies a change to the report and prepares it again. Undo must restore all that Change touched,
// because a failure runs it and prepares once more to get the former pages back. FReport must be
// set. The page number is kept, and SetPageNo limits it if the new result is shorter.
bool TfrxPreview::Reprepare(const std::function<void()>& Change, const std::function<void()>& Undo)
{
    const int pageNo = FPageNo;
    Change();
    FPages = nullptr;   // the old pages go with the next preparation
    if (!FReport->PrepareReport()) {
        // Collected before the second preparation of the same report, so the message belongs to
        // the attempt that failed.
        const QString error = FReport->Errors.join(u'\n');
        Undo();
        FReport->PrepareReport();
        SetPages(FReport->PreparedPages());
        SetPageNo(pageNo);
        // Reported last, when the preview already has valid pages again and the handler may open a
        // dialog.
        if (OnReportError) OnReportError(error);
        return false;
    }
    SetPages(FReport->PreparedPages());
    SetPageNo(pageNo);
    return true;
}

// Brings all groups to one state. True also means that nothing had to change; false means no
// report, no groups or a failed preparation. After a failure only the failing round is taken back,
// earlier rounds stay in effect.
bool TfrxPreview::SetAllDrillDown(bool Expanded)
{
    if (!FReport || !FPages) return false;
    auto hasGroups = [this] {
        return std::any_of(FPages->Pages.begin(), FPages->Pages.end(),
                           [](const TfrxPreparedPage& p) { return !p.DrillAreas.empty(); });
    };
    if (!hasGroups()) return false;
    // Unfolding may bring collapsible groups inside the unfolded ones to light.
    for (int round = 0; round < 8; ++round) {
        // The new state is collected in a copy first, because Reprepare gives up the pages the
        // loops below read from. With one group inside another, the first round unfolds the outer
        // one, the second finds the inner one and the third finds nothing left and stops.
        std::map<QString, bool> state = FReport->DrillState;
        bool changed = false;
        for (const TfrxPreparedPage& pg : FPages->Pages)
            for (const TfrxDrillArea& a : pg.DrillAreas)
                if (a.Expanded != Expanded) {
                    state[a.Key] = Expanded;
                    changed = true;
                }
        if (!changed) break;
        const std::map<QString, bool> before = FReport->DrillState;
        if (!Reprepare([&] { FReport->DrillState = state; }, [&] { FReport->DrillState = before; })) return false;
    }
    return true;
}

// Offers the values of the first page and, once accepted, writes them to every page of the report,
// so pages with differing settings become alike.
bool TfrxPreview::PageSetup()
{
    if (!FReport || FReport->Pages.empty()) return false;
    const TfrxReportPage& first = *FReport->Pages.front();
    TfrxPageSetup setup;
    setup.PaperSize = first.PaperSize;
    setup.Landscape = first.Orientation == poLandscape;
    setup.LeftMargin = first.LeftMargin;
    setup.RightMargin = first.RightMargin;
    setup.TopMargin = first.TopMargin;
    setup.BottomMargin = first.BottomMargin;
    const bool ok = frxPageSetupHook ? frxPageSetupHook(this, setup) : RunPageSetupDialog(this, setup);
    if (!ok) return false;
    struct TSaved { int PaperSize; double W, H, L, R, T, B; TfrxPrinterOrientation O; };
    // The state of each page by position, for the undo step. Width and height are saved too, since
    // a custom paper is not described by its number alone.
    std::vector<TSaved> saved;
    for (const auto& pg : FReport->Pages)
        saved.push_back({pg->PaperSize, pg->PaperWidth, pg->PaperHeight, pg->LeftMargin, pg->RightMargin, pg->TopMargin,
                         pg->BottomMargin, pg->Orientation});
    return Reprepare(
        [&] {
            for (const auto& pg : FReport->Pages) {
                // Any other number means the custom entry was left selected, and the page keeps
                // its own paper.
                if (setup.PaperSize == 1 || setup.PaperSize == 9) pg->SetPaperSize(setup.PaperSize);
                pg->SetOrientation(setup.Landscape ? poLandscape : poPortrait);
                pg->LeftMargin = setup.LeftMargin;
                pg->RightMargin = setup.RightMargin;
                pg->TopMargin = setup.TopMargin;
                pg->BottomMargin = setup.BottomMargin;
            }
        },
        [&] {
            // Writes the plain fields instead of calling the setters, so the saved width and
            // height come back exactly as they were.
            for (size_t i = 0; i < saved.size(); ++i) {
                TfrxReportPage& pg = *FReport->Pages[i];
                const TSaved& v = saved[i];
                pg.PaperSize = v.PaperSize;
                pg.PaperWidth = v.W;
                pg.PaperHeight = v.H;
                pg.LeftMargin = v.L;
                pg.RightMargin = v.R;
                pg.TopMargin = v.T;
                pg.BottomMargin = v.B;
                pg.Orientation = v.O;
            }
        });
}

// False covers both a cancelled dialog and an error, but only errors are reported.
bool TfrxPreview::Print()
{
    auto fail = [this](const QString& Message) {
        // Print errors go to their own handler if there is one, otherwise to the general one; with
        // neither, the message is dropped.
        if (OnPrintError) OnPrintError(Message);
        else if (OnReportError) OnReportError(Message);
        return false;
    };
    if (!FPages || FPages->Count() == 0)
        return fail(frxGet(QStringLiteral("msgNoPages"), QStringLiteral("Der Bericht hat keine Seiten.")));
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(ExportTitle);
    // Set before the dialog or the hook gets the printer, so both start with the whole report as
    // range.
    printer.setFromTo(1, FPages->Count());
    bool ok;
    if (frxPrintDialogHook) {
        ok = frxPrintDialogHook(this, printer);
    } else {
        QPrintDialog dlg(&printer, this);
        dlg.setMinMax(1, FPages->Count());
        dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
        ok = ExecModal(dlg) == QDialog::Accepted;
    }
    if (!ok) return false;
    // The pages of the preview: what it shows is what prints.
    int from = 1, to = 0;
    // Any other choice than a page range or the current page passes the initial 1 and 0 on to
    // frxPrintPages. For the current page the index is turned into a page number: index 4 prints
    // from 5 to 5.
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = FPageNo + 1;
    }
    QString error;
    if (!frxPrintPages(*FPages, printer, error, from, to)) return fail(error);
    return true;
}

// The mode stays in force and is applied again on each resize and each new set of pages, until
// SetZoom switches to manual.
void TfrxPreview::SetZoomMode(TfrxZoomMode Value)
{
    FZoomMode = Value;
    ApplyZoomMode();
}

void TfrxPreview::ApplyZoomMode()
{
    // Without a page there is no size to divide by; the mode is remembered and applied once pages
    // arrive.
    if (FZoomMode == zmManual || !FPage->Page) return;
    // The page width leaves room for the vertical scroll bar that a long page brings.
    const int frame = 2 * FScroll->frameWidth();
    const int bar = FZoomMode == zmPageWidth ? FScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FScroll) : 0;
    // Measured on the scroll area's outer width, which does not change when scroll bars come or
    // go, so the zoom cannot swing back and forth with them. Example: 1000 wide with a frame of 2
    // and a bar of 16 leaves 962, which for a page width of 794 gives about 1.21.
    const double w = (FScroll->width() - frame - bar - 20) / FPage->Page->Width;
    const double h = (FScroll->height() - frame - 20) / FPage->Page->Height;
    // The whole page needs the smaller factor: 1.23 across and 0.60 down give 0.60. The limits are
    // the same as in SetZoom.
    FZoom = std::clamp(FZoomMode == zmPageWidth ? w : std::min(w, h), 0.25, 4.0);
    FPage->Zoom = FZoom;
    FPage->Fit();
}

bool TfrxPreview::eventFilter(QObject* Watched, QEvent* Event)
{
    // The scroll area already has its new size when the event arrives. The event is passed on
    // afterwards, so the scroll area still does its own layout.
    if (Watched == FScroll && Event->type() == QEvent::Resize) ApplyZoomMode();
    return QWidget::eventFilter(Watched, Event);
}

// Connects the preview to a report and shows the pages it has prepared so far; it does not prepare
// any. Null leaves the preview empty and turns folding off. The callback is set first, so the
// first painting already has the boxes.
void TfrxPreview::SetReport(TfrxReport* Report)
{
    FReport = Report;
    if (Report)
        FPage->OnDrillClick = [this](const QString& Key) { ToggleDrillDown(Key); };
    else
        FPage->OnDrillClick = nullptr;
    SetPages(Report ? Report->PreparedPages() : nullptr);
}

// Flips one group and prepares the report again, with the same way back on failure as Reprepare.
// The key comes by value, so it survives the loss of the pages it was read from. An unknown key
// changes nothing.
bool TfrxPreview::ToggleDrillDown(QString Key)
{
    if (!FReport || !FPages) return false;
    const TfrxDrillArea* found = nullptr;
    for (const TfrxPreparedPage& pg : FPages->Pages)
        for (const TfrxDrillArea& a : pg.DrillAreas)
            if (a.Key == Key) found = &a;
    if (!found) return false;
    // Read out now, because the area found belongs to pages that are given up below.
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
    // Folding moves groups to other pages, so the key is searched in the new pages. If it occurs
    // on several, the last one wins; if on none, the former page number is used.
    for (int i = 0; i < FPages->Count(); ++i)
        for (const TfrxDrillArea& a : FPages->Pages[size_t(i)].DrillAreas)
            if (a.Key == Key) target = i;
    SetPageNo(target);
    return true;
}

// Shows a page by zero-based index. Out-of-range values are limited, so Next, Prior and typed
// numbers need no check of their own: with 5 pages, 9 shows index 4 and -1 shows index 0.
void TfrxPreview::SetPageNo(int Value)
{
    if (!FPages || FPages->Count() == 0) {
        // Drops the pointer, so the widget does not paint a page that is no longer there.
        FPage->Page = nullptr;
        FPage->Fit();
        UpdateInfo();
        return;
    }
    Value = std::clamp(Value, 0, FPages->Count() - 1);
    FPageNo = Value;
    FPage->Page = &FPages->Pages[size_t(Value)];
    // The mark appears only on the page of the last hit; paging away hides it and coming back
    // shows it again.
    FPage->Mark = (FFoundPage == Value && FFoundItem >= 0) ? FPage->Page->Items[size_t(FFoundItem)].Rect : QRectF();
    FPage->Zoom = FZoom;
    FPage->Fit();
    UpdateInfo();
}

// Choosing a zoom by hand ends the fitting mode, otherwise the next resize would overwrite it.
void TfrxPreview::SetZoom(double Value)
{
    FZoomMode = zmManual;
    FZoom = std::clamp(Value, 0.25, 4.0);
    FPage->Zoom = FZoom;
    FPage->Fit();
}

void TfrxPreview::Last()
{
    if (FPages) SetPageNo(FPages->Count() - 1);
}

// Finds the next item containing the text, ignoring case. A new text starts on the first page, not
// on the one shown; the same text continues behind the last hit. A text spread over two items is
// not found.
bool TfrxPreview::Find(const QString& Text)
{
    if (!FPages || Text.isEmpty()) return false;
    if (Text != FFoundText) { FFoundPage = -1; FFoundItem = -1; FFoundText = Text; }
    int page = FFoundPage < 0 ? 0 : FFoundPage;
    // After a hit on item 4 the search goes on with item 5 of that page; after a reset the -1
    // makes it item 0. The loop sets item back to 0 for each following page.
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
                // Item positions are in report units, so they are multiplied by the zoom; the
                // margins keep the hit away from the edge of the view.
                FScroll->ensureVisible(int(r.center().x() * FZoom), int(r.center().y() * FZoom), 50, 100);
                return true;
            }
        }
    }
    // Forgetting the hit makes the next search for the same text start from the beginning. The
    // page is set again to remove the mark.
    FFoundPage = FFoundItem = -1;
    SetPageNo(FPageNo);
    return false;
}

// Writes the file without asking anything. ErrorText is set when there are no pages, when the
// format is unknown, or by the writer.
bool TfrxPreview::ExportTo(int Format, const QString& FileName, QString& ErrorText)
{
    if (!FPages || FPages->Count() == 0) {
        ErrorText = frxGet(QStringLiteral("msgNoPages"), QStringLiteral("Der Bericht hat keine Seiten."));
        return false;
    }
    const TfrxPreparedPages& p = *FPages;
    // A number outside the list becomes an empty name, which matches no branch and ends in the
    // message for an unknown format.
    const QString name = Format >= 0 && Format < int(frxExportFormats().size()) ? frxExportFormats()[size_t(Format)].Name : QString();
    if (name == u"PDF") return RunExport(Titled<TfrxPDFExport>(ExportTitle), FileName, p, ErrorText);
    if (name == u"RTF") return RunExport(TfrxRTFExport(), FileName, p, ErrorText);
    if (name == u"Text") return RunExport(TfrxSimpleTextExport(), FileName, p, ErrorText);
    if (name == u"HTML") return RunExport(Titled<TfrxHTMLExport>(ExportTitle), FileName, p, ErrorText);
    if (name == u"XML") return RunExport(Titled<TfrxXMLExport>(ExportTitle), FileName, p, ErrorText);
    if (name == u"XLSX") return RunExport(Titled<TfrxXLSExport>(ExportTitle), FileName, p, ErrorText);
    if (name == u"ODS") return RunExport(Titled<TfrxODSExport>(ExportTitle), FileName, p, ErrorText);
    if (name == u"ODT") return RunExport(Titled<TfrxODTExport>(ExportTitle), FileName, p, ErrorText);
    ErrorText = frxGet(QStringLiteral("msgUnknownFormat"), QStringLiteral("Unbekanntes Format."));
    return false;
}

// Suggests a path in the documents folder, named after the export title or, if that is blank,
// after the report. With no usable name or an invalid format the folder alone is returned.
QString TfrxPreview::ProposedExportFile(int Format) const
{
    const QString Folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString Name = !ExportTitle.trimmed().isEmpty() ? ExportTitle : FReport ? FReport->ReportName : QString();
    // A title is text, not a path: what a file name cannot hold becomes "_".
    Name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
    Name = Name.trimmed();
    // Leading dots would make a hidden file on Unix systems or leave a name such as "..". The
    // check for an empty name comes after this, since a title of dots alone has nothing left.
    while (Name.startsWith(u'.'))
        Name.remove(0, 1);
    if (Name.isEmpty() || Format < 0 || Format >= int(frxExportFormats().size()))
        return Folder;
    return Folder + u'/' + Name + frxExportFormats()[size_t(Format)].Extension;
}

// Asks for a file and writes it. Cancelling is silent; a failure reaches the user only through
// OnExportError.
void TfrxPreview::Export(int Format)
{
    if (Format < 0 || Format >= int(frxExportFormats().size())) return;
    const TfrxExportFormat& f = frxExportFormats()[size_t(Format)];
    const QString title = frxGet(QStringLiteral("dlgExport"), QStringLiteral("Exportieren"));
    QString file;
    if (frxExportFileNameHook) {
        file = frxExportFileNameHook(this, title, f.Filter, f.Extension);
    } else {
        // Qt wants just the part before the bar: "PDF (*.pdf)|*.pdf" becomes "PDF (*.pdf)". The
        // hook above gets the filter whole.
        file = QFileDialog::getSaveFileName(this, title, ProposedExportFile(Format), f.Filter.section(u'|', 0, 0));
        // "Liste" becomes "Liste.pdf", while a name that already has a suffix is kept as typed.
        // Names from the hook are not completed.
        if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty()) file += f.Extension;
    }
    if (file.isEmpty()) return;
    QString error;
    if (!ExportTo(Format, file, error) && OnExportError)
        OnExportError(frxGet(QStringLiteral("msgExportFailed"),
                             QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden:\n%2"))
                          .arg(file, error));
}

// The count is tested and not the page number, because FPageNo may still hold an old value when
// there are no pages. Index 0 of 12 pages reads "1 / 12".
void TfrxPreview::UpdateInfo()
{
    const int count = FPages ? FPages->Count() : 0;
    FInfo->setText(count ? QStringLiteral(" %1 / %2 ").arg(FPageNo + 1).arg(count) : QStringLiteral(" 0 / 0 "));
    FPageEdit->setText(count ? QString::number(FPageNo + 1) : QString());
}

}  // namespace kl
