/*
 * Drives the report preview widget as a user would, by clicking its buttons, triggering its menu
 * actions and answering its dialogs, and checks the pages, texts and PDF files that come out. The
 * tests build a TGroupedReport, prepare it and hand it to a TfrxPreview; what the preview changes
 * is then read back through Report.PreparedPages(). The global hooks frxPrintDialogHook,
 * frxModalDialogHook and frxPageSetupHook answer the dialogs, and each has to be cleared before
 * the locals it captures go away. The language texts behind frxResources() are shared as well, so
 * the test that loads them clears them at its end.
 */
#include "report/frxClass.h"
#include "report/frxEngine.h"
#include "report/frxPreview.h"
#include "report/frxRes.h"

#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QRadioButton>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kl;

namespace {

// A list of Count rows in groups of 10 whose headers fold and unfold.
struct TGroupedReport {
    TfrxReport Report;
    TfrxMemoryDataSource Rows{{QStringLiteral("grp"), QStringLiteral("name")}};
    // Kept so that tests can change bands before PrepareReport and read the page settings after a
    // page setup.
    TfrxReportPage* Page = nullptr;

    explicit TGroupedReport(int Count, bool Expanded)
    {
        // Groups count from 0 but row texts from 1: i = 30 to 39 gives grp 3 with the texts Zeile
        // 31 to Zeile 40. A Count of 120 makes the twelve groups 0 to 11.
        for (int i = 0; i < Count; ++i)
            Rows.AddRow({TfrxValue::Int(i / 10), TfrxValue::Str(QStringLiteral("Zeile %1").arg(i + 1))});
        Report.AddDataSet(QStringLiteral("sqlquery"), &Rows);
        Page = Report.AddPage(QStringLiteral("Page1"));
        // Gives a band its name, position and a single memo named after it, then moves it into the
        // page. The band type and its special settings must be set before the call, because the
        // caller's pointer is empty afterwards.
        auto band = [&](std::unique_ptr<TfrxBand> b, const QString& name, double top, const QString& text) {
            b->Name = name;
            b->Top = top;
            b->Height = 20;
            b->Parent = Page;
            auto* m = b->Add<TfrxMemoView>(QStringLiteral("mem") + name);
            m->Text = text;
            m->Width = 300;
            m->Height = 20;
            Page->Bands.push_back(std::move(b));
            // b is empty after the move, so the pointer is taken from the list.
            return Page->Bands.back().get();
        };
        // The group header has to be the first band added: other tests reach it through
        // Page->Bands.front(), and one casts it to TfrxGroupHeader without a check.
        auto gh = std::make_unique<TfrxGroupHeader>();
        gh->Condition = QStringLiteral("<sqlquery.\"grp\">");
        // DrillDown makes the group collapsible at all; ExpandDrillDown sets only whether it
        // starts open.
        gh->DrillDown = true;
        gh->ExpandDrillDown = Expanded;
        band(std::move(gh), QStringLiteral("GroupHeader1"), 20, QStringLiteral("Gruppe [<sqlquery.\"grp\">]"));
        auto md = std::make_unique<TfrxDataBand>(btMasterData);
        // Found under the name given to AddDataSet above, so the data set must be registered
        // before this band is built.
        md->DataSet = Report.FindDataSet(QStringLiteral("sqlquery"));
        band(std::move(md), QStringLiteral("MasterData"), 30, QStringLiteral("[sqlquery.\"name\"]"));
        // The print tests recognise a page by this footer: the second of five pages reads "Seite 2
        // / 5".
        band(std::make_unique<TfrxBand>(btPageFooter), QStringLiteral("footer"), 60,
             QStringLiteral("Seite [Page#] / [TotalPages#]"));
    }
};

// Joins the texts of all pages into one string, so that two states of a report can be compared
// with a single EXPECT_EQ. Page breaks get no mark of their own; they show through the footer
// texts with their page numbers.
QString frxPreviewAllTexts(const TfrxPreparedPages& Pages)
{
    QStringList all;
    for (int i = 0; i < Pages.Count(); ++i) all += Pages.PageTexts(i);
    return all.join(u'\n');
}

// The PDF's text, pages split at form feeds; empty without pdftotext.
QStringList PdfPages(const QString& FileName)
{
    QProcess p;
    // The final "-" sends the text to standard output instead of a file, and -layout keeps words
    // that stand side by side on one line, which the searches for "Seite 2 / n" depend on.
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {QStringLiteral("-layout"), FileName, QStringLiteral("-")});
    p.waitForFinished(30000);
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    // pdftotext ends each page with a form feed, so three pages split into four pieces, the last
    // one empty. Only that one piece is dropped; a blank last page still counts, because its own
    // form feed leaves another empty piece before it.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// Answers the print dialog: PDF into FileName, optionally a page range.
struct TPrintToPdf {
    QString FileName;
    // One-based page numbers as QPrinter takes them; From = 0 means no range, and To is then
    // ignored.
    int From = 0, To = 0;
    // Lets a test tell that the dialog was asked for exactly once.
    int Calls = 0;
    bool Accept = true;
    TPrintToPdf(const QString& File) : FileName(File)
    {
        // The hook captures this and reads the members at call time. A test can therefore change
        // FileName, From or Accept between two prints, but the object must stay where it is while
        // the hook is set.
        frxPrintDialogHook = [this](QWidget*, QPrinter& Printer) {
            ++Calls;
            Printer.setOutputFormat(QPrinter::PdfFormat);
            Printer.setOutputFileName(FileName);
            if (From > 0) {
                Printer.setPrintRange(QPrinter::PageRange);
                Printer.setFromTo(From, To);
            }
            // The printer is fully set up even when the answer is no, so a missing file after a
            // cancel shows that Print obeyed the return value.
            return Accept;
        };
    }
    // Sets the hook to null rather than back to an earlier one, so two of these objects must not
    // overlap.
    ~TPrintToPdf() { frxPrintDialogHook = nullptr; }
};

}  // namespace

