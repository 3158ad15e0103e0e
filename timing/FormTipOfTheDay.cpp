/*
 * Shows tips from a fixed table in a small modal window and keeps the position in
 * Configuration->Tipnumber. The constructor counts the tips and fills the window; the show event
 * then moves on by one, so merely opening the window advances the stored number. The two tip
 * buttons move the same number with wrap-around, and ShowTip turns it into the counter label and
 * the text. Without a Configuration object the window still opens, but stays on the first tip.
 */
#include "timing/FormTipOfTheDay.h"

#include "base/dzDialogHook.h"
#include "base/dzWindowFuncs.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kl {

namespace {

// A tip's position in the table fixes its id: the first entry is 1008, the last of the 25 is 1032.
// Tipnumber stores such a position, so inserting or reordering entries changes which tip a stored
// number means. The constructor counts the tips itself, so a new one needs no other change, but an
// empty string would end that count early and hide the tips behind it.
const char* const Tips[] = {
    "Mit Windows+X öffnen Sie das Aktionsmenü im Kelvo. Damit können Sie ganz schnell auf die wichtigsten Funktionen zugreifen, egal woran Sie gerade arbeiten.",
    "Sie können Zeitstempel per drag&drop verschieben. Haben Sie versehentlich auf ein falsches Projekt gebucht? Ziehen Sie den Zeitstempel einfach mit der Maus im Projektmanager auf das richtige Projekt.",
    "Per Rechtsklick auf Spaltenüberschriften können Sie diese ein- bzw. ausblenden.",
    "Über die Tastenkombination Windows+NumPadENTER können Sie das Projektmenü öffnen ohne die Maus einzusetzen.",
    "Über die Tastenkombination Windows+Ende können Sie schnell in den Pausemodus schalten.",
    "Über die Tastenkombination Windows+Backspace können Sie zum zuletzt verwendeten Projekt zurückschalten. Dies ist besonders Hilfreich wenn Sie öfters an zwei getrennten Projekten bzw. Unterprojekten arbeiten.",
    "Klicken Sie mit der rechten Maustaste auf die Zeit in der Zeitleiste. Sie können zwischen unterschiedlichen Zeitdarstellungen auswählen.",
    "Um Kommentare zum laufenden Projekt einzugeben, nutzen Sie das Tastaturkürzel Win+F4.",
    "Die Hilfefunktion F1 bringt Sie im Kelvo direkt zum richtigen Thema im Handbuch.",
    "Sollten Sie Ihren Computer über Nacht laufen lassen, können Sie mit Win+F5 Ihren Arbeitstag im Kelvo beenden. Es wird dann eine Datensicherung erstellt und Projektfortschritte abgefragt.",
    "Mit Win+F7 öffnen Sie das Auswertungsmodul ohne Mausklick.",
    "Mit Win+F8 können Sie Ihre Zeitleiste ein- bzw. ausblenden.",
    "Drücken Sie Win+F9 um Ihre Aufgabenliste ein- bzw. auszublenden.",
    "Sollte Ihre Windows-Taste bereits durch ein anderes Programm belegt sein, können Sie in der Konfiguration in der Registerkarte 'Optionen' die Tastaturkürzel in Kombination mit Strg+Shift, Strg+Shift+Alt oder Shift+Alt setzen.",
    "Sie können Unterprojekte per Drag&Drop verschieben. Unterprojekte können allerdings niemals Hauptprojekte werden.",
    "Per klick mit der rechten Maustaste auf die Spaltenüberschriften im Projektmanager können Sie Spalten (z.B. Projektnummer, Status, Start) ein- bzw. ausblenden. Das Einblenden von Aufgaben und Dokumenten kann die Anzeigegeschwindigkeit bei vielen Projekten verlangsamen.",
    "Der Kelvo basiert auf WYSIWYG. So wie Sie die Daten per Filter im Projektmanager oder in der Auswertung anzeigen, so können diese über das Druckersymbol ausgedruckt werden.",
    "Es muss keine Kundenebene existieren. Es können auch nur Hauptprojekte und Unterprojekte angelegt werden.",
    "Sie können bis zu 10 Projekte mit Schnellzugriffskürzeln auf den externen Ziffernblock legen. Diese werden dann über die Tastenkombination Windows+NumPadX angesprochen. z.B. Windows+NumPad5.",
    "Über die Tastenkombination Windows+F11 können Sie einen neuen ToDo-Eintrag für das aktuelle Projekt anlegen.",
    "Über die Tastenkombination Windows+F12 können Sie einen neuen Historie-Eintrag für das aktuelle Projekt anlegen.",
    "Sie können die Zeitstempel auch vertikal, rechts im Projektmanager anzeigen. Klicken Sie dazu im Menü auf Ansicht -> Zeitstempel.",
    "Per Rechtsklick auf die Spaltenüberschriften Ihrer Zeitstempel, können Sie Spalten ein- bzw. ausblenden. Klicken Sie auf 'Drucken', dann erhalten Sie einen Report mit genau Ihrer gewählten Ansicht.",
    "Möchten Sie nur die Zeitstempel eines Projekts drucken? Markieren Sie das Projekt im Projektmanager und entnehmen den Haken bei 'Zeitstempel aller Projekte anzeigen'. Jetzt sehen Sie nur die Zeitstempel Ihres gewählten Projekts. Jetzt können Sie weitere Spalten ein- bzw. ausblenden und schon ist Ihr gewünschter Report bereit zum Druck.",
    "Wenn Sie ein Tastaturkürzel auf ein Hauptprojekt legen, dann können Sie mit diesem Kürzel die Unterprojektliste aufrufen. Drücken Sie dann nur noch die entsprechende Zahl und Ihr Projekt wird umgeschaltet.",
};

// Ids start here while Tipnumber and ShowTip count from 0, so ShowTip adds this offset and
// TipOfTheDayText takes it off again.
constexpr int FirstTipId = 1008;

} // namespace

