/*
 * Builds the tabbed dialog with version, contact links, program history and system information,
 * and writes the XML copy of the database that can go to support. The constructor creates all
 * pages once; the system text is built only when its page is opened, and both the clipboard and
 * the mail button read it back from that text field. For a mail with a database copy,
 * SendMailToSupport calls ExportSupportDatabase, which walks the table list, gets a query per
 * table from SupportSelect and collects the output in one shared list of lines before saving it.
 * The support addresses are read from the settings on each call, and an empty one hides the
 * widgets that depend on it.
 */
#include "timing/FormInfo.h"

#include "base/DZInternet.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzFiles.h"
#include "base/dzShell.h"
#include "base/dzSystemInfo.h"
#include "base/dzAppTitle.h"
#include "base/dzWindowFuncs.h"
#include "base/dzXML.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLLogoHeader.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsConfig.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextStream>
#include <QVBoxLayout>

#include <memory>

namespace kl {

// The literals join into one string, so each line but the last has to end in ";", else two names
// would fuse into one. The order here is the order of the tables in the export.
const char* const SupportDatabaseTables =
    "projecttypes;templategroups;templates;users;userrights;usergroups;userusergroups;usergrouprights;projects;"
    "projectprogress;userprojects;reminders;workgroups;workgroupusers;todo;history;times;textphrases;"
    "documentfolders;documents;documentprojects;syncclients;syncdefs;syncruns;syncitems;synclog;clients;contacts;"
    "notes;clientselection;clientcategory;clientclientcategory;itemcategory;itemunits;projectitems;invoices;"
    "invoiceitems;rights;system;_patchlog";

namespace {

// A missing key gives an empty string, and so does a value of blanks only because of the trim;
// callers therefore need just an isEmpty test.
QString Setting(const char* Key)
{
    return ReadGlobalParam(QStringLiteral("General"), QString::fromLatin1(Key), QString()).toString().trimmed();
}

// Both words match anywhere in the column name and in any case, so "UserPassword2" counts as
// secret too, while "params" counts only in syncclients. Other columns are exported with their
// content, so a new confidential column needs a rule here.
bool IsSecretColumn(const QString& Table, const QString& Column)
{
    const QString C = Column.toLower();
    return C.contains(QLatin1String("password")) || C.contains(QLatin1String("passwort"))
           || (Table.compare(QLatin1String("syncclients"), Qt::CaseInsensitive) == 0 && C == QLatin1String("params"));
}

// "select a, NULL as b, ... from T" with the secret columns empty (every
// row: the copy is the whole table); empty when the table cannot be read.
QString SupportSelect(const QString& Table)
{
    // The condition 1 = 0 matches no row, so this query fetches only the column names, without
    // loading the table.
    try {
        auto D = OpenSQL(QStringLiteral("select * from ") + Table + QStringLiteral(" where 1 = 0"), false);
        if (!D || !D->Active())
            return QString();
        QStringList Columns;
        for (int i = 0; i < D->FieldCount(); ++i) {
            const QString N = D->Fields(i)->FieldName();
            if (IsSecretColumn(Table, N)) {
                // The alias keeps the column in the result under its own name, so the copy has the
                // same columns as the table and only the value is gone.
                Columns << QStringLiteral("NULL as ") + N;
            } else {
                Columns << N;
            }
        }
        return QStringLiteral("select ") + Columns.join(QStringLiteral(", ")) + QStringLiteral(" from ") + Table;
    } catch (...) {
        // Nothing is thrown to the caller: a table that cannot be opened ends as an empty query,
        // just like an inactive dataset above.
        return QString();
    }
}

} // namespace

QString SupportURL() { return Setting("SupportURL"); }
QString SupportEMail() { return Setting("SupportEMail"); }

bool ExportSupportDatabase(QString& FileName)
{
    // Lines owns the document for the whole export; the tables are appended between this header
    // and the closing tag below, so that order has to stay.
    std::unique_ptr<TStringList> Lines(CreateXMLHeader(QStringLiteral("tables"), false));
    const QStringList Tables = QString::fromLatin1(SupportDatabaseTables).split(QLatin1Char(';'));
    bool Ok = true;
    for (const QString& T : Tables) {
        // An entry with a leading underscore is queried without it but exported under its full
        // name: "_patchlog" reads from patchlog.
        const QString Name = T.startsWith(QLatin1Char('_')) ? T.mid(1) : T;
        TStringList* L = Lines.get();
        // The call stands left of "&& Ok" so that it runs even after an earlier failure: one bad
        // table makes the result false but does not stop the remaining ones.
        Ok = TableToXML(T, L, SupportSelect(Name), nullptr, true, false) && Ok;
    }
    AddXMLCloseTag(QStringLiteral("tables"), Lines.get());
    // The file is saved even when a table has failed; the return value is true only if the save
    // and every table succeeded.
    return SaveXMLExport(Lines.get(), FileName, true, false, QString::fromLatin1(SupportDatabaseTables), nullptr) && Ok;
}

namespace {

// Visibility depends on Shown, not on Target, because a mail target is never empty: without an
// address it is still "mailto:".
QLabel* LinkLabel(QWidget* Parent, const QString& Name, const QString& Target, const QString& Shown)
{
    auto* L = new QLabel(Parent);
    L->setObjectName(Name);
    L->setTextFormat(Qt::RichText);
    // Both texts come from settings, so they are escaped; a quote or "<" in them would otherwise
    // end the attribute or the link early.
    L->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(Target.toHtmlEscaped(), Shown.toHtmlEscaped()));
    L->setCursor(Qt::PointingHandCursor);
    L->setVisible(!Shown.isEmpty());
    QObject::connect(L, &QLabel::linkActivated, L, [](const QString& Link) { ShellOpen(Link); });
    return L;
}

} // namespace

