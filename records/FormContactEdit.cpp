/*
 * Runs the modal dialog for one row of the contacts table. ShowContactEdit builds the form,
 * OpenContact puts the dataset into edit or append state, and LoadControls copies the row into the
 * widgets, which hold the working copy until btnOkClick writes them back and posts. The dataset
 * therefore stays in an edit state while the dialog is open, and a close without Ok has to cancel
 * it. Two free functions build the map link and open a web site, and UpdateButtons keeps the
 * buttons in step with the typed text.
 */
#include "records/FormContactEdit.h"

#include "controls/KLEditLimits.h"

#include "trees/dzKLPicker.h"

#include "base/KLIncludes.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNetUtils.h"
#include "base/dzNumbers.h"
#include "base/dzShell.h"
#include "base/dzString.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzMRUComboBox.h"
#include "controls/dzWizardHeader.h"
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>

namespace kl {

// May be unset: MapSearchURL tests it before the call, so no hook and a hook that returns an empty
// text have the same result.
std::function<QString()> MapSearchAddressHook;

// Strips the base address of its own q, then appends the encoded text as the new one. A base
// ending in ?z=5&q=old and the text Bonn give ?z=5&q=Bonn; a base without parameters gives
// ?q=Bonn.
QString MapSearchURL(const QString& AddressText)
{
    const QString Base = MapSearchAddressHook ? MapSearchAddressHook().trimmed() : QString();
    QUrl U(Base);
    if (Base.isEmpty() || !U.isValid() || U.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0
        || U.host().isEmpty())
        return QString();
    QUrlQuery Q(U);
    Q.removeAllQueryItems(QStringLiteral("q"));
    U.setQuery(Q);
    // Asked after setQuery, so a base whose sole parameter was q counts as having no query and
    // gets a question mark, not an ampersand.
    const QString Sep = U.hasQuery() ? QStringLiteral("&") : QStringLiteral("?");
    return U.toString(QUrl::FullyEncoded) + Sep + QStringLiteral("q=") + URLEncode(AddressText);
}

bool OpenWebsite(const QString& Website)
{
    QString Text = Website.trimmed();
    if (Text.isEmpty())
        return false;
    // A text that names a scheme keeps it (and must be http or https); only a
    // bare address ("www.example.org", "example.org:8080") gets "http://".
    static const QRegularExpression SchemeAhead(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?![0-9])"));
    if (!SchemeAhead.match(Text).hasMatch())
        Text.prepend(QStringLiteral("http://"));
    // Strict parsing rejects malformed text, where the tolerant default would repair it into an
    // address the user did not type.
    const QUrl U(Text, QUrl::StrictMode);
    const QString Scheme = U.scheme().toLower();
    if (!U.isValid() || (Scheme != QStringLiteral("http") && Scheme != QStringLiteral("https")) || U.host().isEmpty())
        return false;
    return ShellOpen(U.toString());
}

namespace {

const QString MRUCities = QStringLiteral("MRUCities");
const QString MRUCountries = QStringLiteral("MRUCountries");
const QString MRUStates = QStringLiteral("MRUStates");

// Gives an empty text for a null dataset and for a missing column, so LoadControls can ask for a
// column such as state that the table may lack.
QString ContactFieldText(const TDataSet* Q, const QString& Name)
{
    const TField* F = Q ? Q->FindField(Name) : nullptr;
    return F ? F->AsString() : QString();
}

QToolButton* SmallButton(QWidget* Parent, const char* Name, const char* Hint)
{
    auto* B = new QToolButton(Parent);
    B->setObjectName(QLatin1String(Name));
    B->setToolTip(QString::fromUtf8(Hint));
    B->setText(QStringLiteral("…"));
    return B;
}

} // namespace

// Builds the widgets and connects the signals but loads no contact; OpenContact has to run before
// the dialog is shown. The signals are connected last, when the widgets that UpdateButtons reads
// exist.
TfrmContactEdit::TfrmContactEdit(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmContactEdit"));
    setWindowTitle(QStringLiteral("Kontakt"));
    SetHelpTopic(QStringLiteral("client_contact_edit.htm"));
    resize(640, 780);
    dialogheader->SetText(TStringList());
    // Keep this ahead of the loops that copy ContactTypeNames and SalutationTexts into the combos;
    // a text set later would not reach the boxes.
    LoadContactTexts();

    auto* Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("paEdit"));
    auto* G = new QGridLayout(Body);
    G->setContentsMargins(10, 6, 10, 6);
    int Row = 0;
    // Adds one grid row: caption, widget and an optional button. Row is captured by reference and
    // advanced here, so the order of the calls is the order on the screen.
    auto Line = [&](const char* Caption, QWidget* W, QWidget* Extra = nullptr) {
        auto* L = new QLabel(QString::fromUtf8(Caption), Body);
        L->setBuddy(W);
        G->addWidget(L, Row, 0);
        G->addWidget(W, Row, 1);
        if (Extra)
            G->addWidget(Extra, Row, 2);
        ++Row;
    };
    auto Edit = [Body](const char* Name, const char* Hint = "") {
        auto* E = new QLineEdit(Body);
        E->setObjectName(QLatin1String(Name));
        E->setToolTip(QString::fromUtf8(Hint));
        return E;
    };

