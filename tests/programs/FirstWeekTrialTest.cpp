// A one-person firm's first week in the real programs: kelvo from an empty
// home on the embedded SQLite database, a client with a contact, a main
// project with two sub-projects from the wizard, recording started,
// switched, paused and stopped, a late entry, a stamp split in the project
// manager's stamp pane, a task with a typed due date, a date-range item and
// an invoice from the invoice manager, the statistics printed to PDF, a
// file stored as a document of the project from the documents page of its
// properties, checked out, changed in its working copy and checked in,
// KLReport logged in with the same user and a template of the stamps of a
// typed period printed to a PDF file, a client whose name holds an "&"
// started and read in the time bar as it is painted, and a restart whose
// lists (stamp and task panes, to-do window, user manager, the client
// manager's tasks and stamps, the project properties' stamps and the
// end-of-day review of the day's stamps) are all filled.
// Every result is read from the database; screenshots go to
// build/screenshots (FirstWeek-*.png).
#include "ProgramsUnderX.h"
#include "support/PaintedCheckBox.h"
#include "support/PaintedFocus.h"
#include "support/PaintedText.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QUuid>
#include <utility>
#include <QRegularExpression>

using namespace kl::test;

namespace {

class FirstWeekTrial : public ProgramsUnderX {
protected:
    void SetUp() override
    {
        Prefix = QStringLiteral("FirstWeek");
        ProgramsUnderX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Env = HomeEnv(Home.path());
        // The desktop's opener: it notes what it was given.
        ASSERT_TRUE(QDir().mkpath(Home.filePath(QStringLiteral("bin"))));
        QFile Opener(Home.filePath(QStringLiteral("bin/xdg-open")));
        ASSERT_TRUE(Opener.open(QIODevice::WriteOnly));
        Opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$HOME/geoeffnet.txt\"\n");
        Opener.close();
        Opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Env.insert(QStringLiteral("PATH"), Home.filePath(QStringLiteral("bin")) + u':' + Env.value(QStringLiteral("PATH")));
    }
    QString Opened() const { return Home.filePath(QStringLiteral("geoeffnet.txt")); }
    QString OpenedText() const
    {
        QFile F(Opened());
        return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
    }

    QString DatabaseFile() const { return Home.filePath(QStringLiteral("Kelvo/kl.db")); }
    QSqlDatabase Db() { return SQLite(QStringLiteral("firstweek"), DatabaseFile()); }
    int Count(const QString& SQL, const QVariantList& P = {}) { return Int(Db(), SQL, P); }
    QString Get(const QString& SQL, const QVariantList& P = {}) { return Text(Db(), SQL, P); }

    void Start() { K = Launch(QStringLiteral("kelvo"), {}, Env); }
    Window Win(const QString& Title, int Ms = 30000) { return WaitWindow(*K, Title, Ms, Keep); }
    bool Closed(Window W) { return Gone(*K, W); }
    // A question of kelvo ("Kelvo" over the project manager), in front.
    Window Question(int Ms = 20000) { return Win(QStringLiteral("^Kelvo$"), Ms); }
    // That question (What it is about) answered with Key, and gone.
    void Answer(const char* What, const QString& Key, int Ms = 20000)
    {
        const Window Q = Question(Ms);
        ASSERT_TRUE(Q) << "no question: " << What << "\n" << Windows().toStdString();
        ASSERT_TRUE(Keys({Key}));
        ASSERT_TRUE(Closed(Q)) << What;
    }
    QString Windows() { return Listing() + Trace(*K); }

    // The project manager window once it is shown (its questions carry the
    // same title; the window is the large one), else 0.
    Window ProjectManagerShown()
    {
        Window Found = 0;
        for (const auto& [W, Name] : Shown(*K))
            if (Name.startsWith(QStringLiteral("Kelvo")) && Placed(W).width() > 600)
                Found = W;
        return Found;
    }
    void OpenProjectManager()
    {
        Window Icon = 0;
        ASSERT_TRUE(Until([&] { return (Icon = Desktop.EmbeddedIcon(Desktop.Root, K->Pid())) != 0; }))
            << "no tray icon embedded\n" << Windows().toStdString();
        TrayIcon = Placed(Icon);
        ASSERT_TRUE(ClickAt(TrayIcon.center()));
        ASSERT_TRUE(Until([&] { return (PM = ProjectManagerShown()) != 0; })) << Windows().toStdString();
        // The time bar stays too: closing it is no way back from a step.
        Keep = {PM};
        if (const Window Bar = TimeBar())
            Keep << Bar;
        Activate(PM);
    }
    // The time bar's window while it is shown, else 0.
    Window TimeBar() { return Visible(*K, QStringLiteral("^Zeitanzeige$")); }
    // A menu of the project manager by its hot keys (Alt+letter, then the items).
    void Menu(const QStringList& Path)
    {
        Activate(PM);
        ASSERT_TRUE(Keys(Path));
    }

    // The project of the one open stamp ("" none, "many" more).
    QString Running()
    {
        const int N = Count(QStringLiteral("select count(*) from times where tilltime is null and storniert is null"));
        if (N > 1)
            return QStringLiteral("many");
        return N == 0 ? QString() : Get(QStringLiteral("select project_nr from times where tilltime is null and storniert is null"));
    }
    // Minutes pass for the running stamp (a shorter one is not kept).
    void Pass(int Minutes = 5)
    {
        const QString Shift = QStringLiteral("'-%1 minutes'").arg(Minutes);
        WriteSQLite(DatabaseFile(), [&](QSqlDatabase W) {
            Exec(W, QStringLiteral("update userprojects set timeactivated = datetime(timeactivated, %1) where project_nr in "
                                   "(select project_nr from times where tilltime is null)").arg(Shift));
            Exec(W, QStringLiteral("update times set fromtime = datetime(fromtime, %1) where tilltime is null").arg(Shift));
        });
    }
    QString Project(const QString& Name)
    {
        return Get(QStringLiteral("select project_nr from projects where projectname = ? and storniert is null"), {Name});
    }
    int ClosedStamps(const QString& Nr)
    {
        return Count(QStringLiteral("select count(*) from times where project_nr = ? and tilltime is not null and storniert is null"), {Nr});
    }
    // The totals of the stamps and of the projects agree.
    void TotalsAgree()
    {
        EXPECT_EQ(Count(QStringLiteral("select coalesce(sum(minutesneeded), 0) from userprojects")),
                  Count(QStringLiteral("select coalesce(sum(minutesneeded), 0) from times where storniert is null and tilltime is not null")));
        EXPECT_EQ(Count(QStringLiteral("select coalesce(sum(minutesneeded), 0) from projects")),
                  Count(QStringLiteral("select coalesce(sum(minutesneeded), 0) from times where storniert is null and tilltime is not null")));
    }

    // ------------------------------------------------------------ the steps