TEST(frxPreviewButtons, EveryButtonHasItsTextHintAndEnabledState)
{
    struct Case { const char* name; const char* text; const char* hint; bool withPages; bool pagesOnly; };
    // withPages: enabled for a report with collapsible groups; pagesOnly: for pages without a report.
    const Case cases[] = {
        {"btnPrint", "Drucken", "Bericht drucken", true, true},
        {"btnExport", "Exportieren", "Bericht in eine Datei exportieren", true, true},
        {"btnQuickExport", "PDF", "Schnellexport als PDF-Datei", true, true},
        {"btnZoomIn", "+", "Vergrößern", true, true},
        {"btnZoomOut", "-", "Verkleinern", true, true},
        {"btnZoom", "Zoom", "Zoom wählen", true, true},
        {"btnFind", "Suchen", "Text im Bericht suchen", true, true},
        {"btnOutline", "Gliederung", "Gliederung ein- oder ausblenden", false, false},
        {"btnPageSetup", "Seite einrichten", "Papier, Ausrichtung und Ränder einstellen", true, false},
        {"btnTools", "Extras", "Gruppen auf- und zuklappen", true, false},
        {"btnFirst", "|<", "Erste Seite", true, true},
        {"btnPrior", "<", "Vorherige Seite", true, true},
        {"btnNext", ">", "Nächste Seite", true, true},
        {"btnLast", ">|", "Letzte Seite", true, true},
        {"btnClose", "Schließen", "Vorschau schließen", true, true},
    };
    TGroupedReport r(30, false);
    ASSERT_TRUE(r.Report.PrepareReport()) << r.Report.Errors.join(u'\n').toStdString();
    // Three states side by side: nothing loaded, a report, and bare prepared pages. They are
    // declared after r and so are destroyed before the report they show.
    TfrxPreview empty, withReport, pagesOnly;
    withReport.SetReport(&r.Report);
    pagesOnly.SetPages(r.Report.PreparedPages());
    for (const Case& k : cases) {
        auto* e = empty.findChild<QToolButton*>(QLatin1String(k.name));
        auto* w = withReport.findChild<QToolButton*>(QLatin1String(k.name));
        auto* p = pagesOnly.findChild<QToolButton*>(QLatin1String(k.name));
        // Stops at a missing button, since the checks below dereference all three pointers.
        ASSERT_TRUE(e && w && p) << k.name;
        EXPECT_EQ(w->text(), QString::fromUtf8(k.text)) << k.name;
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(k.hint)) << k.name;
        // With nothing loaded, closing is the one thing left to do.
        EXPECT_EQ(e->isEnabled(), QLatin1String(k.name) == u"btnClose") << k.name;
        // btnOutline is expected to be off even with a report, because the group header here has
        // no OutlineText; the zoom test sets one and finds the button enabled.
        EXPECT_EQ(w->isEnabled(), k.withPages) << k.name;
        EXPECT_EQ(p->isEnabled(), k.pagesOnly) << k.name;
    }
    // The menus of the zoom and tools buttons, and no e-mail, load, save or edit buttons.
    for (const char* action : {"miZoomPageWidth", "miZoomWholePage", "miZoom100", "miExpandAll", "miCollapseAll", "miExportPDF"})
        EXPECT_NE(withReport.findChild<QAction*>(QLatin1String(action)), nullptr) << action;
    for (QToolButton* b : withReport.findChildren<QToolButton*>())
        for (const char* absent : {"Mail", "Öffnen", "Speichern", "Bearbeiten"})
            EXPECT_FALSE(b->text().contains(QString::fromUtf8(absent)) || b->toolTip().contains(QString::fromUtf8(absent)))
                << b->objectName().toStdString();
}

