/*
 * Offers a newcomer up to four ways into the program: a video, the demo database, the workflow
 * diagram and the manual. The constructor builds a panel for each, and FitLayout decides on every
 * show which of them have something to open and hides the others. Leaving the window yields mrOk
 * or mrCancel, which ShowWelcome turns into the answer whether the start goes on. The demo
 * database is not opened here; the request is only passed back to the caller.
 */
#include "timing/FormWelcome.h"

#include "base/dzDialogHook.h"
#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "base/hhfuncs.h"
#include "core/KLFuncsConfig.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kl {

namespace {

// The workflow, manual and help buttons share this topic, so a change here affects all three.
const QString sHelpTopic = QStringLiteral("kelvo_introduction.htm");

// A setting that is absent or holds only blanks gives an empty string, which FitLayout takes as
// the sign to hide the video panel.
QString VideoURL()
{
    return ReadGlobalParam(QStringLiteral("General"), QStringLiteral("IntroductionVideoURL"), QString()).toString().trimmed();
}

// The help file the manual option opens; empty without a help system.
QString HelpFileName()
{
    THookHelpSystem* H = HookHelpSystem();
    return H ? H->FChmFile : QString();
}

// Does nothing when there is no help system.
void OpenHelpTopic()
{
    if (THookHelpSystem* H = HookHelpSystem())
        H->HelpTopic(sHelpTopic);
}

// Name must begin with a two-letter prefix, which is cut off to name the parts: "paVideo" gives
// "btnVideo" and "lbVideo". FitLayout finds the caption through these names and through the
// button's parent, so both must stay as they are. The new button is handed back through Button,
// which the constructor binds to its member pointer.
QWidget* OptionPanel(QWidget* Parent, const QString& Name, const QString& Caption, const QString& Description,
                     QStyle::StandardPixmap Icon, QPushButton*& Button)
{
    auto* P = new QWidget(Parent);
    P->setObjectName(Name);
    Button = new QPushButton(P);
    Button->setObjectName(QStringLiteral("btn") + Name.mid(2));
    Button->setIcon(Parent->style()->standardIcon(Icon));
    Button->setIconSize(QSize(32, 32));
    Button->setFixedSize(48, 48);
    Button->setToolTip(Caption);
    auto* C = new QLabel(Caption, P);
    C->setObjectName(QStringLiteral("lb") + Name.mid(2));
    QFont F = C->font();
    F.setBold(true);
    C->setFont(F);
    auto* D = new QLabel(Description, P);
    D->setWordWrap(true);
    auto* L = new QGridLayout(P);
    L->setContentsMargins(4, 4, 4, 4);
    // The button spans both rows of the first column, with caption and description beside it; the
    // second column takes the spare width.
    L->addWidget(Button, 0, 0, 2, 1, Qt::AlignTop);
    L->addWidget(C, 0, 1);
    L->addWidget(D, 1, 1);
    L->setColumnStretch(1, 1);
    P->setMinimumHeight(60);
    return P;
}

} // namespace

// Only builds the path, without checking that the file exists; FitLayout does that. With the
// program in C:/Kelvo and no portable mode the result is C:/Kelvo/Database/kl_demo.db.
QString WelcomeDemoDatabaseFile()
{
    const QString Base = IsPortableMode ? PortableDataPath : QCoreApplication::applicationDirPath();
    return QDir(Base).filePath(QStringLiteral("Database/kl_demo.db"));
}

