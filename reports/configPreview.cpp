// The settings dialog's live parts: the print-template preview with the
// firm's address line and logo, opening the print and invoice templates,
// and the time bar's look applied while the user chooses it.
#include "reports/config.h"

#include "records/KLFuncsFRInvoice.h"
#include "timing/FormFavorites.h"
#include "timing/FormMain.h"
#include "timing/FormTimepanel.h"
#include "controls/KLFuncsFR.h"
#include "controls/dzImageButton.h"
#include "controls/dzLabel.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "base/dzDialogHook.h"
#include "base/dzShell.h"
#include "report/frxPreview.h"
#include "report/frxXMLSerializer.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>

namespace kl {

namespace {

// Keeps the settings dialog's previews in step with its controls. ConnectPreviewHandlers wires the
// widgets to two paths. The first loads the chosen report template into frxReport, fills in the
// address line and logo and hands the prepared pages to frxPreview; the second writes the look of
// the time bar into Configuration and applies it to the tool windows that exist. Page changes and
// the look's handlers do nothing until Initialized is set. The chosen colours live in a dynamic
// property of their labels, stored under the key below.
const char* const ColorProperty = "klColor";

// Draws the entries of "Aussehen:" with the sample of their look.
class TAppearanceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The extra 24 pixels hold the 20 pixel sample box and the 4 pixel gap that paint puts before
    // the text.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        return {QStyledItemDelegate::sizeHint(Option, Index).width() + 24, 15};
    }

    // Paints the whole entry itself, without the base class, so background, sample and text must
    // all be drawn here. Rows 0 to 2 show text only, unless the custom design applies.
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const QRect R = Option.rect;
        const bool Selected = Option.state & QStyle::State_Selected;
        P->fillRect(R, Selected ? Option.palette.highlight() : Option.palette.base());
        const QRect Box = QRect(R.left(), R.top(), 20, R.height()).adjusted(1, 1, -1, -1);
        const int Entry = Index.row();
        bool Sample = false;
        QString Text = Index.data().toString();
        const QString Own = TfrmConfig::CustomDesignFile();
        // While the box is disabled and the custom design file exists, that file's sample and name
        // replace whatever the entry itself says.
        if (!(Option.state & QStyle::State_Enabled) && QFileInfo::exists(Own)) {
            DrawBackgroundFile(*P, Box, Own);
            Text = QStringLiteral("Eigenes Design (kelvo.png)");
            Sample = true;
        } else if (Entry >= 3) {
            // Entries 1 and 2 stand for the Windows styles, which have no sample here.
            DrawBackgroundResource(*P, Box, QStringLiteral("pngtheme%1").arg(Entry - 2));
            Sample = true;
        }
        P->setPen(Selected ? Option.palette.highlightedText().color() : Option.palette.text().color());
        // With R.left() at 0 the box covers pixels 1 to 18, so text after a sample starts at 23;
        // without a sample it starts at 4.
        const int X = Sample ? Box.right() + 1 + 4 : R.left() + 4;
        P->drawText(QRect(X, R.top(), R.right() - X, R.height()), Qt::AlignVCenter | Qt::AlignLeft, Text);
    }
};

}  // namespace

QString TfrmConfig::CustomDesignFile()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".png"));
}

// A label that never got a colour yields 0, because an unset property converts to 0.
TColor TfrmConfig::LabelColor(const QLabel* Label)
{
    return TColor(Label->property(ColorProperty).toUInt());
}

// Stores the colour twice: as the property, which is all that LabelColor reads, and in the palette
// for display. Changing only the palette would leave the old value in use.
void TfrmConfig::SetLabelColor(QLabel* Label, TColor Color)
{
    Label->setProperty(ColorProperty, quint32(Color));
    QPalette Pal = Label->palette();
    Pal.setColor(QPalette::Window, TColorToQColor(Color));
    Label->setPalette(Pal);
}