// The null string for an id outside the table doubles as the end mark for the counting loop in the
// constructor. Id 1032 gives index 24, the last tip; 1033 gives 25 and 1007 gives -1, and both
// return the null string.
QString TipOfTheDayText(int Id)
{
    const int i = Id - FirstTipId;
    if (i < 0 || i >= int(std::size(Tips)))
        return QString();
    // The table holds plain char literals, so the umlauts come out right only if the compiler
    // stores them as UTF-8.
    return QString::fromUtf8(Tips[i]);
}

TfrmTipOfTheDay::TfrmTipOfTheDay(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmTipOfTheDay"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ApplyFormFont(this);
    auto* Title = new QLabel(QStringLiteral("Wussten Sie schon ... ?"), this);
    Title->setObjectName(QStringLiteral("lbTitle"));
    QFont F = Title->font();
    F.setBold(true);
    // The title gets a fixed size of its own, 1.4 times the one it has at this point: 9 points
    // become 12.6.
    F.setPointSizeF(F.pointSizeF() * 1.4);
    Title->setFont(F);
    lbNr = new QLabel(this);
    lbNr->setObjectName(QStringLiteral("lbNr"));
    memTips = new QPlainTextEdit(this);
    memTips->setObjectName(QStringLiteral("memTips"));
    memTips->setReadOnly(true);
    memTips->setFrameShape(QFrame::NoFrame);
    memTips->setMinimumSize(380, 110);
    chkbxShowTipsAtStartup = new QCheckBox(QStringLiteral("Tipps bei Start anzeigen"), this);
    chkbxShowTipsAtStartup->setObjectName(QStringLiteral("chkbxShowTipsAtStartup"));
    btnClose = new QPushButton(QStringLiteral("&Schließen"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnNextTip = new QPushButton(QStringLiteral("&Nächster Tipp"), this);
    btnNextTip->setObjectName(QStringLiteral("btnNextTip"));
    btnNextTip->setProperty("Tag", 0);
    btnPrevTip = new QPushButton(QStringLiteral("&Letzter Tipp"), this);
    btnPrevTip->setObjectName(QStringLiteral("btnPrevTip"));
    btnPrevTip->setProperty("Tag", -1);

    auto* Top = new QHBoxLayout;
    Top->addWidget(Title, 1);
    Top->addWidget(lbNr);
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(chkbxShowTipsAtStartup, 1);
    Buttons->addWidget(btnPrevTip);
    Buttons->addWidget(btnNextTip);
    Buttons->addWidget(btnClose);
    auto* L = new QVBoxLayout(this);
    L->addLayout(Top);
    L->addWidget(memTips, 1);
    L->addLayout(Buttons);

    chkbxShowTipsAtStartup->setChecked(Configuration && Configuration->ShowTipsAtStartup);
    setWindowTitle(ProgramTitle + QStringLiteral(" - ") + QStringLiteral("Tipp des Tages"));
    // Probes ids from 1008 upward until one has no text, which leaves MaxTips at 25 for the
    // present table. This has to run before ShowTip below, which prints the count.
    while (!TipOfTheDayText(FirstTipId + MaxTips).isEmpty())
        ++MaxTips;

    // The choice goes into Configuration on each click, not when the window closes.
    connect(chkbxShowTipsAtStartup, &QCheckBox::clicked, this, [this] {
        if (Configuration)
            Configuration->ShowTipsAtStartup = chkbxShowTipsAtStartup->isChecked();
    });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btnNextTip, &QPushButton::clicked, this, [this] { NextTip(); });
    connect(btnPrevTip, &QPushButton::clicked, this, [this] { PreviousTip(); });
    btnClose->setDefault(true);
    // With a Configuration object this tip is replaced by the next one in showEvent; without one
    // it is what the user sees.
    ShowTip(Configuration ? Configuration->Tipnumber : 0);
}

// Tipnumber names the tip shown last, so the step comes before the display: a stored 6 opens on
// index 7, labelled "8 / 25". Each further show event of the same window moves on again.
void TfrmTipOfTheDay::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    NextTip();
}

