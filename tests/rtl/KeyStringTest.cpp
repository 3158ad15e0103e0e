#include "rtl/KeyString.h"

#include <gtest/gtest.h>

#include <utility>

using namespace kl;

// Keys inline and texts too long or beyond Latin-1 on the heap read back as
// they were set, from a QString or from UTF-8 bytes, and compare as QStrings
// do (null equals empty) with QStrings and with each other.
TEST(KeyString, EveryTextReadsBackAsSetAndComparesAsAQString)
{
    const QString Guid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    const struct {
        QString Text;
    } Cases[] = {{Guid},
                 {QStringLiteral("Größe")},
                 {QStringLiteral("Zeit € und mehr")},
                 {Guid + Guid},
                 {QStringLiteral("")},
                 {QString()}};
    for (const auto& C : Cases) {
        TKeyString FromText(C.Text);
        TKeyString FromUtf8;
        if (C.Text.isNull())
            FromUtf8 = QString();
        else
            FromUtf8.SetUtf8(C.Text.toUtf8());
        for (const TKeyString* K : {&FromText, &FromUtf8}) {
            EXPECT_EQ(K->Text(), C.Text) << qPrintable(C.Text);
            EXPECT_EQ(K->Text().isNull(), C.Text.isNull()) << qPrintable(C.Text);
            EXPECT_EQ(K->isNull(), C.Text.isNull());
            EXPECT_EQ(K->size(), C.Text.size());
            EXPECT_EQ(K->isEmpty(), C.Text.isEmpty());
            EXPECT_TRUE(*K == C.Text);
            EXPECT_TRUE(C.Text == *K);
            EXPECT_FALSE(*K == QStringLiteral("x"));
        }
        EXPECT_TRUE(FromText == FromUtf8);
        TKeyString Copy = FromText, Moved = std::move(FromUtf8);
        EXPECT_EQ(Copy.Text(), C.Text);
        EXPECT_EQ(Moved.Text(), C.Text);
        EXPECT_TRUE(FromUtf8.isNull());
        Copy = Moved;
        Moved = QStringLiteral("anders");
        EXPECT_EQ(Copy.Text(), C.Text);
        EXPECT_EQ(Moved.Text(), QStringLiteral("anders"));
    }
    EXPECT_TRUE(TKeyString(Guid) == TKeyString(Guid));
    EXPECT_FALSE(TKeyString(Guid) == TKeyString(Guid.toLower()));
    EXPECT_TRUE(TKeyString() == TKeyString(QStringLiteral("")));
    EXPECT_EQ(TKeyString(Guid.toLower()).toUpper(), Guid);
}