// Meant to run once per dialog: the lambdas can't be recognised as duplicates, so a second call
// would make each handler run twice.
void TfrmConfig::ConnectPreviewHandlers()
{
    // The combo box doesn't take ownership of a delegate; passing it as the parent is what gets
    // the delegate deleted.
    cbUseXPThemes->setItemDelegate(new TAppearanceDelegate(cbUseXPThemes));

    connect(pcSystem, &QTabWidget::currentChanged, this, [this] {
        // Page changes while the dialog is still being set up must not load a report.
        if (!Initialized)
            return;
        if (pcSystem->currentWidget() == tsPrinttemplate) {
            FillPrintTemplates();
            LoadTemplatePreview();
        } else if (pcSystem->currentWidget() == tsSystemInvoice) {
            FillInvoiceTemplates();
            UpdateInvoiceNumberPreview();
        }
    });
    connect(pcOptions, &QTabWidget::currentChanged, this, [this] {
        if (Initialized && pcOptions->currentWidget() == tsOptionsExtended) {
            FillPrintTemplates();
            LoadTemplatePreview();
        }
    });
    // The activated signal comes only from a choice by the user, so refilling the list doesn't
    // load the preview. Code that refills it calls LoadTemplatePreview itself where needed.
    connect(cbTemplates, &QComboBox::activated, this, [this] { LoadTemplatePreview(); });
    connect(cbInvoiceTemplate, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    // editingFinished comes on Enter or loss of focus, which avoids preparing the report anew at
    // each keystroke.
    for (QLineEdit* E : {edTemplateAddressline, edTemplateFilename})
        connect(E, &QLineEdit::editingFinished, this, [this] { ShowTemplatePreview(); });
    connect(btnTemplateFilename, &QPushButton::clicked, this, [this] { edTemplateFilenameButtonClick(); });
    connect(btnEditTemplate, &QPushButton::clicked, this, [this] { btnEditTemplateClick(); });
    connect(btnInvoiceTemplateEdit, &QPushButton::clicked, this, [this] { btnInvoiceTemplateEditClick(); });

    // A QLabel has no clicked signal, so clicks on the colour fields are caught in eventFilter.
    for (QLabel* L : {lbColor, lbColorFont, lbColorToDo})
        L->installEventFilter(this);
    frxPreview->installEventFilter(this);
    // A double click lands on the innermost widget, so the preview's children need the filter too.
    // This reaches only the children that exist at this moment.
    for (QWidget* W : frxPreview->findChildren<QWidget*>())
        W->installEventFilter(this);

    // One handler serves all the controls below, since AppearancePreview reads the complete set of
    // values each time.
    const auto Preview = [this] { AppearancePreview(); };
    for (QFontComboBox* F : {cbFont, cbFontToDo})
        connect(F, &QFontComboBox::currentFontChanged, this, Preview);
    for (QSpinBox* S : {edFontSize, edFontSizeToDo})
        connect(S, &QSpinBox::valueChanged, this, Preview);
    for (QSlider* S : {tbTransparent, tbTransparentToDo})
        connect(S, &QSlider::valueChanged, this, Preview);
    for (QCheckBox* C : {chkbxFontBold, chkbxTransparent, chkbxTransparentToDo, chkbxUseAppbar, chkbxAutoCenter,
                         chkbxBringToFrontOnMouse, chkbxpiButtons, chkbxpiZeit, chkbxpiFortschritt,
                         chkbxpiFortschrittSoll, chkbxpiGeld, chkbxpiCountdown, chkbxpiUser, chkbxpiTasks,
                         chkbxpiDocuments, chkbxpiButtons2, chkbxpiZeitGesamt})
        connect(C, &QCheckBox::toggled, this, Preview);
    for (QComboBox* C : {cbUseXPThemes, cbTimeWindowDblClickAction, cbButtonSize, cbPMDblClickAction,
                         cbDblClickActionTodo})
        connect(C, &QComboBox::currentIndexChanged, this, Preview);
}

// Returning true ends the handling of the event; whatever isn't a colour field or the preview goes
// on to the base class.
bool TfrmConfig::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::MouseButtonRelease) {
        for (QLabel* L : {lbColor, lbColorFont, lbColorToDo})
            if (Watched == L && L->isEnabled()) {
                ColorLabelClick(L);
                return true;
            }
    }
    if (Event->type() == QEvent::MouseButtonDblClick && frxPreview
        && (Watched == frxPreview || frxPreview->isAncestorOf(qobject_cast<QWidget*>(Watched)))) {
        // Shares the button's handler, which checks whether editing is allowed. The double click
        // is consumed even if that check refuses it.
        btnEditTemplateClick();
        return true;
    }
    return TfrmKLBase::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- template lists

void TfrmConfig::FillTemplateLists()
{
    FillPrintTemplates();
    FillInvoiceTemplates();
}

void TfrmConfig::FillPrintTemplates()
{
    // A choice already made in the list wins over the saved setting, so refilling doesn't lose it.
    const QString Name = cbTemplates->currentIndex() >= 0 ? cbTemplates->currentText() : SysConfiguration.Printtemplate;
    FillReportComboBox(cbTemplates, Name.isEmpty() ? QStringLiteral("?") : Name, QStringLiteral("KLBASE*.fr3"),
                       QStringLiteral("*HEADER*.fr3"));
}

