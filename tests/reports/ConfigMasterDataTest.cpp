// The master-data grids of the settings dialog: adding, editing and soft
// deleting rows with the questions of the dialog layer, the rules for empty
// names, the default category and the template order, the icon cells, the
// exchange of templates and the printed lists.
#include "ConfigPagesFixture.h"

#include "reports/configData.h"
#include "timing/KLClasses.h"

#include "controls/FormSymbolauswahl.h"
#include "controls/KLFuncsFR.h"
#include "controls/ThemedDBGrid.h"
#include "controls/dzDataSource.h"
#include "core/KLFuncsProduct.h"
#include "base/dzWindowFuncs.h"
#include "base/dzXML.h"
#include "report/frxClass.h"
#include "report/frxEngine.h"
#include "report/frxExportPDF.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

namespace kl::test {
namespace {

// Drives TConfigMasterData, the object behind the settings pages, against a real database and
// checks the stored rows with SQL of its own. A test usually inserts its rows directly, opens a
// page, changes a row through the data object and then reads the table back with Value or Live.
// Questions to the user are answered through Answer and recorded in Messages, while file, print
// and modal dialogs are replaced by hooks. Rows must be inserted before the page is opened,
// because the grids read them at that point. SetUp hides what the database already held, so the
// expected counts rest on the test's own rows.
class ConfigMasterData : public ConfigPagesTest {
protected:
    void SetUp() override
    {
        ConfigPagesTest::SetUp();
        // A fatal failure or a skip in the base SetUp returns from that function alone. Without
        // this check the updates below would still run, on a fixture that is not ready.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Soft deletes the rows still live in these six tables. Counts such as "one project type
        // listed" then hold whatever the database was filled with. Rows already marked keep their
        // old time.
        for (const char* T : {"projecttypes", "templategroups", "templates", "textphrases", "todocategory",
                              "documentfolders"})
            Exec(QStringLiteral("update %1 set storniert = :now where storniert is null").arg(QLatin1String(T))
                     .replace(QStringLiteral(":now"), SQLDateTime(Now())));
        // Data works on the raw pointer of Dialog, so Dialog has to outlive it; TearDown releases
        // them in that order.
        Data = std::make_unique<TConfigMasterData>(Dialog.get());
    }
    void TearDown() override
    {
        // Must come before the base TearDown, since Data was built on the base fixture's Dialog.
        Data.reset();
        // The hooks are global and several tests give them lambdas that capture locals by
        // reference. Left set, they would point at dead variables in the next test.
        XMLFileDialogHook = nullptr;
        XMLImportRightHook = nullptr;
        ShowPrintDialogHook = nullptr;
        ConfigPagesTest::TearDown();
    }
    // Inserts past the data object, so neither the creator nor the time of change is set and no
    // open dataset learns of the row. Returns the new key.
    QString AddType(const QString& Name)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into projecttypes (projecttype_nr, typename, active, icon) values (?, ?, 1, 12)"),
             {Nr, Name});
        return Nr;
    }
    QString AddGroup(const QString& Name)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into templategroups (templategroup_nr, templategroupname) values (?, ?)"), {Nr, Name});
        return Nr;
    }
    // Order is stored as given, without a look at the group's other templates; callers pass 1, 2,
    // 3 to get a gapless list. Type is the key of a project type, as AddType returns it.
    QString AddTemplate(const QString& Group, const QString& Name, int Order, const QString& Type)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into templates (template_nr, templategroup_nr, templatename, templateorder, "
                            "projecttype_nr) values (?, ?, ?, ?, ?)"),
             {Nr, Group, Name, Order, Type});
        return Nr;
    }
    // The typed text of a cell, as the grid's editor sets it.
    void Type(TDataSource* S, TADODataSet* D, const char* Field, const QString& Text)
    {
        // The assertion leaves this helper but not the calling test, which goes on after a failure
        // here. It is also used on a row that was merely located, with no explicit edit before it.
        ASSERT_TRUE(S->SetFieldText(D->FieldByName(QLatin1String(Field))->Index(), Text));
    }
    // Counts the rows not soft deleted. Where is appended after "and" without brackets, so a
    // condition with "or" at its top level needs its own: "a or b" would otherwise also count
    // deleted rows that match b.
    int Live(const QString& Table, const QString& Where = QStringLiteral("1 = 1"))
    {
        return Value(QStringLiteral("select count(*) from %1 where storniert is null and %2").arg(Table, Where)).toInt();
    }
    // The path starts at the folder of the test program, not at the working directory, so the
    // tests can be started from anywhere.
    QString Shipped(const QString& Name)
    {
        return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../timing/Reports/") + Name);
    }
    // The PDF of a report handed to the output dialog, as text.
    QString PdfText(TfrxReport* Report)
    {
        // The folder and the PDF in it vanish when this function returns, so the text has to be
        // read out completely before that.
        QTemporaryDir Out;
        const QString Pdf = Out.filePath(QStringLiteral("list.pdf"));
        // A report that cannot be prepared gives this text and a failed export gives an empty one.
        // The callers print the text on failure, which tells the two cases apart.
        if (!Report->PrepareReport())
            return QStringLiteral("not prepared");
        TfrxPDFExport Export;
        Export.FileName = Pdf;
        if (!Export.Export(*Report))
            return {};
        // Needs the pdftotext program on the search path. The final "-" sends the text to standard
        // output and "-layout" keeps the columns side by side. If the program is missing the
        // result is empty, so the callers' checks fail instead of hanging; a slow run is cut off
        // after 30 seconds.
        QProcess P;
        P.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
        P.waitForFinished(30000);
        return QString::fromUtf8(P.readAllStandardOutput());
    }

    std::unique_ptr<TConfigMasterData> Data;
};

