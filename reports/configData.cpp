/*
 * Drives the master-data pages of a settings dialog: project types, template groups with their
 * templates, text phrases, task categories and document folders. A list runs from dataset through
 * data source to grid, and the constructor wires that chain. Showing a page runs its query; adding
 * appends a row and opens a cell editor, and a closed editor posts the row, whose BeforePost hook
 * stamps the change time. Deleting only marks the row by an SQL update and reads the list again.
 * The template list follows FCurrentGroup, while FOpening holds back the handlers during a
 * re-read.
 */
#include "reports/configData.h"

#include "trees/dzKLTreeTodo.h"   // ColorAdjustLuma
#include "timing/KLClasses.h"     // DefaultProjecttype_Nr (never listed; a template without a type gets it)

#include "controls/FormKLIcons.h"
#include "controls/FormReportOptions.h"
#include "controls/FormSymbolauswahl.h"
#include "controls/KLFuncsFR.h"
#include "controls/KLFuncsFRStored.h"
#include "controls/ThemedDBGrid.h"
#include "controls/dzDataSource.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzLabel.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzFiles.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "base/dzXML.h"
#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kl {

// Has two uses: OpenCategories leaves the row with this key out of the list, and NoDefaultCategory
// stores it as the user's default to say that none is wanted. That differs from an empty default,
// which means that nothing has been chosen.
const char* const NoTodoCategory_Nr = "{11111111-1111-1111-1111-111111111111}";

namespace {

// Rights of the page "Verwaltung" and of the document folders.
const QString rProjecttypeNew = QStringLiteral("{DC8902D0-F5AF-4BF1-A755-B6DEC2177576}");
const QString rProjecttypeDelete = QStringLiteral("{A71F6F7C-3F12-4DCF-9F10-9786F312227B}");
const QString rProjecttypeEdit = QStringLiteral("{5A9016EF-F93B-4CBF-BDB2-36E1A87509D3}");
const QString rTemplateNew = QStringLiteral("{558448F5-5B91-4D88-BE04-5BE96965A331}");
const QString rTemplateDelete = QStringLiteral("{BA5B2E31-8820-4372-BB4C-7973C2C5EFDF}");
const QString rTemplateEdit = QStringLiteral("{7D5D814C-8C5F-408B-91E9-EE0D50103058}");
const QString rTextphraseNew = QStringLiteral("{6C7E6063-1121-4B96-8FA7-A18B8718C12B}");
const QString rTextphraseDelete = QStringLiteral("{88725461-0E70-4731-AC24-B32F16A3B8BA}");
const QString rTextphraseEdit = QStringLiteral("{C9A59C70-9906-4D8C-8653-B0F24A935693}");
const QString rCategoryNew = QStringLiteral("{D3CD1C8E-1412-4716-867E-55CB1BFF8D07}");
const QString rCategoryDelete = QStringLiteral("{F1ACD3A0-5E4F-4C5C-8B3B-B82E2B62F9C9}");
const QString rCategoryEdit = QStringLiteral("{C0E96CBE-D9D5-4B54-9297-D3EF98A1EA1A}");
const QString rFolderNew = QStringLiteral("{E049C6BA-4688-419F-842E-6D0B0D7EF5BD}");
const QString rFolderDelete = QStringLiteral("{65797719-8B27-440C-9DFC-4FDE7D1AFF3B}");
const QString rFolderEdit = QStringLiteral("{8D519971-A853-4EB6-8305-40AE0BD5D594}");
const QString rPricesVisible = QStringLiteral("{084168FD-9BE3-4138-B8CF-E8C984B9F658}");

const QString sYes = QStringLiteral("Ja");
const QString sNo = QStringLiteral("Nein");

// The position in this list is the number stored in groupid, because BuildTextphrases numbers the
// codes by index. A phrase with groupid 5 shows "Notiz". New groups must go at the end: an entry
// put in between would shift the meaning of stored rows.
const QStringList TextphraseGroups{
    QStringLiteral("< Alle Gruppen >"), QStringLiteral("Aufgaben"), QStringLiteral("Historie"),
    QStringLiteral("Zeitstempel"), QStringLiteral("Projekteigenschaften"), QStringLiteral("Notiz"),
    QStringLiteral("E-Mailtext"), QStringLiteral("Leistung"), QStringLiteral("Rechnung")};

// Base of the exchange file's name: the export adds the group's name and ".xml" to it, the import
// puts "*" behind it as a search pattern.
const QString sTemplateFile = QStringLiteral("klvorlage");
// The "text|pattern" form goes to XMLFileDialogHook only; the QFileDialog calls below carry their
// own filter in Qt's form.
const QString sXMLFilter = QStringLiteral("XML-Datei") + QStringLiteral(" (*.xml)|*.xml");

// ------------------------------------------------------------ cell delegates

// A combo box of fixed texts for a column whose value is a code: Codes[i]
// is shown as Texts[i]; a code not in the list shows nothing.
class TChoiceDelegate : public QStyledItemDelegate {
public:
    // Codes and Texts are paired by position, so both lists need the same length and order.
    TChoiceDelegate(QStringList Codes, QStringList Texts, QObject* Parent)
        : QStyledItemDelegate(Parent), FCodes(std::move(Codes)), FTexts(std::move(Texts))
    {
    }
    // Runs from displayText and createEditor, so once for every cell that is painted, and should
    // stay cheap. It is left empty where the lists are fixed.
    std::function<void(TChoiceDelegate&)> Refresh;   // fills the lists before use
    QString displayText(const QVariant& Value, const QLocale&) const override
    {
        // Qt declares this method const, yet the lists may be refilled before the lookup, hence
        // the cast.
        const_cast<TChoiceDelegate*>(this)->Fill();
        // The code is compared as text. With the codes "0" to "8" of the phrase groups, the value
        // 2 is found at index 2 and gives "Historie"; an unknown code gives -1 and an empty cell.
        const qsizetype I = FCodes.indexOf(Value.toString());
        return I < 0 ? QString() : FTexts.value(I);
    }
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The lists are refilled so that the combo box offers the current choices. setModelData
        // later turns the chosen index back into a code through FCodes, so the order must stay the
        // same while the editor is open.
        const_cast<TChoiceDelegate*>(this)->Fill();
        auto* C = new QComboBox(Parent);
        C->addItems(FTexts);
        return C;
    }
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override
    {
        // A code that is not in the list gives index -1, which leaves the combo box without a
        // selection.
        static_cast<QComboBox*>(Editor)->setCurrentIndex(int(FCodes.indexOf(Index.data(Qt::EditRole).toString())));
    }
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override
    {
        const int I = static_cast<QComboBox*>(Editor)->currentIndex();
        // Without a selection nothing is written, so a stored code that the list does not know
        // survives when its editor is opened and closed.
        if (I >= 0 && I < FCodes.size())
            Model->setData(Index, FCodes[I], Qt::EditRole);
    }
    QStringList FCodes, FTexts;

private:
    void Fill()
    {
        if (Refresh)
            Refresh(*this);
    }
};

// "Ja" for any value but 0, "Nein" for 0, nothing when empty; edited as 1 or 0.
class TBoolDelegate : public TChoiceDelegate {
public:
    // Only "1" and "0" are codes here. A stored -1 shows as "Ja" but opens the editor without a
    // selection, and it stays -1 unless the user picks an entry.
    explicit TBoolDelegate(QObject* Parent)
        : TChoiceDelegate({QStringLiteral("1"), QStringLiteral("0")}, {sYes, sNo}, Parent)
    {
    }
    QString displayText(const QVariant& Value, const QLocale&) const override
    {
        const QString S = Value.toString();
        if (S.isEmpty())
            return {};
        return S.toDouble() != 0 ? sYes : sNo;
    }
};

// A multi-line editor for memo columns.
class TMemoDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* E = new QPlainTextEdit(Parent);
        E->setMinimumHeight(60);
        return E;
    }
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override
    {
        static_cast<QPlainTextEdit*>(Editor)->setPlainText(Index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override
    {
        Model->setData(Index, static_cast<QPlainTextEdit*>(Editor)->toPlainText(), Qt::EditRole);
    }
    void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option, const QModelIndex&) const override
    {
        // The editor grows 60 pixels below its cell and covers the rows beneath while it is open:
        // a row 20 pixels high gets an editor of 80. The row height itself is not changed.
        Editor->setGeometry(Option.rect.adjusted(0, 0, 0, 60));
    }
};

// A project-type icon drawn from the project tree's images; no text, no
// editor of its own (a click opens the symbol choice).
class TIconDelegate : public QStyledItemDelegate {
public:
    // FirstDrawn is the lowest icon number that is drawn; cells with a smaller number stay blank.
    TIconDelegate(int FirstDrawn, QObject* Parent) : QStyledItemDelegate(Parent), FFirst(FirstDrawn) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem O(Option);
        initStyleOption(&O, Index);
        // Must come after initStyleOption, which puts the icon number into the text. With the text
        // cleared, the style still draws the background, selection and focus of the cell, and the
        // image goes on top.
        O.text.clear();
        O.widget->style()->drawControl(QStyle::CE_ItemViewItem, &O, Painter, O.widget);
        TPngImageList* L = KLIcons()->ilProjectTree;
        const int Image = MasterDataIconImage(Index.data(Qt::DisplayRole), L->Count(), FFirst);
        if (Image < 0)
            return;
        // A box 16 pixels wide in the middle of the cell: in a column of 50 pixels it starts (50 -
        // 16) / 2 = 17 pixels from the left. It takes the full row height.
        const QRect Box(Option.rect.left() + (Option.rect.width() - 16) / 2, Option.rect.top(), 16,
                        Option.rect.height());
        L->Icon(Image).paint(Painter, Box);
    }
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Without an editor the number cannot be typed over, whatever edit triggers the grid has.
        return nullptr;
    }

private:
    int FFirst;
};

