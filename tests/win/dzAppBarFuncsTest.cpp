// Where a docked bar goes and what it reserves, for every edge, on the right
// monitor of two side by side (the X screen spans both).
#include "win/dzAppBarFuncs.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace kl;

TEST(AppBar, PlaceAndStrutPerEdgeBesideOtherDocks)
{
    const QSize Root(1800, 800);
    const QRect Monitor(800, 0, 1000, 800);
    // Another dock reserves the top 30 lines of the right monitor only, and
    // one at the left of the left monitor does not touch this one.
    const std::array<quint32, 12> TopPanel{0, 0, 30, 0, 0, 0, 0, 0, 800, 1799, 0, 0};
    const std::array<quint32, 12> LeftPanel{40, 0, 0, 0, 0, 799, 0, 0, 0, 0, 0, 0};
    const QMargins Others = ReservedByStruts({TopPanel, LeftPanel}, Monitor, Root);
    EXPECT_EQ(Others, QMargins(0, 30, 0, 0));

    struct Case { int Edge; QRect Place; std::array<quint32, 12> Strut; };
    const Case Cases[] = {
        {ABE_TOP, QRect(800, 30, 1000, 25), {0, 0, 55, 0, 0, 0, 0, 0, 800, 1799, 0, 0}},
        {ABE_BOTTOM, QRect(800, 775, 1000, 25), {0, 0, 0, 25, 0, 0, 0, 0, 0, 0, 800, 1799}},
        {ABE_LEFT, QRect(800, 30, 200, 770), {1000, 0, 0, 0, 30, 799, 0, 0, 0, 0, 0, 0}},
        {ABE_RIGHT, QRect(1600, 30, 200, 770), {0, 200, 0, 0, 0, 0, 30, 799, 0, 0, 0, 0}},
    };
    for (const Case& C : Cases) {
        const QRect R = AppBarRect(C.Edge, Monitor, Others, QSize(200, 25));
        EXPECT_EQ(R, C.Place) << "edge " << C.Edge;
        EXPECT_EQ(AppBarStrutPartial(C.Edge, R, Root), C.Strut) << "edge " << C.Edge;
        // What the bar reserves is exactly its own rectangle's strip.
        EXPECT_EQ(Monitor.marginsRemoved(ReservedByStruts({AppBarStrutPartial(C.Edge, R, Root)}, Monitor, Root)).intersected(R),
                  QRect()) << "edge " << C.Edge;
    }
}

TEST(AppBar, RefusedQuietlyWithoutX11)
{
    // The tests run on the offscreen platform: nothing is registered.
    QWidget Bar;
    TAppBarData Data;
    EXPECT_FALSE(AppBarSupported());
    EXPECT_FALSE(RegisterAppBar(&Bar, Data));
    EXPECT_EQ(Data.hWnd, 0u);
    UnregisterAppBar(&Bar, Data);  // nothing to undo
    SetAppBarEdge(&Bar, Data, ABE_BOTTOM);
    EXPECT_FALSE(Data.rc.isValid());
}
