/*
 * Drives the modal date query from inside: Answer installs a responder that runs while the form is
 * open, notes what the form shows and then lets the test press keys or buttons. The responder's
 * return value stands for the form's result and so decides whether InputDateQuery reports success.
 * The date goes in and comes out through one reference parameter, which the tests compare
 * afterwards.
 */
#include "controls/KLInputDateQuery.h"
#include "controls/dzDateTimeEdit.h"

#include "base/dzDialogHook.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kl;

namespace {

class InputDateQueryTest : public testing::Test {
protected:
    void TearDown() override { ModalFormResponder = nullptr; }
    void Answer(const std::function<int(QDialog&, TdzDateTimeEdit&)>& Act)
    {
        // Act is copied into the responder, because the lambda passed in is a temporary and the
        // responder runs only after Answer has returned.
        ModalFormResponder = [this, Act](QDialog& F) {
            QApplication::setActiveWindow(&F);
            Seen = &F;
            auto* E = F.findChild<TdzDateTimeEdit*>(QStringLiteral("edDate"));
            EXPECT_NE(E, nullptr);
            if (!E)
                return int(mrCancel);
            Title = F.windowTitle();
            if (auto* L = F.findChild<QLabel*>(QStringLiteral("lbPrompt")))
                Prompt = L->text();
            // Read before Act touches the edit, so this is the selection the form opens with.
            Selected = E->selectedText();
            return Act(F, *E);
        };
    }
    QDialog* Seen = nullptr;
    QString Title, Prompt, Selected;
};

} // namespace

TEST_F(InputDateQueryTest, EnterAcceptsThePresetDate)
{
    const TDateTime Preset = EncodeDate(2026, 3, 14);
    Answer([](QDialog& F, TdzDateTimeEdit& E) {
        E.setFocus();
        QTest::keyClick(&E, Qt::Key_Return);
        // Returning the dialog's own result makes the key press count: if Enter had no effect, the
        // result would stay at rejected and the query would fail.
        return F.result();
    });
    TDateTime D = Preset + 0.5;  // a time part is dropped: the dialog asks for a day
    EXPECT_TRUE(InputDateQuery(nullptr, QStringLiteral("Aufgabe erledigt am"), QStringLiteral("Datum:"), D));
    EXPECT_EQ(D, Preset);
    EXPECT_EQ(Title, QStringLiteral("Aufgabe erledigt am"));
    EXPECT_EQ(Prompt, QStringLiteral("Datum:"));
    EXPECT_EQ(Selected, DateToStr(Preset));
}

TEST_F(InputDateQueryTest, TypedDateWithOkAndEscapeOrCancelKeepsTheDate)
{
    // A typed date taken with OK.
    Answer([](QDialog& F, TdzDateTimeEdit& E) {
        E.setFocus();
        QTest::keyClicks(&E, DateToStr(EncodeDate(2025, 12, 1)));
        QTest::mouseClick(F.findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
        return F.result();
    });
    TDateTime D = EncodeDate(2026, 3, 14);
    EXPECT_TRUE(InputDateQuery(nullptr, QStringLiteral("C"), QStringLiteral("P"), D));
    EXPECT_EQ(D, EncodeDate(2025, 12, 1));

    // Typed, then Escape or "Abbrechen": false, the date as it was.
    for (const bool ByButton : {false, true}) {
        Answer([ByButton](QDialog& F, TdzDateTimeEdit& E) {
            E.setFocus();
            QTest::keyClicks(&E, DateToStr(EncodeDate(2020, 1, 2)));
            if (ByButton) {
                auto* B = F.findChild<QPushButton*>(QStringLiteral("btnCancel"));
                EXPECT_EQ(B->text(), QStringLiteral("Abbrechen"));
                QTest::mouseClick(B, Qt::LeftButton);
            } else {
                QTest::keyClick(&E, Qt::Key_Escape);
            }
            return F.result();
        });
        // The edit holds 2 January 2020 when the form is left, so an unchanged Kept shows that the
        // typed date is not written back without acceptance.
        TDateTime Kept = EncodeDate(2026, 3, 14);
        EXPECT_FALSE(InputDateQuery(nullptr, QStringLiteral("C"), QStringLiteral("P"), Kept)) << ByButton;
        EXPECT_EQ(Kept, EncodeDate(2026, 3, 14)) << ByButton;
    }
}

TEST_F(InputDateQueryTest, OwnedByTheOwnerWindowAndCentredOnIt)
{
    QWidget Owner;
    Owner.setGeometry(200, 150, 600, 400);
    Owner.show();
    QRect Geometry;
    QWidget* Parent = nullptr;
    Answer([&](QDialog& F, TdzDateTimeEdit&) {
        // Both values are taken while the form is open, as InputDateQuery hands out no pointer to
        // it.
        Geometry = F.frameGeometry();
        Parent = F.parentWidget();
        return int(mrCancel);
    });
    TDateTime D = EncodeDate(2026, 1, 1);
    EXPECT_FALSE(InputDateQuery(&Owner, QStringLiteral("C"), QStringLiteral("P"), D));
    EXPECT_EQ(Parent, &Owner);
    // Only the horizontal centre is compared, and two pixels are allowed for rounding.
    EXPECT_LE(std::abs(Geometry.center().x() - Owner.frameGeometry().center().x()), 2);
}