// A task-category colour: a frame in the darkened colour filled white, and
// inside a vertical gradient from the colour to 90 % of its brightness.
class TColorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem O(Option);
        initStyleOption(&O, Index);
        O.text.clear();
        O.widget->style()->drawControl(QStyle::CE_ItemViewItem, &O, Painter, O.widget);
        bool Ok = false;
        // The colour is stored as a decimal number. An empty or unreadable value leaves only the
        // cell background drawn above.
        const qint64 V = Index.data(Qt::DisplayRole).toString().toLongLong(&Ok);
        if (!Ok)
            return;
        const TColor C = TColor(V);
        // A one-pixel outline drawn by drawRect reaches one pixel further right and down than its
        // rectangle, hence -2 there against 1 at the left and top. In a cell 50 pixels wide the
        // outline covers pixels 1 to 48 and leaves one free on each side.
        const QRect Frame = Option.rect.adjusted(1, 1, -2, -2);
        // The view goes on using the same painter for other cells, so pen and brush are put back
        // by restore at the end.
        Painter->save();
        Painter->setPen(TColorToQColor(ColorAdjustLuma(C, -50)));
        Painter->setBrush(Qt::white);
        Painter->drawRect(Frame);
        // Dim starts as the colour itself. If the scaling throws, both ends of the gradient are
        // equal and the cell is filled evenly, and no exception leaves the paint method.
        TColor Dim = C;
        try {
            Dim = ScaleColorBrightness(C, 0.9);
        } catch (const Exception&) {
        }
        // One pixel in from the left and top only: the outline lies outside the rectangle at the
        // right and bottom, so the gradient fills the inside and does not touch the frame.
        DrawGradient(*Painter, Frame.adjusted(1, 1, 0, 0), gtVertical, {C, Dim});
        Painter->restore();
    }
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return nullptr;
    }
};

// The name of the user's default category in bold.
class TBoldDelegate : public QStyledItemDelegate {
public:
    // Bold is asked with the model's row number whenever a cell's style option is made, so a
    // changed default shows after a plain repaint with no data reloaded.
    TBoldDelegate(std::function<bool(int Row)> Bold, QObject* Parent)
        : QStyledItemDelegate(Parent), FBold(std::move(Bold))
    {
    }

protected:
    // Overridden here and not in paint, because the base class uses this option for drawing as
    // well as for the size hint. The wider bold text is thus measured correctly too.
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (FBold(Index.row()))
            Option->font.setBold(true);
    }

private:
    std::function<bool(int)> FBold;
};

// Field is the name in the dataset, which ColumnOf later searches for; Title is only what the
// header shows.
TColumn Col(const char* Field, const QString& Title, int Width)
{
    TColumn C;
    C.FieldName = QLatin1String(Field);
    C.Title.Caption = Title;
    C.Width = Width;
    return C;
}

// Adds the button to the bar and names it, but connects nothing: the Build methods do that, and
// UpdateControls sets its enabled state from the user's rights.
QPushButton* Button(QWidget* Parent, QHBoxLayout* Bar, const char* Name, const QString& Caption,
                    const QString& Hint)
{
    auto* B = new QPushButton(Caption, Parent);
    B->setObjectName(QLatin1String(Name));
    B->setToolTip(Hint);
    Bar->addWidget(B);
    return B;
}

// The edit triggers set here are only the starting state. UpdateControls replaces them with
// NoEditTriggers or the same three according to the user's rights, so a change to the set must be
// made in both places.
TDBGrid* Grid(QWidget* Parent, const char* Name, TDataSource* Source, const std::vector<TColumn>& Columns)
{
    auto* G = new TDBGrid(Parent);
    G->setObjectName(QLatin1String(Name));
    G->SetColumns(Columns);
    G->SetDataSource(Source);
    G->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                       | QAbstractItemView::AnyKeyPressed);
    return G;
}