TEST_P(ConfigMasterData, ProjecttypesAreAddedEditedAndSoftDeleted)
{
    // This row stays to the end: it is the one record expected before the insert and again after
    // the delete.
    AddType(QStringLiteral("Beratung"));
    Data->ShowPage(Page("tsProjekttyp"));
    // The default project type is never listed.
    EXPECT_EQ(Data->qryProjecttypes->RecordCount(), 1);
    EXPECT_FALSE(Data->qryProjecttypes->Locate(QStringLiteral("projecttype_nr"),
                                               {QString::fromLatin1(DefaultProjecttype_Nr)}));

    Data->AddProjecttype();
    // Adding only opens an insert with a preset name; nothing reaches the table until Post.
    ASSERT_EQ(Data->qryProjecttypes->State(), dsInsert);
    EXPECT_EQ(Data->qryProjecttypes->FieldByName("typename")->AsString(), QStringLiteral("Neu"));
    EXPECT_FALSE(Data->btnProjecttypeNew->isEnabled()) << "no new row while one is edited";
    Type(Data->dsProjecttypes, Data->qryProjecttypes.get(), "typename", QStringLiteral("Feinkonzept"));
    ASSERT_TRUE(Data->dsProjecttypes->Post());
    // The test typed nothing but the name. The key, the active flag, the time of change and the
    // creator checked below must therefore have been filled in on the way to the table.
    const QString Nr = Value(QStringLiteral("select projecttype_nr from projecttypes where typename = 'Feinkonzept'")).toString();
    ASSERT_TRUE(IsGUID(Nr));
    EXPECT_EQ(Value(QStringLiteral("select active from projecttypes where projecttype_nr = ?"), {Nr}).toInt(), 1);
    EXPECT_FALSE(Value(QStringLiteral("select lastchange from projecttypes where projecttype_nr = ?"), {Nr}).isNull());
    EXPECT_EQ(Value(QStringLiteral("select creator_nr from projecttypes where projecttype_nr = ?"), {Nr}).toString(),
              CurrentUserNr);

    ASSERT_TRUE(Data->qryProjecttypes->Locate("projecttype_nr", {Nr}));
    Type(Data->dsProjecttypes, Data->qryProjecttypes.get(), "description", QStringLiteral("Programme"));
    // Stores whatever edit is open, here the description typed on a located row without a Post of
    // its own.
    Data->PostEdits();
    EXPECT_EQ(Value(QStringLiteral("select description from projecttypes where projecttype_nr = ?"), {Nr}).toString(),
              QStringLiteral("Programme"));

    // No: nothing changes. Yes: the soft delete, by the session user.
    ASSERT_TRUE(Data->qryProjecttypes->Locate("projecttype_nr", {Nr}));
    // The dialog layer's answers are numbers: 7 declines and 6 confirms.
    Answer = 7;
    Data->DeleteProjecttype();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Instruction, QStringLiteral("Projekttyp löschen"));
    EXPECT_EQ(Messages[0].Content, QStringLiteral("Projekttyp \"Feinkonzept\" wirklich entfernen?"));
    EXPECT_EQ(Live("projecttypes", "projecttype_nr = '" + Nr + "'"), 1);
    Answer = 6;
    Data->DeleteProjecttype();
    EXPECT_EQ(Live("projecttypes", "projecttype_nr = '" + Nr + "'"), 0);
    EXPECT_EQ(Value(QStringLiteral("select storniertvon_nr from projecttypes where projecttype_nr = ?"), {Nr}).toString(),
              CurrentUserNr);
    EXPECT_EQ(Data->qryProjecttypes->RecordCount(), 1);
    // The last row went: the first row is current.
    EXPECT_EQ(Data->qryProjecttypes->RecNo(), 1);
}