// A language file replaces the texts it names; the others, and all of them
// after a file that cannot be read, stay the built-in German ones.
TEST(frxPreviewLanguage, TextsComeFromTheLanguageFileWhereItNamesThem)
{
    QTemporaryDir dir;
    // Writes a file into the temporary folder and returns its full name. The QFile goes out of
    // scope on return, which flushes and closes it before LoadFromFile reads it.
    auto write = [&](const char* name, const QByteArray& content) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    };
    // The Other element carries a valid Id but the wrong element name, so btnClose must keep its
    // German text.
    const QString english = write("frenglish.xml", R"(<?xml version="1.0" encoding="utf-8"?>
        <ReportTexts Language="English">
          <Text Id="btnPrint">Print</Text>
          <Text Id="btnPrint.Hint">Print the report</Text>
          <Text Id="miExportPDF">PDF file</Text>
          <Text Id="frmPageSetup">Page setup</Text>
          <Text Id="msgNoPages">The report has no pages.</Text>
          <Other Id="btnClose">not a text</Other>
        </ReportTexts>)");
    QString error;
    // Loaded before the preview is created, so that its buttons and actions are built with the
    // English texts.
    ASSERT_TRUE(frxResources().LoadFromFile(english, error)) << error.toStdString();
    TGroupedReport r(5, true);
    ASSERT_TRUE(r.Report.PrepareReport());
    {
        TfrxPreview preview;
        preview.SetReport(&r.Report);
        EXPECT_EQ(preview.findChild<QToolButton*>(QStringLiteral("btnPrint"))->text(), QStringLiteral("Print"));
        EXPECT_EQ(preview.findChild<QToolButton*>(QStringLiteral("btnPrint"))->toolTip(), QStringLiteral("Print the report"));
        EXPECT_EQ(preview.findChild<QAction*>(QStringLiteral("miExportPDF"))->text(), QStringLiteral("PDF file"));
        EXPECT_EQ(preview.findChild<QToolButton*>(QStringLiteral("btnClose"))->text(), QStringLiteral("Schließen"));
        QString title;
        // Notes the title and rejects at once; PageSetup must therefore return false and leave the
        // report as it is.
        frxModalDialogHook = [&](QDialog& d) { title = d.windowTitle(); return int(QDialog::Rejected); };
        EXPECT_FALSE(preview.PageSetup());
        frxModalDialogHook = nullptr;
        EXPECT_EQ(title, QStringLiteral("Page setup"));
        TfrxPreview empty;
        // A preview without pages has nothing to export, and the reason it gives must come from
        // the language file too.
        EXPECT_FALSE(empty.ExportTo(0, dir.filePath(QStringLiteral("x.pdf")), error));
        EXPECT_EQ(error, QStringLiteral("The report has no pages."));
    }
    // The first text is not well-formed XML, as the Text element is never closed; the second is
    // well-formed but has the wrong root element.
    for (const char* broken : {"<ReportTexts><Text Id=\"btnPrint\">Print</ReportTexts>", "<Texts/>"}) {
        const QString file = write("frfrench.xml", broken);
        EXPECT_FALSE(frxResources().LoadFromFile(file, error)) << broken;
        EXPECT_TRUE(error.contains(file)) << error.toStdString();
        // The English file loaded above is dropped as well: after a failed load no file counts as
        // loaded, and the new preview below shows "Drucken" even though the first broken text
        // contains "Print".
        EXPECT_TRUE(frxResources().FileName().isEmpty());
        TfrxPreview preview;
        EXPECT_EQ(preview.findChild<QToolButton*>(QStringLiteral("btnPrint"))->text(), QStringLiteral("Drucken")) << broken;
    }
    // Puts the built-in texts back for tests that run later in the same process and look for
    // German ones.
    frxResources().Clear();
}