// Returns the position in the grid's column list, or -1 when the field is not shown. Letter case
// is ignored, since field names are spelt in different ways here, such as "Icon" and "icon".
int ColumnOf(TDBGrid* G, const QString& Field)
{
    const auto& C = G->Columns();
    for (size_t i = 0; i < C.size(); ++i)
        if (C[i].FieldName.compare(Field, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// A field missing from the open query is passed over silently, so a misspelt name shows no error
// but also stores nothing.
void SetField(TDataSet* D, const char* Name, const QVariant& Value)
{
    if (TField* F = D->FindField(QLatin1String(Name)))
        F->SetValue(Value);
}

// A missing field reads as empty text, so callers cannot tell it from an empty one.
QString FieldText(TDataSet* D, const char* Name)
{
    const TField* F = D->FindField(QLatin1String(Name));
    return F ? F->AsString() : QString();
}

// A row whose name field is empty is discarded without a message.
void DiscardWithoutName(TDataSet* D, const char* NameField)
{
    // A name made only of spaces counts as empty. Cancel drops the row, and Abort then leaves the
    // hook by an exception, so that neither the time stamp after this call nor the post itself
    // runs.
    if (FieldText(D, NameField).trimmed().isEmpty()) {
        D->Cancel();
        Abort();
    }
}

// The local day without a time, for date_created. The change stamps use NowUTC instead, so the two
// kinds of field must not be compared directly.
TDateTime ConfigToday()
{
    return Date();
}

} // namespace

QVBoxLayout* ConfigPageLayout(QWidget* Page)
{
    // A page that already has a vertical box gets the editor appended to it, and repeated calls
    // return the same layout. A page without a layout gets a new one; each call on a page with
    // another kind adds a further box.
    if (auto* L = qobject_cast<QVBoxLayout*>(Page->layout()))
        return L;
    if (Page->layout()) {
        // A page with a layout of another kind gets a box for the editor.
        auto* Box = new QWidget(Page);
        Page->layout()->addWidget(Box);
        return new QVBoxLayout(Box);
    }
    return new QVBoxLayout(Page);
}

int MasterDataIconImage(const QVariant& Value, int ImageCount, int FirstDrawn)
{
    bool Ok = false;
    // With 20 images and FirstDrawn 8: "7" gives -1, "8" gives 8, and "25" is limited to the last
    // image, 19. Empty text and text that is not a number give -1, which the caller takes as
    // nothing to draw.
    const int V = Value.toString().toInt(&Ok);
    if (!Ok || V < FirstDrawn || ImageCount <= 0)
        return -1;
    return qMin(V, ImageCount - 1);
}

// ============================================================ set-up

TConfigMasterData::TConfigMasterData(QWidget* Dialog) : QObject(Dialog), FDialog(Dialog)
{
    qryProjecttypes = std::make_unique<TADODataSet>();
    qryTemplategroups = std::make_unique<TADODataSet>();
    qryTemplates = std::make_unique<TADODataSet>();
    qryTextphrases = std::make_unique<TADODataSet>();
    qryTodoCategories = std::make_unique<TADODataSet>();
    qryDocumentfolders = std::make_unique<TADODataSet>();
    // The list query joins templates with projecttypes to get the icon, so the one table that
    // edits go to is named here.
    qryTemplates->SetUpdateTable(QStringLiteral("templates"));
    // The hooks are in place before a source or grid can post a row, so no row is stored without
    // its stamp.
    SetHooks();
    dsProjecttypes = new TDataSource(this);
    dsTemplategroups = new TDataSource(this);
    dsTemplates = new TDataSource(this);
    dsTextphrases = new TDataSource(this);
    dsTodoCategories = new TDataSource(this);
    dsDocumentfolders = new TDataSource(this);
    dsProjecttypes->SetDataSet(qryProjecttypes.get());
    dsTemplategroups->SetDataSet(qryTemplategroups.get());
    dsTemplates->SetDataSet(qryTemplates.get());
    dsTextphrases->SetDataSet(qryTextphrases.get());
    dsTodoCategories->SetDataSet(qryTodoCategories.get());
    dsDocumentfolders->SetDataSet(qryDocumentfolders.get());

    // Pages are found by object name, so renaming one in the dialog drops its editor without an
    // error. The grid and buttons of a page that is not there are never made, which is why later
    // methods test those pointers for null.
    auto Page = [Dialog](const char* Name) { return Dialog->findChild<QWidget*>(QLatin1String(Name)); };
    if (QWidget* P = Page("tsProjekttyp"))
        BuildProjecttypes(P);
    if (QWidget* P = Page("tstemplates"))
        BuildTemplates(P);
    if (QWidget* P = Page("tsTextBausteine"))
        BuildTextphrases(P);
    if (QWidget* P = Page("tsTodoCategories"))
        BuildCategories(P);
    if (QWidget* P = Page("tsDMS"))
        BuildDocumentfolders(P);

    for (TDataSource* S : {dsProjecttypes, dsTemplategroups, dsTemplates, dsTextphrases, dsTodoCategories,
                           dsDocumentfolders}) {
        // Moving to another row and entering or leaving the edit state both alter which buttons
        // apply, so both end in Changed.
        connect(S, &TDataSource::RowChanged, this, [this] { Changed(); });
        connect(S, &TDataSource::StateChanged, this, [this] { Changed(); });
    }
    // A finished cell edit is stored at once.
    for (TDBGrid* G : {gridProjecttypes, gridTemplategroups, gridTemplates, gridTextphrases, gridTodoCategories,
                       gridDocumentfolders}) {
        if (!G)
            continue;
        // An editor is closed by the delegate that made it. The grid's own delegate serves the
        // plain columns and the column delegates the others, so the handler has to be connected to
        // each of them.
        QList<QAbstractItemDelegate*> Delegates{G->itemDelegate()};
        for (int c = 0; c < G->model()->columnCount(); ++c)
            if (QAbstractItemDelegate* D = G->itemDelegateForColumn(c))
                Delegates << D;
        // The connection is queued, so the post runs after the view has finished with its editor.
        // Posting a template reads the list again, which should not happen while the view is still
        // closing the cell.
        for (QAbstractItemDelegate* D : Delegates)
            connect(D, &QAbstractItemDelegate::closeEditor, this, [this, G] {
                TDataSource* S = G->DataSource();
                // closeEditor also comes when nothing was changed, and the row may have been
                // posted or cancelled before the queued call runs. Only a row still in edit state
                // is stored.
                if (!S || !S->Editing())
                    return;
                if (G != gridTemplates) {
                    S->Post();
                    return;
                }
                // A template that cannot be stored yet stays in edit state
                // without a message, until OK or the next store.
                try {
                    qryTemplates->Post();
                } catch (const Exception&) {
                }
            }, Qt::QueuedConnection);
        // The filter is set on every grid that exists; eventFilter itself picks out the two
        // template grids.
        G->installEventFilter(this);
    }
    // Both signals are needed: moving the cursor and re-reading the data can each put another
    // group in front. A repeated call does no harm, since TemplategroupChanged reads the templates
    // only when the key differs from FCurrentGroup.
    connect(dsTemplategroups, &TDataSource::RowChanged, this, [this] { TemplategroupChanged(); });
    connect(dsTemplategroups, &TDataSource::DataSetChanged, this, [this] { TemplategroupChanged(); });
}

bool TConfigMasterData::eventFilter(QObject* Watched, QEvent* Event)
{
    // The template grids get a new row when the cursor moves past their last one.
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Down
        && (Watched == gridTemplategroups || Watched == gridTemplates)) {
        TDBGrid* G = static_cast<TDBGrid*>(Watched);
        TDataSource* S = G->DataSource();
        // The edit triggers stand for the user's right here, because UpdateControls sets them from
        // it. Rows count from 0, so with five rows the key adds one when row 4 is current. During
        // an edit Down keeps its usual meaning.
        if (G->editTriggers() != QAbstractItemView::NoEditTriggers && S->Active() && !S->Editing()
            && S->CurrentRow() == S->RowCount() - 1) {
            if (G == gridTemplategroups)
                AddTemplategroup();
            else
                AddTemplate();
            // The key is used up here; passed on, it would also move the cursor in the grid.
            return true;
        }
    }
    return QObject::eventFilter(Watched, Event);
}

// The datasets are members and go as soon as this body ends, whereas the sources are child objects
// that the QObject base class deletes later. Without the loop the sources would for a while point
// to datasets that no longer exist.
TConfigMasterData::~TConfigMasterData()
{
    // The links go before their datasets.
    for (TDataSource* S : {dsProjecttypes, dsTemplategroups, dsTemplates, dsTextphrases, dsTodoCategories,
                           dsDocumentfolders})
        S->SetDataSet(nullptr);
}

// Sets what happens around storing a row. The hooks belong to the datasets, so they run for a post
// from a cell editor, from a button or from PostEdits alike.
void TConfigMasterData::SetHooks()
{
    qryProjecttypes->BeforePost = [](TDataSet* D) {
        // Must stand before the stamp: a discarded row leaves the hook here. The new rows of both
        // lists start with the name "Neu", so only a name that the user cleared leads to this.
        DiscardWithoutName(D, "typename");
        SetField(D, "LastChange", VarFromDateTime(NowUTC()));
    };
    qryTodoCategories->BeforePost = [](TDataSet* D) {
        DiscardWithoutName(D, "categoryname");
        SetField(D, "lastchange", VarFromDateTime(NowUTC()));
    };
    for (TADODataSet* Q : {qryTemplategroups.get(), qryTextphrases.get(), qryDocumentfolders.get()})
        Q->BeforePost = [](TDataSet* D) { SetField(D, "lastchange", VarFromDateTime(NowUTC())); };
    qryTemplates->BeforePost = [](TDataSet* D) {
        // The template list joins on projecttype_nr, so a template stored without a type would
        // match no row and vanish from the grid. The default type keeps it in the list.
        if (FieldText(D, "projecttype_nr").isEmpty())
            SetField(D, "projecttype_nr", QString::fromLatin1(DefaultProjecttype_Nr));
        SetField(D, "LastChange", VarFromDateTime(NowUTC()));
    };
    // After a template is stored the list is read again (the icon of its
    // project type comes with it), on the stored row.
    qryTemplates->AfterPost = [this](TDataSet* D) {
        // The key is read before the query runs again, since the re-read replaces the current row.
        // FOpening prevents a second re-read when a post happens while a list is being opened.
        if (!FOpening)
            OpenTemplateList(FieldText(D, "template_nr"));
    };
}

void TConfigMasterData::BuildProjecttypes(QWidget* Page)
{
    QVBoxLayout* L = ConfigPageLayout(Page);
    auto* Bar = new QHBoxLayout;
    btnProjecttypeNew = Button(Page, Bar, "btnProjecttypeNew", QStringLiteral("Neu"),
                               QStringLiteral("Neuen Projekttyp hinzufügen"));
    btnProjecttypeDelete = Button(Page, Bar, "btnProjecttypeDelete", QStringLiteral("Löschen"),
                                  QStringLiteral("Projekttyp löschen"));
    btnProjecttypePrint = Button(Page, Bar, "btnProjecttypePrint", QStringLiteral("Drucken"),
                                 QStringLiteral("Projekttypen drucken"));
    Bar->addStretch();
    L->addLayout(Bar);
    gridProjecttypes = Grid(Page, "gridProjecttypes", dsProjecttypes,
                            {Col("Icon", QStringLiteral("Symbol"), 50), Col("typename", QStringLiteral("Bezeichnung"), 160),
                             Col("description", QStringLiteral("Beschreibung"), 260),
                             Col("active", QStringLiteral("Aktiv"), 50)});
    // Delegates are set by column number, so these calls must follow a change to the order of the
    // columns above. Icons below 8 are left blank here.
    gridProjecttypes->setItemDelegateForColumn(0, new TIconDelegate(8, gridProjecttypes));
    gridProjecttypes->setItemDelegateForColumn(3, new TBoolDelegate(gridProjecttypes));
    L->addWidget(gridProjecttypes, 1);
    connect(btnProjecttypeNew, &QPushButton::clicked, this, [this] { AddProjecttype(); });
    connect(btnProjecttypeDelete, &QPushButton::clicked, this, [this] { DeleteProjecttype(); });
    connect(btnProjecttypePrint, &QPushButton::clicked, this, [this] { PrintProjecttypes(); });
    // The icon cell has no editor, so its click starts the change. It asks for the edit right
    // itself, because the edit triggers do not hold back a click.
    connect(gridProjecttypes, &QAbstractItemView::clicked, this, [this](const QModelIndex& I) {
        if (I.column() == 0 && HasRight(rProjecttypeEdit))
            EditProjecttypeIcon();
    });
}

void TConfigMasterData::BuildTemplates(QWidget* Page)
{
    QVBoxLayout* L = ConfigPageLayout(Page);
    auto* Groups = new QGroupBox(QStringLiteral("Vorlagen"), Page);
    Groups->setObjectName(QStringLiteral("gbTemplategroups"));
    auto* GL = new QVBoxLayout(Groups);
    auto* GBar = new QHBoxLayout;
    btnTemplategroupNew = Button(Groups, GBar, "btnTemplategroupNew", QStringLiteral("Neu"),
                                 QStringLiteral("Neue Projektvorlage hinzufügen"));
    btnTemplategroupDelete = Button(Groups, GBar, "btnTemplategroupDelete", QStringLiteral("Löschen"),
                                    QStringLiteral("Projektvorlage entfernen"));
    GBar->addStretch();
    GL->addLayout(GBar);
    gridTemplategroups = Grid(Groups, "gridTemplategroups", dsTemplategroups,
                              {Col("templategroupname", QStringLiteral("Bezeichnung"), 200)});
    GL->addWidget(gridTemplategroups);
    L->addWidget(Groups, 1);

    gbTemplates = new QGroupBox(QStringLiteral("Vorlagenprojekte"), Page);
    gbTemplates->setObjectName(QStringLiteral("gbTemplates"));
    auto* TL = new QVBoxLayout(gbTemplates);
    auto* TBar = new QHBoxLayout;
    btnTemplateNew = Button(gbTemplates, TBar, "btnTemplateNew", QStringLiteral("Neu"),
                            QStringLiteral("Neues Vorlageprojekt hinzufügen"));
    btnTemplateDelete = Button(gbTemplates, TBar, "btnTemplateDelete", QStringLiteral("Löschen"),
                               QStringLiteral("Vorlageprojekt entfernen"));
    btnTemplateUp = Button(gbTemplates, TBar, "btnTemplateUp", QStringLiteral("Nach oben"),
                           QStringLiteral("In Reihenfolge nach Oben verschieben"));
    btnTemplateDown = Button(gbTemplates, TBar, "btnTemplateDown", QStringLiteral("Nach unten"),
                             QStringLiteral("In Reihenfolge nach Unten verschieben"));
    btnTemplatePrint = Button(gbTemplates, TBar, "btnTemplatePrint", QStringLiteral("Drucken"),
                              QStringLiteral("Vorlagenzuordnung drucken"));
    TBar->addStretch();
    TL->addLayout(TBar);
    gridTemplates = Grid(gbTemplates, "gridTemplates", dsTemplates,
                         {Col("icon", QStringLiteral("."), 24), Col("projecttype_nr", QStringLiteral("Projekttyp "), 120),
                          Col("templateorder", QStringLiteral("Reihenfolge"), 40),
                          Col("templatename", QStringLiteral("Name"), 160),
                          Col("FlatratePrice", QStringLiteral("Pauschalpreis "), 70),
                          Col("BillingUnit", QStringLiteral("Einheit "), 50),
                          Col("AccountPartialBillingUnit", QStringLiteral("AngefangeneEinheit "), 60),
                          Col("PricePerBillingUnit", QStringLiteral("Preis "), 60),
                          Col("GetPriceFrom", QStringLiteral("Preismodus "), 60),
                          Col("NotAccountable", QStringLiteral("Nicht verrechenbar "), 60),
                          Col("description", QStringLiteral("Beschreibung"), 200)});
    // Column 2 is templateorder. The user changes it through the up and down buttons, not as a
    // number, but the query sorts by it.
    gridTemplates->setColumnHidden(2, true);
    // The limit is 11 here against 8 in the project-type grid, so a type with icon 8, 9 or 10
    // shows its symbol there and a blank cell here.
    gridTemplates->setItemDelegateForColumn(0, new TIconDelegate(11, gridTemplates));
    // The column stores the type's key and shows its name. The lists start empty and are filled by
    // Refresh, since the types may change while the dialog is open.
    auto* Types = new TChoiceDelegate({}, {}, gridTemplates);
    Types->Refresh = [this](TChoiceDelegate& D) {
        D.FCodes.clear();
        D.FTexts.clear();
        // With the project types closed the lists stay empty and the column shows nothing.
        // ShowPage and OpenTemplates therefore open the types before the groups.
        if (!qryProjecttypes->Active())
            return;
        // The rows as the project-type grid shows them.
        for (int r = 0; r < dsProjecttypes->RowCount(); ++r) {
            // Key and name are added in pairs, which keeps the two lists in step. OpenProjecttypes
            // leaves out deleted types and the default type, so templates with one of those show
            // an empty type cell.
            D.FCodes << dsProjecttypes->RowText(r, qryProjecttypes->FieldByName(QStringLiteral("projecttype_nr"))->Index());
            D.FTexts << dsProjecttypes->RowText(r, qryProjecttypes->FieldByName(QStringLiteral("typename"))->Index());
        }
    };
    gridTemplates->setItemDelegateForColumn(1, Types);
    TL->addWidget(gridTemplates, 1);
    L->addWidget(gbTemplates, 2);

    pmTemplategroups = new QMenu(gridTemplategroups);
    pmTemplategroups->setObjectName(QStringLiteral("pmTemplategroups"));
    actExportAll = pmTemplategroups->addAction(QStringLiteral("Alle Exportieren"));
    actExportAll->setObjectName(QStringLiteral("actExportAll"));
    actExportSelected = pmTemplategroups->addAction(QStringLiteral("Ausgewählte Exportieren"));
    actExportSelected->setObjectName(QStringLiteral("actExportSelected"));
    actImport = pmTemplategroups->addAction(QStringLiteral("Importieren"));
    actImport->setObjectName(QStringLiteral("actImport"));
    gridTemplategroups->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gridTemplategroups, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        // The states are set just before the menu opens, so that its entries fit the row that is
        // current now.
        UpdateControls();
        // For a scroll area Qt gives the position relative to the viewport. Mapping it from the
        // grid itself would shift the menu by the size of the header.
        pmTemplategroups->popup(gridTemplategroups->viewport()->mapToGlobal(P));
    });
    // The argument means "current group only": false exports every group that is not deleted, true
    // the selected one.
    connect(actExportAll, &QAction::triggered, this, [this] { ExportTemplates(false); });
    connect(actExportSelected, &QAction::triggered, this, [this] { ExportTemplates(true); });
    connect(actImport, &QAction::triggered, this, [this] { ImportTemplates(); });
    connect(btnTemplategroupNew, &QPushButton::clicked, this, [this] { AddTemplategroup(); });
    connect(btnTemplategroupDelete, &QPushButton::clicked, this, [this] { DeleteTemplategroup(); });
    connect(btnTemplateNew, &QPushButton::clicked, this, [this] { AddTemplate(); });
    connect(btnTemplateDelete, &QPushButton::clicked, this, [this] { DeleteTemplate(); });
    connect(btnTemplateUp, &QPushButton::clicked, this, [this] { MoveTemplate(true); });
    connect(btnTemplateDown, &QPushButton::clicked, this, [this] { MoveTemplate(false); });
    connect(btnTemplatePrint, &QPushButton::clicked, this, [this] { PrintTemplates(); });
}