TEST_P(ConfigMasterData, DeletingARowLeavesTheCursorOnTheRowThatFollowed)
{
    for (const char* N : {"A", "B", "C"})
        AddType(QLatin1String(N));
    Data->ShowPage(Page("tsProjekttyp"));
    ASSERT_TRUE(Data->qryProjecttypes->Locate("typename", {QStringLiteral("A")}));
    // Answer is not set here, so this test relies on the fixture's initial answer being the
    // confirming one.
    Data->DeleteProjecttype();
    EXPECT_EQ(Data->qryProjecttypes->FieldByName("typename")->AsString(), QStringLiteral("B"));
    Data->qryProjecttypes->Last();
    // The list is now B, C with the cursor on C. Nothing follows C, so after the delete the cursor
    // goes to the first row, which is B, the only one left.
    Data->DeleteProjecttype();
    EXPECT_EQ(Data->qryProjecttypes->RecNo(), 1);
    EXPECT_EQ(Data->qryProjecttypes->FieldByName("typename")->AsString(), QStringLiteral("B"));
}

TEST_P(ConfigMasterData, EmptyNamesAreDiscardedWithoutAMessage)
{
    // Both pages are opened up front, because the loop adds rows to the datasets of both.
    Data->ShowPage(Page("tsProjekttyp"));
    Data->ShowPage(Page("tsTodoCategories"));
    // S and D are borrowed from Data. Add is a function object because each grid has its own
    // method for adding a row.
    struct Case { TDataSource* S; TADODataSet* D; const char* Name; const char* Table; std::function<void()> Add; };
    for (const Case& c : {Case{Data->dsProjecttypes, Data->qryProjecttypes.get(), "typename", "projecttypes",
                               [this] { Data->AddProjecttype(); }},
                          Case{Data->dsTodoCategories, Data->qryTodoCategories.get(), "categoryname", "todocategory",
                               [this] { Data->AddCategory(); }}}) {
        const int Before = Live(QLatin1String(c.Table));
        c.Add();
        // Overwrites the name with an empty text before the first Post, so the row has never been
        // stored.
        Type(c.S, c.D, c.Name, QString());
        // Post reports success although nothing was written: discarding a nameless row counts as
        // done, and the dataset is no longer in edit state afterwards.
        EXPECT_TRUE(c.S->Post()) << c.Table;
        EXPECT_FALSE(c.S->Editing()) << c.Table;
        EXPECT_EQ(Live(QLatin1String(c.Table)), Before) << c.Table;
    }
    EXPECT_TRUE(Messages.empty());
}

TEST_P(ConfigMasterData, TaskCategoriesKeepTheDefaultRules)
{
    Data->ShowPage(Page("tsTodoCategories"));
    EXPECT_FALSE(Data->qryTodoCategories->Locate("todocategory_nr", {QString::fromLatin1(NoTodoCategory_Nr)}));
    Data->AddCategory();
    // A new category brings its own colour, so only the range is checked. The upper bound 16777214
    // is 0xFFFFFE, one below pure white.
    const int Color = Data->qryTodoCategories->FieldByName("color")->AsInteger();
    EXPECT_GE(Color, 100);
    EXPECT_LE(Color, 16777214);
    Type(Data->dsTodoCategories, Data->qryTodoCategories.get(), "categoryname", QStringLiteral("Dringend"));
    ASSERT_TRUE(Data->dsTodoCategories->Post());
    Data->AddCategory();
    Type(Data->dsTodoCategories, Data->qryTodoCategories.get(), "categoryname", QStringLiteral("Später"));
    ASSERT_TRUE(Data->dsTodoCategories->Post());
    ASSERT_TRUE(Data->qryTodoCategories->Locate("categoryname", {QStringLiteral("Dringend")}));
    const QString Urgent = Data->qryTodoCategories->FieldByName("todocategory_nr")->AsString();

    // Works on the current row, hence the Locate before it.
    Data->SetDefaultCategory();
    EXPECT_EQ(Configuration->TodoDefaultCategory_Nr, Urgent);
    EXPECT_FALSE(Data->actSetDefaultCategory->isEnabled());
    // Choosing "no default" stores the fixed key NoTodoCategory_Nr. That differs from the empty
    // value left behind when the default category itself is deleted, as checked further down.
    Data->NoDefaultCategory();
    EXPECT_EQ(Configuration->TodoDefaultCategory_Nr, QString::fromLatin1(NoTodoCategory_Nr));
    EXPECT_FALSE(Data->actNoDefaultCategory->isVisible());
    // Makes "Dringend" the default again; the cursor has not moved since the Locate.
    Data->SetDefaultCategory();

    // Deleting another category keeps the default; deleting it clears it.
    ASSERT_TRUE(Data->qryTodoCategories->Locate("categoryname", {QStringLiteral("Später")}));
    Data->DeleteCategory();
    EXPECT_EQ(Configuration->TodoDefaultCategory_Nr, Urgent);
    ASSERT_TRUE(Data->qryTodoCategories->Locate("categoryname", {QStringLiteral("Dringend")}));
    Data->DeleteCategory();
    EXPECT_TRUE(Configuration->TodoDefaultCategory_Nr.isEmpty());
    // Two deletes, two questions: setting or clearing the default asks nothing.
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[1].Instruction, QStringLiteral("Aufgabenkategorie löschen"));
    EXPECT_EQ(Messages[1].Content, QStringLiteral("Aufgabenkategorie \"Dringend\" löschen?"));
    EXPECT_EQ(Live("todocategory", "categoryname in ('Dringend', 'Später')"), 0);
}