// Prints through the button and through Print() and reads the PDF back as text, so the check
// covers what reaches the paper and not just the prepared pages.
TEST(frxPreviewPrint, PrintsWhatThePreviewShowsThroughQPrinter)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    TGroupedReport r(120, false);
    ASSERT_TRUE(r.Report.PrepareReport());
    TfrxPreview preview;
    preview.ExportTitle = QStringLiteral("Liste");
    QStringList errors;
    preview.OnPrintError = [&](const QString& m) { errors << m; };
    preview.SetReport(&r.Report);
    // Opens one group out of twelve, the one with grp 3, which holds Zeile 31 to Zeile 40.
    ASSERT_TRUE(preview.ToggleDrillDown(QStringLiteral("GroupHeader1#3")));
    // Fetched after the toggle, so that Count() is the page count with that group open.
    const TfrxPreparedPages& shown = *r.Report.PreparedPages();

    // Folded: the twelve headers and the rows of the one open group, on the pages the preview shows.
    TPrintToPdf pdf(dir.filePath(QStringLiteral("folded.pdf")));
    preview.findChild<QToolButton*>(QStringLiteral("btnPrint"))->click();
    EXPECT_EQ(pdf.Calls, 1);
    const QStringList pages = PdfPages(pdf.FileName);
    ASSERT_EQ(pages.size(), shown.Count());
    const QString text = pages.join(u'\f');
    for (const char* there : {"Gruppe 0", "Gruppe 11", "Zeile 31", "Zeile 40"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(there))) << there;
    // Zeile 30 and Zeile 41 are the direct neighbours of the open group, so a group opened one
    // place off would show here; Zeile 55 lies further away.
    for (const char* folded : {"Zeile 30", "Zeile 41", "Zeile 55"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(folded))) << folded;
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // Unfolded through the tools menu: every row, a page range prints only its pages.
    preview.findChild<QAction*>(QStringLiteral("miExpandAll"))->trigger();
    const TfrxPreparedPages& all = *r.Report.PreparedPages();
    ASSERT_GE(all.Count(), 3);
    pdf.FileName = dir.filePath(QStringLiteral("range.pdf"));
    // The printer counts pages from 1 and PageTexts from 0, so page 2 here is PageTexts(1) below.
    pdf.From = pdf.To = 2;
    EXPECT_TRUE(preview.Print());
    const QStringList range = PdfPages(pdf.FileName);
    ASSERT_EQ(range.size(), 1);
    // The total stays that of the whole report although a single page is printed.
    EXPECT_TRUE(range[0].contains(QStringLiteral("Seite 2 / %1").arg(all.Count())));
    EXPECT_TRUE(range[0].contains(all.PageTexts(1).filter(QStringLiteral("Zeile")).value(0)));

    // Cancelled: nothing written; a printer that cannot start is reported.
    pdf.Accept = false;
    pdf.FileName = dir.filePath(QStringLiteral("cancelled.pdf"));
    EXPECT_FALSE(preview.Print());
    EXPECT_FALSE(QFileInfo::exists(pdf.FileName));
    // A cancel is a normal answer: Print returns false but reports nothing through OnPrintError.
    EXPECT_TRUE(errors.isEmpty());
    pdf.Accept = true;
    // Back to printing all pages; To keeps its 2 without effect.
    pdf.From = 0;
    // The folder does not exist, so the PDF cannot be opened for writing and the print fails at
    // its start, with one message.
    pdf.FileName = dir.filePath(QStringLiteral("no/such/folder/x.pdf"));
    EXPECT_FALSE(preview.Print());
    ASSERT_EQ(errors.size(), 1);
}