// The pages are created without a parent and handed to PageControl by addTab, which takes them
// over. The signal connections follow at the end, when all widgets they use exist.
TfrmInfo::TfrmInfo(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmInfo"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Information"));
    const QString Title = ApplicationTitle();

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    // Info
    tsInfo = new QWidget;
    tsInfo->setObjectName(QStringLiteral("tsInfo"));
    LogoHeader = new TdzKLLogoHeader(tsInfo);
    LogoHeader->setObjectName(QStringLiteral("LogoHeader"));
    LogoHeader->setMinimumHeight(60);
    LogoHeader->Loaded();
    lbVersion = new QLabel(GetProgramVersionText(true), tsInfo);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    QFont VF = lbVersion->font();
    VF.setBold(true);
    lbVersion->setFont(VF);
    lbProductName = new QLabel(Title, tsInfo);
    lbProductName->setObjectName(QStringLiteral("lbProductName"));
    lbProductName->hide();
    imgIcon = new QLabel(tsInfo);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    {
        // A new pixmap has undefined content, so it is filled with the button colour before the
        // icon, which may have transparent parts, is painted over it.
        QPixmap Pic(128, 128);
        Pic.fill(palette().color(QPalette::Button));
        QPainter P(&Pic);
        QApplication::windowIcon().paint(&P, Pic.rect());
        // Painting has to end before the pixmap is handed to the label, as a pixmap should not be
        // copied while a painter is active on it.
        P.end();
        imgIcon->setPixmap(Pic);
    }
    imgIcon->hide();
    auto* Legal1 = new QLabel(QStringLiteral("Kelvo – Zeiterfassung, Projekte und Aufgaben."), tsInfo);
    Legal1->setObjectName(QStringLiteral("lbLegal1"));
    auto* Legal2 = new QLabel(QStringLiteral("Alle Rechte vorbehalten. Dieses Programm ist urheberrechtlich geschützt."), tsInfo);
    Legal2->setObjectName(QStringLiteral("lbLegal2"));
    Legal2->setWordWrap(true);
    auto* IL = new QVBoxLayout(tsInfo);
    IL->addWidget(LogoHeader);
    IL->addWidget(lbVersion);
    IL->addWidget(lbProductName);
    IL->addWidget(imgIcon);
    IL->addSpacing(8);
    IL->addWidget(Legal1);
    IL->addWidget(Legal2);
    IL->addStretch(1);
    PageControl->addTab(tsInfo, QStringLiteral("Info"));

    // Kontakt
    tsContact = new QWidget;
    tsContact->setObjectName(QStringLiteral("tsContact"));
    const QString Url = SupportURL();
    const QString Mail = SupportEMail();
    auto* lbVisit = new QLabel(QStringLiteral("Besuchen Sie uns im Internet"), tsContact);
    lbVisit->setObjectName(QStringLiteral("lbVisit"));
    lbWebsite = LinkLabel(tsContact, QStringLiteral("lbWebsite"), Url, Url);
    auto* lbUpdates = new QLabel(QStringLiteral("Klicken Sie hier für die neuesten Updates"), tsContact);
    lbUpdates->setObjectName(QStringLiteral("lbUpdates"));
    lbUrlInfo = LinkLabel(tsContact, QStringLiteral("lbUrlInfo"), Url, Url);
    auto* lbQuestions = new QLabel(QStringLiteral("Fragen und Anmerkungen senden Sie bitte an"), tsContact);
    lbQuestions->setObjectName(QStringLiteral("lbQuestions"));
    lbEMail = LinkLabel(tsContact, QStringLiteral("lbEMail"), QStringLiteral("mailto:") + Mail, Mail);
    // The captions are hidden together with their links, so no sentence is left without the
    // address it leads to.
    lbVisit->setVisible(!Url.isEmpty());
    lbUpdates->setVisible(!Url.isEmpty());
    lbQuestions->setVisible(!Mail.isEmpty());
    auto* CL = new QVBoxLayout(tsContact);
    CL->addWidget(lbVisit);
    CL->addWidget(lbWebsite);
    CL->addSpacing(8);
    CL->addWidget(lbUpdates);
    CL->addWidget(lbUrlInfo);
    CL->addSpacing(8);
    CL->addWidget(lbQuestions);
    CL->addWidget(lbEMail);
    CL->addStretch(1);
    PageControl->addTab(tsContact, QStringLiteral("Kontakt"));

    // Historie
    tsHistory = new QWidget;
    tsHistory->setObjectName(QStringLiteral("tsHistory"));
    memHistory = new QPlainTextEdit(tsHistory);
    memHistory->setObjectName(QStringLiteral("memHistory"));
    memHistory->setReadOnly(true);
    auto* HL = new QVBoxLayout(tsHistory);
    HL->addWidget(memHistory);
    const QString HistoryFile = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("History.txt"));
    QFile H(HistoryFile);
    // The page becomes a tab only when the file beside the program can be opened. The index of the
    // pages behind it therefore varies, so code should compare page widgets, not indexes.
    if (QFileInfo(HistoryFile).isFile() && H.open(QIODevice::ReadOnly)) {
        memHistory->setPlainText(QString::fromUtf8(H.readAll()));
        PageControl->addTab(tsHistory, QStringLiteral("Historie"));
    }

    // Systeminfo
    tsSystem = new QWidget;
    tsSystem->setObjectName(QStringLiteral("tsSystem"));
    memInfo = new QPlainTextEdit(tsSystem);
    memInfo->setObjectName(QStringLiteral("memInfo"));
    memInfo->setReadOnly(true);
    btnSendMail = new QPushButton(QStringLiteral("per E-Mail an den Support senden"), tsSystem);
    btnSendMail->setObjectName(QStringLiteral("btnSendMail"));
    btnSendMail->setToolTip(QStringLiteral("Falls Sie eine Supportanfrage stellen können Sie hiermit den Systemstatus an den Kelvo-Support senden."));
    btnSendMail->setVisible(!Mail.isEmpty());
    btnCopyClipboard = new QPushButton(QStringLiteral("In die Zwischenablage kopieren"), tsSystem);
    btnCopyClipboard->setObjectName(QStringLiteral("btnCopyClipboard"));
    btnCopyClipboard->setToolTip(QStringLiteral("Kopiert das Systemprotokol in die Zwischenablage"));
    auto* SB = new QHBoxLayout;
    SB->addWidget(btnSendMail);
    SB->addWidget(btnCopyClipboard);
    SB->addStretch(1);
    auto* SL = new QVBoxLayout(tsSystem);
    SL->addWidget(memInfo);
    SL->addLayout(SB);
    PageControl->addTab(tsSystem, QStringLiteral("Systeminfo"));

    btnOK = new QPushButton(QStringLiteral("Schließen"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    auto* BL = new QHBoxLayout;
    BL->addStretch(1);
    BL->addWidget(btnOK);
    auto* L = new QVBoxLayout(this);
    L->addWidget(PageControl);
    L->addLayout(BL);
    resize(520, 420);

    connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCopyClipboard, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(memInfo->toPlainText()); });
    connect(btnSendMail, &QPushButton::clicked, this, [this] { SendMailToSupport(); });
    // The text is rebuilt at each change to this page, so it shows the current state and costs
    // nothing while the page stays unopened. Connecting after the addTab calls keeps the signal of
    // the first added tab from reaching the handler.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int) {
        if (PageControl->currentWidget() == tsSystem)
            BuildSystemInfoText(memInfo);
    });

    PlaceForm(this);
    setWindowTitle(QStringLiteral("Über ") + Title + QStringLiteral(" ..."));
    PageControl->setCurrentIndex(0);
}