void TConfigMasterData::BuildTextphrases(QWidget* Page)
{
    QVBoxLayout* L = ConfigPageLayout(Page);
    auto* Bar = new QHBoxLayout;
    btnTextphraseNew = Button(Page, Bar, "btnTextphraseNew", QStringLiteral("Neu"),
                              QStringLiteral("Neuen Textbaustein hinzufügen"));
    btnTextphraseDelete = Button(Page, Bar, "btnTextphraseDelete", QStringLiteral("Löschen"),
                                 QStringLiteral("Textbaustein löschen"));
    Bar->addStretch();
    L->addLayout(Bar);
    // The group column shows the longest group's name whole, beside the grid
    // line that takes a pixel of the column.
    int GroupWidth = 120;
    // The width is asked of the page's own style and font, so it fits other themes and font sizes.
    // The widest group name wins, and 120 remains the least.
    QStyleOptionViewItem Cell;
    Cell.initFrom(Page);
    Cell.font = Page->font();
    Cell.features = QStyleOptionViewItem::HasDisplay;
    for (const QString& Group : TextphraseGroups) {
        Cell.text = Group;
        GroupWidth = std::max(GroupWidth, Page->style()->sizeFromContents(QStyle::CT_ItemViewItem, &Cell, QSize(), Page).width() + 1);
    }
    gridTextphrases = Grid(Page, "gridTextphrases", dsTextphrases,
                           {Col("groupid", QStringLiteral("Gruppe"), GroupWidth), Col("shortcut", QStringLiteral("Kürzel"), 80),
                            Col("textphrase", QStringLiteral("Text"), 300), Col("isglobal", QStringLiteral("Öffentlich"), 60)});
    QStringList Codes;
    for (int i = 0; i < TextphraseGroups.size(); ++i)
        Codes << QString::number(i);
    gridTextphrases->setItemDelegateForColumn(0, new TChoiceDelegate(Codes, TextphraseGroups, gridTextphrases));
    gridTextphrases->setItemDelegateForColumn(2, new TMemoDelegate(gridTextphrases));
    gridTextphrases->setItemDelegateForColumn(3, new TBoolDelegate(gridTextphrases));
    L->addWidget(gridTextphrases, 1);
    connect(btnTextphraseNew, &QPushButton::clicked, this, [this] { AddTextphrase(); });
    connect(btnTextphraseDelete, &QPushButton::clicked, this, [this] { DeleteTextphrase(); });
}

void TConfigMasterData::BuildCategories(QWidget* Page)
{
    QVBoxLayout* L = ConfigPageLayout(Page);
    auto* Bar = new QHBoxLayout;
    btnCategoryNew = Button(Page, Bar, "btnCategoryNew", QStringLiteral("Neu"), QStringLiteral("Neue Kategorie hinzufügen"));
    btnCategoryDelete = Button(Page, Bar, "btnCategoryDelete", QStringLiteral("Löschen"), QStringLiteral("Kategorie löschen"));
    btnCategoryPrint = Button(Page, Bar, "btnCategoryPrint", QStringLiteral("Drucken"),
                              QStringLiteral("Aufgabenkategorien drucken"));
    Bar->addStretch();
    L->addLayout(Bar);
    gridTodoCategories = Grid(Page, "gridTodoCategories", dsTodoCategories,
                              {Col("color", QStringLiteral("Farbe"), 50), Col("categoryname", QStringLiteral("Bezeichnung"), 160),
                               Col("comment", QStringLiteral("Beschreibung"), 260), Col("active", QStringLiteral("Aktiv"), 50)});
    gridTodoCategories->setItemDelegateForColumn(0, new TColorDelegate(gridTodoCategories));
    // The row's key is compared exactly with the stored default. The test for an empty default
    // comes first, as otherwise a row without a key would match it and turn bold.
    gridTodoCategories->setItemDelegateForColumn(1, new TBoldDelegate([this](int Row) {
        const TField* F = qryTodoCategories->FindField(QStringLiteral("todocategory_nr"));
        return F && Configuration && !Configuration->TodoDefaultCategory_Nr.isEmpty()
               && dsTodoCategories->RowText(Row, F->Index()) == Configuration->TodoDefaultCategory_Nr;
    }, gridTodoCategories));
    gridTodoCategories->setItemDelegateForColumn(3, new TBoolDelegate(gridTodoCategories));
    L->addWidget(gridTodoCategories, 1);

    pmCategories = new QMenu(gridTodoCategories);
    pmCategories->setObjectName(QStringLiteral("pmCategories"));
    actSetDefaultCategory = pmCategories->addAction(QStringLiteral("Als Standardkategorie setzen"));
    actSetDefaultCategory->setObjectName(QStringLiteral("actSetDefaultCategory"));
    actNoDefaultCategory = pmCategories->addAction(QStringLiteral("Keine Standardkategorie verwenden"));
    actNoDefaultCategory->setObjectName(QStringLiteral("actNoDefaultCategory"));
    gridTodoCategories->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gridTodoCategories, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        UpdateControls();
        pmCategories->popup(gridTodoCategories->viewport()->mapToGlobal(P));
    });
    connect(actSetDefaultCategory, &QAction::triggered, this, [this] { SetDefaultCategory(); });
    connect(actNoDefaultCategory, &QAction::triggered, this, [this] { NoDefaultCategory(); });
    connect(btnCategoryNew, &QPushButton::clicked, this, [this] { AddCategory(); });
    connect(btnCategoryDelete, &QPushButton::clicked, this, [this] { DeleteCategory(); });
    connect(btnCategoryPrint, &QPushButton::clicked, this, [this] { PrintCategories(); });
    // Like the icon of a project type, the colour cell has no editor; the click opens the colour
    // dialog, and only with the edit right.
    connect(gridTodoCategories, &QAbstractItemView::clicked, this, [this](const QModelIndex& I) {
        if (I.column() == 0 && HasRight(rCategoryEdit))
            EditCategoryColor();
    });
}