// Sets no frxPrintDialogHook, so Print builds its own QPrintDialog and passes it to
// frxModalDialogHook, where the test plays the user.
TEST(frxPreviewPrint, TheDefaultPrinterDialogRunsThroughTheModalHook)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    TGroupedReport r(120, true);
    ASSERT_TRUE(r.Report.PrepareReport());
    TfrxPreview preview;
    preview.SetReport(&r.Report);
    // Zero-based, so this is the second page, the one whose footer reads "Seite 2".
    preview.SetPageNo(1);
    const QString file = dir.filePath(QStringLiteral("current.pdf"));
    int min = 0, max = 0;
    frxModalDialogHook = [&](QDialog& Dlg) {
        auto* print = qobject_cast<QPrintDialog*>(&Dlg);
        // Any other dialog is rejected, which makes Print fail and the test with it.
        if (!print) return int(QDialog::Rejected);
        // The limits are copied here because the dialog is only at hand while the hook runs.
        min = print->minPage();
        max = print->maxPage();
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(file);
        print->printer()->setPrintRange(QPrinter::CurrentPage);
        return int(QDialog::Accepted);
    };
    const bool printed = preview.Print();
    // Cleared before the first ASSERT: a failing ASSERT leaves the function, and the hook would
    // keep references to locals that are gone.
    frxModalDialogHook = nullptr;
    ASSERT_TRUE(printed);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, r.Report.PreparedPages()->Count());
    const QStringList pages = PdfPages(file);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Seite 2 / %1").arg(max)));
}

// Compares a report unfolded in the preview with one that was prepared open from the start; both
// must give the same texts, page numbers included. Folding again must lead back to the first
// state.
TEST(frxPreviewTools, FoldAndUnfoldEveryGroup)
{
    TGroupedReport reference(120, true);
    ASSERT_TRUE(reference.Report.PrepareReport());
    TGroupedReport r(120, false);
    ASSERT_TRUE(r.Report.PrepareReport());
    const QString folded = frxPreviewAllTexts(*r.Report.PreparedPages());
    EXPECT_FALSE(folded.contains(QStringLiteral("Zeile")));

    TfrxPreview preview;
    preview.SetReport(&r.Report);
    EXPECT_TRUE(preview.SetAllDrillDown(true));
    EXPECT_EQ(frxPreviewAllTexts(*r.Report.PreparedPages()), frxPreviewAllTexts(*reference.Report.PreparedPages()));
    auto* info = preview.findChild<QLabel*>(QStringLiteral("lbPageInfo"));
    EXPECT_EQ(info->text().trimmed(), QStringLiteral("1 / %1").arg(reference.Report.PreparedPages()->Count()));
    preview.findChild<QAction*>(QStringLiteral("miCollapseAll"))->trigger();
    EXPECT_EQ(frxPreviewAllTexts(*r.Report.PreparedPages()), folded);

    // A report without collapsible groups has nothing to fold.
    TGroupedReport plain(20, true);
    // Has to happen before PrepareReport, so that the pages are made without a collapsible group.
    static_cast<TfrxGroupHeader*>(plain.Page->Bands.front().get())->DrillDown = false;
    ASSERT_TRUE(plain.Report.PrepareReport());
    TfrxPreview other;
    other.SetReport(&plain.Report);
    EXPECT_FALSE(other.findChild<QToolButton*>(QStringLiteral("btnTools"))->isEnabled());
    // False means there was nothing to fold, in contrast to the true returned above.
    EXPECT_FALSE(other.SetAllDrillDown(false));
}