TEST_P(ConfigMasterData, TextphrasesOfOthersShowOnlyWhenPublic)
{
    const QString Other = NewGUIDString();
    // Creator and Global are variants so that a row can also carry a database null.
    struct Row { const char* Shortcut; QVariant Creator; QVariant Global; bool Listed; };
    // One row for each case: the user's own phrase is listed even when not public, a foreign one
    // with 0 is hidden and a foreign one with 1 is listed. A foreign one with null counts as
    // public.
    const std::vector<Row> Rows{{"mine", CurrentUserNr, 0, true},
                                {"priv", Other, 0, false},
                                {"publ", Other, 1, true},
                                {"null", Other, QVariant(), true}};
    for (const Row& r : Rows)
        Exec(QStringLiteral("insert into textphrases (textphrase_nr, shortcut, textphrase, creator_nr, isglobal, groupid) "
                            "values (?, ?, 'Text', ?, ?, 1)"),
             {NewGUIDString(), QLatin1String(r.Shortcut), r.Creator, r.Global});
    Data->ShowPage(Page("tsTextBausteine"));
    for (const Row& r : Rows)
        EXPECT_EQ(Data->qryTextphrases->Locate("shortcut", {QLatin1String(r.Shortcut)}), r.Listed) << r.Shortcut;

    Data->AddTextphrase();
    TADODataSet* D = Data->qryTextphrases.get();
    EXPECT_EQ(D->FieldByName("groupid")->AsInteger(), 0);
    EXPECT_EQ(D->FieldByName("isglobal")->AsInteger(), 0);
    Type(Data->dsTextphrases, D, "textphrase", QStringLiteral("Mit freundlichen Grüßen und bis bald, Ihr Team"));
    ASSERT_TRUE(Data->dsTextphrases->Post());
    // The two are "mine" and the phrase just posted; the other three prepared rows belong to
    // another creator.
    EXPECT_EQ(Live("textphrases", "creator_nr = '" + CurrentUserNr + "'"), 2);
    Data->DeleteTextphrase();
    ASSERT_EQ(Messages.size(), 1u);
    // The question quotes the first 30 characters of the phrase, so the text typed above is longer
    // than that and is cut inside "bis".
    EXPECT_EQ(Messages[0].Content,
              QStringLiteral("Wollen Sie wirklich den Textbaustein\r\n\r\n\"Mit freundlichen Grüßen und bi\"\r\n\r\nlöschen?"));
    EXPECT_EQ(Live("textphrases", "creator_nr = '" + CurrentUserNr + "'"), 1);
}