void TConfigMasterData::BuildDocumentfolders(QWidget* Page)
{
    QVBoxLayout* L = ConfigPageLayout(Page);
    auto* Box = new QGroupBox(QStringLiteral("Zentrale Ordner"), Page);
    Box->setObjectName(QStringLiteral("gbDocumentfolders"));
    auto* BL = new QVBoxLayout(Box);
    auto* Bar = new QHBoxLayout;
    btnDocumentfolderNew = Button(Box, Bar, "btnDocumentfolderNew", QStringLiteral("Neu"),
                                  QStringLiteral("Neuen Ordner hinzufügen"));
    btnDocumentfolderDelete = Button(Box, Bar, "btnDocumentfolderDelete", QStringLiteral("Löschen"),
                                     QStringLiteral("Ordner löschen"));
    Bar->addStretch();
    BL->addLayout(Bar);
    // The grid's parent has to be the group box: UpdateControls reaches the box through
    // parentWidget() to switch the whole editor with the document module.
    gridDocumentfolders = Grid(Box, "gridDocumentfolders", dsDocumentfolders,
                               {Col("foldername", QStringLiteral("Name"), 180), Col("comment", QStringLiteral("Kommentar"), 280)});
    gridDocumentfolders->setItemDelegateForColumn(1, new TMemoDelegate(gridDocumentfolders));
    BL->addWidget(gridDocumentfolders, 1);
    L->addWidget(Box, 1);
    connect(btnDocumentfolderNew, &QPushButton::clicked, this, [this] { AddDocumentfolder(); });
    connect(btnDocumentfolderDelete, &QPushButton::clicked, this, [this] { DeleteDocumentfolder(); });
}

// ============================================================ opening

void TConfigMasterData::ShowPage(QWidget* Page)
{
    if (!Page)
        return;
    // The query runs again on each visit, so the page shows the current rows of the database. A
    // page with another name only has the controls refreshed.
    const QString N = Page->objectName();
    if (N == QLatin1String("tsProjekttyp")) {
        OpenProjecttypes();
    } else if (N == QLatin1String("tstemplates")) {
        OpenProjecttypes();   // the names of the template grid's types
        OpenTemplategroups();
    } else if (N == QLatin1String("tsTextBausteine")) {
        OpenTextphrases();
    } else if (N == QLatin1String("tsTodoCategories")) {
        OpenCategories();
    } else if (N == QLatin1String("tsDMS")) {
        OpenDocumentfolders();
    }
    UpdateControls();
}

namespace {
// Runs a query on the main connection. An error is shown to the user and returned as false, so no
// exception reaches the page change that asked for the list.
bool OpenOnMain(TADODataSet* D, const QString& SQL, const QVariantList& Params = {})
{
    D->SetConnection(MainConnection);
    try {
        return OpenDataSetSQL(D, SQL, Params);
    } catch (const Exception& E) {
        ShowErrorDialog(E.Message(), QStringLiteral("Datenbankfehler"));
        return false;
    }
}
} // namespace

void TConfigMasterData::OpenProjecttypes()
{
    // The default type is kept out, so it can be neither edited nor deleted on the page, although
    // templates may carry its key.
    OpenOnMain(qryProjecttypes.get(),
               QStringLiteral("select * from projecttypes where projecttype_nr <> ? and storniert is null order by ")
                   + SQLNameOrder("typename"),
               {QString::fromLatin1(DefaultProjecttype_Nr)});
}

void TConfigMasterData::OpenTemplategroups()
{
    // The group shown before is remembered and looked up again below, so re-reading the list does
    // not throw the user back to the first row. FOpening keeps TemplategroupChanged quiet while
    // the cursor passes over other groups.
    const QString Kept = FCurrentGroup;
    FOpening = true;
    OpenOnMain(qryTemplategroups.get(),
               QStringLiteral("select * from templategroups where storniert is null order by ")
                   + SQLNameOrder("templategroupname"));
    if (!Kept.isEmpty())
        qryTemplategroups->Locate(QStringLiteral("templategroup_nr"), {Kept});
    dsTemplategroups->DataChanged();
    FOpening = false;
    // Clearing the key makes the following call see a difference even when the same group is
    // current again; otherwise the templates would not be read anew.
    FCurrentGroup.clear();
    TemplategroupChanged();
}

void TConfigMasterData::OpenTemplates(const QString& TemplateGroup_nr)
{
    OpenProjecttypes();
    // The wanted key is handed over in FCurrentGroup: OpenTemplategroups takes it as the group to
    // keep and looks it up. Afterwards FCurrentGroup holds the group that really is current.
    FCurrentGroup = TemplateGroup_nr;
    OpenTemplategroups();
    // Letter case is ignored because the caller may write the same GUID in another case than the
    // database.
    if (FCurrentGroup.compare(TemplateGroup_nr, Qt::CaseInsensitive) != 0 && qryTemplategroups->Active()) {
        // No group has that key: the first group.
        qryTemplategroups->First();
        // Announces the new row. FOpening is off by now, so the signal leads to
        // TemplategroupChanged, which reads the templates of the first group.
        dsTemplategroups->DataChanged();
    }
}

void TConfigMasterData::OpenTemplateList(const QString& KeepTemplate_nr)
{
    // FOpening is a simple flag and not a counter: this method switches it off at its end. It must
    // therefore not be called inside another section that relies on the flag.
    FOpening = true;
    // The comma join keeps only templates whose project type exists in projecttypes. The type need
    // not be active or undeleted for that, since its storniert field is not tested.
    OpenOnMain(qryTemplates.get(),
               QStringLiteral("select templates.*, projecttypes.icon from templates, projecttypes "
                              "where templategroup_nr = ? and templates.storniert is null "
                              "and templates.projecttype_nr = projecttypes.projecttype_nr order by templateorder"),
               {FCurrentGroup});
    if (!KeepTemplate_nr.isEmpty() && qryTemplates->Active())
        qryTemplates->Locate(QStringLiteral("template_nr"), {KeepTemplate_nr});
    // Switched off before DataChanged, so that handlers started by the signal find the list in its
    // final state and do their work.
    FOpening = false;
    dsTemplates->DataChanged();
}

void TConfigMasterData::OpenTextphrases()
{
    // The list holds the user's own phrases, those without a creator and those open to everyone.
    // An isglobal that was never set counts as open to everyone.
    OpenOnMain(qryTextphrases.get(),
               QStringLiteral("select * from textphrases where storniert is null and (creator_nr = ? or "
                              "creator_nr is null or isglobal = 1 or isglobal is null) order by groupid"),
               {CurrentUserNr});
}

void TConfigMasterData::OpenCategories()
{
    OpenOnMain(qryTodoCategories.get(),
               QStringLiteral("select * from todocategory where todocategory_nr <> ? and storniert is null "
                              "order by ") + SQLNameOrder("categoryname"),
               {QString::fromLatin1(NoTodoCategory_Nr)});
}

void TConfigMasterData::OpenDocumentfolders()
{
    OpenOnMain(qryDocumentfolders.get(),
               QStringLiteral("select * from documentfolders where storniert is null order by ")
                   + SQLNameOrder("foldername"));
}

void TConfigMasterData::TemplategroupChanged()
{
    // During an opening the current row is only passing, and a closed dataset has no row to
    // follow.
    if (FOpening || !qryTemplategroups->Active())
        return;
    // While a group is being edited the key counts as empty, so a group that is not yet stored
    // does not switch the template list. After the post the signal comes again, now with a key,
    // and the templates follow.
    const QString Key = dsTemplategroups->Editing() ? QString() : CurrentKey(qryTemplategroups.get(), "templategroup_nr");
    if (!Key.isEmpty() && Key != FCurrentGroup) {
        FCurrentGroup = Key;
        OpenTemplateList(QString());
    }
    UpdateTemplatesCaption();
    Changed();
}

void TConfigMasterData::UpdateTemplatesCaption()
{
    if (!gbTemplates)
        return;
    const QString Name = qryTemplategroups->Active() && !qryTemplategroups->IsEmpty()
                             ? FieldText(qryTemplategroups.get(), "templategroupname")
                             : QString();
    // A group box takes "&" as the mark of a shortcut letter, so it is doubled: a group "A&B" is
    // passed as "A&&B" and appears as "A&B". The change is made on a copy, which leaves the
    // group's stored name alone.
    gbTemplates->setTitle(Name.isEmpty() ? QStringLiteral("Vorlagenprojekte")
                                         : QStringLiteral("Vorlagenprojekte von Vorlage \"")
                                               + QString(Name).replace(u'&', QStringLiteral("&&")) + u'"');
}

QString TConfigMasterData::CurrentKey(TADODataSet* DataSet, const char* KeyField) const
{
    // An empty result stands for a closed dataset, an empty list or a row without a key. Callers
    // take all three as "nothing selected".
    if (!DataSet->Active() || DataSet->IsEmpty())
        return {};
    return FieldText(DataSet, KeyField);
}

void TConfigMasterData::Changed()
{
    // The controls come first, so that the listener already finds them in their new state.
    UpdateControls();
    if (OnChanged)
        OnChanged();
}

void TConfigMasterData::PostEdits()
{
    // Stores rows that are still in edit state. Types and groups come before the templates, which
    // refer to both by key.
    for (TDataSource* S : {dsProjecttypes, dsTemplategroups, dsTemplates, dsTodoCategories})
        S->Post();
}

// ============================================================ rights