    cbAdressart = new QComboBox(Body);
    cbAdressart->setObjectName(QStringLiteral("cbAdressart"));
    // The position in this list is the number stored in contacttype, so reordering the names would
    // change the meaning of saved rows. The same holds for the salutations below.
    for (const QString& T : ContactTypeNames)
        cbAdressart->addItem(T);
    Line("Adress&art", cbAdressart);

    auto* NameRow = new QWidget(Body);
    auto* NL = new QHBoxLayout(NameRow);
    NL->setContentsMargins(0, 0, 0, 0);
    cbAnrede = new QComboBox(NameRow);
    cbAnrede->setObjectName(QStringLiteral("cbAnrede"));
    for (const QString& T : SalutationTexts)
        cbAnrede->addItem(T);
    dbedName = Edit("dbedName", "Name des Kontaktes (z.B. Herr Huber)");
    NL->addWidget(cbAnrede);
    NL->addWidget(dbedName, 1);
    Line("&Kontakt", NameRow);
    dbedBezeichnung = Edit("dbedBezeichnung", "Geben Sie eine kurze Beschreibung dieser Adresse an z.B. \"Ansprechpartner Marketing\"");
    Line("P&os./Abteilung", dbedBezeichnung);
    dbedAdresse1 = Edit("dbedAdresse1");
    Line("&A&dresse", dbedAdresse1);
    dbedAdresse2 = Edit("dbedAdresse2");
    Line("", dbedAdresse2);

    auto* CityRow = new QWidget(Body);
    auto* CL = new QHBoxLayout(CityRow);
    CL->setContentsMargins(0, 0, 0, 0);
    dbedPLZ = new QLineEdit(CityRow);
    dbedPLZ->setObjectName(QStringLiteral("dbedPLZ"));
    dbedPLZ->setMaximumWidth(80);
    cbOrt = new TdzMRUComboBox(CityRow);
    cbOrt->setObjectName(QStringLiteral("cbOrt"));
    cbOrt->setEditable(true);
    cbOrt->Section = MRUCities;
    CL->addWidget(dbedPLZ);
    CL->addWidget(cbOrt, 1);
    btnShowInMap = SmallButton(Body, "btnShowInMap", "Adresse auf Landkarte anzeigen");
    Line("&PLZ-Ort", CityRow, btnShowInMap);