TEST_P(ConfigMasterData, DocumentFoldersAreAddedAndDeleted)
{
    Data->ShowPage(Page("tsDMS"));
    Data->AddDocumentfolder();
    Type(Data->dsDocumentfolders, Data->qryDocumentfolders.get(), "foldername", QStringLiteral("Verträge"));
    ASSERT_TRUE(Data->dsDocumentfolders->Post());
    EXPECT_EQ(Live("documentfolders", "foldername = 'Verträge'"), 1);
    Data->DeleteDocumentfolder();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Instruction, QStringLiteral("Ordner löschen"));
    EXPECT_EQ(Messages[0].Content, QStringLiteral("Wollen Sie den zentralen Ordner \"Verträge\" wirklich löschen?"));
    // Zero holds because SetUp had already marked the folders that were in the database.
    EXPECT_EQ(Live("documentfolders"), 0);
    EXPECT_TRUE(Data->qryDocumentfolders->IsEmpty());
    // Without the document module the folders are read-only.
    const bool Saved = SysConfiguration.ModuleActiveDMS;
    for (bool On : {false, true}) {
        // SysConfiguration is global, so the value is saved before the loop and put back after it.
        // The controls follow a change only once UpdateControls has run.
        SysConfiguration.ModuleActiveDMS = On;
        Data->UpdateControls();
        EXPECT_EQ(Data->gridDocumentfolders->isEnabled(), On);
    }
    SysConfiguration.ModuleActiveDMS = Saved;
}

TEST_P(ConfigMasterData, TemplatesFollowTheirGroupAndKeepTheirOrder)
{
    const QString Type1 = AddType(QStringLiteral("Support"));
    const QString G1 = AddGroup(QStringLiteral("Web & Mobil"));
    const QString G2 = AddGroup(QStringLiteral("Zweite"));
    const QString T1 = AddTemplate(G1, QStringLiteral("Konzept"), 1, Type1);
    AddTemplate(G1, QStringLiteral("Umsetzung"), 2, Type1);
    const QString T3 = AddTemplate(G1, QStringLiteral("Abnahme"), 3, Type1);
    AddTemplate(G2, QStringLiteral("Anderes"), 1, Type1);

    Data->OpenTemplates(G1);
    EXPECT_EQ(Data->qryTemplates->RecordCount(), 3);
    // Qt takes a single "&" in a group box title as the mark of a shortcut key, so the one in the
    // group's name has to be doubled to be shown.
    EXPECT_EQ(Data->gbTemplates->title(), QStringLiteral("Vorlagenprojekte von Vorlage \"Web && Mobil\""));
    // A key that no group has: the first group.
    Data->OpenTemplates(NewGUIDString());
    EXPECT_EQ(Data->qryTemplategroups->RecNo(), 1);

    auto Order = [this](const QString& Nr) {
        return Value(QStringLiteral("select templateorder from templates where template_nr = ?"), {Nr}).toInt();
    };
    // Goes back to G1, as the unknown key may have left another group current. The cursor is then
    // on "Konzept", the first row, which cannot move further up and keeps order 1.
    Data->OpenTemplates(G1);
    Data->MoveTemplate(true);
    EXPECT_EQ(Order(T1), 1);
    Data->qryTemplates->Last();
    // "Abnahme" is last with order 3, so moving down changes nothing. Moving up then swaps it with
    // "Umsetzung", 3 becoming 2, and the cursor stays on the moved row.
    Data->MoveTemplate(false);
    EXPECT_EQ(Order(T3), 3);
    Data->MoveTemplate(true);
    EXPECT_EQ(Order(T3), 2);
    EXPECT_EQ(Data->qryTemplates->FieldByName("template_nr")->AsString(), T3);

    // A new template: the next order, the default type, the current group.
    Data->AddTemplate();
    ASSERT_EQ(Data->qryTemplates->State(), dsInsert);
    // The group holds the orders 1 to 3, so the new template gets 4.
    EXPECT_EQ(Data->qryTemplates->FieldByName("templateorder")->AsInteger(), 4);
    Type(Data->dsTemplates, Data->qryTemplates.get(), "templatename", QStringLiteral("Wartung"));
    Data->PostEdits();
    EXPECT_EQ(Value(QStringLiteral("select projecttype_nr from templates where templatename = 'Wartung'")).toString(),
              QString::fromLatin1(DefaultProjecttype_Nr));
    EXPECT_EQ(Value(QStringLiteral("select templategroup_nr from templates where templatename = 'Wartung'")).toString(), G1);
    // Read again after the store, on the stored row.
    EXPECT_EQ(Data->qryTemplates->FieldByName("templatename")->AsString(), QStringLiteral("Wartung"));

    Answer = 6;
    Data->DeleteTemplate();
    EXPECT_EQ(Messages.back().Content, QStringLiteral("Projektvorlage \"Wartung\" wirklich entfernen?"));
    EXPECT_EQ(Messages.back().Instruction, QStringLiteral("Vorlage löschen"));
    // "Wartung" was the fourth template of G1; the three prepared ones remain.
    EXPECT_EQ(Live("templates", "templategroup_nr = '" + G1 + "'"), 3);

    // Another group: its templates.
    ASSERT_TRUE(Data->qryTemplategroups->Locate("templategroup_nr", {G2}));
    // The change of group is announced by hand after the Locate, and the templates are then read
    // for G2, which has one.
    Data->dsTemplategroups->DataChanged();
    EXPECT_EQ(Data->qryTemplates->RecordCount(), 1);
    Data->DeleteTemplategroup();
    EXPECT_EQ(Messages.back().Content, QStringLiteral("Vorlage \"Zweite\" wirklich entfernen?"));
    EXPECT_EQ(Messages.back().Instruction, QStringLiteral("Vorlagengruppe löschen"));
    EXPECT_EQ(Live("templategroups"), 1);
}