void TConfigMasterData::UpdateControls()
{
    // These helpers accept a null widget, since a page that the dialog does not have leaves its
    // controls unmade.
    auto Enable = [](QWidget* W, bool On) {
        if (W)
            W->setEnabled(On);
    };
    auto Rows = [](TADODataSet* D) { return D->Active() && !D->IsEmpty(); };
    auto Editable = [](TDBGrid* G, bool On) {
        if (G)
            G->setEditTriggers(On ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                        | QAbstractItemView::AnyKeyPressed
                                  : QAbstractItemView::NoEditTriggers);
    };
    // While a row is being edited, neither another row can be added nor one deleted; both open up
    // again once it is posted or cancelled.
    const bool TypeEdit = dsProjecttypes->Editing();
    Enable(btnProjecttypeNew, HasRight(rProjecttypeNew) && !TypeEdit);
    Enable(btnProjecttypeDelete, HasRight(rProjecttypeDelete) && Rows(qryProjecttypes.get()) && !TypeEdit);
    // Two rights are handed over in one string, separated by ";". The same form is used for the
    // other grids.
    Editable(gridProjecttypes, HasRight(rProjecttypeEdit + u';' + rProjecttypeNew));

    const bool TemplateNew = HasRight(rTemplateNew);
    const bool TemplateEdit = HasRight(rTemplateEdit + u';' + rTemplateNew);
    const bool HasTemplate = Rows(qryTemplates.get()) && !CurrentKey(qryTemplates.get(), "template_nr").isEmpty();
    // Without a current group a template would have no group key, so the add button depends on it;
    // AddTemplate tests the same condition again for the Down key.
    const bool HasGroup = !CurrentKey(qryTemplategroups.get(), "templategroup_nr").isEmpty();
    Enable(btnTemplategroupNew, TemplateNew);
    Enable(btnTemplategroupDelete, HasRight(rTemplateDelete) && Rows(qryTemplategroups.get()));
    Editable(gridTemplategroups, TemplateEdit);
    Enable(btnTemplateNew, TemplateEdit && HasGroup);
    Enable(btnTemplateDelete, HasRight(rTemplateDelete) && HasTemplate);
    Enable(btnTemplateUp, HasTemplate);
    Enable(btnTemplateDown, HasTemplate);
    Editable(gridTemplates, TemplateEdit);
    // The three menu entries are made together in BuildTemplates, so testing one of them is
    // enough. Exporting everything also needs a current group, because ExportTemplates gives up
    // without one.
    if (actExportAll) {
        actExportAll->setEnabled(HasGroup);
        actExportSelected->setEnabled(HasGroup);
    }
    if (gridTemplates)
        gridTemplates->setColumnHidden(ColumnOf(gridTemplates, QStringLiteral("BillingUnit")), !HasRight(rPricesVisible));

    Enable(btnTextphraseNew, HasRight(rTextphraseNew));
    Enable(btnTextphraseDelete, HasRight(rTextphraseDelete) && Rows(qryTextphrases.get()));
    Editable(gridTextphrases, HasRight(rTextphraseEdit + u';' + rTextphraseNew));

    const bool CatEdit = dsTodoCategories->Editing();
    Enable(btnCategoryNew, HasRight(rCategoryNew) && !CatEdit);
    Enable(btnCategoryDelete, HasRight(rCategoryDelete) && Rows(qryTodoCategories.get()) && !CatEdit);
    Editable(gridTodoCategories, HasRight(rCategoryEdit + u';' + rCategoryNew));
    if (actSetDefaultCategory && Configuration) {
        const QString Key = CurrentKey(qryTodoCategories.get(), "todocategory_nr");
        // Offered only where it would change something: on a stored row that is not yet the
        // default.
        actSetDefaultCategory->setEnabled(!Key.isEmpty() && Key != Configuration->TodoDefaultCategory_Nr);
        // Hidden once the user has decided against a default. With an empty setting it stays
        // visible, as that decision has not been made.
        actNoDefaultCategory->setVisible(Configuration->TodoDefaultCategory_Nr != QLatin1String(NoTodoCategory_Nr));
    }

    // The folders follow the document module like the rest of their page.
    if (gridDocumentfolders)
        gridDocumentfolders->parentWidget()->setEnabled(SysConfiguration.ModuleActiveDMS);
    const bool FolderEdit = dsDocumentfolders->Editing();
    // The buttons sit in the box that was switched just above. Qt keeps the children of a disabled
    // widget disabled, so with the module off these states have no visible effect.
    Enable(btnDocumentfolderNew, HasRight(rFolderNew) && !FolderEdit);
    Enable(btnDocumentfolderDelete, HasRight(rFolderDelete) && Rows(qryDocumentfolders.get()) && !FolderEdit);
    Editable(gridDocumentfolders, HasRight(rFolderEdit + u';' + rFolderNew));
}

// ============================================================ adding

bool TConfigMasterData::Append(TDataSource* Source)
{
    // Goes to the last row before appending. The result tells whether the source really is in edit
    // state; the callers stop on false, because they write fields straight afterwards.
    Source->SetCurrentRow(Source->RowCount() - 1);
    Source->Append();
    return Source->Editing();
}

void TConfigMasterData::OpenEditor(TDataSource* Source, TDBGrid* Grid, const QString& Field)
{
    // Has to come first: the grid's model must know the appended row and its preset values before
    // an index for that row can be asked for.
    Source->DataChanged();
    if (!Grid)
        return;
    Grid->setFocus();
    const int C = ColumnOf(Grid, Field);
    // A grid that is not on screen gets no cell editor. The row then stays in edit state with its
    // preset values until something posts or cancels it.
    if (C >= 0 && Grid->isVisible()) {
        const QModelIndex I = Grid->model()->index(Source->CurrentRow(), C);
        Grid->setCurrentIndex(I);
        static_cast<QAbstractItemView*>(Grid)->edit(I);
    }
}

void TConfigMasterData::AddProjecttype()
{
    if (!qryProjecttypes->Active())
        OpenProjecttypes();
    if (!Append(dsProjecttypes))
        return;
    TDataSet* D = qryProjecttypes.get();
    // The key is made here and not by the database, so it is known before the row is stored.
    SetField(D, "projecttype_nr", NewGUIDString());
    // A preset name keeps the row from being discarded by BeforePost if the user closes the editor
    // without typing.
    SetField(D, "typename", QStringLiteral("Neu"));
    SetField(D, "active", 1);
    SetField(D, "Creator_nr", CurrentUserNr);
    SetField(D, "date_created", VarFromDateTime(ConfigToday()));
    OpenEditor(dsProjecttypes, gridProjecttypes, QStringLiteral("typename"));
}

void TConfigMasterData::AddTemplategroup()
{
    if (!qryTemplategroups->Active())
        OpenTemplategroups();
    // Until the new group is posted, TemplategroupChanged sees an empty key and leaves the
    // template list on the group shown before.
    if (!Append(dsTemplategroups))
        return;
    TDataSet* D = qryTemplategroups.get();
    SetField(D, "templategroup_nr", NewGUIDString());
    SetField(D, "creator_nr", CurrentUserNr);
    SetField(D, "date_created", VarFromDateTime(ConfigToday()));
    OpenEditor(dsTemplategroups, gridTemplategroups, QStringLiteral("templategroupname"));
}

void TConfigMasterData::AddTemplate()
{
    // The Down key leads here as well and does not pass the state of the add button, so the group
    // is tested again.
    if (FCurrentGroup.isEmpty())
        return;
    // A template still being edited is stored first. If that fails, no second row is begun and the
    // user stays on the unfinished one.
    if (!dsTemplates->Post())
        return;
    if (!qryTemplates->Active())
        OpenTemplateList(QString());
    // Taken before the append: with three templates in the list the new one gets order 4 and is
    // sorted behind them.
    const int Count = qryTemplates->RecordCount();
    if (!Append(dsTemplates))
        return;
    TDataSet* D = qryTemplates.get();
    SetField(D, "template_nr", NewGUIDString());
    SetField(D, "templategroup_nr", FCurrentGroup);
    SetField(D, "templateorder", Count + 1);
    SetField(D, "creator_nr", CurrentUserNr);
    SetField(D, "date_created", VarFromDateTime(ConfigToday()));
    // A valid starting value. As the type column does not offer this type, the editor opened below
    // begins without a selection, and closing it that way keeps the default.
    SetField(D, "projecttype_nr", QString::fromLatin1(DefaultProjecttype_Nr));
    // The add button gives the row a second new key.
    SetField(D, "template_nr", NewGUIDString());
    OpenEditor(dsTemplates, gridTemplates, QStringLiteral("projecttype_nr"));
}

void TConfigMasterData::AddTextphrase()
{
    if (!qryTextphrases->Active())
        OpenTextphrases();
    if (!Append(dsTextphrases))
        return;
    TDataSet* D = qryTextphrases.get();
    SetField(D, "textphrase_nr", NewGUIDString());
    SetField(D, "textphrase", QString());
    SetField(D, "active", 1);
    // A new phrase is private: with isglobal 0 OpenTextphrases finds it only through creator_nr,
    // so other users do not see it until "Öffentlich" is set.
    SetField(D, "isglobal", 0);
    SetField(D, "groupid", 0);
    SetField(D, "lastchange", VarFromDateTime(NowUTC()));
    SetField(D, "creator_nr", CurrentUserNr);
    SetField(D, "date_created", VarFromDateTime(ConfigToday()));
    OpenEditor(dsTextphrases, gridTextphrases, QStringLiteral("textphrase"));
}

void TConfigMasterData::AddCategory()
{
    if (!qryTodoCategories->Active())
        OpenCategories();
    if (!Append(dsTodoCategories))
        return;
    TDataSet* D = qryTodoCategories.get();
    SetField(D, "todocategory_nr", NewGUIDString());
    SetField(D, "categoryname", QStringLiteral("Neu"));
    SetField(D, "active", 1);
    // The lower bound is included and the upper one is not, so the values run from 100 to
    // 16777214. 16777215 is 0xFFFFFF, pure white, and cannot come up.
    SetField(D, "color", QRandomGenerator::global()->bounded(100, 16777215));
    OpenEditor(dsTodoCategories, gridTodoCategories, QStringLiteral("categoryname"));
}

void TConfigMasterData::AddDocumentfolder()
{
    if (!qryDocumentfolders->Active())
        OpenDocumentfolders();
    if (!Append(dsDocumentfolders))
        return;
    TDataSet* D = qryDocumentfolders.get();
    SetField(D, "documentfolder_nr", NewGUIDString());
    SetField(D, "foldername", QStringLiteral("Neu"));
    SetField(D, "creator_nr", CurrentUserNr);
    SetField(D, "date_created", VarFromDateTime(ConfigToday()));
    OpenEditor(dsDocumentfolders, gridDocumentfolders, QStringLiteral("foldername"));
}

// ============================================================ deleting