    // Label and box share one widget so that LoadControls can hide both at once when the table has
    // no state column.
    paState = new QWidget(Body);
    paState->setObjectName(QStringLiteral("paState"));
    auto* SL = new QHBoxLayout(paState);
    SL->setContentsMargins(0, 0, 0, 0);
    cbState = new TdzMRUComboBox(paState);
    cbState->setObjectName(QStringLiteral("cbState"));
    cbState->setEditable(true);
    cbState->Section = MRUStates;
    auto* StateLabel = new QLabel(QStringLiteral("Bunde&sland"), paState);
    StateLabel->setBuddy(cbState);
    StateLabel->setMinimumWidth(90);
    SL->addWidget(StateLabel);
    SL->addWidget(cbState, 1);
    G->addWidget(paState, Row++, 0, 1, 2);

    cbCountry = new TdzMRUComboBox(Body);
    cbCountry->setObjectName(QStringLiteral("cbCountry"));
    cbCountry->setEditable(true);
    cbCountry->Section = MRUCountries;
    TStringList Countries;
    for (const char* C : {"Deutschland", "Österreich", "Schweiz", "Luxemburg", "Frankreich", "Italien", "Spanien",
                          "Dänemark", "Niederlande", "Schweden", "Belgien", "Norwegen", "Griechenland"})
        Countries.Add(QString::fromUtf8(C));
    cbCountry->SetDefaultItemStrings(Countries);
    Line("&Land", cbCountry);

    dbedPhone1 = Edit("dbedPhone1");
    btnPhone1 = SmallButton(Body, "btnPhone1", "Nummer wählen");
    Line("&Telefon", dbedPhone1, btnPhone1);
    dbedPhone2 = Edit("dbedPhone2");
    btnPhone2 = SmallButton(Body, "btnPhone2", "Nummer wählen");
    Line("", dbedPhone2, btnPhone2);
    dbedMobile = Edit("dbedMobile");
    btnPhone3 = SmallButton(Body, "btnPhone3", "Nummer wählen");
    Line("&Handy", dbedMobile, btnPhone3);
    dbedFax = Edit("dbedFax");
    Line("Fa&x", dbedFax);
    dbedEmail1 = Edit("dbedEmail1");
    btnEmail1 = SmallButton(Body, "btnEmail1", "E-Mail schreiben");
    Line("&E-Mail", dbedEmail1, btnEmail1);
    dbedEmail2 = Edit("dbedEmail2");
    btnEmail2 = SmallButton(Body, "btnEmail2", "E-Mail schreiben");
    Line("", dbedEmail2, btnEmail2);
    dbedWeb = Edit("dbedWeb");
    btnWebsite = SmallButton(Body, "btnWebsite", "Internetseite öffnen");
    Line("&Internet", dbedWeb, btnWebsite);
    DBDateEditBirthDate = new TKLPickDate(Body);
    DBDateEditBirthDate->setObjectName(QStringLiteral("DBDateEditBirthDate"));
    Line("&Geburtstag", DBDateEditBirthDate);
    dbchkbxActive = new QCheckBox(QStringLiteral("&Aktiv"), Body);
    dbchkbxActive->setObjectName(QStringLiteral("dbchkbxActive"));
    dbchkbxActive->setToolTip(QStringLiteral("Soll der Kontakt in den Auswahlfeldern z.B. Filter angezeigt werden"));
    G->addWidget(dbchkbxActive, Row++, 1);

    // Returns the memo, not the group box around it; the calls below reach the box through
    // parentWidget.
    auto Group = [&](const char* Caption, const char* Name) {
        auto* Box = new QGroupBox(QString::fromUtf8(Caption), Body);
        auto* L = new QVBoxLayout(Box);
        auto* M = new QPlainTextEdit(Box);
        M->setObjectName(QLatin1String(Name));
        M->setMinimumHeight(90);
        L->addWidget(M);
        return M;
    };
    auto* Memos = new QWidget(Body);
    auto* ML = new QHBoxLayout(Memos);
    ML->setContentsMargins(0, 0, 0, 0);
    memTextualAddress = Group("&Freie Briefanschrift", "memTextualAddress");
    memComment = Group("Ko&mmentar", "memComment");
    ML->addWidget(memTextualAddress->parentWidget());
    ML->addWidget(memComment->parentWidget());
    G->addWidget(Memos, Row, 0, 1, 3);
    G->setRowStretch(Row, 1);
    InsertIntoMain(Body, 1);

