/*
 * Fills the contact type and salutation tables from German source texts through Qt's translation
 * lookup. A constant below calls LoadContactTexts during static initialization; the tables are
 * defined above it in the same unit, so they are constructed before they are written. The source
 * arrays hold plain literals and need no construction.
 */
#include "base/KLIncludes.h"

#include <QCoreApplication>

namespace kl {

QString ContactTypeNames[ContactTypeCount];
QString SalutationTexts[SalutationCount];

namespace {

const char* const ContactTypeSource[ContactTypeCount] = {
    QT_TRANSLATE_NOOP("KLIncludes", "Firmenanschrift"),
    QT_TRANSLATE_NOOP("KLIncludes", "Rechnungsadresse"),
    QT_TRANSLATE_NOOP("KLIncludes", "Lieferadresse"),
    QT_TRANSLATE_NOOP("KLIncludes", "Geschäftsleitung"),
    QT_TRANSLATE_NOOP("KLIncludes", "Ansprechpartner"),
    QT_TRANSLATE_NOOP("KLIncludes", "Sekretariat"),
    QT_TRANSLATE_NOOP("KLIncludes", "Sonstiges"),
};

// One entry shorter than SalutationTexts, whose index 0 has no source: "Herr" is entry 1 here and
// entry 2 there.
const char* const SalutationSource[SalutationCount - 1] = {
    QT_TRANSLATE_NOOP("KLIncludes", "Firma"),
    QT_TRANSLATE_NOOP("KLIncludes", "Herr"),
    QT_TRANSLATE_NOOP("KLIncludes", "Frau"),
    QT_TRANSLATE_NOOP("KLIncludes", "Fräulein"),
};

// The unit start.
const bool ContactTextsLoaded = (LoadContactTexts(), true);

} // namespace

void LoadContactTexts()
{
    for (int I = 0; I < ContactTypeCount; ++I)
        ContactTypeNames[I] = QCoreApplication::translate("KLIncludes", ContactTypeSource[I]);
    SalutationTexts[0].clear();
    for (int I = 1; I < SalutationCount; ++I)
        SalutationTexts[I] = QCoreApplication::translate("KLIncludes", SalutationSource[I - 1]);
}

} // namespace kl