bool TConfigMasterData::SoftDelete(TADODataSet* DataSet, TDataSource* Source, const char* KeyField,
                                   const QString& Question, const QString& Heading, const QString& IconName,
                                   const QString& SQL, const QVariantList& Params, const std::function<void()>& Reopen)
{
    // Shared course of the deletions: the key is needed to go on, then the user is asked, the row
    // is marked and the list re-read. False means that nothing was marked, so callers do their
    // follow-up work only after true.
    const QString Key = CurrentKey(DataSet, KeyField);
    if (Key.isEmpty())
        return false;
    if (!AskYesNoIcon(Question, Heading, {}, 0, IconName, FDialog))
        return false;
    // Params fill the question marks in their order. The names :utcnow and :now are not among
    // them; ExecSQL has to supply those two.
    if (!ExecSQL(SQL, true, nullptr, nullptr, Params))
        return false;
    // Back on the row that followed; when the last row went, its key is
    // gone after the re-query and the first row is current.
    const QString Field = QString::fromLatin1(KeyField);
    QString Next = Key;
    // RecNo counts from 1. In a list A, B, C with B deleted, 2 < 3 moves on and keeps the key of
    // C. With C deleted there is no next row, Next stays C, Locate fails below and A becomes
    // current.
    if (DataSet->RecNo() < DataSet->RecordCount()) {
        DataSet->SetRecNo(DataSet->RecNo() + 1);
        Next = DataSet->FieldByName(Field)->AsString();
    }
    // Keeps the re-read and the search for the row from showing in the grid; it is updated once,
    // when the controls are enabled again.
    Source->DisableControls();
    // Reopen must open the same dataset with a query that leaves out marked rows, otherwise the
    // deleted row would still be in the list.
    Reopen();
    if (DataSet->Active() && !DataSet->Locate(Field, {Next}))
        DataSet->First();
    Source->EnableControls();
    Changed();
    return true;
}

void TConfigMasterData::DeleteProjecttype()
{
    // Cancel comes first, so that the name in the question and the key in the parameters belong to
    // a row as it is stored and not to a half-finished edit.
    dsProjecttypes->Cancel();
    SoftDelete(qryProjecttypes.get(), dsProjecttypes, "projecttype_nr",
               Format(QStringLiteral("Projekttyp \"%s\" wirklich entfernen?"), FieldText(qryProjecttypes.get(), "typename")),
               QStringLiteral("Projekttyp löschen"), QStringLiteral("icoDelete"),
               QStringLiteral("update projecttypes set lastchange = :utcnow, storniert = :now, storniertvon_nr = ? "
                              "where projecttype_nr = ?"),
               {CurrentUserNr, CurrentKey(qryProjecttypes.get(), "projecttype_nr")}, [this] { OpenProjecttypes(); });
}

void TConfigMasterData::DeleteTemplategroup()
{
    dsTemplategroups->Cancel();
    // Read after Cancel and before SoftDelete, which moves the cursor to another group.
    const QString Key = CurrentKey(qryTemplategroups.get(), "templategroup_nr");
    if (SoftDelete(qryTemplategroups.get(), dsTemplategroups, "templategroup_nr",
                   Format(QStringLiteral("Vorlage \"%s\" wirklich entfernen?"),
                          FieldText(qryTemplategroups.get(), "templategroupname")),
                   QStringLiteral("Vorlagengruppe löschen"), QStringLiteral("icoDelete"),
                   QStringLiteral("update templategroups set lastchange = :utcnow, storniert = :now, storniertvon_nr = ? "
                                  "where templategroup_nr = ?"),
                   {CurrentUserNr, Key}, [this] {
                       // OpenTemplategroups is not used here, as it would look for the deleted
                       // group and load templates before SoftDelete has found the next row. With
                       // FOpening set, this query leaves the template list alone.
                       FOpening = true;
                       OpenOnMain(qryTemplategroups.get(), QStringLiteral("select * from templategroups where "
                                                                          "storniert is null order by ")
                                                              + SQLNameOrder("templategroupname"));
                       FOpening = false;
                   })) {
        // Forces the call below to read the templates of whichever group is current now.
        FCurrentGroup.clear();
        // With no group left TemplategroupChanged finds no key and would leave the old templates
        // on view, so their dataset is closed here.
        if (qryTemplategroups->IsEmpty())
            qryTemplates->Close();
        TemplategroupChanged();
    }
}

void TConfigMasterData::DeleteTemplate()
{
    const QString Key = CurrentKey(qryTemplates.get(), "template_nr");
    // A row still being inserted is not in the database, so there is nothing to mark.
    if (Key.isEmpty() || dsTemplates->State() == dsInsert)
        return;
    dsTemplates->Cancel();
    if (!AskYesNo(Format(QStringLiteral("Projektvorlage \"%s\" wirklich entfernen?"), FieldText(qryTemplates.get(), "templatename")),
                  QStringLiteral("Vorlage löschen")))
        return;
    if (ExecSQL(QStringLiteral("update templates set lastchange = :utcnow, storniert = :now where template_nr = ?"), true,
                nullptr, nullptr, {Key}))
        OpenTemplateList(QString());
}

void TConfigMasterData::DeleteTextphrase()
{
    dsTextphrases->Cancel();
    // Taken out before the call because the SQL parameters need it. The question shows no more
    // than the first 30 characters of the phrase, which may be long.
    const QString Key = CurrentKey(qryTextphrases.get(), "textphrase_nr");
    SoftDelete(qryTextphrases.get(), dsTextphrases, "textphrase_nr",
               Format(QStringLiteral("Wollen Sie wirklich den Textbaustein\r\n\r\n\"%s\"\r\n\r\nlöschen?"),
                      FieldText(qryTextphrases.get(), "textphrase").left(30)),
               QStringLiteral("Textbaustein löschen"), QStringLiteral("icoDelete"),
               QStringLiteral("update textphrases set lastchange = :utcnow, storniert = :now where textphrase_nr = ?"),
               {Key}, [this] { OpenTextphrases(); });
}

void TConfigMasterData::DeleteCategory()
{
    dsTodoCategories->Cancel();
    const QString Key = CurrentKey(qryTodoCategories.get(), "todocategory_nr");
    // Key is still the deleted category's here, although the dataset has moved on. If it was the
    // default, the setting is emptied, so that it does not point to a deleted category. Empty is
    // not the same as NoTodoCategory_Nr: the menu still offers to use no default.
    if (SoftDelete(qryTodoCategories.get(), dsTodoCategories, "todocategory_nr",
                   Format(QStringLiteral("Aufgabenkategorie \"%s\" löschen?"), FieldText(qryTodoCategories.get(), "categoryname")),
                   QStringLiteral("Aufgabenkategorie löschen"), QStringLiteral("icoDelete"),
                   QStringLiteral("update todocategory set lastchange = :utcnow, storniert = :now where todocategory_nr = ?"),
                   {Key}, [this] { OpenCategories(); })
        && Configuration && Configuration->TodoDefaultCategory_Nr.compare(Key, Qt::CaseInsensitive) == 0)
        Configuration->TodoDefaultCategory_Nr.clear();
}

void TConfigMasterData::DeleteDocumentfolder()
{
    dsDocumentfolders->Cancel();
    const QString Key = CurrentKey(qryDocumentfolders.get(), "documentfolder_nr");
    SoftDelete(qryDocumentfolders.get(), dsDocumentfolders, "documentfolder_nr",
               Format(QStringLiteral("Wollen Sie den zentralen Ordner \"%s\" wirklich löschen?"),
                      FieldText(qryDocumentfolders.get(), "foldername")),
               QStringLiteral("Ordner löschen"), QStringLiteral("icoDelete"),
               QStringLiteral("update documentfolders set lastchange = :utcnow, storniert = :now where documentfolder_nr = ?"),
               {Key}, [this] { OpenDocumentfolders(); });
}

// ============================================================ order, icons, colours

void TConfigMasterData::MoveTemplate(bool Up)
{
    TADODataSet* D = qryTemplates.get();
    // An edited row is stored first, since the list is read again at the end and the order is
    // taken from stored values.
    if (!dsTemplates->Post() || CurrentKey(D, "template_nr").isEmpty())
        return;
    const int Row = D->RecNo();
    const int Other = Up ? Row - 1 : Row + 1;
    // Rows count from 1, so moving the first one up gives 0 and moving the last of five down gives
    // 6; both return without a change.
    if (Other < 1 || Other > D->RecordCount())
        return;
    const QString Key = FieldText(D, "template_nr");
    const QVariant Order = D->FieldByName(QStringLiteral("templateorder"))->Value();
    // The cursor visits the neighbour only to read its key and order, and is put back before
    // anything is written.
    D->SetRecNo(Other);
    const QString OtherKey = FieldText(D, "template_nr");
    const QVariant OtherOrder = D->FieldByName(QStringLiteral("templateorder"))->Value();
    D->SetRecNo(Row);
    dsTemplates->DisableControls();
    const QString SQL = QStringLiteral("update templates set templateorder = ?, lastchange = :utcnow where template_nr = ?");
    // The two rows swap their order values. If the current row has 4 and the one above has 3,
    // moving up writes 3 to the current row and 4 to the other. The second update runs only after
    // the first has succeeded.
    const bool Ok = ExecSQL(SQL, true, nullptr, nullptr, {OtherOrder, Key})
                    && ExecSQL(SQL, true, nullptr, nullptr, {Order, OtherKey});
    // Read again whether or not the updates worked, so the grid shows what is stored. The moved
    // template stays current and can be moved further at once.
    OpenTemplateList(Key);
    dsTemplates->EnableControls();
    Q_UNUSED(Ok);
}

void TConfigMasterData::EditProjecttypeIcon()
{
    if (!qryProjecttypes->Active() || qryProjecttypes->IsEmpty())
        return;
    int Icon = qryProjecttypes->FieldByName(QStringLiteral("Icon"))->AsInteger();
    // Icon goes in as the present choice and comes back as the new one; false leaves the row
    // untouched.
    if (!ShowSymbolSelection(FDialog, Icon))
        return;
    // Set and posted at once, because no cell editor is open whose closing would store the row.
    dsProjecttypes->SetFieldText(qryProjecttypes->FieldByName(QStringLiteral("Icon"))->Index(), QString::number(Icon));
    dsProjecttypes->Post();
}