TEST_P(ConfigMasterData, TheTemplateGridAppendsPastItsLastRow)
{
    const QString G = AddGroup(QStringLiteral("Eine"));
    AddTemplate(G, QStringLiteral("Erste"), 1, AddType(QStringLiteral("T")));
    Data->OpenTemplates(G);
    // The group has a single template, so the cursor already stands on the last row and Down has
    // to open a new one. sendEvent delivers the key at once, which is why the state can be checked
    // right after it.
    QKeyEvent Down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(Data->gridTemplates, &Down);
    ASSERT_EQ(Data->qryTemplates->State(), dsInsert);
    EXPECT_EQ(Data->qryTemplates->FieldByName("templateorder")->AsInteger(), 2);
    EXPECT_EQ(Data->qryTemplates->FieldByName("templategroup_nr")->AsString(), G);
}

TEST_P(ConfigMasterData, IconAndColourAreChosenInTheirDialogs)
{
    const QString Type = AddType(QStringLiteral("Symbol"));
    const QString Cat = NewGUIDString();
    Exec(QStringLiteral("insert into todocategory (todocategory_nr, categoryname, active, color) values (?, 'Farbe', 1, 255)"),
         {Cat});
    Data->ShowPage(Page("tsProjekttyp"));
    Data->ShowPage(Page("tsTodoCategories"));
    // One responder serves both dialogs and tells them apart by their class. The three colour
    // parts differ, so a swap of red and blue would show in the stored number.
    ModalFormResponder = [](QDialog& F) {
        if (auto* S = dynamic_cast<TfrmSymbolauswahl*>(&F))
            S->SetItemIndex(5);
        else if (auto* C = dynamic_cast<QColorDialog*>(&F))
            C->setCurrentColor(QColor(0x10, 0x20, 0x30));
        return int(mrOk);
    };
    Data->EditProjecttypeIcon();
    Data->EditCategoryColor();
    // Item 5 of the dialog is stored as icon 15, replacing the 12 from AddType: the stored number
    // is not the position in the list.
    EXPECT_EQ(Value(QStringLiteral("select icon from projecttypes where projecttype_nr = ?"), {Type}).toInt(), 15);
    EXPECT_EQ(Value(QStringLiteral("select color from todocategory where todocategory_nr = ?"), {Cat}).toInt(),
              int(MakeRGB(0x10, 0x20, 0x30)));
    // Both choices are written at once; no edit is left open for the user to post.
    EXPECT_FALSE(Data->dsProjecttypes->Editing());
    EXPECT_FALSE(Data->dsTodoCategories->Editing());
}

TEST(ConfigMasterDataIcons, ImageIndexRules)
{
    struct Case { QVariant Value; int Count; int First; int Image; };
    // The rules by example: below First there is no image (5 with First 8 gives -1), while First
    // itself counts (11 gives 11). A number past the end takes the last image (500 of 230 gives
    // 229). Null, an empty text or an empty image list give -1.
    for (const Case& c : {Case{5, 230, 8, -1}, Case{9, 230, 8, 9}, Case{9, 230, 11, -1}, Case{11, 230, 11, 11},
                          Case{500, 230, 8, 229}, Case{QVariant(), 230, 8, -1}, Case{QString(), 230, 8, -1},
                          Case{12, 0, 8, -1}})
        EXPECT_EQ(MasterDataIconImage(c.Value, c.Count, c.First), c.Image) << c.Value.toString().toStdString();
}

