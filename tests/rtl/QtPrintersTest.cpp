// The shared printers reach every test file: failures show Qt values readably.
#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest.h>

#include <vector>

// googletest builds its failure messages with PrintToString, so these texts are what a failed
// comparison displays.
TEST(QtPrinters, ShowQtValuesReadably)
{
    using testing::PrintToString;
    EXPECT_EQ(PrintToString(QString::fromUtf8("Grüße\r\n\"x\"")), "\"Grüße\\r\\n\\\"x\\\"\"");
    // A null string must look different from an empty one, or a failure between the two would show
    // equal texts.
    EXPECT_EQ(PrintToString(QString()), "QString()");
    EXPECT_EQ(PrintToString(QStringList{"a", "b"}), "{\"a\", \"b\"}");
    EXPECT_EQ(PrintToString(std::vector<QString>{"a"}), "{ \"a\" }");
    // Control bytes appear as hex escapes, and the explicit length fixes the count at 2.
    EXPECT_EQ(PrintToString(QByteArray("a\x01", 2)), "QByteArray(2 bytes: \"a\\x01\")");
    EXPECT_EQ(PrintToString(QVariant(5)), "QVariant(int: 5)");
    EXPECT_EQ(PrintToString(QVariant(QString("x"))), "QVariant(QString: \"x\")");
    EXPECT_EQ(PrintToString(QVariant()), "QVariant(invalid)");
    EXPECT_EQ(PrintToString(QDate(2024, 2, 29)), "2024-02-29");
    // The 20 milliseconds are padded to .020, and Z marks UTC.
    EXPECT_EQ(PrintToString(QDateTime(QDate(2024, 2, 29), QTime(8, 5, 1, 20), Qt::UTC)), "2024-02-29T08:05:01.020Z");
    EXPECT_EQ(PrintToString(QUrl("https://example.org/a")), "<https://example.org/a>");
}
