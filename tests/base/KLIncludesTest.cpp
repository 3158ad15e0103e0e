/*
 * Checks the contact type and salutation texts against their expected order, their reloading after
 * a language change, and the numbers behind several enums. The texts live in global tables that
 * LoadContactTexts fills, so a test that installs a translator must load them again after removing
 * it, or later tests would see the marked texts.
 */
#include "base/KLIncludes.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace kl;

namespace {

// Answers every text of the unit with a marked copy, as a language file would.
class MarkingTranslator : public QTranslator {
public:
    // The null string for other contexts tells Qt that this translator has no answer, so it falls
    // back to the source text there.
    QString translate(const char* Context, const char* SourceText, const char*, int) const override
    {
        return qstrcmp(Context, "KLIncludes") == 0 ? QStringLiteral("EN:") + QString::fromUtf8(SourceText)
                                                    : QString();
    }
    // A translator without a loaded file counts as empty. This one has answers all the same and
    // says so.
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(KLIncludes, ContactTextsAreLoadedAtStartInTypeOrder)
{
    const QStringList Expected = {"Firmenanschrift", "Rechnungsadresse", "Lieferadresse", "Geschäftsleitung",
                                  "Ansprechpartner", "Sekretariat",      "Sonstiges"};
    // The loop runs to the unit's own count, so a type added there needs its text in Expected as
    // well, or the index passes the end of the list.
    for (int I = 0; I < ContactTypeCount; ++I)
        EXPECT_EQ(ContactTypeNames[I], Expected[I]) << I;
    EXPECT_EQ(ContactTypeNames[ctFrontdesk], "Sekretariat");
    const QStringList Salutations = {"", "Firma", "Herr", "Frau", "Fräulein"};
    for (int I = 0; I < SalutationCount; ++I)
        EXPECT_EQ(SalutationTexts[I], Salutations[I]) << I;
}

TEST(KLIncludes, ContactTextsFollowTheLoadedLanguage)
{
    MarkingTranslator Translator;
    QCoreApplication::installTranslator(&Translator);
    LoadContactTexts();
    // These are copies, because the second load below overwrites the tables before the checks run.
    const QString Shipping = ContactTypeNames[ctShipping];
    const QString Mister = SalutationTexts[2];
    const QString None = SalutationTexts[0];
    QCoreApplication::removeTranslator(&Translator);
    LoadContactTexts();

    EXPECT_EQ(Shipping, "EN:Lieferadresse");
    EXPECT_EQ(Mister, "EN:Herr");
    EXPECT_TRUE(None.isEmpty());
    EXPECT_EQ(ContactTypeNames[ctShipping], "Lieferadresse");
}

// Pins the numbers, so a value inserted or moved in one of these enums fails here before stored
// data is read with another meaning.
TEST(KLIncludes, StoredOrdinalsAndTreeOptionBits)
{
    // The ordinals are stored in the database and in settings.
    EXPECT_EQ(int(kltdstCurrentlyRunning), 7);
    EXPECT_EQ(int(hmUser), 6);
    EXPECT_EQ(int(TProgressMode::pmShutdown), 2);
    EXPECT_EQ(int(ntProjectTotal), 16);
    EXPECT_EQ(int(ntcBirthday), 10);
    EXPECT_EQ(int(klamInternalAndExternal), 2);
    EXPECT_EQ(int(rmm60min), 7);
    EXPECT_EQ(int(TDocumentType::dtText), 4);
    EXPECT_EQ(int(fpsArchived), 7);
    // 0x2001 has bits 0 and 13 set, which the two options must give together.
    EXPECT_EQ(TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klOpAlternatingColors), 0x2001u);
}
