// The texts of the shared windows shown whole, in the default font and in the
// wider font of a Debian desktop (DejaVu Sans, 10 pt): the save questions,
// the progress window's wait text and a desktop alert at the screen's right
// edge.
#include "PaintedTestUtil.h"
#include "support/WholeTexts.h"
#include "support/XvfbChild.h"
#include "timing/XDesktop.h"

#include "controls/DZProgress.h"
#include "controls/DZProgressbar.h"
#include "controls/FormDZProgress.h"
#include "controls/KLFuncsWindows.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLDesktopAlert.h"

#include "controls/dzResourcePictures.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace kl;
using namespace kl::test;

namespace {

// Restores the application font after each test, since the tests change it for the whole process.
// The static helpers are public because ExpectSaveQuestionsWhole, a free function, uses them too.
class ControlsWholeTexts : public testing::Test {
protected:
    QFont Before = QApplication::font();
    void TearDown() override
    {
        QApplication::setFont(Before);
        // Clears alerts that a test left open. topLevelWidgets returns a list of its own, so
        // deleting inside the loop does not disturb it.
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* A = dynamic_cast<TdzKLDesktopalert*>(W)) {
                A->AutoFree = false;
                delete A;
            }
    }
public:
    static QList<QFont> Fonts()
    {
        // The first entry is the application font at the time of the call, so Fonts has to be
        // called before a test sets another one.
        QFont Debian(QStringLiteral("DejaVu Sans"));
        Debian.setPointSize(10);
        return {QApplication::font(), Debian};
    }
    static std::string FontName(const QFont& F)
    {
        return F.family().toStdString() + " " + std::to_string(F.pointSize());
    }
    // The shown task dialog, handed to Check, then closed with its last button.
    static void WithTaskDialog(const std::function<void(QWidget*)>& Check)
    {
        // Returns at once and must be called before the dialog opens: the timers fire in the
        // dialog's own event loop while the caller is blocked in it.
        auto Poll = std::make_shared<std::function<void()>>();
        *Poll = [Check, Poll] {
            QWidget* Form = nullptr;
            for (QWidget* W : QApplication::topLevelWidgets())
                if (W->objectName() == QStringLiteral("TaskDialogForm") && W->isVisible())
                    Form = W;
            if (!Form) {
                // No visible dialog yet, so look again in 10 ms.
                QTimer::singleShot(10, *Poll);
                return;
            }
            // Check runs before the click, as the click closes the window it looks at.
            Check(Form);
            if (auto* Back = Form->findChild<QAbstractButton*>(QStringLiteral("btnCustom1")))
                Back->click();
        };
        QTimer::singleShot(0, *Poll);
    }
};

// The three save questions, each shown in each font; every line of each is
// whole in the window as it is shown.
void ExpectSaveQuestionsWhole(const QList<QFont>& Fonts, const std::function<void(QWidget*)>& Shown)
{
    RegisterPngResource("icoSave", QImage(16, 16, QImage::Format_ARGB32));
    // Question names the case in traces and screenshots, Ask opens the dialog and returns once it
    // is closed, and Texts are the pieces to be found whole. A piece may be just the start of a
    // sentence, as in the second case.
    struct Case {
        const char* Question;
        std::function<int()> Ask;
        QStringList Texts;
    };
    const Case Cases[] = {
        {"beim Schließen", [] { return AskSaveChangesOnClose(QString(), QStringLiteral("Rechnung speichern")); },
         {QStringLiteral("Wollen Sie die Änderungen vor dem Beenden noch speichern?"),
          QStringLiteral("Speichern und schließen"), QStringLiteral("Änderungen verwerfen und schließen")}},
        {"Rechnungsvorschau",
         [] {
             return AskSaveChanges(QStringLiteral("Um die Rechnungsvorschau ansehen zu können, müssen Sie erst die "
                                                  "vorgenommenen Änderungen übernehmen.\r\n\r\nWollen Sie die Rechnung "
                                                  "nun speichern?"),
                                   QStringLiteral("Rechnung speichern"));
         },
         {QStringLiteral("Um die Rechnungsvorschau ansehen zu können"), QStringLiteral("Wollen Sie die Rechnung nun speichern?"),
          QStringLiteral("Rechnung speichern")}},
        {"Änderungen", [] { return AskSaveChanges(); },
         {QStringLiteral("Sie haben Änderungen vorgenommen, wollen Sie diese Änderungen speichern?"),
          QStringLiteral("Wenn Sie \"Nicht speichern\" wählen, werden Ihre Änderungen verworfen."),
          QStringLiteral("Nicht speichern")}},
    };
    for (const QFont& Font : Fonts)
        for (const Case& C : Cases) {
            SCOPED_TRACE(std::string(C.Question) + ", " + ControlsWholeTexts::FontName(Font));
            // Set before the dialog is built, so that it lays itself out in this font.
            QApplication::setFont(Font);
            // Stays false if no dialog was shown; without it such a question would pass with
            // nothing checked.
            bool Checked = false;
            // Capturing by reference works because Ask, called below, does not return before the
            // dialog is closed, and so after this has run.
            ControlsWholeTexts::WithTaskDialog([&](QWidget* Form) {
                Checked = true;
                Shown(Form);
                // Saved before the texts are checked, so there is a picture of a failing window
                // too.
                SaveScreenshot(*Form, QStringLiteral("SaveQuestion_%1_%2").arg(QString::fromUtf8(C.Question), Font.family()));
                for (const QString& Text : C.Texts) {
                    const QStringList Faults = CutTexts(Form, Text);
                    EXPECT_TRUE(Faults.isEmpty()) << Faults.join(u'\n').toStdString();
                }
            });
            C.Ask();
            EXPECT_TRUE(Checked);
        }
}

