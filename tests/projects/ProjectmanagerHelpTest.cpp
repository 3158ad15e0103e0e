// Where the project manager's help comes from, for each kind of
// installation: the help file, and when the online manual replaces it.
#include "projects/projectmanagerHelp.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kl;

namespace {

// Compared as a whole with the source's ExternalDomain; no page is fetched from it.
const QString Manual = QStringLiteral("https://handbuch.example/pro2");

TEST(ProjectmanagerHelp, TheHelpFileFollowsTheInstallationAndTheManualReplacesMissingOrNetworkPages)
{
    struct Case {
        const char* Name;
        bool German, U3, Portable;
        QStringList Pages;       // help folders made below the root
        bool WithManual;
        bool OnNetwork;          // the help file lies on a network drive
        const char* ChmFile;     // expected, below the root
        bool ToManual;
        bool Usable;
    };
    // The expected file follows from the folders made. With a German system and just
    // prog/kelvo.help, the German pages are missing, so kelvo.chm is chosen and the manual stays
    // out of use. With no folder at all, kelvo.chm is still named, but the manual replaces it if
    // there is one.
    const Case Cases[] = {
        {"German with German pages", true, false, false, {"prog/kelvo_de.help", "prog/kelvo.help"}, true, false,
         "prog/kelvo_de.chm", false, true},
        {"German without German pages", true, false, false, {"prog/kelvo.help"}, true, false, "prog/kelvo.chm", false, true},
        {"other language ignores German pages", false, false, false, {"prog/kelvo_de.help"}, true, false, "prog/kelvo.chm",
         true, true},
        {"other language", false, false, false, {"prog/kelvo.help"}, false, false, "prog/kelvo.chm", false, true},
        {"portable in Other/Help", true, false, true, {"prog/kelvo_de.help", "prog/Other/Help/kelvo.help"}, true, false,
         "prog/Other/Help/kelvo.chm", false, true},
        {"portable without its pages", false, false, true, {"prog/kelvo.help"}, true, false, "prog/Other/Help/kelvo.chm",
         true, true},
        {"U3 on the device", true, true, false, {"device/kelvo.help", "prog/kelvo_de.help"}, true, false,
         "device/kelvo.chm", false, true},
        {"pages on a network drive", true, false, false, {"prog/kelvo_de.help"}, true, true, "prog/kelvo_de.chm", true, true},
        {"network drive without a manual", true, false, false, {"prog/kelvo_de.help"}, false, true, "prog/kelvo_de.chm",
         false, true},
        {"no pages, a manual", true, false, false, {}, true, false, "prog/kelvo.chm", true, true},
        {"no pages, no manual", true, false, false, {}, false, false, "prog/kelvo.chm", false, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new root for each case, so that folders made for an earlier one can't be found; it is
        // deleted at the end of the round.
        QTemporaryDir Root;
        ASSERT_TRUE(Root.isValid());
        const QDir R(Root.path());
        // The pages are folders ending in .help, while the result names a .chm file beside them.
        // That file is not created, so the choice rests on the folders.
        for (const QString& P : C.Pages)
            ASSERT_TRUE(R.mkpath(P));
        THelpPlace Place;
        Place.ProgramFile = R.filePath(QStringLiteral("prog/kelvo"));
        Place.GermanSystem = C.German;
        Place.U3Mode = C.U3;
        Place.PortableMode = C.Portable;
        Place.U3DeviceExecPath = R.filePath(QStringLiteral("device"));
        QStringList Asked;
        const auto OnNetwork = [&](const QString& Path) {
            Asked << Path;
            return C.OnNetwork;
        };
        const THelpSource S = HelpSourceOf(Place, C.WithManual ? Manual : QString(), OnNetwork);
        EXPECT_EQ(S.ChmFile, R.filePath(QString::fromLatin1(C.ChmFile)));
        // A configured manual must stay unused while local pages serve: the domain is then empty.
        EXPECT_EQ(S.ExternalDomain, C.ToManual ? Manual : QString());
        // False in just one case, where there are neither pages nor a manual.
        EXPECT_EQ(S.Usable(), C.Usable);
        // The drive asked about is the one of the file that is used.
        if (!Asked.isEmpty()) {
            // The whole list is compared, so a second question or one about a rejected candidate
            // fails. Not asking at all is allowed.
            EXPECT_EQ(Asked, QStringList{S.ChmFile});
        }
    }
}

} // namespace