    // The custom policy replaces the editor's standard menu, which is why copy and paste are added
    // by hand.
    memTextualAddress->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memTextualAddress, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        QMenu M(this);
        M.addAction(QStringLiteral("Anschrift aus Eingabefeldern übernehmen"), this,
                    [this] { memTextualAddress->setPlainText(AddressFromFields()); });
        M.addSeparator();
        M.addAction(QStringLiteral("Kopieren"), memTextualAddress, &QPlainTextEdit::copy);
        M.addAction(QStringLiteral("Einfügen"), memTextualAddress, &QPlainTextEdit::paste);
        M.exec(memTextualAddress->mapToGlobal(P));
    });

    adsContacts = std::make_unique<TADODataSet>();
    adsContacts->SetConnection(MainConnection);

    // These signals also fire while LoadControls fills the edits, so UpdateButtons can run on
    // half-loaded controls; the call at the end of LoadControls settles the state.
    for (QLineEdit* E : {dbedPhone1, dbedPhone2, dbedMobile, dbedEmail1, dbedEmail2, dbedWeb, dbedAdresse1,
                         dbedAdresse2, dbedPLZ})
        connect(E, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(cbOrt, &QComboBox::currentTextChanged, this, [this] { UpdateButtons(); });
    connect(cbAdressart, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    connect(btnPhone1, &QToolButton::clicked, this, [this] { DialPhoneNumber(dbedPhone1->text()); });
    connect(btnPhone2, &QToolButton::clicked, this, [this] { DialPhoneNumber(dbedPhone2->text()); });
    connect(btnPhone3, &QToolButton::clicked, this, [this] { DialPhoneNumber(dbedMobile->text()); });
    connect(btnEmail1, &QToolButton::clicked, this, [this] { ShellOpen(QStringLiteral("mailto:") + dbedEmail1->text()); });
    connect(btnEmail2, &QToolButton::clicked, this, [this] { ShellOpen(QStringLiteral("mailto:") + dbedEmail2->text()); });
    connect(btnWebsite, &QToolButton::clicked, this, [this] { OpenWebsite(dbedWeb->text()); });
    connect(btnShowInMap, &QToolButton::clicked, this, [this] {
        if (const QString U = MapSearchURL(MapAddressText()); !U.isEmpty())
            ShellOpen(U);
    });
    // A refused save sets the modal result back so that the dialog stays open. Qt calls slots in
    // the order of connection, so this runs after anything the base constructor attached to btnOk.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (!btnOkClick())
            SetModalResult(mrNone);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

TfrmContactEdit::~TfrmContactEdit() = default;

// An empty key is replaced by a new GUID before the query, which then finds no row and leads to
// the append branch. A given key without a row takes the same branch and is kept for the new row.
// When the query fails, the controls stay unfilled.
bool TfrmContactEdit::OpenContact(const QString& aContact_nr, const QString& aClient_nr)
{
    Client_nr = aClient_nr;
    Contact_nr = aContact_nr.isEmpty() ? NewGUIDString() : aContact_nr;
    if (!DataOpenDataSetSQL(adsContacts.get(), QStringLiteral("select * from contacts where contact_nr = ? "), {Contact_nr}))
        return false;
    TStringList Lines;
    if (!adsContacts->IsEmpty()) {
        dialogheader->SetTitel(QStringLiteral("Kontakt / Adresse bearbeiten"));
        adsContacts->Edit();
    } else {
        dialogheader->SetTitel(QStringLiteral("Neuen Kontakt / Adresse anlegen"));
        adsContacts->Append();
        auto F = [this](const char* Name) { return adsContacts->FieldByName(QLatin1String(Name)); };
        // The defaults go into the pending row, not into the controls, so LoadControls fills the
        // dialog in the same way for new and existing contacts.
        F("contact_nr")->SetAsString(Contact_nr);
        F("contacttype")->SetAsInteger(0);
        F("salutation")->SetAsInteger(2);
        if (!Client_nr.isEmpty())
            F("client_nr")->SetAsString(Client_nr);
        F("date_created")->SetAsDateTime(Date());
        F("active")->SetAsInteger(1);
        if (!CurrentUserNr.isEmpty())
            F("creator_nr")->SetAsString(CurrentUserNr);
    }
    LoadControls();
    return true;
}

void TfrmContactEdit::LoadControls()
{
    auto T = [this](const char* Name) { return ContactFieldText(adsContacts.get(), QLatin1String(Name)); };
    // A missing column and a NULL both give the default: a row without a value in active shows as
    // active.
    auto I = [this](const char* Name, int Default) {
        const TField* F = adsContacts->FindField(QLatin1String(Name));
        return F && !F->IsNull() ? F->AsInteger() : Default;
    };
    // An index out of range would leave the combo without a selection, and UpdateButtons would
    // then disable Ok. With four types a stored 9 shows as index 3, which Ok writes back. The list
    // needs at least one entry, or the upper bound would fall below the lower.
    cbAdressart->setCurrentIndex(std::clamp(I("contacttype", 0), 0, ContactTypeCount - 1));
    cbAnrede->setCurrentIndex(std::clamp(I("salutation", 0), 0, SalutationCount - 1));
    // Each edit takes at most what its column holds.
    auto Put = [&](QLineEdit* E, const char* Name) {
        LimitEditToField(E, adsContacts->FindField(QLatin1String(Name)));
        E->setText(T(Name));
    };
    Put(dbedName, "name");
    Put(dbedBezeichnung, "description");
    Put(dbedAdresse1, "address1");
    Put(dbedAdresse2, "address2");
    Put(dbedPLZ, "zip");
    Put(dbedPhone1, "phone1");
    Put(dbedPhone2, "phone2");
    Put(dbedMobile, "mobile");
    Put(dbedFax, "fax");
    Put(dbedEmail1, "email1");
    Put(dbedEmail2, "email2");
    Put(dbedWeb, "website");
    LimitEditToField(cbOrt, adsContacts->FindField(QStringLiteral("city")));
    LimitEditToField(cbCountry, adsContacts->FindField(QStringLiteral("country")));
    LimitEditToField(cbState, adsContacts->FindField(QStringLiteral("state")));
    const TField* B = adsContacts->FindField(QStringLiteral("birthday"));
    DBDateEditBirthDate->SetDate(B && !B->IsNull() ? B->AsDateTime() : 0);
    dbchkbxActive->setChecked(I("active", 1) != 0);
    memTextualAddress->setPlainText(T("textualaddress"));
    memComment->setPlainText(T("comment"));
    // Has to come before UpdateButtons, because MapAddressText asks paState whether the state
    // belongs to the address.
    paState->setVisible(adsContacts->FindField(QStringLiteral("state")) != nullptr);
    cbOrt->setCurrentText(T("city"));
    cbCountry->setCurrentText(T("country"));
    cbState->setCurrentText(T("state"));
    UpdateButtons();
}

void TfrmContactEdit::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // Spontaneous events come from the window system, for example when a minimised window returns.
    // Together with FShown this limits the loading of the lists and the jump of the focus to the
    // first showing.
    if (Event->spontaneous() || FShown)
        return;
    FShown = true;
    // LoadControls has already set these texts. They are kept and put back so that opening the
    // lists cannot change what the row supplied.
    const QString City = cbOrt->currentText(), Country = cbCountry->currentText(), State = cbState->currentText();
    if (UserParamStore) {
        cbOrt->Open(UserParamStore);
        cbCountry->Open(UserParamStore);
        if (!paState->isHidden())
            cbState->Open(UserParamStore);
    }
    cbOrt->setCurrentText(City);
    cbCountry->setCurrentText(Country);
    cbState->setCurrentText(State);
    UpdateButtons();
    dbedName->setFocus();
}

void TfrmContactEdit::closeEvent(QCloseEvent* Event)
{
    TfrmKLBaseDialog::closeEvent(Event);
}

void TfrmContactEdit::UpdateButtons()
{
    btnPhone1->setEnabled(!dbedPhone1->text().isEmpty());
    btnPhone2->setEnabled(!dbedPhone2->text().isEmpty());
    btnPhone3->setEnabled(!dbedMobile->text().isEmpty());
    btnEmail1->setEnabled(!dbedEmail1->text().isEmpty());
    btnEmail2->setEnabled(!dbedEmail2->text().isEmpty());
    btnWebsite->setEnabled(!dbedWeb->text().isEmpty());
    // Both tests are needed: for an empty address MapSearchURL still returns a link, one with an
    // empty q.
    btnShowInMap->setEnabled(!MapSearchURL(MapAddressText()).isEmpty() && !MapAddressText().isEmpty());
    btnOk->setEnabled(cbAdressart->currentIndex() >= 0);
}

// Collects the filled parts as lines, so a blank field leaves no gap. The result is a snapshot:
// later changes to the fields do not reach the memo.
QString TfrmContactEdit::AddressFromFields() const
{
    QStringList L;
    auto Add = [&L](const QString& S) {
        if (!S.isEmpty())
            L << S;
    };
    Add(dbedBezeichnung->text());
    // Index 0 stands for no salutation; with it, or with nothing selected, the name stands alone
    // on the line.
    if (!dbedName->text().isEmpty())
        L << (cbAnrede->currentIndex() > 0 ? cbAnrede->currentText() + u' ' : QString()) + dbedName->text();
    Add(dbedAdresse1->text());
    Add(dbedAdresse2->text());
    const QString Zip = dbedPLZ->text(), City = cbOrt->currentText();
    // A numeric postcode goes before the city, one with letters after it: 80331 and München give
    // 80331 München, SW1A 1AA and London give London SW1A 1AA. A postcode without a city gets a
    // line of its own.
    if (!City.isEmpty())
        L << (Zip.isEmpty() || IsNumeric(Zip) ? Zip + u' ' + City : City + u' ' + Zip);
    else
        Add(Zip);
    if (!paState->isHidden())
        Add(cbState->currentText());
    Add(cbCountry->currentText());
    return L.join(QStringLiteral("\r\n"));
}

// Puts a separator before a part only when something precedes it. Hauptstr. 5, 80331, München and
// Deutschland give Hauptstr. 5,80331 München,Deutschland; without the postcode it is Hauptstr. 5,
// München,Deutschland.
QString TfrmContactEdit::MapAddressText() const
{
    QString S;
    auto Add = [&S](const QString& Part, const QString& Sep) {
        if (Part.isEmpty())
            return;
        if (!S.isEmpty())
            S += Sep;
        S += Part;
    };
    Add(dbedAdresse1->text(), QStringLiteral(","));
    Add(dbedAdresse2->text(), QStringLiteral(","));
    Add(dbedPLZ->text(), QStringLiteral(","));
    // The city stands beside the postcode; without one it follows a comma.
    Add(cbOrt->currentText(), dbedPLZ->text().isEmpty() ? QStringLiteral(", ") : QStringLiteral(" "));
    // Uses isHidden, not isVisible: LoadControls gets here through UpdateButtons before the dialog
    // is shown, when isVisible is false even for a state box in use.
    if (!paState->isHidden())
        Add(cbState->currentText(), QStringLiteral(","));
    Add(cbCountry->currentText(), QStringLiteral(","));
    return S;
}

// Assigns the controls to the row and posts it. After a failure the controls keep their texts, so
// the user can correct them and press Ok again, which assigns the fields anew.
bool TfrmContactEdit::btnOkClick()
{
    // Takes the focus from the edit in use, so that a date still being typed is taken over before
    // it is read. Enter or a mnemonic can trigger Ok without moving the focus.
    btnOk->setFocus();
    if (dbedBezeichnung->text().isEmpty() && dbedName->text().isEmpty()) {
        ShowInfoOwner(this, QStringLiteral("Bitte geben Sie erst eine Bezeichnung oder einen Namen ein."),
                      QStringLiteral("Pflichteingabe"), QString(), QString());
        dbedName->setFocus();
        return false;
    }
    try {
        if (adsContacts->State() != dsEdit && adsContacts->State() != dsInsert)
            adsContacts->Edit();
        auto F = [this](const char* Name) { return adsContacts->FieldByName(QLatin1String(Name)); };
        // An empty text becomes NULL.
        auto SetOrNull = [&](const char* Name, const QString& V) {
            if (V.isEmpty())
                F(Name)->Clear();
            else
                F(Name)->SetAsString(V);
        };
        F("lastchange")->SetAsDateTime(NowUTC());
        F("contacttype")->SetAsInteger(cbAdressart->currentIndex());
        F("salutation")->SetAsInteger(std::max(0, cbAnrede->currentIndex()));
        F("name")->SetAsString(dbedName->text());
        F("description")->SetAsString(dbedBezeichnung->text());
        SetOrNull("phone1", dbedPhone1->text());
        SetOrNull("phone2", dbedPhone2->text());
        SetOrNull("email1", dbedEmail1->text());
        SetOrNull("email2", dbedEmail2->text());
        SetOrNull("mobile", dbedMobile->text());
        SetOrNull("fax", dbedFax->text());
        SetOrNull("website", dbedWeb->text());
        SetOrNull("address1", dbedAdresse1->text());
        SetOrNull("address2", dbedAdresse2->text());
        SetOrNull("zip", dbedPLZ->text());
        // Longer text is cut, not refused: a city of 45 characters loses its last five.
        SetOrNull("city", cbOrt->currentText().left(40));
        SetOrNull("country", cbCountry->currentText().left(20));
        // The same test hides paState in LoadControls; without the column the state is left out of
        // the save.
        if (adsContacts->FindField(QStringLiteral("state")))
            SetOrNull("state", cbState->currentText().left(20));
        if (DBDateEditBirthDate->Date() > 0)
            F("birthday")->SetAsDateTime(DateOf(DBDateEditBirthDate->Date()));
        else
            F("birthday")->Clear();
        F("active")->SetAsInteger(dbchkbxActive->isChecked() ? 1 : 0);
        F("textualaddress")->SetAsString(memTextualAddress->toPlainText());
        F("comment")->SetAsString(memComment->toPlainText());
        adsContacts->Post();
    } catch (const std::exception& E) {
        ShowErrorDialog(QString::fromUtf8(E.what()), QStringLiteral("Kontakt"));
        return false;
    }
    return true;
}

// Runs for the Cancel button and again from ShowContactEdit after any end other than Ok, such as
// Escape or the window frame. The state test lets the repeated call pass without effect.
void TfrmContactEdit::btnCancelClick()
{
    if (adsContacts->State() == dsEdit || adsContacts->State() == dsInsert)
        adsContacts->Cancel();
}

bool ShowContactEdit(QWidget* Owner, QString& Contact_nr, const QString& Client_nr)
{
    if (!MainConnection)
        return false;
    TfrmContactEdit F(Owner ? Owner : QApplication::activeWindow());
    if (!F.OpenContact(Contact_nr, Client_nr))
        return false;
    // Handed back before the dialog runs, so the caller's variable holds the new key even after a
    // cancel. Only the return value tells whether the row was saved.
    Contact_nr = F.Contact_nr;
    const bool Ok = ShowModalForm(F) == mrOk && F.ModalResult() == mrOk;
    if (!Ok)
        F.btnCancelClick();
    return Ok;
}

} // namespace kl