TEST(frxPreviewPageSetup, TheSetUpChangesThePagesAndACancelNothing)
{
    TGroupedReport r(120, true);
    ASSERT_TRUE(r.Report.PrepareReport());
    // Copied as a number, because the page setup prepares the report again and the old count would
    // be lost.
    const int portraitPages = r.Report.PreparedPages()->Count();
    TfrxPreview preview;
    preview.SetReport(&r.Report);
    TfrxPageSetup seen;
    bool accept = false;
    // Takes the place of the dialog and makes the same changes in both runs; only accept differs.
    // The first run thus proves that a cancel discards changes that were really made.
    frxPageSetupHook = [&](QWidget*, TfrxPageSetup& Setup) {
        // Copied before the edits, so it holds what the preview offered: paper 9, listed as A4 in
        // the dialog test, and margins of 10.
        seen = Setup;
        Setup.Landscape = true;
        Setup.PaperSize = 1;
        Setup.TopMargin = 30;
        return accept;
    };
    EXPECT_FALSE(preview.PageSetup());
    EXPECT_EQ(r.Page->Orientation, poPortrait);
    EXPECT_EQ(seen.PaperSize, 9);
    EXPECT_DOUBLE_EQ(seen.LeftMargin, 10);

    accept = true;
    preview.findChild<QToolButton*>(QStringLiteral("btnPageSetup"))->click();
    frxPageSetupHook = nullptr;
    const TfrxPreparedPages& pages = *r.Report.PreparedPages();
    ASSERT_GT(pages.Count(), 0);
    EXPECT_GT(pages.Pages[0].Width, pages.Pages[0].Height);
    // 279.4 mm is the long side of Letter paper, which becomes the width in landscape.
    EXPECT_NEAR(pages.Pages[0].Width, 279.4 * frxUnitsPerMm, 1);
    EXPECT_GT(pages.Count(), portraitPages);   // fewer rows fit on a landscape page
    EXPECT_DOUBLE_EQ(r.Page->TopMargin, 30);
}

TEST(frxPreviewPageSetup, TheOwnDialogShowsAndTakesTheValues)
{
    TGroupedReport r(30, true);
    ASSERT_TRUE(r.Report.PrepareReport());
    TfrxPreview preview;
    preview.SetReport(&r.Report);
    struct Case { bool accept; int paper; bool landscape; double top; };
    // The cancelled case runs first. The second dialog must then still show A4, portrait and 10,
    // which it would not if the first had left anything behind.
    for (const Case& k : {Case{false, 9, false, 10}, Case{true, 1, true, 25}}) {
        QStringList shown;
        frxModalDialogHook = [&](QDialog& Dlg) {
            auto* paper = Dlg.findChild<QComboBox*>(QStringLiteral("cbPaper"));
            auto* landscape = Dlg.findChild<QRadioButton*>(QStringLiteral("rbLandscape"));
            auto* top = Dlg.findChild<QDoubleSpinBox*>(QStringLiteral("edTopMargin"));
            auto* left = Dlg.findChild<QDoubleSpinBox*>(QStringLiteral("edLeftMargin"));
            // If a control is missing, shown stays empty and the comparison below fails instead of
            // the test crashing on a null pointer.
            if (!paper || !landscape || !top || !left) return int(QDialog::Rejected);
            // Read before the edits that follow. QString::number turns the unchecked button into
            // "0" and the margin 10.0 into "10".
            shown << Dlg.windowTitle() << paper->currentText() << QString::number(landscape->isChecked())
                  << QString::number(top->value()) << QString::number(left->value());
            paper->setCurrentIndex(paper->findText(QStringLiteral("Letter")));
            landscape->setChecked(true);
            top->setValue(25);
            return int(k.accept ? QDialog::Accepted : QDialog::Rejected);
        };
        EXPECT_EQ(preview.PageSetup(), k.accept);
        frxModalDialogHook = nullptr;
        // Each time the dialog shows the page as it stands.
        EXPECT_EQ(shown, QStringList({QStringLiteral("Seite einrichten"), QStringLiteral("A4"), QStringLiteral("0"),
                                      QStringLiteral("10"), QStringLiteral("10")}));
        EXPECT_EQ(r.Page->PaperSize, k.paper);
        EXPECT_EQ(r.Page->Orientation == poLandscape, k.landscape);
        EXPECT_DOUBLE_EQ(r.Page->TopMargin, k.top);
        EXPECT_EQ(r.Report.PreparedPages()->Pages[0].Width > r.Report.PreparedPages()->Pages[0].Height, k.landscape);
    }
}