void TfrmConfig::FillInvoiceTemplates()
{
    const QString Name =
        cbInvoiceTemplate->currentIndex() >= 0 ? cbInvoiceTemplate->currentText() : SysConfiguration.invoice_template;
    FillReportComboBox(cbInvoiceTemplate, Name.isEmpty() ? QStringLiteral("?") : Name,
                       QStringLiteral("*INVOICE*.fr3;*RECHNUNG*.fr3"));
}

// ---------------------------------------------------------------- preview

void TfrmConfig::LoadTemplatePreview()
{
    UpdateControls();
    // The preview shows pages that come from frxReport, so it is emptied before that report is
    // replaced and destroyed.
    frxPreview->SetPages(nullptr);
    frxReport = std::make_unique<TfrxReport>();
    // Reset before loading, so that after a failed load UpdatePreviewControls hides the address
    // line and logo groups.
    TemplateHasAddressline = false;
    TemplateHasLogo = false;
    const QString File = cbTemplates->currentIndex() >= 0
                             ? GetReportPath() + cbTemplates->currentText() + QStringLiteral(".fr3")
                             : QString();
    QString Error;
    if (!File.isEmpty() && FileExists(File) && frxLoadReportFromFile(*frxReport, File, Error)) {
        // Has to be set before ShowTemplatePreview, which prepares the report.
        frxReport->QueryFactory = [](TfrxADOQuery& Query) { return CreateReportSQLSource(Query.SQL); };
        TemplateHasAddressline = frxReport->FindVariable(QStringLiteral("addressline")) != nullptr;
        TemplateHasLogo = dynamic_cast<TfrxPictureView*>(frxReport->FindObject(QStringLiteral("imgLogo"))) != nullptr;
        ShowTemplatePreview();
    } else {
        // A failed load may leave a half-filled report. A fresh one has no pages, which
        // ShowTemplatePreview takes as nothing to show.
        frxReport = std::make_unique<TfrxReport>();
    }
    UpdateControls();
}

// Puts the dialog's unsaved address line and logo into the loaded report; the address block comes
// from the stored settings. A template without an imgLogo picture only gets the two variables.
void TfrmConfig::PrepareTemplatePreview()
{
    frxReport->SetVariable(QStringLiteral("addressline"), ReportStringLiteral(edTemplateAddressline->text()));
    frxReport->SetVariable(QStringLiteral("addressblock"), ReportStringLiteral(SysConfiguration.template_AddressBlock));
    auto* Logo = dynamic_cast<TfrxPictureView*>(frxReport->FindObject(QStringLiteral("imgLogo")));
    if (!Logo)
        return;
    const QString File = edTemplateFilename->text();
    if (!File.isEmpty() && FileExists(File)) {
        Logo->FileLink = File;
        Logo->Picture.load(File);
    } else {
        // Clears both link and picture, so a logo from an earlier call or from the template itself
        // doesn't stay when the file name is empty or the file is gone.
        Logo->FileLink.clear();
        Logo->Picture = QImage();
    }
    Logo->Visible = !Logo->FileLink.isEmpty();
}

void TfrmConfig::ShowTemplatePreview()
{
    if (frxReport->Pages.empty()) {
        frxPreview->SetPages(nullptr);
        return;
    }
    PrepareTemplatePreview();
    // Emptied before preparing, so a report that fails to prepare leaves a blank preview and not
    // the former pages.
    frxPreview->SetPages(nullptr);
    if (frxReport->PrepareReport())
        frxPreview->SetPages(frxReport->PreparedPages());
}

void TfrmConfig::UpdatePreviewControls()
{
    const bool MayEdit = HasRight(QLatin1String(ConfigRights::DruckvorlagenAendern));
    const bool Chosen = cbTemplates->currentIndex() >= 0;
    btnEditTemplate->setEnabled(Chosen && MayEdit);
    btnInvoiceTemplateEdit->setEnabled(cbInvoiceTemplate->currentIndex() >= 0 && MayEdit);
    gbTemplateAddressline->setVisible(Chosen && TemplateHasAddressline);
    gbTemplateLogo->setVisible(Chosen && TemplateHasLogo);

    // Entry 0 lets both colours be chosen, entries 1 and 2 only the font colour. From entry 3 on,
    // or with no entry chosen, neither is enabled and the group disappears.
    const int Look = cbUseXPThemes->currentIndex();
    lbColor->setEnabled(Look == 0);
    lbColorFont->setEnabled(Look >= 0 && Look <= 2);
    gbColors->setVisible(lbColor->isEnabled() || lbColorFont->isEnabled());
}