TEST_P(ConfigMasterData, ExportedTemplatesComeBackAsCopies)
{
    const QString Type1 = AddType(QStringLiteral("Support"));
    const QString G = AddGroup(QStringLiteral("Standard"));
    const QString T = AddTemplate(G, QStringLiteral("Konzept"), 1, Type1);
    // A second group with its own template, to show that the export keeps to the current group.
    AddTemplate(AddGroup(QStringLiteral("Andere")), QStringLiteral("Fremd"), 1, Type1);
    Data->OpenTemplates(G);
    QTemporaryDir Dir;
    QStringList Titles;
    QString Chosen = Dir.filePath(QStringLiteral("export.xml"));
    // Serves the export and the import alike, so the import reads the very file the export wrote.
    // File arrives with the suggested name, which is noted before it is replaced.
    XMLFileDialogHook = [&](bool, const QString& Title, const QString&, const QString&, const QString&, QString& File) {
        Titles << Title + u'|' + QFileInfo(File).fileName();
        File = Chosen;
        return true;
    };
    XMLImportRightHook = [] { return true; };
    ASSERT_TRUE(Data->ExportTemplates(true));
    EXPECT_EQ(Titles.value(0), QStringLiteral("Bitte wählen Sie den Namen der Ausgabedatei für den Export|klvorlage_Standard.xml"));
    QFile F(Chosen);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QByteArray Xml = F.readAll();
    EXPECT_FALSE(Xml.contains(G.toLatin1())) << "keys are renewed in the file";
    EXPECT_FALSE(Xml.contains("Fremd"));

    ASSERT_TRUE(Data->ImportTemplates());
    // Two each: the original and its copy. Because the file carries new keys, the import adds rows
    // instead of meeting the existing ones.
    EXPECT_EQ(Live("templategroups", "templategroupname = 'Standard'"), 2);
    EXPECT_EQ(Live("templates", "templatename = 'Konzept'"), 2);
    EXPECT_EQ(Value(QStringLiteral("select templategroup_nr from templates where template_nr = ?"), {T}).toString(), G);
    // The copy's key is not known beforehand, so it is found as the group of the same name that is
    // not G. The template's copy must point to it, which shows that the link survived the renewal
    // of the keys.
    const QString Copy = Value(QStringLiteral("select templategroup_nr from templategroups where templategroupname = "
                                              "'Standard' and templategroup_nr <> ?"), {G}).toString();
    EXPECT_EQ(Live("templates", "templategroup_nr = '" + Copy + "' and templatename = 'Konzept'"), 1);
    // "Standard", "Andere" and the imported copy.
    EXPECT_EQ(Data->qryTemplategroups->RecordCount(), 3) << "the groups are read again";
}

TEST_P(ConfigMasterData, AFileWithUsersImportsNothingOfThem)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("klvorlage.xml"));
    const QString Intruder = NewGUIDString();
    const QString Group = NewGUIDString();
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    // Written in Latin-1 to match the encoding named in the header. The users come before the
    // groups, so the import has to skip one table and still go on to the next.
    F.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tables>\n"
                           "<users><records><USER_NR>%1</USER_NR><LASTNAME>Eindringling</LASTNAME>"
                           "<ADMIN>1</ADMIN></records></users>\n"
                           "<templategroups><records><TEMPLATEGROUP_NR>%2</TEMPLATEGROUP_NR>"
                           "<TEMPLATEGROUPNAME>Importiert</TEMPLATEGROUPNAME></records></templategroups>\n</tables>\n")
                .arg(Intruder, Group).toLatin1());
    F.close();
    XMLFileDialogHook = [&](bool, const QString&, const QString&, const QString&, const QString&, QString& Name) {
        Name = File;
        return true;
    };
    XMLImportRightHook = [] { return true; };
    // Both rights are granted, so the users stay out because of the table itself and not for want
    // of a right. This hook is cleared below, as TearDown does not reset it.
    XMLImportAdminHook = [] { return true; };
    Data->ImportTemplates();
    XMLImportAdminHook = nullptr;
    EXPECT_EQ(Value(QStringLiteral("select count(*) from users where user_nr = ?"), {Intruder}).toInt(), 0);
    EXPECT_EQ(Live("templategroups", "templategroupname = 'Importiert'"), 1);
    EXPECT_TRUE(Said(QStringLiteral("users"))) << "the skipped table is named";
}