TfrmWelcome::TfrmWelcome(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmWelcome"));
    setWindowTitle(QStringLiteral("Kelvo - Wegweiser"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ApplyFormFont(this);

    QString Title = QStringLiteral(" Herzlich Willkommen zum Kelvo");
    // U3 is asked first, so it decides the suffix when both modes are set.
    if (IsU3Mode)
        Title += QStringLiteral(" - U3");
    else if (IsPortableMode)
        Title += QStringLiteral(" - PA");
    lbTitel = new QLabel(Title, this);
    lbTitel->setObjectName(QStringLiteral("lbTitel"));
    lbTitel->setAutoFillBackground(true);
    lbTitel->setStyleSheet(QStringLiteral("QLabel { color: white; padding: 8px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1f4e8c, stop:1 #6a9bd8); }"));
    QFont TF = lbTitel->font();
    TF.setBold(true);
    // Fixes the heading at one and a half times the size it has here: 10 points become 15.
    TF.setPointSizeF(TF.pointSizeF() * 1.5);
    lbTitel->setFont(TF);
    auto* Question = new QLabel(QStringLiteral("Was möchten Sie tun?"), this);
    Question->setObjectName(QStringLiteral("lbQuestion"));

    paVideo = OptionPanel(this, QStringLiteral("paVideo"), QStringLiteral("Einführungsvideo ansehen"),
                          QStringLiteral("Verschaffen Sie sich einen Überblick über die umfassenden Möglichkeiten des Kelvo."),
                          QStyle::SP_MediaPlay, btnVideo);
    paDemoDB = OptionPanel(this, QStringLiteral("paDemoDB"), QStringLiteral("Demodatenbank aktivieren"),
                           QStringLiteral("Mit einer vorkonfigurierten Datenbank können Sie den Funktionsumfang besser überblicken."),
                           QStyle::SP_DriveHDIcon, btnDemoDB);
    paWorkflow = OptionPanel(this, QStringLiteral("paWorkflow"), QStringLiteral("Kelvo Workflowdiagramm ansehen"),
                             QStringLiteral("Ein schneller visueller Überblick für die abgebildenten Arbeitsabläufe des Kelvos."),
                             QStyle::SP_FileDialogDetailedView, btnWorkflow);
    paHandbook = OptionPanel(this, QStringLiteral("paHandbook"), QStringLiteral("Handbuch anzeigen"),
                             QStringLiteral("Stöbern Sie ein wenig im Handbuch des Kelvo um mehr über seine Funktionen zu erfahren."),
                             QStyle::SP_DialogHelpButton, btnHandbook);

    chkbxAutoWelcome = new QCheckBox(QStringLiteral("Dialog nicht wieder anzeigen"), this);
    chkbxAutoWelcome->setObjectName(QStringLiteral("chkbxAutoWelcome"));
    btnCancel = new QPushButton(QStringLiteral("&Weiter >"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Dialog schließen und Kelvo verwenden"));
    btnCancel->setDefault(true);
    btnHelp = new QPushButton(QStringLiteral("Hilfe"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    // Push buttons in a dialog would otherwise take over Enter when focused; this way Enter stays
    // with btnCancel, the default button.
    btnHelp->setAutoDefault(false);
    btnEnd = new QPushButton(QStringLiteral("Be&enden"), this);
    btnEnd->setObjectName(QStringLiteral("btnEnd"));
    btnEnd->setAutoDefault(false);
    btnEnd->hide();

    auto* Bottom = new QHBoxLayout;
    Bottom->addWidget(chkbxAutoWelcome, 1);
    Bottom->addWidget(btnHelp);
    Bottom->addWidget(btnEnd);
    Bottom->addWidget(btnCancel);
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 8);
    L->addWidget(lbTitel);
    auto* Body = new QVBoxLayout;
    Body->setContentsMargins(12, 4, 12, 0);
    Body->addWidget(Question);
    Body->addWidget(paVideo);
    Body->addWidget(paDemoDB);
    Body->addWidget(paWorkflow);
    Body->addWidget(paHandbook);
    Body->addStretch(1);
    Body->addLayout(Bottom);
    L->addLayout(Body);
    setMinimumWidth(480);

    chkbxAutoWelcome->setChecked(ReadGlobalParam(QStringLiteral("General"), QStringLiteral("ShowWelcome"), true).toBool());

    // The address is read again at the click, so the check for an empty one is repeated here
    // instead of relying on FitLayout.
    connect(btnVideo, &QPushButton::clicked, this, [] {
        const QString U = VideoURL();
        if (!U.isEmpty())
            ShellOpen(U);
    });
    // The flag must be set as well as the result, because "Weiter >" also ends with mrOk and
    // ShowWelcome could not tell the two apart.
    connect(btnDemoDB, &QPushButton::clicked, this, [this] {
        DemoDatabaseRequested = true;
        done(mrOk);
    });
    connect(btnWorkflow, &QPushButton::clicked, this, [] { OpenHelpTopic(); });
    connect(btnHandbook, &QPushButton::clicked, this, [] { OpenHelpTopic(); });
    connect(btnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(); });
    // Despite its name this button means going on: it ends with mrOk, and ShowWelcome returns
    // true.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        done(mrOk);
    });
    connect(btnEnd, &QPushButton::clicked, this, [this] {
        done(mrCancel);
    });
}

// Saving here covers every way of closing the window. The check box is a child widget, which the
// base class deletes only after this body has run, so it can still be read.
TfrmWelcome::~TfrmWelcome()
{
    WriteGlobalParam(QStringLiteral("General"), QStringLiteral("ShowWelcome"), !chkbxAutoWelcome->isChecked());
}

// Sets the enabled state and the visibility of each panel together. It runs on every show, so a
// help file, demo database or video address that has appeared since is taken into account.
void TfrmWelcome::FitLayout()
{
    const QString Help = HelpFileName();
    // The help system can name a file that is not on the disk, so both are checked.
    const bool Manual = !Help.isEmpty() && QFileInfo::exists(Help);
    btnHandbook->setEnabled(Manual);
    paHandbook->setVisible(Manual);
    btnWorkflow->setEnabled(true);
    paWorkflow->setVisible(true);
    const bool Demo = QFileInfo::exists(WelcomeDemoDatabaseFile());
    btnDemoDB->setEnabled(Demo);
    paDemoDB->setVisible(Demo);
    const bool Video = !VideoURL().isEmpty();
    btnVideo->setEnabled(Video);
    paVideo->setVisible(Video);
    // Greys each caption along with its button. The name is derived as in OptionPanel: "btnVideo"
    // without its first three letters gives "Video", hence "lbVideo", searched for in the button's
    // own panel.
    for (QPushButton* B : {btnVideo, btnDemoDB, btnWorkflow, btnHandbook})
        if (auto* Caption = B->parentWidget()->findChild<QLabel*>(QStringLiteral("lb") + B->objectName().mid(3)))
            Caption->setEnabled(B->isEnabled());
    // Hidden panels take no room in the layout, so the window is fitted to those left, but never
    // below the minimum width of 480.
    adjustSize();
}

// The panels are settled before the base class handles the event.
void TfrmWelcome::showEvent(QShowEvent* Event)
{
    FitLayout();
    QDialog::showEvent(Event);
}

// Without this, QDialog would answer Escape with reject(), which here ends the start instead of
// going on.
void TfrmWelcome::keyPressEvent(QKeyEvent* Event)
{
    // Escape is "Weiter >", the cancel button.
    if (Event->key() == Qt::Key_Escape) {
        btnCancel->click();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// F1 acts as the help button when the key is released. The event gets here if the focused widget
// ignores it.
void TfrmWelcome::keyReleaseEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_F1) {
        btnHelp->click();
        return;
    }
    QDialog::keyReleaseEvent(Event);
}

// QDialog's close handling calls this virtual method. The result has to be mrCancel, because that
// is the value ShowWelcome compares with.
void TfrmWelcome::reject()
{
    // The close box (Escape is "Weiter >"): the start ends.
    done(mrCancel);
}

// DemoDatabaseRequested is only ever set to true here, so the caller must initialise it to false.
// The result is false only when the window ended with mrCancel. The ShowWelcome setting is written
// as F is destroyed on return, so a caller reading it afterwards gets the new value.
bool ShowWelcome(bool& DemoDatabaseRequested)
{
    TfrmWelcome F;
    SetFormPosition(&F, poScreenCenter);
    PlaceForm(&F);
    const int R = ShowModalForm(F);
    if (F.DemoDatabaseRequested)
        DemoDatabaseRequested = true;
    return R != mrCancel;
}

} // namespace kl
