/*
 * Checks the report helpers that work without a database: filling a combo box with template names,
 * opening a template for design, refreshing field aliases and loading the report engine's texts
 * for the interface language. The template tests share a fixture that points the session's report
 * path to a temporary folder of empty files. The alias and language tests build their own objects.
 * Several of these helpers read global hooks and settings, so each test that changes one also puts
 * it back or clears it.
 */
#include "controls/KLFuncsFR.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsProduct.h"

#include "base/dzLocalize.h"
#include "report/frxPreview.h"
#include "report/frxRes.h"
#include "rtl/SysUtils.h"

#include <QComboBox>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kl;

class KLFuncsFRTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        // Only the names matter for the listing, so the files stay empty. They are chosen to
        // separate the masks: three begin with KLBASE and end in .fr3, one of these contains
        // HEADER, and one file has another extension.
        for (const char* name : {"KLBASE.fr3", "KLBASE_QUER.fr3", "KLBASEHEADER.fr3", "Rechnung.fr3",
                                 "klbase_notes.txt"}) {
            QFile file(Folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        Saved = KLFuncsSession.ReportPath;
        const QString path = Folder.path();
        // Holds a copy of the path, so the function does not depend on the fixture.
        KLFuncsSession.ReportPath = [path] { return path; };
    }
    void TearDown() override { KLFuncsSession.ReportPath = Saved; }

    QTemporaryDir Folder;
    std::function<QString()> Saved;
};

TEST_F(KLFuncsFRTest, FillReportComboBoxListsMatchingBaseNamesAndSelects) {
    QComboBox box;
    // An entry from before, which must be gone after filling.
    box.addItem(QStringLiteral("alt"));
    // The first mask matches KLBASE, KLBASE_QUER and KLBASEHEADER; the exclusion removes the last.
    // The names are listed without extension, and the wanted one is selected.
    EXPECT_TRUE(FillReportComboBox(&box, QStringLiteral("KLBASE_QUER"), QStringLiteral("KLBASE*.fr3"),
                                   QStringLiteral("*HEADER*.fr3")));
    QStringList items;
    for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("KLBASE"), QStringLiteral("KLBASE_QUER")}));
    EXPECT_EQ(box.currentText(), QStringLiteral("KLBASE_QUER"));

    // Several masks are separated by semicolons, and together they match all five files. The
    // wanted name is not among them, so nothing is selected, yet the result is still true.
    EXPECT_TRUE(FillReportComboBox(&box, QStringLiteral("Fehlt"), QStringLiteral("*.fr3;*.txt")));
    EXPECT_EQ(box.count(), 5);
    EXPECT_EQ(box.currentIndex(), -1);
}

TEST_F(KLFuncsFRTest, DesignReportTemplateIsFalseWithoutAnEditor) {
    DesignReportTemplateHook = nullptr;
    // Without an editor the template opens in the preview; the empty KLBASE.fr3 here is no template.
    int shown = 0;
    // Counts the message about the unreadable template and answers it.
    DialogResponder = [&](TdzTaskDialog&, const QString&) { ++shown; return 1; };
    EXPECT_FALSE(DesignReportTemplate());
    DialogResponder = nullptr;
    EXPECT_EQ(shown, 1);
    QString asked;
    // An editor hook takes over completely: it gets the name as passed, and its answer is the
    // result.
    DesignReportTemplateHook = [&](const QString& name) { asked = name; return true; };
    EXPECT_TRUE(DesignReportTemplate(QStringLiteral("KLBASE_QUER.fr3")));
    EXPECT_EQ(asked, QStringLiteral("KLBASE_QUER.fr3"));
    DesignReportTemplateHook = nullptr;
}