void TfrmInfo::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Over the main form when it is visible, else on the screen; then wholly on the screen.
    QWidget* Main = nullptr;
    // The main form is found by its object name among the visible top-level windows; renaming that
    // form would make the dialog centre on the screen instead.
    for (QWidget* W : QApplication::topLevelWidgets())
        if (W != this && W->isVisible() && W->objectName() == QLatin1String("frmProjectmanager"))
            Main = W;
    QScreen* S = Main ? Main->screen() : screen();
    const QRect Area = S ? S->availableGeometry() : QRect(0, 0, 1024, 768);
    QRect G = frameGeometry();
    G.moveCenter(Main ? Main->frameGeometry().center() : Area.center());
    // Right and bottom are corrected before left and top, so a dialog larger than the area keeps
    // its top left corner in view. With an area from 0 to 1023 and a width of 1200, moveRight
    // gives a left edge of -176, which moveLeft then sets to 0.
    if (G.right() > Area.right())
        G.moveRight(Area.right());
    if (G.bottom() > Area.bottom())
        G.moveBottom(Area.bottom());
    if (G.left() < Area.left())
        G.moveLeft(Area.left());
    if (G.top() < Area.top())
        G.moveTop(Area.top());
    move(G.topLeft());
}

// A "no" to the first question cancels the mail; a "no" to the second only leaves out the
// database. The body is whatever memInfo holds, so the system page has to have been opened before.
void TfrmInfo::SendMailToSupport()
{
    const QString Mail = SupportEMail();
    if (Mail.isEmpty())
        return;
    if (!AskYesNoOwner(this, QStringLiteral("Wollen Sie die oben angezeigten Systemdaten per E-Mail an den Support versenden?"),
                       QStringLiteral("Support-E-Mail versenden"), QString(), 0, QStringLiteral("icoQuestion")))
        return;
    QString Attachment;
    if (AskYesNoOwner(this, QStringLiteral("Wollen Sie ebenfalls eine Kopie Ihrer Datenbank als Zipdatei zur Analyse mitsenden?"),
                      QStringLiteral("Datenbank versenden"), QString(), 0, QStringLiteral("icoQuestion"))) {
        // The name is appended without a separator, so GetTempDir has to return a path that ends
        // in one. The copy of an earlier mail is removed before the new export.
        QString FileName = GetTempDir() + QStringLiteral("kldatabase.zip");
        QFile::remove(FileName);
        // If the export fails, Attachment stays empty and the mail goes on with the system text
        // alone.
        if (ExportSupportDatabase(FileName))
            Attachment = FileName;
    }
    SendMailMAPI(Attachment, Mail, QString(), QStringLiteral("Systemstatus"), memInfo->toPlainText());
}

// The dialog lives on the stack, so ShowModalForm must not return before it is closed. Without an
// active window the owner is null and the dialog is a window of its own.
void ShowInfo()
{
    TfrmInfo F(QApplication::activeWindow());
    ShowModalForm(F);
}

} // namespace kl