// Works directly on the stored number; the window has no position of its own. From 24 the
// increment gives 25, which reaches MaxTips and becomes 0. A stored number beyond the end of the
// table is brought back to 0 the same way.
void TfrmTipOfTheDay::NextTip()
{
    if (!Configuration || MaxTips == 0)
        return;
    if (++Configuration->Tipnumber >= MaxTips)
        Configuration->Tipnumber = 0;
    ShowTip(Configuration->Tipnumber);
}

// The mirror of NextTip: from 0 the decrement gives -1, which becomes 24. With no tips at all the
// guard prevents MaxTips - 1 from storing -1.
void TfrmTipOfTheDay::PreviousTip()
{
    if (!Configuration || MaxTips == 0)
        return;
    if (--Configuration->Tipnumber < 0)
        Configuration->Tipnumber = MaxTips - 1;
    ShowTip(Configuration->Tipnumber);
}

// Only displays; storing the number is left to the callers. n counts from 0 and the label from 1,
// and a negative n is shown as the first tip.
void TfrmTipOfTheDay::ShowTip(int n)
{
    if (n < 0)
        n = 0;
    lbNr->setText(QStringLiteral("%1 / %2").arg(n + 1).arg(MaxTips));
    QString T = TipOfTheDayText(FirstTipId + n);
    // The search text is a backslash followed by a letter, two characters in the tip, which are
    // swapped here for the one control character.
    T.replace(QStringLiteral("\\r"), QStringLiteral("\r")).replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    memTips->setPlainText(T);
}

// The window lives on the stack and is destroyed on return even when it has an owner. What
// outlasts it is the state in Configuration.
void ShowTipOfTheDay(QWidget* Owner)
{
    TfrmTipOfTheDay F(Owner);
    SetFormPosition(&F, Owner ? poOwnerFormCenter : poScreenCenter);
    PlaceForm(&F);
    ShowModalForm(F);
}

} // namespace kl