// The alias list is rebuilt in the order of the fields. Existing lines are kept, new fields get
// their own name as alias, and lines without a field are dropped. "ITEMTEXT=Bezeichnung" survives
// for the field itemtext, so names are matched without regard to case and the old spelling stays.
TEST(RefreshFieldAliases, KeepsAliasLinesInFieldOrder) {
    struct Case { const char* name; QStringList fields, before, after; };
    const Case cases[] = {
        {"none yet", {"orderpos", "itemtext"}, {}, {"orderpos=orderpos", "itemtext=itemtext"}},
        {"kept and new", {"orderpos", "itemtext", "itemunit"}, {"itemtext=Bezeichnung", "orderpos=Pos"},
         {"orderpos=Pos", "itemtext=Bezeichnung", "itemunit=itemunit"}},
        {"removed", {"itemtext"}, {"price=Preis", "ITEMTEXT=Bezeichnung"}, {"ITEMTEXT=Bezeichnung"}},
        {"no fields", {}, {"price=Preis"}, {}},
    };
    for (const Case& c : cases) {
        TfrxReport report;
        TfrxMemoryDataSource rows(c.fields);
        TfrxDBDataset* ds = report.AddDataSet(QStringLiteral("sqlInvoiceItems"), &rows);
        ds->FieldAliases = c.before;
        RefreshFieldAliases(ds);
        EXPECT_EQ(ds->FieldAliases, c.after) << c.name;
    }
    // A null dataset is accepted and does nothing.
    RefreshFieldAliases(nullptr);
}

TEST(RefreshFieldAliases, AFieldListThatCannotBeReadLeavesTheAliases) {
    TfrxReport report;   // no database behind its queries
    TfrxADOQuery* query = report.AddQuery(QStringLiteral("sqlInvoiceItems"), QStringLiteral("select 1"));
    query->FieldAliases = QStringList{"itemtext=Bezeichnung"};
    // The exception must come before the list is touched, or the user's aliases would be lost when
    // the database cannot be reached.
    EXPECT_THROW(RefreshFieldAliases(query), EfrxExpressionError);
    EXPECT_EQ(query->FieldAliases, QStringList{"itemtext=Bezeichnung"});
}

// The report engine's language file of the interface language; German
// without a language, and the built-in texts when the file is not there.
TEST(LoadReportLanguage, TheFileOfTheInterfaceLanguageGivesThePreviewItsTexts) {
    struct Case { int lcid; const char* file; };
    // The low ten bits of a locale id are the language: 1031 is 0x407 and gives 7, German, just as
    // 3082 is 0xC0A and gives 10, Spanish. 1043 is Dutch, which has no file here and falls back to
    // English.
    for (const Case& c : {Case{7, "frgerman.xml"}, Case{1031, "frgerman.xml"}, Case{3082, "frspanish.xml"},
                          Case{10, "frspanish.xml"}, Case{1036, "frfrench.xml"}, Case{9, "frenglish.xml"},
                          Case{1043, "frenglish.xml"}})
        EXPECT_EQ(ReportLanguageFileName(c.lcid), QLatin1String(c.file)) << c.lcid;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const QString& name, const QByteArray& content) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    write(QStringLiteral("kl_controls_tests.en"), "Abbrechen=Cancel\n");
    write(QStringLiteral("frenglish.xml"), "<ReportTexts><Text Id=\"btnPrint\">Print</Text></ReportTexts>");
    // The language, the folder, the locale and the formats back afterwards.
    struct TRestore {
        QLocale Locale;
        TFormatSettings Formats = FormatSettings;
        // A destructor restores the state even when an ASSERT ends the test early. Locale and
        // formats come last, so they overwrite whatever the language switch set.
        ~TRestore() {
            SetLanguageLCID(0, 0);
            frxResources().Clear();
            LanguageFileFolder.clear();
            QLocale::setDefault(Locale);
            FormatSettings = Formats;
        }
    } restore;
    LanguageFileFolder = dir.path();
    // Builds a new preview each time, so the button shows the texts loaded at that moment.
    auto printText = [] {
        TfrxPreview preview;
        return preview.findChild<QToolButton*>(QStringLiteral("btnPrint"))->text();
    };

    ASSERT_TRUE(SetLanguageLCID(9, 0));
    LoadReportLanguage();
    EXPECT_EQ(printText(), QStringLiteral("Print"));
    EXPECT_EQ(frxResources().FileName(), dir.filePath(QStringLiteral("frenglish.xml")));
    // Language 0 means German, whose file does not exist yet. The English texts must not stay
    // behind, so the built-in "Drucken" is expected.
    ASSERT_TRUE(SetLanguageLCID(0, 0));
    LoadReportLanguage();
    EXPECT_EQ(printText(), QStringLiteral("Drucken")) << "no frgerman.xml";
    write(QStringLiteral("frgerman.xml"), "<ReportTexts><Text Id=\"btnPrint\">Ausdrucken</Text></ReportTexts>");
    // The language is unchanged, but loading again picks up the file written since.
    LoadReportLanguage();
    EXPECT_EQ(printText(), QStringLiteral("Ausdrucken"));
}