    void FirstStart()
    {
        Start();
        ASSERT_TRUE(Win(QStringLiteral("^Kelvo - Wegweiser$"))) << Windows().toStdString();
        Shot(QStringLiteral("01-Welcome"));
        ASSERT_TRUE(Keys({QStringLiteral("alt+w")}));
        ASSERT_TRUE(Until([&] { return K->Output.contains("Lade Systemkonfiguration"); }, 90000)) << Windows().toStdString();
        ASSERT_NO_FATAL_FAILURE(Answer("the new user", QStringLiteral("alt+j"), 60000));
        ASSERT_NO_FATAL_FAILURE(Answer("the note of the rights", QStringLiteral("Return")));
        ASSERT_TRUE(Win(QStringLiteral("^Mitarbeiterdaten")));
        ASSERT_TRUE(Keys({QStringLiteral("alt+v")}));
        ASSERT_TRUE(Type(QStringLiteral("Anna")));
        ASSERT_TRUE(Keys({QStringLiteral("alt+n")}));
        ASSERT_TRUE(Type(QStringLiteral("Berger")));
        Shot(QStringLiteral("02-UserData"));
        ASSERT_TRUE(Keys({QStringLiteral("ctrl+Return")}));
        ASSERT_TRUE(Until([&] { return Visible(*K, QStringLiteral("^Mitarbeiterdaten")) == 0; })) << Windows().toStdString();
        ASSERT_TRUE(Question()) << "no autostart question\n" << Windows().toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("alt+n")}));
        ASSERT_TRUE(Until([&] { return Count(QStringLiteral("select count(*) from users where firstname = 'Anna' and lastname = 'Berger' and isloggedin = 1")) == 1; }, 60000))
            << "not logged in\n" << Windows().toStdString();
        User = Get(QStringLiteral("select user_nr from users where firstname = 'Anna'"));
        Login = Get(QStringLiteral("select shortcut from users where firstname = 'Anna'"));
        const Window Tip = Win(QStringLiteral("Tipp des Tages"));
        ASSERT_TRUE(Tip) << Windows().toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("alt+s")}));
        ASSERT_TRUE(Closed(Tip));
        ASSERT_NO_FATAL_FAILURE(OpenProjectManager());
        // Without projects it offers to make one; the client comes first.
        const Window Offer = Question();
        ASSERT_TRUE(Offer) << Windows().toStdString();
        Shot(QStringLiteral("03-Projectmanager"));
        ASSERT_TRUE(Keys({QStringLiteral("alt+n")}));
        ASSERT_TRUE(Closed(Offer));
    }

    void ClientWithContact()
    {
        ASSERT_NO_FATAL_FAILURE(Menu({QStringLiteral("alt+b"), QStringLiteral("k")}));
        const Window ClientForm = Win(QStringLiteral("^Neuen Kunden anlegen"));
        ASSERT_TRUE(ClientForm) << Windows().toStdString();
        ASSERT_TRUE(Type(QStringLiteral("Nordwind GmbH")));
        Shot(QStringLiteral("04-Client"));
        // The contacts' list, then Insert for a new contact.
        [&] {
            const QRect CF = Placed(ClientForm);
            ASSERT_TRUE(ClickAt(CF.topLeft() + QPoint(CF.width() / 2, CF.height() / 2)));
            ASSERT_TRUE(Keys({QStringLiteral("Insert")}));
            const Window Contact = Win(QStringLiteral("^Kontakt"));
            ASSERT_TRUE(Contact) << Windows().toStdString();
            ASSERT_TRUE(Type(QStringLiteral("Meier")));
            Shot(QStringLiteral("05-Contact"));
            ASSERT_TRUE(ClickAt(Placed(Contact).bottomRight() - QPoint(115, 14)));  // "Ok"
            ASSERT_TRUE(Closed(Contact)) << Windows().toStdString();
            Activate(ClientForm);
        }();
        ASSERT_TRUE(ClickAt(Placed(ClientForm).bottomRight() - QPoint(115, 15)));
        ASSERT_TRUE(Closed(ClientForm)) << Windows().toStdString();
        Client = Get(QStringLiteral("select client_nr from clients where clientname = 'Nordwind GmbH' and storniert is null"));
        ASSERT_FALSE(Client.isEmpty());
        EXPECT_EQ(Count(QStringLiteral("select count(*) from contacts where client_nr = ? and storniert is null"), {Client}), 1);
    }

    void WizardWithTwoSubprojects()
    {
        // Saving the client offers its first project.
        ASSERT_NO_FATAL_FAILURE(Answer("the client's first project", QStringLiteral("alt+j")));
        const Window Wizard = Win(QStringLiteral("^Neues Projekt anlegen"));
        ASSERT_TRUE(Wizard) << Windows().toStdString();
        const QRect WZ = Placed(Wizard);
        Shot(QStringLiteral("06a-WizardOpen"));
        ASSERT_TRUE(Type(QStringLiteral("Hausbau")));
        ASSERT_TRUE(ClickAt(WZ.topLeft() + QPoint(87, 397)));  // "Schnellerfassung"
        QThread::msleep(500);
        ASSERT_TRUE(ClickAt(WZ.topLeft() + QPoint(407, 398)));  // its list
        ASSERT_TRUE(Type(QStringLiteral("Rohbau")));
        ASSERT_TRUE(Keys({QStringLiteral("Return")}));
        ASSERT_TRUE(Type(QStringLiteral("Innenausbau")));
        Shot(QStringLiteral("06-Wizard"));
        ASSERT_TRUE(ClickAt(WZ.bottomRight() - QPoint(114, 14)));  // "Ok"
        // Without a billing rate it asks whether to make the project anyway.
        ASSERT_TRUE(Question()) << Windows().toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("alt+j")}));
        ASSERT_TRUE(Closed(Wizard)) << Windows().toStdString();
        Haus = Project(QStringLiteral("Hausbau"));
        Roh = Project(QStringLiteral("Rohbau"));
        Innen = Project(QStringLiteral("Innenausbau"));
        ASSERT_FALSE(Haus.isEmpty());
        EXPECT_FALSE(Roh.isEmpty());
        EXPECT_FALSE(Innen.isEmpty());
        EXPECT_EQ(Count(QStringLiteral("select count(*) from projects where parent_project_nr = ? and project_nr <> parent_project_nr"), {Haus}), 2);
        // A main project is offered in the start menus as a sub-menu.
        EXPECT_EQ(Count(QStringLiteral("select submenu from projects where project_nr = ?"), {Haus}), 1);
        QThread::msleep(1000);
        Shot(QStringLiteral("07-Projects"));
    }

    void StartSwitchPauseStop()
    {
        // Started from the tree: "Hausbau" opened, "Rohbau" below it, Ctrl+Enter.
        ASSERT_NO_FATAL_FAILURE(SelectInTree(1));
        ASSERT_TRUE(Keys({QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("ctrl+Return")}));
        ASSERT_TRUE(Until([&] { return Running() == Roh; })) << "running " << Running().toStdString() << "\n" << Windows().toStdString();
        Pass();
        // Switched with the next row.
        Activate(PM);
        ASSERT_TRUE(Keys({QStringLiteral("Down"), QStringLiteral("ctrl+Return")}));
        ASSERT_TRUE(Until([&] { return Running() == Innen; })) << "running " << Running().toStdString();
        EXPECT_EQ(ClosedStamps(Roh), 1);
        Pass();
        // Paused and resumed with the tool bar's pause button, stopped with its stop.
        ASSERT_TRUE(ClickAt(Placed(PM).topLeft() + ToolPause));
        ASSERT_TRUE(Until([&] { return Running().isEmpty(); })) << "the pause left " << Running().toStdString();
        EXPECT_EQ(ClosedStamps(Innen), 1);
        Shot(QStringLiteral("08-Paused"));
        QThread::msleep(1000);
        ASSERT_TRUE(ClickAt(Placed(PM).topLeft() + ToolPause));
        ASSERT_TRUE(Until([&] { return Running() == Innen; })) << "the pause was not resumed";
        Pass();
        QThread::msleep(1000);
        ASSERT_TRUE(ClickAt(Placed(PM).topLeft() + ToolStop));
        ASSERT_TRUE(Until([&] { return Running().isEmpty(); })) << "the stop left " << Running().toStdString();
        EXPECT_EQ(ClosedStamps(Innen), 2);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from times where storniert is null")), 3);
        TotalsAgree();
        Shot(QStringLiteral("09-Stopped"));
    }


    // Rows shown in a part of a window: the pixels of their texts and of the
    // selection on the white list.
    int TextPixels(const QRect& Part)
    {
        const QImage I = Desktop.Grab(Part);
        int Dark = 0;
        for (int Y = 0; Y < I.height(); ++Y)
            for (int X = 0; X < I.width(); ++X)
                if (qGray(I.pixel(X, Y)) < 200)
                    ++Dark;
        return Dark;
    }
    // Waits until the part shows more than Min pixels of text: a list on a
    // busy machine fills later than on an idle one.
    bool Shows(const QRect& Part, int Min = 50) { return Until([&] { return TextPixels(Part) > Min; }, 15000); }
    // The project tree's rows (client 0, "Hausbau" 1, "Rohbau" 2 once opened,
    // "Innenausbau" 3), the stamp pane's and the task pane's rows.
    QRect TreeRows() { const QRect P = Placed(PM); return QRect(P.x() + 4, P.y() + 226, 560, 240); }
    QRect StampRows() { const QRect P = Placed(PM); return QRect(P.x() + 4, P.y() + 597, 700, 14); }
    QRect TaskRows() { const QRect P = Placed(PM); return QRect(P.x() + 796, P.y() + 285, 190, 14); }

    void SelectInTree(int Row)
    {
        Activate(PM);
        const QRect P = Placed(PM);
        ASSERT_TRUE(ClickAt(P.topLeft() + QPoint(71, 231 + 14 * Row)));
        QThread::msleep(500);
    }

    void LateEntry()
    {
        ASSERT_NO_FATAL_FAILURE(SelectInTree(2));  // "Rohbau"
        ASSERT_TRUE(Keys({QStringLiteral("ctrl+t")}));
        const Window Late = Win(QStringLiteral("^Nachtrag"));
        ASSERT_TRUE(Late) << Windows().toStdString();
        Shot(QStringLiteral("10-LateEntry"));
        const QRect L = Placed(Late);
        const int Before = ClosedStamps(Roh);
        // Yesterday ("<" beside the date), from 09:00 till 10:30.
        ASSERT_TRUE(FillLateEntry(L, LateDayBack, LateFrom, LateTill, QStringLiteral("09:00"), QStringLiteral("10:30")));
        Shot(QStringLiteral("11-LateEntryFilled"));
        ASSERT_TRUE(ClickAt(Placed(Late).bottomRight() - QPoint(166, 16)));  // "Speichern und Schließen"
        ASSERT_TRUE(Closed(Late)) << Windows().toStdString();
        ASSERT_TRUE(Until([&] { return ClosedStamps(Roh) == Before + 1; })) << Windows().toStdString();
        EXPECT_EQ(Count(QStringLiteral("select count(*) from times where project_nr = ? and minutesneeded = 90 and user_nr = ? "
                                       "and date(fromtime) = date('now', 'localtime', '-1 day') and time(fromtime) = '09:00:00'"),
                        {Roh, User}), 1);
        TotalsAgree();
    }

    void StampSplit()
    {
        ASSERT_NO_FATAL_FAILURE(SelectInTree(2));  // "Rohbau": its stamps in the pane
        QThread::msleep(1000);
        Shot(QStringLiteral("12-StampPane"));
        const QString Stamp = Get(QStringLiteral("select times_nr from times where project_nr = ? and minutesneeded = 90"), {Roh});
        ASSERT_FALSE(Stamp.isEmpty());
        const int Before = Count(QStringLiteral("select count(*) from times where storniert is null"));
        // The pane lists the project's stamps (the late one among them).
        ASSERT_TRUE(Shows(StampRows(), 50)) << "the stamp pane lists no stamps";
        const QRect P = Placed(PM);
        ASSERT_TRUE(ClickAt(P.topLeft() + StampRow));  // the first stamp row
        ASSERT_TRUE(ClickAt(P.topLeft() + StampRow, 3));
        ASSERT_TRUE(MenuOpen()) << "the stamp pane has no context menu";
        Shot(QStringLiteral("13-StampMenu"));
        // "Bearbeiten", "Nachtrag", "Löschen", then "Aufteilen".
        ASSERT_TRUE(Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                          QStringLiteral("Return")}));
        // It offers the middle of the stamp.
        const Window At = Win(QStringLiteral("Zeitstempel"));
        ASSERT_TRUE(At) << Windows().toStdString();
        Shot(QStringLiteral("13b-SplitAt"));
        ASSERT_TRUE(Keys({QStringLiteral("Return")}));
        ASSERT_TRUE(Until([&] { return Count(QStringLiteral("select count(*) from times where storniert is null")) == Before + 1; }))
            << Windows().toStdString();
        EXPECT_EQ(Count(QStringLiteral("select sum(minutesneeded) from times where project_nr = ? and storniert is null "
                                       "and date(fromtime) = date('now', 'localtime', '-1 day')"), {Roh}), 90);
        TotalsAgree();
    }

    void TaskWithTypedDueDate()
    {
        ASSERT_NO_FATAL_FAILURE(SelectInTree(2));
        ASSERT_NO_FATAL_FAILURE(Menu({QStringLiteral("alt+b"), QStringLiteral("a")}));  // "Neue Aufgabe"
        const Window Task = Win(QStringLiteral("^Aufgabe"));
        ASSERT_TRUE(Task) << Windows().toStdString();
        TaskAt = Settled(Task);
        ASSERT_TRUE(Keys({QStringLiteral("alt+b")}));
        ASSERT_TRUE(Type(QStringLiteral("Angebot schreiben")));
        // Escape in the open calendar of "Fällig am" closes the calendar alone.
        // The field is found where the dialog paints it once its access key
        // gave it the focus; its arrow stands at its right end.
        ASSERT_TRUE(Keys({QStringLiteral("alt+g")}));
        QThread::msleep(500);
        const QRect Due = PaintedFocusFrame(Desktop.Grab(TaskAt)).translated(TaskAt.topLeft());
        ASSERT_TRUE(Due.isValid()) << "the task dialog shows no focused \"Fällig am\"";
        ASSERT_TRUE(ClickAt(QPoint(Due.right() - 10, Due.center().y())));
        ASSERT_TRUE(MenuOpen()) << "the arrow of \"Fällig am\" opens no calendar";
        Shot(QStringLiteral("14a-TaskCalendar"));
        ASSERT_TRUE(Keys({QStringLiteral("Escape")}));
        ASSERT_TRUE(MenusClosed());
        QThread::msleep(800);
        ASSERT_EQ(Visible(*K, QStringLiteral("^Aufgabe")), Task) << "Escape in the calendar closed the task dialog\n" << Windows().toStdString();
        ASSERT_FALSE(Question(1500)) << "Escape in the calendar asks a question";
        Activate(Task);
        ASSERT_TRUE(Keys({QStringLiteral("alt+g")}));
        ASSERT_TRUE(Keys({QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(Type(QStringLiteral("14.12.2026")));
        ASSERT_TRUE(Keys({QStringLiteral("Tab")}));
        Shot(QStringLiteral("14-Task"));
        ASSERT_TRUE(Keys({QStringLiteral("alt+o")}));
        ASSERT_TRUE(Closed(Task)) << Windows().toStdString();
        ASSERT_TRUE(Until([&] { return Count(QStringLiteral("select count(*) from todo where text = 'Angebot schreiben'")) == 1; }));
        EXPECT_EQ(Get(QStringLiteral("select date(tobedonetill) from todo where text = 'Angebot schreiben'")), QStringLiteral("2026-12-14"));
    }

    QRect WorkArea() const { return QRect(0, 0, ScreenW, WorkH); }
    // W's place once it has stopped moving (a window may still be put
    // in place just after it is shown).
    QRect Settled(Window W)
    {
        QRect Last = Placed(W);
        Until([&] {
            QThread::msleep(300);
            const QRect Now = Placed(W);
            return std::exchange(Last, Now) == Now;
        }, 5000);
        return Last;
    }
    // The window W closed with Escape (and "Nein" to a question it asks).
    void Dismiss(Window W)
    {
        ASSERT_TRUE(Keys({QStringLiteral("Escape")}));
        if (!Gone(*K, W, 3000) && Question(2000)) {
            ASSERT_TRUE(Keys({QStringLiteral("alt+n")}));
        }
        ASSERT_TRUE(Closed(W)) << Windows().toStdString();
    }

    // The task dialog opens again where it was left, inside the work area.
    void TaskDialogWhereItWasLeft()
    {
        ASSERT_FALSE(TaskAt.isEmpty());
        ASSERT_NO_FATAL_FAILURE(Menu({QStringLiteral("alt+b"), QStringLiteral("a")}));  // "Neue Aufgabe"
        const Window Task = Win(QStringLiteral("^Aufgabe"));
        ASSERT_TRUE(Task) << Windows().toStdString();
        const QRect Again = Settled(Task);
        EXPECT_EQ(Again.topLeft(), TaskAt.topLeft()) << "first " << TaskAt.y() << ", then " << Again.y();
        EXPECT_TRUE(WorkArea().contains(Again)) << Again.y() << "+" << Again.height();
        ASSERT_NO_FATAL_FAILURE(Dismiss(Task));
    }

    // The project properties at the size they first open with: inside the
    // work area, every group of "Allgemein" shown or reached by scrolling.
    void ProjectPropertiesGeneralPage()
    {
        ASSERT_NO_FATAL_FAILURE(SelectInTree(2));
        ASSERT_NO_FATAL_FAILURE(Menu({QStringLiteral("alt+b"), QStringLiteral("b")}));
        const Window Props = Win(QStringLiteral("^Projekteigenschaften"));
        ASSERT_TRUE(Props) << Windows().toStdString();
        const QRect PR = Settled(Props);
        Shot(QStringLiteral("17-PropsGeneral"));
        EXPECT_TRUE(WorkArea().contains(PR)) << PR.x() << "," << PR.y() << " " << PR.width() << "x" << PR.height();
        // Client and main project, the options, the billing and the comment
        // rules each show their fields.
        for (const QRect& Row : {PropsClientRow, PropsOptionsRow, PropsBillingRow, PropsCommentRow})
            EXPECT_TRUE(Shows(Row.translated(PR.topLeft()))) << "an empty group at " << Row.y();
        // The rest of the page, the progress query, comes into sight by scrolling.
        const QRect End = PropsPageEnd.translated(PR.topLeft());
        const QImage Before = Desktop.Grab(End);
        for (int I = 0; I < 10; ++I)
            ASSERT_TRUE(ClickAt(PR.topLeft() + PropsScrollBar, 5));  // the wheel over the page's scroll bar
        EXPECT_TRUE(Until([&] { return Desktop.Grab(End) != Before; }, 5000)) << "the page does not scroll";
        Shot(QStringLiteral("17-PropsGeneralEnd"));
        EXPECT_TRUE(Shows(End)) << "the end of the page is empty";
        ASSERT_NO_FATAL_FAILURE(Dismiss(Props));
    }

    void InvoiceFromTheInvoiceManager()
    {
        ASSERT_NO_FATAL_FAILURE(Menu({QStringLiteral("alt+f"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
        const Window Manager = Win(QStringLiteral("^Rechnungsverwaltung"));
        ASSERT_TRUE(Manager) << Windows().toStdString();
        Shot(QStringLiteral("15-InvoiceManager"));
        // "Neue Rechnung" from the tool bar: at the window's default width it
        // is behind the bar's "»", whose menu offers it first.
        const QRect M = Settled(Manager);
        EXPECT_LE(M.width(), 970) << "not the default width";
        ASSERT_TRUE(ClickAt(M.topLeft() + InvoiceToolbarMore));
        ASSERT_TRUE(MenuOpen()) << "the tool bar's \"»\" opens nothing";
        Shot(QStringLiteral("16-InvoiceMenu"));
        // "Neue Rechnung", then its first entry "Neue Rechnung".
        ASSERT_TRUE(Keys({QStringLiteral("Down"), QStringLiteral("Right")}));
        QThread::msleep(500);
        Shot(QStringLiteral("16-InvoiceNewMenu"));
        ASSERT_TRUE(Keys({QStringLiteral("Return")}));
        const Window Picker = Win(QStringLiteral("^Auswahl$"));
        ASSERT_TRUE(Picker) << Windows().toStdString();
        QThread::msleep(500);
        Shot(QStringLiteral("16a-InvoiceClient"));
        ASSERT_TRUE(Keys({QStringLiteral("alt+o")}));
        ASSERT_TRUE(Closed(Picker)) << Windows().toStdString();
        const Window Invoice = WaitWindow(*K, QStringLiteral("^Rechnung"), 30000, Keep + QList<Window>{Manager});
        ASSERT_TRUE(Invoice && Invoice != Manager) << Windows().toStdString();
        QThread::msleep(500);
        Shot(QStringLiteral("16b-Invoice"));
        // "Neu" over the items, its last entry: the stamps still to be billed.
        ASSERT_TRUE(ClickAt(Placed(Invoice).topLeft() + InvoiceAdd));
        ASSERT_TRUE(MenuOpen()) << "the invoice's add button has no menu";
        ASSERT_TRUE(Keys({QStringLiteral("Up"), QStringLiteral("Return")}));
        const Window Range = Win(QStringLiteral("^Abrechnungszeitraum"));
        ASSERT_TRUE(Range) << Windows().toStdString();
        QThread::msleep(800);
        Shot(QStringLiteral("16c-DateRange"));
        // The projects have no rate: the sum is typed.
        ASSERT_TRUE(ClickAt(Placed(Range).topLeft() + RangeTotal, 1, 2));
        ASSERT_TRUE(Keys({QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(Type(QStringLiteral("250,00")));
        ASSERT_TRUE(Keys({QStringLiteral("Tab")}));
        Shot(QStringLiteral("16d-DateRangeFilled"));
        ASSERT_TRUE(Keys({QStringLiteral("alt+o")}));
        // The stamps are marked as billed.
        ASSERT_TRUE(Question()) << Windows().toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("alt+j")}));
        ASSERT_TRUE(Closed(Range)) << Windows().toStdString();
        Activate(Invoice);
        Shot(QStringLiteral("16e-InvoiceWithItem"));
        ASSERT_TRUE(ClickAt(Placed(Invoice).topLeft() + InvoicePrintOnClose));  // not printed now
        ASSERT_TRUE(Keys({QStringLiteral("alt+s")}));  // "Speichern & Schließen"
        ASSERT_TRUE(Closed(Invoice)) << Windows().toStdString();
        const QString Nr = Get(QStringLiteral("select invoice_nr from invoices where client_nr = ? and storniert is null"), {Client});
        ASSERT_FALSE(Nr.isEmpty()) << "no invoice stored";
        const QString Item = Get(QStringLiteral("select invoiceitem_nr from invoiceitems where invoice_nr = ? and storniert is null"), {Nr});
        ASSERT_FALSE(Item.isEmpty()) << "the invoice has no item";
        // The item bills every closed stamp of the client, with their minutes.
        const QString Stamps = QStringLiteral("from times where storniert is null and tilltime is not null and project_nr in "
                                              "(select project_nr from projects where client_nr = ?)");
        EXPECT_EQ(Count(QStringLiteral("select count(*) from times where invoiceitem_nr = ?"), {Item}),
                  Count(QStringLiteral("select count(*) ") + Stamps, {Client}));
        EXPECT_EQ(Count(QStringLiteral("select daterange_minutesneeded from invoiceitems where invoiceitem_nr = ?"), {Item}),
                  Count(QStringLiteral("select sum(minutesneeded) ") + Stamps, {Client}));
        EXPECT_EQ(Get(QStringLiteral("select total from invoiceitems where invoiceitem_nr = ?"), {Item}).toDouble(), 250.0);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from times where invoiceitem_nr = ? and state <> 2"), {Item}), 0)
            << "a billed stamp is not marked billed";
        Activate(Manager);
        QThread::msleep(800);
        Shot(QStringLiteral("16f-InvoiceListed"));
        EXPECT_TRUE(Shows(QRect(M.x() + 70, M.y() + 252, 880, 14), 50)) << "the invoice manager does not list the invoice";
        ASSERT_TRUE(Keys({QStringLiteral("Escape")}));
        EXPECT_TRUE(Closed(Manager));
    }

    void StatisticsToPdf()
    {
        ASSERT_NO_FATAL_FAILURE(Menu({QStringLiteral("alt+f"), QStringLiteral("a")}));  // "Auswertung"
        const Window Stat = Win(QStringLiteral("^Auswertung"));
        ASSERT_TRUE(Stat) << Windows().toStdString();
        QThread::msleep(1000);
        Shot(QStringLiteral("17-Statistics"));
        ASSERT_TRUE(ClickAt(Placed(Stat).topLeft() + StatPrint));
        ASSERT_TRUE(MenuOpen()) << "no print menu";
        ASSERT_TRUE(Keys({QStringLiteral("Down"), QStringLiteral("Return")}));  // "Auswertung drucken"
        const Window Options = Win(QStringLiteral("^Reportoptionen"));
        ASSERT_TRUE(Options) << Windows().toStdString();
        Shot(QStringLiteral("18a-ReportOptions"));
        ASSERT_TRUE(Keys({QStringLiteral("alt+o")}));  // "Unterschrift" stays unticked
        const Window Print = Win(QStringLiteral("^Drucken"));
        ASSERT_TRUE(Print) << Windows().toStdString();
        Shot(QStringLiteral("18-Print"));
        const QString Pdf = Home.filePath(QStringLiteral("Auswertung.pdf"));
        const QRect PR = Placed(Print);
        ASSERT_TRUE(ClickAt(PR.topLeft() + PrintFileMode));  // "Datei (PDF,RTF)"
        QThread::msleep(500);
        Shot(QStringLiteral("18b-PrintToFile"));
        ASSERT_TRUE(ClickAt(PR.topLeft() + PrintFile, 1, 3));
        ASSERT_TRUE(Keys({QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(Type(Pdf));
        Shot(QStringLiteral("19-PrintFile"));
        ASSERT_TRUE(Keys({QStringLiteral("alt+a")}));  // "Ausgeben"
        ASSERT_TRUE(Until([&] { return QFileInfo(Pdf).size() > 1000; })) << Windows().toStdString();
        QProcess T;
        T.start(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
        ASSERT_TRUE(T.waitForFinished(20000));
        const QString Text = QString::fromUtf8(T.readAllStandardOutput());
        EXPECT_TRUE(Text.contains(QStringLiteral("Hausbau"))) << Text.toStdString();
        EXPECT_FALSE(Text.contains(QStringLiteral("Unterschrift"))) << "the signature field is printed";
        Recover();
    }

    // The project properties of the focused project, opened from the
    // "Bearbeiten" menu ("Projekt bearbeiten").
    // The properties of the selected project ("Bearbeiten → Projekt
    // bearbeiten") on the page of the tab at Tab: the window and its place.
    void ProjectPropertiesOnPage(QPoint Tab, const QString& ShotName, Window& Props, QRect& At)
    {
        ASSERT_NO_FATAL_FAILURE(Menu({QStringLiteral("alt+b"), QStringLiteral("b")}));
        Props = Win(QStringLiteral("^Projekteigenschaften"));
        ASSERT_TRUE(Props) << Windows().toStdString();
        QThread::msleep(800);
        At = Placed(Props);
        ASSERT_TRUE(ClickAt(At.topLeft() + Tab));
        QThread::msleep(800);
        Shot(ShotName);
    }
    // The context menu of the documents page's first document, and in it
    // the item at Item (from the menu's top left corner).
    void DocumentCommand(const QRect& PR, QPoint Item, const QString& Name)
    {
        ASSERT_TRUE(ClickAt(PR.topLeft() + DocumentRow));
        ASSERT_TRUE(ClickAt(PR.topLeft() + DocumentRow, 3));
        ASSERT_TRUE(MenuOpen()) << "the documents page has no context menu";
        Shot(Name);
        const QList<QRect> M = Menus();
        ASSERT_FALSE(M.isEmpty());
        ASSERT_TRUE(ClickAt(M.first().topLeft() + Item));
        ASSERT_TRUE(MenusClosed());
    }
    // The stored content of a document, unpacked (a zlib stream).
    QByteArray StoredContent(const QString& Nr)
    {
        const QByteArray Packed = Value(Db(), QStringLiteral("select filecontent from documents where document_nr = ?"), {Nr}).toByteArray();
        const quint32 Size = quint32(Count(QStringLiteral("select filesize from documents where document_nr = ?"), {Nr}));
        QByteArray WithSize(4, '\0');
        qToBigEndian(Size, WithSize.data());
        return qUncompress(WithSize + Packed);
    }

    // A file of the disk stored in the project's documents, checked out,
    // opened to edit, changed in its working copy and checked in again.
    void DocumentCheckedOutAndIn()
    {
        ASSERT_NO_FATAL_FAILURE(SelectInTree(2));  // "Rohbau"
        Window Props = 0;
        QRect PR;
        ASSERT_NO_FATAL_FAILURE(ProjectPropertiesOnPage(PropsDocumentsTab, QStringLiteral("17a-Documents"), Props, PR));
        const QString File = Home.filePath(QStringLiteral("Angebot.txt"));
        {
            QFile F(File);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            F.write("Erster Entwurf\n");
        }
        // "Neues Dokument", the first item of the empty list's menu.
        ASSERT_TRUE(ClickAt(PR.topLeft() + QPoint(300, 400), 3));
        ASSERT_TRUE(MenuOpen()) << "the documents page has no context menu";
        Shot(QStringLiteral("17b-DocumentsMenu"));
        ASSERT_TRUE(Keys({QStringLiteral("Down"), QStringLiteral("Return")}));
        const Window Choose = Win(QStringLiteral("^Datei wählen"));
        ASSERT_TRUE(Choose) << Windows().toStdString();
        ASSERT_TRUE(Type(File));
        ASSERT_TRUE(Keys({QStringLiteral("Return")}));
        ASSERT_TRUE(Closed(Choose)) << Windows().toStdString();
        const Window Doc = Win(QStringLiteral("^Dokument"));
        ASSERT_TRUE(Doc) << Windows().toStdString();
        QThread::msleep(500);
        Shot(QStringLiteral("17c-Document"));
        ASSERT_TRUE(Keys({QStringLiteral("alt+o")}));  // "Ok", stored in the database ("Datensafe")
        ASSERT_TRUE(Closed(Doc)) << Windows().toStdString();
        const QString Nr = Get(QStringLiteral("select d.document_nr from documents d join documentprojects l on l.document_nr = d.document_nr "
                                              "where l.project_nr = ? and d.storniert is null and l.storniert is null"), {Roh});
        ASSERT_FALSE(Nr.isEmpty()) << "no document stored";
        EXPECT_EQ(StoredContent(Nr), QByteArray("Erster Entwurf\n"));
        Activate(Props);
        QThread::msleep(800);

        ASSERT_NO_FATAL_FAILURE(DocumentCommand(PR, DocumentCheckOut, QStringLiteral("17d-DocumentMenu")));
        ASSERT_TRUE(Until([&] { return Count(QStringLiteral("select state from documents where document_nr = ?"), {Nr}) == 2; }))
            << "not checked out";
        EXPECT_EQ(Get(QStringLiteral("select CheckedOutBy_Nr from documents where document_nr = ?"), {Nr}), User);
        // "Öffnen zur Bearbeitung" hands the working copy to the desktop.
        ASSERT_NO_FATAL_FAILURE(DocumentCommand(PR, DocumentOpenToEdit, QStringLiteral("17e-CheckedOut")));
        const QString Work = Home.filePath(QStringLiteral("Kelvo/Dokumente in Bearbeitung/")
                                           + QString(Nr).remove(QLatin1Char('{')).remove(QLatin1Char('}')) + QStringLiteral("/Angebot.txt"));
        ASSERT_TRUE(Until([&] { return OpenedText().contains(QStringLiteral("Angebot.txt")); })) << "nothing opened\n" << OpenedText().toStdString() << Windows().toStdString();
        EXPECT_TRUE(OpenedText().contains(QStringLiteral("Angebot.txt"))) << OpenedText().toStdString();
        ASSERT_TRUE(QFileInfo::exists(Work)) << Work.toStdString();
        {
            QFile F(Work);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
            F.write("Zweiter Entwurf, mit Preisen\n");
        }
        Activate(Props);
        ASSERT_NO_FATAL_FAILURE(DocumentCommand(PR, DocumentCheckIn, QStringLiteral("17f-Edited")));
        ASSERT_TRUE(Until([&] { return Count(QStringLiteral("select state from documents where document_nr = ?"), {Nr}) == 1; }))
            << "not checked in\n" << Windows().toStdString();
        EXPECT_EQ(StoredContent(Nr), QByteArray("Zweiter Entwurf, mit Preisen\n"));
        EXPECT_TRUE(Value(Db(), QStringLiteral("select CheckedOutBy_Nr from documents where document_nr = ?"), {Nr}).isNull());
        EXPECT_TRUE(Value(Db(), QStringLiteral("select CheckedOutDate from documents where document_nr = ?"), {Nr}).isNull());
        EXPECT_FALSE(QFileInfo::exists(Work)) << "the working copy is left";
        Shot(QStringLiteral("17g-CheckedIn"));
        ASSERT_TRUE(Keys({QStringLiteral("Escape")}));
        EXPECT_TRUE(Closed(Props)) << Windows().toStdString();
    }

    // A template of the firm's own in its report folder: the stamps of a
    // period with their projects and minutes, the period in its title.
    void PeriodTemplate(const QString& Folder)
    {
        ASSERT_TRUE(QDir().mkpath(Folder));
        const QString Day = QStringLiteral("substr(:%1,7,4)||'-'||substr(:%1,4,2)||'-'||substr(:%1,1,2)");
        const QString SQL = QStringLiteral("select p.projectname, t.minutesneeded from times t join projects p on p.project_nr = t.project_nr "
                                           "where t.storniert is null and t.tilltime is not null and date(t.fromtime) between %1 and %2 "
                                           "order by t.fromtime").arg(Day.arg(QStringLiteral("von")), Day.arg(QStringLiteral("bis")));
        const QString Xml = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ReportOptions.Name="Zeiten" ReportOptions.Description.Text="Zeiten eines Zeitraums"><Variables><item Name=" Kelvo"/><item Name="date_start" Value=""/><item Name="date_start_text" Value=""/><item Name="date_end" Value=""/><item Name="date_end_text" Value=""/></Variables>
  <TfrxDataPage Name="Data">
    <TfrxADOQuery Name="qryTimes" UserName="sqlTimes" SQL.Text="%1">
      <Parameters><item Name="von" DataType="ftString" Expression="&#60;date_start_text&#62;"/><item Name="bis" DataType="ftString" Expression="&#60;date_end_text&#62;"/></Parameters>
    </TfrxADOQuery>
  </TfrxDataPage>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9">
    <TfrxReportTitle Name="ReportTitle1" Height="30" Top="10" Width="718">
      <TfrxMemoView Name="mTitle" Width="600" Height="24" Text="Zeiten vom [date_start_text] bis [date_end_text]"/>
    </TfrxReportTitle>
    <TfrxMasterData Name="MasterData1" Height="18" Top="60" Width="718" DataSet="qryTimes" DataSetName="sqlTimes">
      <TfrxMemoView Name="mProject" Width="400" Height="18" Text="[sqlTimes.&#34;projectname&#34;]"/>
      <TfrxMemoView Name="mMinutes" Left="400" Width="100" Height="18" Text="[sqlTimes.&#34;minutesneeded&#34;] Min."/>
    </TfrxMasterData>
  </TfrxReportPage></TfrxReport>)").arg(SQL.toHtmlEscaped());
        QFile F(Folder + QStringLiteral("/KL_ZEITRAUM.fr3"));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Xml.toUtf8());
        F.close();
        // The firm's settings name the folder.
        WriteSQLite(DatabaseFile(), [&](QSqlDatabase W) {
            QString Settings = Text(W, QStringLiteral("select settings from system"));
            const QString Line = QStringLiteral("ReportPath=") + Folder + QStringLiteral("\r\n");
            static const QRegularExpression Config(QStringLiteral("\\[Config\\]\\r?\\n"));
            if (Settings.contains(Config))
                Settings.replace(Config, QStringLiteral("[Config]\r\n") + Line);
            else
                Settings += QStringLiteral("\r\n[Config]\r\n") + Line;
            Exec(W, QStringLiteral("update system set settings = ?"), {Settings});
        });
    }

    void KLReportWithTheSameUser()
    {
        ASSERT_NO_FATAL_FAILURE(PeriodTemplate(Home.filePath(QStringLiteral("Vorlagen"))));
        TProgramRun* R = Launch(QStringLiteral("KLReport"), {}, Env);
        const Window Main = WaitWindow(*R, QStringLiteral("^Kelvo - Reportgenerator"));
        ASSERT_TRUE(Main) << Listing().toStdString() << Trace(*R).toStdString();
        // A failed login says so in a message titled "KLReport" and ends.
        const bool Refused = Until([&] { return Visible(*R, QStringLiteral("^KLReport$")) != 0 || !R->Running(); }, 8000);
        Shot(QStringLiteral("20-KLReport"));
        EXPECT_FALSE(Refused) << "KLReport does not log in " << Login.toStdString() << "\n" << Trace(*R).toStdString();
        [&] {
            ASSERT_FALSE(Refused);
            // The week so far, typed into the period's date edits.
            const QDate Today = QDate::currentDate();
            const QString From = Today.addDays(-6).toString(QStringLiteral("dd.MM.yyyy")), Till = Today.toString(QStringLiteral("dd.MM.yyyy"));
            Activate(Main);
            const QRect M = Placed(Main);
            ASSERT_TRUE(ClickAt(M.topLeft() + ReportRow));  // the one template
            QThread::msleep(800);
            Shot(QStringLiteral("20a-KLReportTemplate"));
            ASSERT_TRUE(Keys({QStringLiteral("alt+n"), QStringLiteral("ctrl+a")}));  // "Datum Von"
            ASSERT_TRUE(Type(From));
            ASSERT_TRUE(Keys({QStringLiteral("alt+s"), QStringLiteral("ctrl+a")}));  // "Datum Bis"
            ASSERT_TRUE(Type(Till));
            ASSERT_TRUE(Keys({QStringLiteral("Tab")}));
            Shot(QStringLiteral("20b-KLReportPeriod"));
            ASSERT_TRUE(Keys({QStringLiteral("ctrl+p")}));  // "Drucken"
            const Window Print = WaitWindow(*R, QStringLiteral("^Drucken"));
            ASSERT_TRUE(Print) << Listing().toStdString() << Trace(*R).toStdString();
            const QString Pdf = Home.filePath(QStringLiteral("Zeiten.pdf"));
            // The print dialog writes to a PDF file where no printer is set up.
            QThread::msleep(500);
            ASSERT_TRUE(Keys({QStringLiteral("alt+d"), QStringLiteral("ctrl+a")}));  // "Ausgabedatei"
            ASSERT_TRUE(Type(Pdf));
            Shot(QStringLiteral("20c-KLReportPrint"));
            ASSERT_TRUE(Keys({QStringLiteral("Return")}));  // "Drucken"
            ASSERT_TRUE(Until([&] { return QFileInfo(Pdf).size() > 1000; })) << Listing().toStdString() << Trace(*R).toStdString();
            QThread::msleep(500);
            QProcess T;
            T.start(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
            ASSERT_TRUE(T.waitForFinished(20000));
            const QString Text = QString::fromUtf8(T.readAllStandardOutput());
            EXPECT_TRUE(Text.contains(QStringLiteral("Zeiten vom ") + From + QStringLiteral(" bis ") + Till)) << Text.toStdString();
            EXPECT_TRUE(Text.contains(QStringLiteral("Rohbau"))) << "no stamps of the period\n" << Text.toStdString();
            EXPECT_TRUE(Text.contains(QStringLiteral("Innenausbau"))) << Text.toStdString();
        }();
        R->Process.kill();
        R->Process.waitForFinished(10000);
    }

    // A client whose name holds an "&" and a project of it, started: the
    // time bar's label, read as the bar paints it, shows the name as typed,
    // neither with the "&" taken as an access key nor doubled.
    void AmpersandInTheTimeBar()
    {
        // xdotool on this desktop drops letters beyond ASCII ("ß" always, "ö"
        // now and then), into any program: the name keeps to ASCII.
        const QString Name = QStringLiteral("Weber & Sohn");
        ASSERT_NO_FATAL_FAILURE(Menu({QStringLiteral("alt+b"), QStringLiteral("k")}));
        const Window ClientForm = Win(QStringLiteral("^Neuen Kunden anlegen"));
        ASSERT_TRUE(ClientForm) << Windows().toStdString();
        ASSERT_TRUE(Type(Name));
        ASSERT_TRUE(ClickAt(Placed(ClientForm).bottomRight() - QPoint(115, 15)));
        ASSERT_TRUE(Closed(ClientForm)) << Windows().toStdString();
        EXPECT_EQ(Count(QStringLiteral("select count(*) from clients where clientname = ? and storniert is null"), {Name}), 1);
        ASSERT_NO_FATAL_FAILURE(Answer("the client's first project", QStringLiteral("alt+j")));
        const Window Wizard = Win(QStringLiteral("^Neues Projekt anlegen"));
        ASSERT_TRUE(Wizard) << Windows().toStdString();
        ASSERT_TRUE(Type(QStringLiteral("Lektorat")));
        ASSERT_TRUE(ClickAt(Placed(Wizard).bottomRight() - QPoint(114, 14)));  // "Ok"
        ASSERT_NO_FATAL_FAILURE(Answer("the project without a billing rate", QStringLiteral("alt+j")));
        ASSERT_TRUE(Closed(Wizard)) << Windows().toStdString();
        const QString Nr = Get(QStringLiteral("select p.project_nr from projects p join clients c on c.client_nr = p.client_nr "
                                              "where c.clientname = ? and p.projectname = 'Lektorat' and p.storniert is null"), {Name});
        ASSERT_FALSE(Nr.isEmpty()) << "no project of the client";
        // The client sorts after "Nordwind GmbH", as the tree's last row: opened,
        // its project started.
        ASSERT_NO_FATAL_FAILURE(SelectInTree(0));
        ASSERT_TRUE(Keys({QStringLiteral("End"), QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("ctrl+Return")}));
        ASSERT_TRUE(Until([&] { return Running() == Nr; })) << "running " << Running().toStdString() << "\n" << Windows().toStdString();
        Window Bar = 0;
        ASSERT_TRUE(Until([&] { return (Bar = TimeBar()) != 0; })) << "no time bar\n" << Windows().toStdString();
        // The bar's label in its default font, as typed, with the "&" as an
        // access key ("Weber _Sohn") and doubled ("Weber && Sohn").
        const QString Label = Name + QStringLiteral(" » Lektorat");
        QFont Font(QStringLiteral("Arial"));
        Font.setPointSize(11);
        Font.setBold(true);
        const QImage Typed = DrawnText(Label, Font), AccessKey = DrawnText(Label, Font, Qt::TextShowMnemonic),
                     Doubled = DrawnText(QString(Label).replace(u'&', QStringLiteral("&&")), Font);
        // The label is read once the bar shows one of the three.
        QImage Shown;
        double AsTyped = 0, AsKey = 0, AsDoubled = 0;
        const bool Read = Until([&] {
            Shown = Desktop.Grab(Placed(Bar));
            AsTyped = TextMismatch(Shown, Typed);
            AsKey = TextMismatch(Shown, AccessKey);
            AsDoubled = TextMismatch(Shown, Doubled);
            return std::min({AsTyped, AsKey, AsDoubled}) < 0.25;
        }, 15000);
        Shown.save(ScreenshotFolder() + QStringLiteral("/FirstWeek-20d-TimeBarAmpersand.png"));
        const std::string Scores = "mismatch as typed " + std::to_string(AsTyped) + ", as an access key " + std::to_string(AsKey)
            + ", doubled " + std::to_string(AsDoubled);
        std::cout << "time bar label, " << Scores << std::endl;
        EXPECT_TRUE(Read) << "the bar shows none of the three: " << Scores;
        EXPECT_LT(AsTyped, 0.25) << "the bar does not show \"" << Label.toStdString() << "\": " << Scores;
        EXPECT_LT(AsTyped, std::min(AsKey, AsDoubled)) << Scores;
        Pass();
        ASSERT_TRUE(ClickAt(Placed(PM).topLeft() + ToolStop));
        ASSERT_TRUE(Until([&] { return Running().isEmpty(); })) << "the stop left " << Running().toStdString();
        EXPECT_EQ(ClosedStamps(Nr), 1);
        TotalsAgree();
    }

    void RestartWithListsFilled()
    {
        ASSERT_TRUE(Terminate(*K)) << Trace(*K).toStdString();
        Keep.clear();
        EXPECT_EQ(Count(QStringLiteral("select count(*) from users where isloggedin = 1")), 0);
        Start();
        const Window Tip = Win(QStringLiteral("Tipp des Tages"));
        ASSERT_TRUE(Tip) << Windows().toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("alt+s")}));
        ASSERT_TRUE(Closed(Tip));
        // The task is overdue: its reminder comes first.
        if (const Window Reminder = Win(QStringLiteral("^Erinnerungen"), 10000)) {
            Shot(QStringLiteral("20b-Reminder"));
            ASSERT_TRUE(Keys({QStringLiteral("Escape")}));
            ASSERT_TRUE(Closed(Reminder)) << Windows().toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(OpenProjectManager());
        // The client's stamps and tasks beside the tree.
        ASSERT_NO_FATAL_FAILURE(SelectInTree(0));
        QThread::msleep(1500);
        Shot(QStringLiteral("21-Restarted"));
        EXPECT_TRUE(Shows(TreeRows(), 50)) << "the project tree is empty";
        EXPECT_TRUE(Shows(StampRows(), 50)) << "the stamp pane is empty";
        EXPECT_TRUE(Shows(TaskRows(), 50)) << "the task pane is empty";
    }

    // A click on the check box of the task in the project manager's task
    // pane, where the box is painted, marks it done: "Aufgabe erledigt am"
    // asks for the day.
    void TaskDoneByAClickOnItsBox()
    {
        Activate(PM);
        const QRect P = Placed(PM);
        const QRect Pane(P.x() + 770, P.y() + 270, 230, 60);
        ASSERT_TRUE(Shows(Pane)) << "the task pane is empty";
        Shot(QStringLiteral("26a-TaskPane"), Pane);
        const QRect Box = PaintedCheckBox(Desktop.Grab(Pane)).translated(Pane.topLeft());
        ASSERT_TRUE(Box.isValid()) << "no check box in the task pane";
        ASSERT_TRUE(ClickAt(Box.center()));
        const Window Done = Win(QStringLiteral("^Aufgabe erledigt am"), 10000);
        ASSERT_TRUE(Done) << "the click on the box at " << Box.x() << "," << Box.y() << " did nothing\n" << Windows().toStdString();
        Shot(QStringLiteral("26b-TaskDoneOn"));
        ASSERT_TRUE(Keys({QStringLiteral("Return")}));
        ASSERT_TRUE(Closed(Done)) << Windows().toStdString();
        ASSERT_TRUE(Until([&] {
            return Count(QStringLiteral("select count(*) from todo where text = 'Angebot schreiben' and donedate is not null")) == 1;
        })) << "the task is not done";
    }

    // The to-do window names the number of tasks it lists in its title; the
    // user manager's grid lists the one user.
    void ToDoWindowAndUserManager()
    {
        ASSERT_NO_FATAL_FAILURE(Menu({QStringLiteral("alt+a"), QStringLiteral("Return")}));  // "Aufgaben an/aus"
        const Window Todo = Win(QStringLiteral("^Aufgaben"));
        ASSERT_TRUE(Todo) << Windows().toStdString();
        QThread::msleep(800);
        Shot(QStringLiteral("22-ToDoWindow"));
        EXPECT_TRUE(Desktop.Title(Todo).endsWith(QStringLiteral(": 1"))) << Desktop.Title(Todo).toStdString();
        ASSERT_NO_FATAL_FAILURE(Menu({QStringLiteral("alt+a"), QStringLiteral("Return")}));
        EXPECT_TRUE(Closed(Todo)) << Windows().toStdString();
        ASSERT_NO_FATAL_FAILURE(Menu({QStringLiteral("alt+f"), QStringLiteral("Down"), QStringLiteral("Return")}));
        const Window Users = Win(QStringLiteral("^Mitarbeiterverwaltung"));
        ASSERT_TRUE(Users) << Windows().toStdString();
        QThread::msleep(800);
        Shot(QStringLiteral("23-UserManager"));
        const QRect U = Placed(Users);
        EXPECT_TRUE(Shows(QRect(U.x() + UserRow.x(), U.y() + UserRow.y(), 300, 14), 50)) << "the user manager's grid is empty";
        ASSERT_TRUE(Keys({QStringLiteral("Escape")}));
        EXPECT_TRUE(Closed(Users)) << Windows().toStdString();
    }

    // The client manager's pages "Aufgaben" and "Zeiten" list the client's
    // task and stamps.
    void ClientManagerTasksAndTimes()
    {
        ASSERT_NO_FATAL_FAILURE(Menu({QStringLiteral("alt+f"), QStringLiteral("Return")}));  // "Kundenverwaltung"
        const Window Manager = Win(QStringLiteral("^Kundenverwaltung"));
        ASSERT_TRUE(Manager) << Windows().toStdString();
        QThread::msleep(800);
        const QRect C = Placed(Manager);
        const QRect FirstRow(C.topLeft() + ClientPageRow, QSize(630, 14));
        ASSERT_TRUE(ClickAt(C.topLeft() + ClientTasksTab));
        QThread::msleep(800);
        Shot(QStringLiteral("24-ClientTasks"));
        EXPECT_TRUE(Shows(FirstRow, 50)) << "the client manager's tasks are empty";
        ASSERT_TRUE(ClickAt(C.topLeft() + ClientTimesTab));
        QThread::msleep(800);
        Shot(QStringLiteral("25-ClientTimes"));
        EXPECT_TRUE(Shows(FirstRow, 50)) << "the client manager's stamps are empty";
        ASSERT_TRUE(Keys({QStringLiteral("alt+F4")}));
        EXPECT_TRUE(Closed(Manager)) << Windows().toStdString();
    }

    // The page "Zeiten" of the project properties of "Rohbau" lists its stamps.
    void ProjectPropertiesTimes()
    {
        // After the restart the tree shows the client closed.
        ASSERT_NO_FATAL_FAILURE(SelectInTree(0));
        ASSERT_TRUE(Keys({QStringLiteral("Right")}));
        ASSERT_NO_FATAL_FAILURE(SelectInTree(1));
        ASSERT_TRUE(Keys({QStringLiteral("Right")}));
        ASSERT_NO_FATAL_FAILURE(SelectInTree(2));
        Window Props = 0;
        QRect PR;
        ASSERT_NO_FATAL_FAILURE(ProjectPropertiesOnPage(PropsTimesTab, QStringLiteral("26-ProjectTimes"), Props, PR));
        EXPECT_TRUE(Shows(QRect(PR.topLeft() + PropsTimesRow, QSize(630, 14)), 50)) << "the project's stamps are empty";
        ASSERT_TRUE(Keys({QStringLiteral("Escape")}));
        EXPECT_TRUE(Closed(Props)) << Windows().toStdString();
    }

    // "Arbeitstag beenden" shows the day's stamps for review ("Zeitstempel
    // überprüfen"); the project manager goes out of sight afterwards.
    void EndOfDayReview()
    {
        ASSERT_NO_FATAL_FAILURE(Menu({QStringLiteral("alt+p")}));
        ASSERT_TRUE(MenuOpen()) << "no menu \"Programm\"";
        ASSERT_TRUE(ClickAt(Menus().first().topLeft() + ProgramEndOfDay));
        // What the command is for, once.
        ASSERT_NO_FATAL_FAILURE(Answer("what the command is for", QStringLiteral("Return")));
        const Window Review = Win(QStringLiteral("^Zeitstempelansicht"));
        ASSERT_TRUE(Review) << Windows().toStdString();
        QThread::msleep(800);
        Shot(QStringLiteral("27-EndOfDayReview"));
        const QRect R = Placed(Review);
        EXPECT_TRUE(Shows(QRect(R.topLeft() + ReviewRows, QSize(600, 40)), 150)) << "the review lists no stamps of the day";
        ASSERT_TRUE(Keys({QStringLiteral("Escape")}));  // "Beenden"
        EXPECT_TRUE(Closed(Review)) << Windows().toStdString();
    }

    // The Escape that closed the user manager stops no reading of the
    // assignment window: it lists the client with its three projects.
    void AssignmentWindowAfterAnEscape()
    {
        ASSERT_NO_FATAL_FAILURE(Menu({QStringLiteral("alt+f"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                                      QStringLiteral("Down"), QStringLiteral("Return")}));  // "Projekte zuordnen"
        const Window Assign = Win(QStringLiteral("^Projektzuordnung"));
        ASSERT_TRUE(Assign) << Windows().toStdString();
        QThread::msleep(1500);
        // The firm's projects are no team projects: "Nur Team" off.
        ASSERT_TRUE(Keys({QStringLiteral("alt+n")}));
        const QRect A = Placed(Assign);
        const bool Listed = Shows(QRect(A.topLeft() + AssignFourthRow, QSize(300, 12)));
        Shot(QStringLiteral("23a-Assignment"));
        EXPECT_TRUE(Listed) << "the assignment window lists fewer than the client and its three projects";
        ASSERT_TRUE(Keys({QStringLiteral("Escape")}));
        if (!Gone(*K, Assign, 3000)) {
            ASSERT_TRUE(Keys({QStringLiteral("alt+F4")}));
        }
        EXPECT_TRUE(Closed(Assign)) << Windows().toStdString();
    }

    // The end of the day asks for the progress of the day's project: a
    // value typed and "Ok" clicked with the mouse store it, also where the
    // desktop alert of a message that came meanwhile stands over "Ok".
    void ProgressQueryTakesAClick()
    {
        const Window Query = Win(QStringLiteral("^Automatische Projektfortschrittsabfrage"), 15000);
        ASSERT_TRUE(Query) << "no progress query\n" << Windows().toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(Type(QStringLiteral("40")));
        QList<Window> Before;
        for (const auto& S : Shown(*K))
            Before << S.first;
        WriteSQLite(DatabaseFile(), [&](QSqlDatabase W) {
            Exec(W, QStringLiteral("insert into messaging (messaging_nr, user_nr, date_created, command, notificationobject_nr) "
                                   "values (?, ?, datetime('now', 'localtime'), 13, ?)"),
                 {QUuid::createUuid().toString().toUpper(), User, Haus});
        });
        Window Alert = 0;
        ASSERT_TRUE(Until([&] {
            for (const auto& [W, Name] : Shown(*K))
                if (!Before.contains(W) && Placed(W).height() < 200)
                    Alert = W;
            return Alert != 0;
        })) << "no alert of the message\n" << Windows().toStdString();
        const QPoint Ok = Placed(Query).topLeft() + ProgressOk;
        ASSERT_TRUE(Xdotool({QStringLiteral("windowmove"), QString::number(Alert), QString::number(Ok.x() - 100),
                             QString::number(Ok.y() - 40)}));
        ASSERT_TRUE(Until([&] { return Placed(Alert).contains(Ok); }, 8000)) << "the alert does not stand over \"Ok\"";
        Shot(QStringLiteral("27a-ProgressQuery"));
        ASSERT_TRUE(ClickAt(Ok));
        ASSERT_TRUE(Gone(*K, Query, 5000)) << "the click on \"Ok\" did nothing\n" << Windows().toStdString();
        EXPECT_TRUE(Until([&] { return Count(QStringLiteral("select count(*) from projects where progress = 40")) == 1; }))
            << "the progress is not stored";
        // The other project of the day is asked for too: also by a click.
        for (Window Next; (Next = Win(QStringLiteral("^Automatische Projektfortschrittsabfrage"), 3000)) != 0;) {
            ASSERT_TRUE(ClickAt(Placed(Next).topLeft() + ProgressOk));
            ASSERT_TRUE(Gone(*K, Next, 5000)) << "the click on \"Ok\" did nothing";
        }
        // Without a query the alert takes its clicks again: its close box.
        ASSERT_TRUE(ClickAt(Placed(Alert).topRight() + AlertClose));
        EXPECT_TRUE(Gone(*K, Alert, 8000)) << "the alert's close box does nothing";
    }

    // "Zeitstempel rechts" is kept when kelvo is quit from the tray's menu.
    void LayoutKeptThroughTheTraysQuit()
    {
        // The end of the day took the project manager out of sight.
        if (!ProjectManagerShown()) {
            ASSERT_NO_FATAL_FAILURE(OpenProjectManager());
        }
        ASSERT_NO_FATAL_FAILURE(Menu({QStringLiteral("alt+a")}));
        ASSERT_TRUE(MenuOpen()) << "no menu \"Ansicht\"";
        ASSERT_TRUE(Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                          QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
        ASSERT_TRUE(MenusClosed());
        QThread::msleep(800);
        Shot(QStringLiteral("28-TimestampsRight"));
        ASSERT_TRUE(ClickAt(TrayIcon.center(), 3));
        ASSERT_TRUE(MenuOpen()) << "the tray icon has no menu";
        Shot(QStringLiteral("28a-TrayMenu"));
        ASSERT_TRUE(Keys({QStringLiteral("Up"), QStringLiteral("Return")}));  // "Beenden", the last item
        // Quitting ends the working day: its review, a question, the progress query.
        const bool Ended = Until([&] {
            if (!K->Running())
                return true;
            if (const Window W = Visible(*K, QStringLiteral("^(Zeitstempelansicht|Kelvo$|Automatische Projektfortschrittsabfrage)")); W && W != PM) {
                Activate(W);
                const QString T = Desktop.Title(W);
                Keys({T.startsWith(QStringLiteral("Zeitstempel")) ? QStringLiteral("Escape")
                      : T.startsWith(QStringLiteral("Automatische")) ? QStringLiteral("Return") : QStringLiteral("alt+j")});
                QThread::msleep(500);
            }
            return false;
        }, 60000);
        ASSERT_TRUE(Ended) << Windows().toStdString();
        const QString Settings = Get(QStringLiteral("select settings from users where user_nr = ?"), {User});
        EXPECT_TRUE(Settings.contains(QStringLiteral("ViewTimesHorizontal=0"))) << Settings.toStdString();
    }

    // Places in the windows, from their screenshots.
    const QPoint LateDayBack{121, 215}, LateFrom{121, 244}, LateTill{206, 244};
    const QPoint StatPrint{514, 31};  // the arrow of "Drucken"
    const QPoint StampRow{100, 604};
    const QPoint UserRow{100, 165};  // the user manager's first row  // below the stamp pane's tool bar
    const QPoint ToolPause{53, 38}, ToolStop{85, 38};  // the project manager's tool bar
    const QPoint PrintFileMode{210, 112}, PrintFile{190, 204};
    const QPoint ReportRow{80, 82};  // KLReport's first template
    const QPoint PropsDocumentsTab{269, 92}, DocumentRow{100, 305};  // the project properties' documents page
    const QPoint DocumentOpenToEdit{80, 54}, DocumentCheckOut{80, 124}, DocumentCheckIn{80, 146};  // its document menu
    const QPoint ClientTasksTab{579, 174}, ClientTimesTab{647, 174}, ClientPageRow{337, 211};  // the client manager's pages
    const QPoint PropsTimesTab{344, 90}, PropsTimesRow{70, 278};
    const QPoint ProgramEndOfDay{80, 58};  // "Arbeitstag beenden" in the menu "Programm"
    const QPoint ReviewRows{68, 250};
    const QPoint InvoiceToolbarMore{938, 92};   // the invoice manager's "»"
    // The general page of the project properties, at their first size.
    const QRect PropsClientRow{80, 201, 300, 14}, PropsOptionsRow{80, 410, 300, 14}, PropsBillingRow{395, 520, 200, 14},
        PropsCommentRow{80, 610, 300, 14}, PropsPageEnd{60, 600, 700, 80};
    const QPoint PropsScrollBar{783, 381};
    const QPoint AssignFourthRow{270, 113};  // the assignment window's project list
    const QPoint ProgressOk{212, 242};       // "Ok" of the progress query
    const QPoint AlertClose{-10, 8};         // a desktop alert's close box, from its top right
    const QPoint InvoiceAdd{84, 341}, InvoicePrintOnClose{73, 586}, RangeTotal{578, 182};

    QProcessEnvironment Env;
    TProgramRun* K = nullptr;
    QRect TrayIcon;
    Window PM = 0;
    QString User, Login, Client, Haus, Roh, Innen;
    QRect TaskAt;  // where the task dialog first opened
};

TEST_F(FirstWeekTrial, ANewFirmWorksItsFirstWeekInTheRealPrograms)
{
    ASSERT_TRUE(Step(QStringLiteral("kelvo from an empty home"), [&] { FirstStart(); }));
    Step(QStringLiteral("a client with a contact"), [&] { ClientWithContact(); });
    Step(QStringLiteral("the wizard with two sub-projects"), [&] { WizardWithTwoSubprojects(); });
    ASSERT_FALSE(Roh.isEmpty() || Innen.isEmpty()) << "the later steps work on the sub-projects";
    Step(QStringLiteral("start, switch, pause, stop"), [&] { StartSwitchPauseStop(); });
    Step(QStringLiteral("a late entry"), [&] { LateEntry(); });
    Step(QStringLiteral("a stamp split from the project manager's stamp pane"), [&] { StampSplit(); });
    Step(QStringLiteral("a task with a typed due date, Escape closing its calendar alone"), [&] { TaskWithTypedDueDate(); });
    Step(QStringLiteral("the task dialog opens again where it was left"), [&] { TaskDialogWhereItWasLeft(); });
    Step(QStringLiteral("the project properties at their first size show every field of the general page"),
         [&] { ProjectPropertiesGeneralPage(); });
    Step(QStringLiteral("a date-range item and an invoice from the invoice manager"), [&] { InvoiceFromTheInvoiceManager(); });
    Step(QStringLiteral("the statistics printed to PDF without the signature field"), [&] { StatisticsToPdf(); });
    Step(QStringLiteral("a document checked out and in from the documents pane"), [&] { DocumentCheckedOutAndIn(); });
    Step(QStringLiteral("KLReport logged in with the same user, a template printed with a typed period"), [&] { KLReportWithTheSameUser(); });
    Step(QStringLiteral("a client named with \"&\" stands in the time bar as typed"), [&] { AmpersandInTheTimeBar(); });
    Step(QStringLiteral("a restart with every list filled"), [&] { RestartWithListsFilled(); });
    Step(QStringLiteral("the to-do window and the user manager list their rows"), [&] { ToDoWindowAndUserManager(); });
    Step(QStringLiteral("the assignment window lists every project after an Escape"), [&] { AssignmentWindowAfterAnEscape(); });
    Step(QStringLiteral("the client manager lists the task and the stamps"), [&] { ClientManagerTasksAndTimes(); });
    Step(QStringLiteral("a task ticked done with a click on its box"), [&] { TaskDoneByAClickOnItsBox(); });
    Step(QStringLiteral("the project properties list the project's stamps"), [&] { ProjectPropertiesTimes(); });
    Step(QStringLiteral("the end of the day shows the day's stamps for review"), [&] { EndOfDayReview(); });
    Step(QStringLiteral("the progress query takes a click on \"Ok\""), [&] { ProgressQueryTakesAClick(); });
    Step(QStringLiteral("the layout is kept when kelvo is quit from the tray"), [&] { LayoutKeptThroughTheTraysQuit(); });
}

} // namespace
