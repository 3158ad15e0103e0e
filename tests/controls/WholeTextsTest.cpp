// The texts of the shared windows shown whole, in the default font and in the
// wider font of a Debian desktop (DejaVu Sans, 10 pt): the save questions,
// the progress window's wait text and a desktop alert at the screen's right
// edge.
#include "PaintedTestUtil.h"
#include "support/WholeTexts.h"

#include "controls/DZProgress.h"
#include "controls/FormDZProgress.h"
#include "controls/KLFuncsWindows.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLDesktopAlert.h"

#include "controls/dzResourcePictures.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace kl;
using namespace kl::test;

namespace {

class ControlsWholeTexts : public testing::Test {
protected:
    QFont Before = QApplication::font();
    void TearDown() override
    {
        QApplication::setFont(Before);
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* A = dynamic_cast<TdzKLDesktopalert*>(W)) {
                A->AutoFree = false;
                delete A;
            }
    }
    static QList<QFont> Fonts()
    {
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
        auto Poll = std::make_shared<std::function<void()>>();
        *Poll = [Check, Poll] {
            QWidget* Form = nullptr;
            for (QWidget* W : QApplication::topLevelWidgets())
                if (W->objectName() == QStringLiteral("TaskDialogForm") && W->isVisible())
                    Form = W;
            if (!Form) {
                QTimer::singleShot(10, *Poll);
                return;
            }
            Check(Form);
            if (auto* Back = Form->findChild<QAbstractButton*>(QStringLiteral("btnCustom1")))
                Back->click();
        };
        QTimer::singleShot(0, *Poll);
    }
};

TEST_F(ControlsWholeTexts, TheSaveQuestionsShowEveryLineWhole)
{
    RegisterPngResource("icoSave", QImage(16, 16, QImage::Format_ARGB32));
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
    for (const QFont& Font : Fonts())
        for (const Case& C : Cases) {
            SCOPED_TRACE(std::string(C.Question) + ", " + FontName(Font));
            QApplication::setFont(Font);
            bool Checked = false;
            WithTaskDialog([&](QWidget* Form) {
                Checked = true;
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

// The wait text of a new database's structure stands on one line beside the icon.
TEST_F(ControlsWholeTexts, TheProgressWindowShowsItsWaitTextOnOneLine)
{
    const QString Wait = QStringLiteral("Datenbankstruktur wird angelegt.\r\n\r\nBitte warten ...");
    for (const QFont& Font : Fonts()) {
        SCOPED_TRACE(FontName(Font));
        QApplication::setFont(Font);
        auto P = StartProgressEx(QStringLiteral("Kelvo"), piDB, Wait, QString(), 89, 400, true, nullptr);
        P->SetDelayBeforeClose(0);
        TFrmDZProgress* F = P->FrmProgress;
        ASSERT_TRUE(F && F->isVisible());
        QString Line = F->lbStatus->text();
        Line.replace(u'\r', u' ').replace(u'\n', u' ');
        EXPECT_GE(F->lbStatus->contentsRect().width(), F->lbStatus->fontMetrics().horizontalAdvance(Line));
        EXPECT_TRUE(F->screen()->availableGeometry().contains(F->frameGeometry())) << F->frameGeometry().x();
        P->Close(0);
    }
}

TEST_F(ControlsWholeTexts, ADesktopAlertAtTheRightEdgeShowsItsLinesWhole)
{
    const QString Text = QStringLiteral("Neue Aufgabe von Anna Bergmann: Übersetzung der Gebrauchsanweisung "
                                        "für Weiß & Söhne bis Freitag prüfen und an den Kunden schicken");
    for (const QFont& Font : Fonts()) {
        SCOPED_TRACE(FontName(Font));
        QApplication::setFont(Font);
        QPointer<TdzKLDesktopalert> A = ShowDesktopAlert(Text, false, 5, QStringLiteral("{G}"), QStringLiteral("todo"),
                                                         [](TdzKLDesktopalert*, int) {}, true);
        ASSERT_TRUE(A);
        const QFontMetrics Metrics(A->font());
        for (const QString& Line : A->MessageText.split(u'\r'))
            EXPECT_GE(A->MessageRect().width(), Metrics.horizontalAdvance(Line)) << Line.toStdString();
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(A->frameGeometry()));
        A->AutoFree = false;
        delete A;
    }
}

} // namespace