TEST_P(ConfigMasterData, ShippedListsPrintTypesAndTemplateAssignments)
{
    QTemporaryDir Reports;
    // The lists are copied to a temporary folder, which then serves as the report path.
    for (const char* N : {"KL_PROJECTTYPES.fr3", "KL_TEMPLATES.fr3"})
        ASSERT_TRUE(QFile::copy(Shipped(QLatin1String(N)), Reports.filePath(QLatin1String(N)))) << N;
    const auto SavedPath = KLFuncsSession.ReportPath;
    // The function holds Reports by reference and lives in the global session, so it must be
    // replaced by the saved one before this test ends.
    KLFuncsSession.ReportPath = [&] { return Reports.path(); };
    const QString Type1 = AddType(QStringLiteral("Beratung"));
    AddType(QStringLiteral("Schulung"));
    const QString G = AddGroup(QStringLiteral("Webprojekt"));
    AddTemplate(G, QStringLiteral("Konzeptphase"), 1, Type1);
    AddTemplate(G, QStringLiteral("Umsetzungsphase"), 2, Type1);
    QStringList Texts;
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* R, const QString&, const QString&, const QString&, bool) {
        // The text is taken inside the hook, while the report is at hand; returning true stands
        // for a completed output dialog.
        Texts << PdfText(R);
        return true;
    };
    Data->PrintProjecttypes();
    Data->PrintTemplates();
    KLFuncsSession.ReportPath = SavedPath;
    // Guards the two index accesses below. The number of messages is printed because a list that
    // was refused with a message would explain a missing text.
    ASSERT_EQ(Texts.size(), 2) << Messages.size();
    for (const char* S : {"Projekttypen", "Beratung", "Schulung", "Ja"})
        EXPECT_TRUE(Texts[0].contains(QLatin1String(S))) << S << "\n" << Texts[0].toStdString();
    for (const char* S : {"Vorlagenzuordnung", "Webprojekt", "Konzeptphase", "Umsetzungsphase", "Beratung"})
        EXPECT_TRUE(Texts[1].contains(QLatin1String(S))) << S << "\n" << Texts[1].toStdString();
}

TEST_P(ConfigMasterData, TaskCategoriesPrintTheirOwnList)
{
    Exec(QStringLiteral("insert into todocategory (todocategory_nr, categoryname, comment, active, color) "
                        "values (?, 'Rückruf', 'Kunde anrufen', 1, 255)"),
         {NewGUIDString()});
    // Accepts whatever modal dialog comes up before the list is printed.
    ModalFormResponder = [](QDialog&) { return int(mrOk); };
    QString Title, Text;
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* R, const QString& T, const QString&, const QString&, bool) {
        Title = T;
        Text = PdfText(R);
        return true;
    };
    Data->PrintCategories();
    EXPECT_EQ(Title, QStringLiteral("Aufgabenkategorien"));
    // The words contain umlauts, so they are decoded as UTF-8; read as Latin-1, "ü" would become
    // two characters and never match.
    for (const char* S : {"Aufgabenkategorien", "Rückruf", "Kunde anrufen", "Ja"})
        EXPECT_TRUE(Text.contains(QString::fromUtf8(S))) << S << "\n" << Text.toStdString();
}

TEST_P(ConfigMasterData, RightsEnableTheButtonsAndThePriceColumn)
{
    // Without administrator status the entries in UserRights decide.
    CurrentUserIsAdmin = false;
    UserRights.Add(QStringLiteral("{DC8902D0-F5AF-4BF1-A755-B6DEC2177576}"));   // Projekttyp anlegen
    // With a row present, the disabled delete button must come from the missing right and not from
    // an empty list.
    AddType(QStringLiteral("X"));
    Data->ShowPage(Page("tsProjekttyp"));
    Data->OpenTemplates(AddGroup(QStringLiteral("G")));
    EXPECT_TRUE(Data->btnProjecttypeNew->isEnabled());
    EXPECT_FALSE(Data->btnProjecttypeDelete->isEnabled());
    EXPECT_NE(Data->gridProjecttypes->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(Data->btnTemplategroupNew->isEnabled());
    EXPECT_EQ(Data->gridTemplates->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The column is hidden until the second right is added below.
    EXPECT_TRUE(Data->gridTemplates->isColumnHidden(5)) << "\"Einheit \" without \"Preise sichtbar\"";
    UserRights.Add(QStringLiteral("{084168FD-9BE3-4138-B8CF-E8C984B9F658}"));
    // A right added while the page is open takes effect on the controls with this call.
    Data->UpdateControls();
    EXPECT_FALSE(Data->gridTemplates->isColumnHidden(5));
}

// The TEST_P cases run only through this instantiation. ConfigMasterDataIcons is a plain TEST and
// needs neither it nor a database.
KL_INSTANTIATE_DB_TESTS(ConfigMasterData);

} // namespace
} // namespace kl::test