void TfrmConfig::btnEditTemplateClick()
{
    // The double click on the preview also arrives here, so the button's state has to be tested
    // for it.
    if (!btnEditTemplate->isEnabled() || !btnEditTemplate->isVisibleTo(this))
        return;
    // Disabled before processEvents, which could otherwise deliver a second click and start the
    // designer twice.
    btnEditTemplate->setEnabled(false);
    BeginWait();
    QCoreApplication::processEvents();
    DesignReportTemplate(cbTemplates->currentText());
    EndWait();
    btnEditTemplate->setEnabled(true);
    // The list comes first, because LoadTemplatePreview reads the template's name from it.
    FillPrintTemplates();
    LoadTemplatePreview();
}

void TfrmConfig::btnInvoiceTemplateEditClick()
{
    btnInvoiceTemplateEdit->setEnabled(false);
    PrintInvoice(this, QString(), false, true, false, cbInvoiceTemplate->currentText(), false);
    btnInvoiceTemplateEdit->setEnabled(true);
    FillInvoiceTemplates();
    UpdateControls();
}

void TfrmConfig::edTemplateFilenameButtonClick()
{
    QString File = edTemplateFilename->text();
    if (SelectFileDialog(QStringLiteral("Datei wählen"),
                         QStringLiteral("Jpg-Dateien (*.jpg)|*.jpg|Bitmap-Dateien (*.bmp)|*.bmp|PNG-Dateien (*.png)|*.png|"
                                        "Alle Dateien (*.*)|*.*"),
                         File, this, false)) {
        edTemplateFilename->setText(File);
        // setText doesn't emit editingFinished, so the preview is refreshed by hand.
        ShowTemplatePreview();
    }
}

// ---------------------------------------------------------------- the time bar's look

void TfrmConfig::ColorLabelClick(QLabel* Label)
{
    QColorDialog Dialog(TColorToQColor(LabelColor(Label)), this);
    Dialog.setObjectName(QStringLiteral("dlgColor"));
    if (ShowModalForm(Dialog) == QDialog::Accepted) {
        SetLabelColor(Label, QColorToTColor(Dialog.selectedColor()));
        // SetLabelColor raises no signal that would apply the new colour.
        AppearancePreview();
    }
}

void TfrmConfig::AppearancePreview()
{
    // The lines below write straight into Configuration; running them before the controls are
    // filled would replace the settings with the controls' initial values.
    if (!Initialized || !Configuration)
        return;
    Configuration->TimepanelItems = TimepanelItemsFromControls();
    Configuration->TimeWindowFontname = cbFont->currentFont().family();
    Configuration->TimeWindowFontSize = edFontSize->value();
    if (frmTimePanel) {
        // Back and Font are local variables handed to SetFont and written back to the labels
        // afterwards, so the dialog shows the colours as they stand after the call.
        TColor Back = LabelColor(lbColor);
        TColor Font = LabelColor(lbColorFont);
        frmTimePanel->SetFont(cbFont->currentFont().family(), edFontSize->value(), chkbxFontBold->isChecked(), Back,
                              chkbxTransparent->isChecked(), tbTransparent->value(), cbUseXPThemes->currentIndex(), Font,
                              TdzButtonSize(std::clamp(cbButtonSize->currentIndex(), 0, 2)));
        SetLabelColor(lbColor, Back);
        SetLabelColor(lbColorFont, Font);
    }
    // The to-do and favourites windows share one set of font, colour and transparency controls.
    // Either window may be absent, so only those present are collected.
    std::vector<TfrmKLBaseToolwindow*> Tools;
    if (TodoWindow() && TodoWindow()->Form())
        Tools.push_back(TodoWindow()->Form());
    if (FavoritesWindow())
        Tools.push_back(FavoritesWindow());
    for (TfrmKLBaseToolwindow* T : Tools)
        T->SetFont(cbFontToDo->currentFont().family(), edFontSizeToDo->value(), false, LabelColor(lbColorToDo),
                   chkbxTransparentToDo->isChecked(), tbTransparentToDo->value());
    if (frmTimePanel)
        frmTimePanel->RenderTimepanelData();
    UpdateControls();
}

}  // namespace kl
