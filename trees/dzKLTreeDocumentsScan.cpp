// Scanning a paper document into the document store: the user picks one of
// the scanners SANE knows, the scan runs in the background, and each page
// is filed as a stored TIFF document of the tree's masters.
#include "trees/dzKLTreeDocuments.h"

#include "timing/KLEngineHooks.h" // AddDocumentToProject

#include "base/dzFiles.h"
#include "controls/dzDialogsExt.h"
#include "win/Scanner.h"

#include "rtl/SysUtils.h"

#include <QFile>
#include <QImage>

namespace kl {

namespace {

const QString NoScannerText = QStringLiteral("Es wurde kein TWAIN-Kompatibler Scanner gefunden.");

// The source selection: one button per scanner, the last one cancels.
int ChooseSource(QWidget* Owner, const QList<TScanner::TSource>& Sources)
{
    QStringList Buttons;
    for (const TScanner::TSource& S : Sources)
        Buttons << (S.Description.isEmpty() ? S.Name : S.Description + QStringLiteral(" (") + S.Name + QLatin1Char(')'));
    Buttons << QStringLiteral("Abbrechen");
    const int Index = ShowTaskChoice(QStringLiteral("Wählen Sie den Scanner, mit dem das Dokument eingescannt wird."),
                                     QStringLiteral("Scanner auswählen"), tiQuestion, Buttons, 0, QString(), 0,
                                     true, QString(), nullptr, Owner);
    return Index >= 0 && Index < Sources.size() ? Index : -1;
}

} // namespace

TdzKLTreeDocuments::TScannerHolder::~TScannerHolder()
{
    if (Scanner) {
        Scanner->UnloadSourceManager(true);
        delete Scanner.data();
    }
}

TScanner* TdzKLTreeDocuments::Scanner() const
{
    return fScanner.Scanner.data();
}

bool TdzKLTreeDocuments::ScanImageToDB()
{
    if (!fScanner.Scanner) {
        auto* S = new TScanner(window());
        S->OnAcquire = [this](const QImage& Bitmap) { TwainAcquire(Bitmap); };
        // scanimage has no window of its own: what it reports when a scan
        // fails is shown here.
        connect(S, &TScanner::ScanFinished, this, [this, S](bool Ok, int) {
            if (!Ok)
                ShowErrorOwner(window(), QStringLiteral("Das Dokument konnte nicht eingescannt werden.\n\n") + S->LastError());
        });
        fScanner.Scanner = S;
    }
    TScanner* S = fScanner.Scanner;
    if (S->Busy())
        return false; // the scan started before is still running
    if (!S->LoadSourceManager()) {
        ShowErrorOwner(window(), NoScannerText);
        return false;
    }
    S->UnloadSourceManager();
    S->LoadSourceManager();
    switch (S->SelectSource([this](const QList<TScanner::TSource>& L) { return ChooseSource(window(), L); })) {
    case TScanner::srNoSource:
        ShowErrorOwner(window(), NoScannerText);
        return false;
    case TScanner::srCancelled:
        return false;
    case TScanner::srSelected:
        break;
    }
    if (!S->Acquire()) {
        ShowErrorOwner(window(), QStringLiteral("Das Dokument konnte nicht eingescannt werden.\n\n") + S->LastError());
        return false;
    }
    return true;
}

void TdzKLTreeDocuments::TwainAcquire(const QImage& Bitmap)
{
    QString FileName;
    try {
        FileName = CreateTempFile(QStringLiteral("scanner.tif"), false);
        if (!WriteTiffImage(Bitmap, FileName)) {
            ShowErrorOwner(window(), QStringLiteral("Die Datei \"") + FileName
                                         + QStringLiteral("\" konnte nicht geschrieben werden."));
        } else {
            TAddDocumentRequest R;
            R.FileName = FileName;
            R.Project_nr = fMasterProject_Nr;
            R.Client_nr = fMasterClient_Nr;
            R.DocumentType = TDocumentType::dtDatabase;
            R.TypeLocked = true;
            if (AddDocumentToProject(R))
                Read(R.Document_nr);
        }
    } catch (const Exception& E) {
        ShowErrorOwner(window(), E.Message());
    }
    if (!FileName.isEmpty())
        QFile::remove(FileName);
}

} // namespace kl