TEST(frxPreviewZoom, ZoomModesFollowTheSizeAndTheNavigatorAndCloseWork)
{
    TGroupedReport r(120, true);
    // An expression, evaluated for each group, hence the inner quotes around the fixed part. It
    // must be set before PrepareReport, since it is what gives the report an outline.
    r.Page->Bands.front()->OutlineText = QStringLiteral("'Gruppe ' + <sqlquery.\"grp\">");
    ASSERT_TRUE(r.Report.PrepareReport());
    const TfrxPreparedPages& pages = *r.Report.PreparedPages();
    QDialog dialog;
    // Owned by the dialog as its parent, so it is not deleted here.
    auto* preview = new TfrxPreview(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(preview);
    preview->SetReport(&r.Report);
    dialog.resize(900, 700);
    // Needed for the later checks: isVisible() is false for a child of a hidden window, and the
    // viewport gets its real size only through the layout.
    dialog.show();
    auto* scroll = preview->findChild<QScrollArea*>(QStringLiteral("sbPages"));
    ASSERT_NE(scroll, nullptr);

    preview->findChild<QAction*>(QStringLiteral("miZoomPageWidth"))->trigger();
    QCoreApplication::processEvents();   // the scroll bar that the long page brings
    EXPECT_EQ(preview->ZoomMode(), zmPageWidth);
    // The page fills the viewport width less 20 pixels: with a viewport 880 wide, the zoomed page
    // must measure between 858 and 862.
    EXPECT_NEAR(preview->Zoom() * pages.Pages[0].Width, scroll->viewport()->width() - 20, 2);
    dialog.resize(1200, 700);
    QCoreApplication::processEvents();
    // No zoom action was triggered again; the page width mode has to follow the resize by itself.
    EXPECT_NEAR(preview->Zoom() * pages.Pages[0].Width, scroll->viewport()->width() - 20, 2);
    // Leaves a picture beside the test program for a look by eye; nothing is checked against it.
    dialog.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/preview_buttons.png"));
    preview->findChild<QAction*>(QStringLiteral("miZoomWholePage"))->trigger();
    // Whole page means that both directions fit. Allowing 19 instead of 20 leaves one pixel for
    // rounding.
    EXPECT_LE(preview->Zoom() * pages.Pages[0].Height, scroll->viewport()->height() - 19);
    EXPECT_LE(preview->Zoom() * pages.Pages[0].Width, scroll->viewport()->width() - 19);
    preview->findChild<QAction*>(QStringLiteral("miZoom100"))->trigger();
    // A fixed zoom ends the fitting modes, so a later resize has no reason to change it.
    EXPECT_EQ(preview->ZoomMode(), zmManual);
    EXPECT_DOUBLE_EQ(preview->Zoom(), 1);

    auto* pageNo = preview->findChild<QLineEdit*>(QStringLiteral("edPageNo"));
    ASSERT_NE(pageNo, nullptr);
    EXPECT_EQ(pageNo->text(), QStringLiteral("1"));
    // The steps below go to the second page and then one further, so a third page must exist.
    ASSERT_GE(pages.Count(), 3);
    pageNo->setText(QStringLiteral("2"));
    // setText alone does not count as input; the signal stands for the Enter key. The field counts
    // from 1 and PageNo() from 0, so "2" becomes 1.
    emit pageNo->returnPressed();
    EXPECT_EQ(preview->PageNo(), 1);
    preview->findChild<QToolButton*>(QStringLiteral("btnNext"))->click();
    EXPECT_EQ(pageNo->text(), QStringLiteral("3"));

    // The outline button hides and shows the outline; close ends the window.
    auto* outline = preview->findChild<QToolButton*>(QStringLiteral("btnOutline"));
    ASSERT_TRUE(outline->isEnabled());
    EXPECT_TRUE(outline->isChecked());
    EXPECT_TRUE(preview->Outline()->isVisible());
    outline->click();
    EXPECT_FALSE(preview->Outline()->isVisible());
    outline->click();
    EXPECT_TRUE(preview->Outline()->isVisible());
    // Closes the window around the preview, not just the widget. The dialog lives on the stack, so
    // it is only hidden and can still be asked.
    preview->findChild<QToolButton*>(QStringLiteral("btnClose"))->click();
    EXPECT_FALSE(dialog.isVisible());
}