void TConfigMasterData::EditCategoryColor()
{
    if (!qryTodoCategories->Active() || qryTodoCategories->IsEmpty())
        return;
    TField* F = qryTodoCategories->FieldByName(QStringLiteral("color"));
    QColorDialog Dialog(TColorToQColor(TColor(F->AsInteger())), FDialog);
    Dialog.setObjectName(QStringLiteral("dlgColor"));
    // Either sign of acceptance is enough: the value returned by ShowModalForm or the dialog's own
    // result.
    if (ShowModalForm(Dialog) != QDialog::Accepted && Dialog.result() != QDialog::Accepted)
        return;
    // The colour goes back as a decimal number, the form that TColorDelegate reads when it paints
    // the cell.
    dsTodoCategories->SetFieldText(F->Index(), QString::number(qint64(QColorToTColor(Dialog.currentColor()))));
    dsTodoCategories->Post();
}

void TConfigMasterData::SetDefaultCategory()
{
    const QString Key = CurrentKey(qryTodoCategories.get(), "todocategory_nr");
    if (!Configuration || Key.isEmpty())
        return;
    // Only the setting in memory is changed here. No row of the list is touched, so a repaint is
    // enough to move the bold type to the new default.
    Configuration->TodoDefaultCategory_Nr = Key;
    if (gridTodoCategories)
        gridTodoCategories->viewport()->update();
    UpdateControls();
}

void TConfigMasterData::NoDefaultCategory()
{
    if (!Configuration)
        return;
    // The special key records the decision against a default; emptying the setting would mean that
    // none has been made.
    Configuration->TodoDefaultCategory_Nr = QString::fromLatin1(NoTodoCategory_Nr);
    if (gridTodoCategories)
        gridTodoCategories->viewport()->update();
    UpdateControls();
}

// ============================================================ printing

void TConfigMasterData::RunStoredList(const QString& ReportFile)
{
    RunStoredReport(FDialog, ReportFile, true, QString(), QString(), QString(), QString(), 0, 0, 0, 0);
}

void TConfigMasterData::PrintProjecttypes()
{
    RunStoredList(QStringLiteral("KL_PROJECTTYPES.fr3"));
}

void TConfigMasterData::PrintTemplates()
{
    RunStoredList(QStringLiteral("KL_TEMPLATES.fr3"));
}

void TConfigMasterData::PrintCategories()
{
    // This list is built in code from the dataset of the grid, whereas the two lists above run
    // stored reports. The dataset is opened here if the page was not shown before.
    if (!qryTodoCategories->Active())
        OpenCategories();
    if (!CheckReportDataset(qryTodoCategories.get()))
        return;
    TKLReportOptions Options;
    Options.reporttitle = QStringLiteral("Aufgabenkategorien");
    Options.showheader = true;
    Options.orientation = TKLReportOrientation::poPortrait;
    Options.templatename = SysConfiguration.Printtemplate;
    if (!ShowReportOptions(FDialog, QStringLiteral("todocategories"), Options))
        return;
    std::unique_ptr<TfrxReport> Report;
    // Every way out of the try block has to reach EndWait: the error branch calls it before its
    // message, the normal course after the block.
    BeginWait();
    try {
        // A category still being edited is stored first, as the report reads the same dataset.
        dsTodoCategories->Post();
        Report = CreateBaseReport(FDialog, Options.reporttitle, Options.templatename, {}, {}, {}, {}, {}, {},
                                  Options.showheader, Options.orientation, Options.showsignaturefield, {},
                                  qryTodoCategories.get());
        TfrxReportPage* Page = GetReportPage(Report.get());
        TfrxBand* Header = AddColumnHeaderBand(Page, 0.7);
        AddColumnHeaderMemo(Header, QStringLiteral("Bezeichnung"), haLeft, 6, 0, baNone, 2, 8);
        // Columns are 6, 9 and 2 cm wide and start at 0, 6 and 15 cm. The header memos take their
        // left edge in report units, hence the factor, while the data memos below take it in
        // centimetres. A change must be made in both sets.
        AddColumnHeaderMemo(Header, QStringLiteral("Beschreibung"), haLeft, 9, 6 * ReportUnitsPerCm, baNone, 2, 8);
        AddColumnHeaderMemo(Header, QStringLiteral("Aktiv"), haLeft, 2, 15 * ReportUnitsPerCm, baNone, 2, 8);
        TfrxDataBand* MD = AddMasterDataBand(Report.get(), Page, QStringLiteral("sqlquery"), QString(), 6, 0.6,
                                             qryTodoCategories.get(), QStringLiteral("MasterData"));
        // "sqlquery" is the name given to the dataset when the data band was added; the
        // expressions find their fields through it, so the names have to agree.
        AddDataMemo(MD, QStringLiteral("[sqlquery.\"categoryname\"]"), haLeft, 6, 0, baNone, 2, {}, 0, false, 0);
        AddDataMemo(MD, QStringLiteral("[sqlquery.\"comment\"]"), haLeft, 9, 6, baNone, 2, {}, 0, false, 0);
        TfrxMemoView* Active = AddDataMemo(MD, QString(), haLeft, 2, 15, baNone, 2, {}, 0, false, 0);
        Active->Name = QStringLiteral("memActive");
        // This name must match the one registered just below, which is how the report finds the
        // function. It runs before the memo is printed and replaces the stored number with "Ja" or
        // "Nein".
        Active->OnBeforePrint = QStringLiteral("memActiveOnBeforePrint");
        Report->RegisterHandler(QStringLiteral("memActiveOnBeforePrint"), [](TfrxReport& R, TfrxComponent& Sender) {
            static_cast<TfrxMemoView&>(Sender).Text =
                R.Calc(QStringLiteral("<sqlquery.\"active\">")).ToInt() != 0 ? sYes : sNo;
        });
    } catch (const Exception& E) {
        EndWait();
        ShowErrorDialog(E.Message(), Options.reporttitle);
        return;
    }
    EndWait();
    ShowPrintDialog(FDialog, Report.get(), Options.reporttitle, Options.reporttitle);
}

// ============================================================ exchange files

bool TConfigMasterData::ExportTemplates(bool CurrentGroupOnly)
{
    // A current group is required even when all groups are exported, in line with the enabled
    // state of the menu entries.
    const QString Group = CurrentKey(qryTemplategroups.get(), "templategroup_nr");
    if (Group.isEmpty())
        return false;
    QString Name = sTemplateFile;
    if (CurrentGroupOnly)
        Name += u'_' + FieldText(qryTemplategroups.get(), "templategroupname");
    // The group's name is a proposal for the file, never a path.
    Name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("_"));
    // For a selected group "A/B" the proposal is "klvorlage_A_B.xml" on the desktop; for all
    // groups it is "klvorlage.xml".
    QString FileName = QDir(GetDesktopDir()).filePath(Name + QStringLiteral(".xml"));
    const QString Title = QStringLiteral("Bitte wählen Sie den Namen der Ausgabedatei für den Export");
    // A hook that is set takes the place of the native dialog. It gets the proposal in FileName
    // and returns the chosen name there; false ends the export.
    if (XMLFileDialogHook) {
        if (!XMLFileDialogHook(true, Title, sXMLFilter, QStringLiteral(".xml"), GetDesktopDir(), FileName))
            return false;
    } else {
        FileName = QFileDialog::getSaveFileName(FDialog, Title, FileName, QStringLiteral("XML-Datei (*.xml)"));
        if (FileName.isEmpty())
            return false;
        // The file dialog may return a name without an extension. A name that already ends in
        // ".XML" is left as it is.
        if (!FileName.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
            FileName += QStringLiteral(".xml");
    }
    // The export reads the tables by its own SQL, so rows still being edited must be stored first
    // to be part of the file.
    dsTemplategroups->Post();
    dsTemplates->Post();
    // The unique_ptr owns the lines and frees them on each way out; the functions below get only
    // the plain pointer and append to the same list.
    std::unique_ptr<TStringList> Lines(CreateXMLHeader(QStringLiteral("tables"), false));
    TStringList* P = Lines.get();
    // The group's key is bound into the text only after it passed as a GUID.
    const QString Where = CurrentGroupOnly && IsGUID(Group) ? QStringLiteral(" and templategroup_nr = '") + Group + u'\'' : QString();
    // The same condition serves both queries because both tables have a templategroup_nr. The
    // templates are written only after the groups have succeeded, and a failure ends the export
    // before a file is saved.
    bool Ok = TableToXML(QStringLiteral("templategroups"), P,
                         QStringLiteral("select * from templategroups where storniert is null") + Where, nullptr, false, false)
              && TableToXML(QStringLiteral("templates"), P,
                            QStringLiteral("select * from templates where storniert is null") + Where, nullptr, false, false);
    if (!Ok)
        return false;
    // Closes the "tables" element begun by CreateXMLHeader, so it must follow the last table.
    AddXMLCloseTag(QStringLiteral("tables"), P);
    return SaveXMLExport(P, FileName, false, true, QStringLiteral("templategroup;template"), nullptr);
}

bool TConfigMasterData::ImportTemplates()
{
    // For the hook FileName starts as a search pattern, "klvorlage*.xml" on the desktop, and must
    // come back as a real file. The Qt dialog does not use the pattern and only starts in that
    // folder.
    QString FileName = QDir(GetDesktopDir()).filePath(sTemplateFile + QStringLiteral("*") + QStringLiteral(".xml"));
    const QString Title = QStringLiteral("Bitte wählen Sie eine Datei für den Import");
    if (XMLFileDialogHook) {
        if (!XMLFileDialogHook(false, Title, sXMLFilter, QStringLiteral(".xml"), GetDesktopDir(), FileName))
            return false;
    } else {
        FileName = QFileDialog::getOpenFileName(FDialog, Title, GetDesktopDir(), QStringLiteral("XML-Datei (*.xml)"));
        if (FileName.isEmpty())
            return false;
    }
    // Only template groups and templates are taken from the file; the
    // import names every other table it met and skipped.
    const bool Ok = ImportXMLFile(FileName, nullptr, false, false,
                                  {QStringLiteral("templategroups"), QStringLiteral("templates")});
    // The groups are read again whatever the result, so the grid shows what the database holds
    // now; their templates follow through TemplategroupChanged.
    OpenTemplategroups();
    return Ok;
}

} // namespace kl