TEST_F(ControlsWholeTexts, TheSaveQuestionsShowEveryLineWhole)
{
    ExpectSaveQuestionsWhole(Fonts(), [](QWidget*) {});
}

// The same questions in real windows that openbox manages and sizes: each is
// checked once the window manager has shown it at the size it gives it.
TEST_F(ControlsWholeTexts, TheSaveQuestionsShowEveryLineWholeUnderAWindowManager)
{
    // In a normal run this skips; it does its work only in the child process that has this
    // variable set.
    if (!IsXvfbChild("KL_SAVEQUESTIONS_X_CHILD"))
        GTEST_SKIP() << "runs under openbox, started by SaveQuestionsUnderX.WindowManagersWindows";
    ExpectSaveQuestionsWhole(Fonts(), [](QWidget* Form) {
        // A failed ASSERT leaves only this callback; the texts are still checked and the dialog
        // still closed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form, 30000));
        // What the X server has: the window manager's size, not the one asked for.
        QTest::qWait(300);
        QCoreApplication::processEvents();
    });
}

TEST(SaveQuestionsUnderX, WindowManagersWindows)
{
    // Without the needed programs the test skips, but on a machine where KL_TEST_REQUIRE_MYSQL is
    // a nonzero number it fails, so that a full test run cannot lose it unnoticed. An unset
    // variable reads as 0.
    if (const QString Why = XvfbChildMissing({QStringLiteral("openbox")}); !Why.isEmpty()) {
        if (qEnvironmentVariableIntValue("KL_TEST_REQUIRE_MYSQL"))
            FAIL() << Why.toStdString() << " (scripts/deps installs it)";
        GTEST_SKIP() << Why.toStdString();
    }
    // Lives to the end of the test, so the display is there as long as the child runs.
    TXDesktop Desktop;
    const QString Failed = Desktop.Start(1024, 768, QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(Failed.isEmpty()) << Failed.toStdString();
    // The test name and the variable must match the child test above exactly; rename them
    // together.
    ExpectXvfbChildPassed(RunTestOnDisplay(
        QStringLiteral("ControlsWholeTexts.TheSaveQuestionsShowEveryLineWholeUnderAWindowManager"),
        "KL_SAVEQUESTIONS_X_CHILD", Desktop.Env));
}

// The wait texts stand whole beside the icon: a new database's structure on
// the first line, the run that holds the server on the second, a line of the
// label for each of its lines.
TEST_F(ControlsWholeTexts, TheProgressWindowShowsItsWaitTextsWhole)
{
    // Lines2 is Text2 split at each carriage return. The empty entries stand for blank lines,
    // which take up height as well: the second case has 7 lines. An empty list leaves out the
    // checks of the second label.
    struct Case {
        const char* Wait;
        QString Text, Text2;
        QStringList Lines2;
    };
    const Case Cases[] = {
        {"Datenbankstruktur", QStringLiteral("Datenbankstruktur wird angelegt.\r\n\r\nBitte warten ..."), QString(), {}},
        {"Synchronisation", QStringLiteral("Warte auf freie Serververbindung (30s)"),
         QStringLiteral("Ein anderer Mitarbeiter führt gerade eine Synchronisation durch.\r\rMitarbeiter: Anna Bergmann\r"
                        "Startzeit: 18.12.2026 09:00:00 UTC\rLetztes Lebenszeichen: 18.12.2026 09:05:12 UTC\r\rBitte warten ..."),
         {QStringLiteral("Ein anderer Mitarbeiter führt gerade eine Synchronisation durch."), QString(),
          QStringLiteral("Mitarbeiter: Anna Bergmann"), QStringLiteral("Startzeit: 18.12.2026 09:00:00 UTC"),
          QStringLiteral("Letztes Lebenszeichen: 18.12.2026 09:05:12 UTC"), QString(), QStringLiteral("Bitte warten ...")}},
    };
    for (const QFont& Font : Fonts())
        for (const Case& C : Cases) {
            SCOPED_TRACE(std::string(C.Wait) + ", " + FontName(Font));
            QApplication::setFont(Font);
            auto P = StartProgressEx(QStringLiteral("Kelvo"), piDB, C.Text, C.Text2, 89, 400, true, nullptr);
            P->SetDelayBeforeClose(0);
            TFrmDZProgress* F = P->FrmProgress;
            ASSERT_TRUE(F && F->isVisible());
            // A status line shows with an ellipsis what its label cannot hold.
            const auto Whole = [](const QLabel* Label, const QString& Line) {
                return Label->fontMetrics().elidedText(Line, Qt::ElideRight, Label->contentsRect().width()) == Line;
            };
            QString Line = C.Text;
            // Each control character becomes one space, so "\r\n\r\n" counts as four spaces in the
            // measured line.
            Line.replace(u'\r', u' ').replace(u'\n', u' ');
            EXPECT_TRUE(Whole(F->lbStatus, Line)) << Line.toStdString();
            if (!C.Lines2.isEmpty()) {
                const QFontMetrics M = F->lbStatus2->fontMetrics();
                // Room for all lines one below the other, 7 font heights in the second case.
                EXPECT_GE(F->lbStatus2->contentsRect().height(), int(C.Lines2.size()) * M.height());
                for (const QString& L : C.Lines2)
                    EXPECT_TRUE(Whole(F->lbStatus2, L)) << L.toStdString();
                // The bar and the buttons stand below the lines, inside the window.
                EXPECT_GE(F->pb->y(), F->lbStatus2->geometry().bottom());
                // mapTo gives the button's lower edge in window coordinates, whatever widget it
                // sits in; its own y() counts from its parent.
                EXPECT_LE(F->btnCancel->mapTo(F, QPoint(0, F->btnCancel->height())).y(), F->height());
                EXPECT_GE(F->btnCancel->mapTo(F, QPoint()).y(), F->pb->mapTo(F, QPoint(0, F->pb->height())).y());
            }
            // frameGeometry includes the window frame, and availableGeometry leaves out the
            // desktop's panels.
            EXPECT_TRUE(F->screen()->availableGeometry().contains(F->frameGeometry())) << F->frameGeometry().x();
            SaveScreenshot(*F, QStringLiteral("Wait_%1_%2").arg(QString::fromUtf8(C.Wait), Font.family()));
            P->Close(0);
        }
}

TEST_F(ControlsWholeTexts, ADesktopAlertAtTheRightEdgeShowsItsLinesWhole)
{
    // Passed without any line break, and long, so that it tests how the alert divides it.
    const QString Text = QStringLiteral("Neue Aufgabe von Anna Bergmann: Übersetzung der Gebrauchsanweisung "
                                        "für Weiß & Söhne bis Freitag prüfen und an den Kunden schicken");
    for (const QFont& Font : Fonts()) {
        SCOPED_TRACE(FontName(Font));
        QApplication::setFont(Font);
        // QPointer turns null if the alert has already been deleted, which the ASSERT below
        // catches before it is used.
        QPointer<TdzKLDesktopalert> A = ShowDesktopAlert(Text, false, 5, QStringLiteral("{G}"), QStringLiteral("todo"),
                                                         [](TdzKLDesktopalert*, int) {}, true);
        ASSERT_TRUE(A);
        const QFontMetrics Metrics(A->font());
        // Each line between carriage returns is measured by itself; if the alert had put in no
        // break, the whole text would have to fit the width.
        for (const QString& Line : A->MessageText.split(u'\r'))
            EXPECT_GE(A->MessageRect().width(), Metrics.horizontalAdvance(Line)) << Line.toStdString();
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(A->frameGeometry()));
        // The test deletes the alert itself, so AutoFree goes off first. It has to be gone before
        // the next font's alert is shown.
        A->AutoFree = false;
        delete A;
    }
}

} // namespace
