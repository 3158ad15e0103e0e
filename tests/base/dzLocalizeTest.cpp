/*
 * Exercises the language layer end to end: looking up texts in a language file, retranslating open
 * windows, choosing the language at start, checking the file's version, building the menu and
 * switching formats. German is built in and its texts serve as lookup keys, so an untranslated
 * text comes back in German and an empty code returns to it. The shared fixture points the layer
 * at a temporary folder and at empty stores; a test writes its language files there before it
 * switches. Language, formats, default locale and application version are process-wide state, so
 * the fixture resets them after each test.
 */
#include "base/dzLocalize.h"

#include "ShellTestSupport.h"
#include "base/FormSplash.h"
#include "base/dzSettings.h"
#include "base/dzSystemInfo.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QAction>
#include <QCalendarWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kl;
using kl::test::ShellDialogRecorder;
using kl::test::ScopedEnv;

namespace {

// One file that covers the syntax: a comment line, a CRLF line end, \r\n written as escapes inside
// a text, an escaped = and [ in keys, named sections, an identifier key and [*], which leads back
// to the texts for everywhere. The literal is split after \x9f because the following "e" is a hex
// digit and would be read as part of the escape.
const char* const English =
    "# Kelvo, English\n"
    "Abbrechen=Cancel\r\n"
    "Schlie\xc3\x9f" "en=Close\n"
    "Zeile 1\\r\\nZeile 2=Line 1\\r\\nLine 2\n"
    "a\\=b=a equals b\n"
    "\\[kein Abschnitt]=not a section\n"
    "Loading ...=Lade ...\n"
    "Verlauf=History\n"
    "[TestUnit]\n"
    "Speichern=Save\n"
    "id.save=Save by id\n"
    "[QDialog]\n"
    "btnNext.text=Next\n"
    "Hinweis=Note (dialog)\n"
    "[*]\n"
    "Hinweis=Note\n";

// A language layer of its own for each test: language files in a temporary
// folder, registry and ini file in temporary stores; the built-in language,
// the formats and the locale are put back afterwards.
class Localize : public ::testing::Test {
protected:
    // The saved values are taken before the test body runs, since a language switch changes the
    // default locale and can change FormatSettings.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // QTemporaryDir creates only its own directory, and QFile::open does not create missing
        // folders, so without this step WriteLanguageFile would fail.
        QDir().mkpath(Folder());
        LanguageFileFolder = Folder();
        FreshStores();
        SavedLocale = QLocale();
        SavedFormats = FormatSettings;
        SavedVersion = QCoreApplication::applicationVersion();
    }
    void TearDown() override
    {
        // The switch back to German comes first because it sets the default locale itself and,
        // with tfLanguage, the formats too. The saved locale and formats are written after it; the
        // other way round the switch would overwrite them.
        SetLanguageCode(QString(), QString());
        TimeformatSetting = tfWindows;
        LanguageFileFolder.clear();
        QLocale::setDefault(SavedLocale);
        FormatSettings = SavedFormats;
        QCoreApplication::setApplicationVersion(SavedVersion);
    }
    QString Folder() const { return Dir.path() + "/lang"; }
    // Empty registry and ini stores.
    void FreshStores()
    {
        // The counter gives each call a path of its own (stores1, stores2 and so on), so a test
        // can call this again between cases and find nothing that an earlier case stored.
        const QString Stores = Dir.path() + "/stores" + QString::number(++StoreCount);
        Env.Set("XDG_CONFIG_HOME", (Stores + "/config").toUtf8());
        Env.Set("XDG_DATA_HOME", (Stores + "/data").toUtf8());
    }
    // The base name has to match the program name that Program() passes, and the extension is the
    // language code in lower case. Writing the same extension twice replaces the content. The file
    // is closed on return, so a switch right afterwards reads it complete. A failed ASSERT here
    // leaves only this helper, not the calling test.
    void WriteLanguageFile(const QString& Extension, const QByteArray& Content)
    {
        QFile F(Folder() + "/kl_base_tests." + Extension);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Content);
    }
    // Qt's disambiguation argument carries the identifier. Without a match translate() returns the
    // source text, so a test recognises "no translation" by getting the German text back.
    static QString Tr(const char* Context, const char* Text, const char* Id = nullptr)
    {
        return QCoreApplication::translate(Context, Text, Id);
    }
    // The program name takes the first place, as in argv, so the switches start at index 1.
    static QStringList Program(const QStringList& Switches) { return QStringList{"kl_base_tests"} + Switches; }

    QTemporaryDir Dir;
    ScopedEnv Env;
    int StoreCount = 0;
    QLocale SavedLocale;
    TFormatSettings SavedFormats;
    QString SavedVersion;
};

// Two string properties that the meta-object system can read and write. A test gives both the same
// text, so only the property name can explain a different treatment. Q_OBJECT in a .cpp file needs
// the .moc include at the end of the file.
class Themed : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(QString GradientTheme MEMBER GradientTheme)
public:
    using QObject::QObject;
    QString Caption;
    QString GradientTheme;
};

} // namespace

TEST_F(Localize, LanguageFileTranslatesTextsOfUnits)
{
    WriteLanguageFile("en", English);
    // The upper-case code has to find the lower-case extension .en, also where file names are
    // case-sensitive.
    ASSERT_TRUE(SetLanguageCode("EN", ""));
    EXPECT_EQ(LoadedLanguageFile(), Folder() + "/kl_base_tests.en");
    EXPECT_EQ(CurrentLanguageID(), 9);
    EXPECT_TRUE(IsEnglishUI());

    struct Case { const char* Context; const char* Text; const char* Id; QString Expected; };
    for (const Case& c : {
             // The unit's own section is searched before the texts for everywhere, and an
             // identifier before the text: "Speichern" with "id.save" gives "Save by id", not
             // "Save". "Hinweis" in TestUnit must not pick up the [QDialog] entry.
             Case{"dzDateTime", "Abbrechen", nullptr, "Cancel"},      // texts for everywhere
             Case{"TestUnit", "Speichern", nullptr, "Save"},          // the unit's own
             Case{"TestUnit", "Speichern", "id.save", "Save by id"},  // by identifier first
             Case{"Other", "Speichern", nullptr, "Speichern"},        // another unit's: none
             Case{"TestUnit", "Hinweis", nullptr, "Note"},            // back to everywhere after [*]
             Case{"X", "Zeile 1\r\nZeile 2", nullptr, "Line 1\r\nLine 2"},
             Case{"X", "a=b", nullptr, "a equals b"},
             Case{"X", "[kein Abschnitt]", nullptr, "not a section"},
             Case{"X", "Unbekannt", nullptr, "Unbekannt"},
         })
        EXPECT_EQ(Tr(c.Context, c.Text, c.Id), c.Expected) << c.Context << " / " << c.Text;

    ASSERT_TRUE(SetLanguageCode("", ""));
    EXPECT_EQ(Tr("dzDateTime", "Abbrechen"), "Abbrechen");
    // The argument is what comes back while no language file is loaded: 7 for German by default,
    // or 0 when the caller passes 0. Other tests pass 0 to tell "built in" from a loaded file.
    EXPECT_EQ(CurrentLanguageID(), 7);
    EXPECT_EQ(CurrentLanguageID(0), 0);
    EXPECT_TRUE(LoadedLanguageFile().isEmpty());
    EXPECT_FALSE(IsEnglishUI());
}

TEST_F(Localize, QtsOwnDialogsAndCalendarsFollowTheInterfaceLanguage)
{
    // The expected German texts come from Qt's own translation file. Without it the test is
    // skipped, unless the environment variable holds a non-zero number; then FAIL() ends the test
    // before the skip is reached.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm")) {
        if (qEnvironmentVariableIntValue("KL_TEST_REQUIRE_MYSQL"))
            FAIL() << "Qt's German translations are missing (scripts/deps installs them)";
        GTEST_SKIP() << "no qtbase_de.qm on this computer";
    }
    // As a program starts on an English system.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const TFormatSettings Formats = FormatSettings;
    ASSERT_TRUE(ApplyQtLocale());
    // Each call builds new widgets, so they show the translations and default locale in force at
    // that moment. The non-native dialog is required because only Qt's own version has the child
    // widgets that are searched here.
    auto Texts = [] {
        QFileDialog Files;
        Files.setOption(QFileDialog::DontUseNativeDialog);
        Files.setAcceptMode(QFileDialog::AcceptSave);
        QStringList T{Files.findChild<QLabel*>("lookInLabel")->text()};
        for (QPushButton* B : Files.findChildren<QPushButton*>())
            T << B->text();
        QCalendarWidget Calendar;
        return T << Calendar.locale().monthName(12) << Calendar.locale().dayName(1, QLocale::ShortFormat);
    };
    EXPECT_EQ(Texts(), (QStringList{"Suchen in:", "S&peichern", "Abbrechen", "Dezember", "Mo."}));
    // The interface turned German, but the formats must stay as they were, because language and
    // formats are separate settings.
    EXPECT_EQ(FormatSettings.DecimalSeparator, Formats.DecimalSeparator);
    EXPECT_EQ(FormatSettings.ShortDateFormat, Formats.ShortDateFormat);

    // An English language file brings Qt's English back, German returns with the built-in language.
    WriteLanguageFile("en", English);
    ASSERT_TRUE(SetLanguageLCID(9, 0));
    EXPECT_EQ(Texts(), (QStringList{"Look in:", "&Save", "Cancel", "December", "Mon"}));
    ASSERT_TRUE(SetLanguageLCID(0, 0));
    EXPECT_EQ(Texts().first(), "Suchen in:");
}

TEST_F(Localize, SwitchTranslatesOpenAndLaterWindowsAndRestoresGerman)
{
    WriteLanguageFile("en", English);
    QDialog Open;
    Open.setWindowTitle("Abbrechen");
    auto* Label = new QLabel(QString::fromUtf8("Schließen"), &Open);
    auto* Next = new QPushButton("Weiter", &Open);
    // Object name and property form the key "btnNext.text" of the [QDialog] section. "Weiter" has
    // no entry as a text, so "Next" can only come from the identifier.
    Next->setObjectName("btnNext");
    auto* Hint = new QLabel("Hinweis", &Open);
    auto* Edit = new QLineEdit("Abbrechen", &Open);  // what the user typed stays
    Edit->setPlaceholderText("Verlauf");
    Open.show();

    ASSERT_TRUE(SetLanguageLCID(9, 0));
    EXPECT_EQ(Open.windowTitle(), "Cancel");
    EXPECT_EQ(Label->text(), "Close");
    EXPECT_EQ(Next->text(), "Next");             // by identifier in the window's section
    EXPECT_EQ(Hint->text(), "Note (dialog)");    // the window's section before everywhere
    EXPECT_EQ(Edit->text(), "Abbrechen");
    EXPECT_EQ(Edit->placeholderText(), "History");

    QDialog Later;
    auto* LaterLabel = new QLabel("Verlauf", &Later);
    // No event loop runs between show() and the check, so the translation must be finished when
    // show() returns.
    Later.show();
    EXPECT_EQ(LaterLabel->text(), "History");

    // A text the program sets meanwhile is its new German text.
    Label->setText("Hinweis");
    ASSERT_TRUE(SetLanguageLCID(0, 0));
    EXPECT_EQ(Open.windowTitle(), "Abbrechen");
    EXPECT_EQ(Label->text(), "Hinweis");
    EXPECT_EQ(Next->text(), "Weiter");
    EXPECT_EQ(Edit->placeholderText(), "Verlauf");
    EXPECT_EQ(LaterLabel->text(), "Verlauf");

    // After a second switch the program's new text is translated.
    ASSERT_TRUE(SetLanguageLCID(9, 0));
    EXPECT_EQ(Label->text(), "Note (dialog)");
}

// The file does hold entries for both excluded texts: without the exclusion the splash title would
// become "Lade ..." and GradientTheme "History". Themed is a plain QObject child, so the switch
// must also reach children that are no widgets.
TEST_F(Localize, ExclusionKeepsSplashAndGradientTheme)
{
    WriteLanguageFile("en", English);
    TFrmSplash Splash;
    QWidget Window;
    auto* Object = new Themed(&Window);
    Object->Caption = "Verlauf";
    Object->GradientTheme = "Verlauf";
    Window.show();

    ASSERT_TRUE(SetLanguageCode("EN", ""));
    EXPECT_EQ(Splash.windowTitle(), "Loading ...");
    EXPECT_EQ(Object->Caption, "History");
    EXPECT_EQ(Object->GradientTheme, "Verlauf");
}

TEST_F(Localize, SwitchResults)
{
    WriteLanguageFile("en", English);
    // A three-letter code without a file of its own takes the two-letter one.
    EXPECT_TRUE(SetLanguageLCID(1033, 0));
    EXPECT_EQ(CurrentLanguageID(), 9);
    // No file, or no such language: false, and the language stays.
    EXPECT_FALSE(SetLanguageLCID(12, 0));
    EXPECT_FALSE(SetLanguageLCID(4242, 0));
    EXPECT_FALSE(SetLanguageCode("FRA", ""));
    EXPECT_EQ(CurrentLanguageID(), 9);
    // German has no file: the caller restores the built-in language.
    EXPECT_FALSE(SetLanguageLCID(7, 0));
    EXPECT_TRUE(SetLanguageLCID(0, 0));
    EXPECT_EQ(CurrentLanguageID(0), 0);
    // A file that is no UTF-8 text is not loaded.
    WriteLanguageFile("fr", QByteArray("Abbrechen=Annuler \xff\xfe\n"));
    EXPECT_FALSE(SetLanguageCode("FR", ""));
    EXPECT_EQ(CurrentLanguageID(0), 0);
}

TEST_F(Localize, NamesAndCodes)
{
    struct Case { int LCID; QString Code; QString Caption; };
    for (const Case& c : {
             Case{7, "DE", "Deutsch (DE)"},
             Case{1031, "DEU", "Deutsch (DEU)"},
             Case{2055, "DES", "Deutsch (DES)"},
             Case{9, "EN", "English (EN)"},
             Case{1033, "ENU", "English (ENU)"},
             Case{12, "FR", QString::fromUtf8("français (FR)")},
             Case{0, "", " ()"},
             Case{4242, "", " ()"},
         }) {
        EXPECT_EQ(LanguageCode(c.LCID), c.Code) << c.LCID;
        EXPECT_EQ(LanguageCaption(c.LCID), c.Caption) << c.LCID;
        if (!c.Code.isEmpty()) {
            EXPECT_EQ(LanguageCodeToLCID(c.Code), c.LCID);
            EXPECT_EQ(LanguageCodeToLCID(c.Code.toLower()), c.LCID);
        }
    }
    EXPECT_EQ(LanguageCodeToLCID("xx"), 0);
    // "ini" has the length of a language code, and an .ini file can lie beside the language files,
    // so it must not count as a language.
    EXPECT_EQ(LanguageCodeToLCID("ini"), 0);
}

TEST_F(Localize, StartLanguageFromCommandLineIniRegistryOrSystem)
{
    WriteLanguageFile("en", English);
    WriteLanguageFile("fr", "Abbrechen=Annuler\n");
    struct Case {
        const char* Name;
        QStringList Switches;
        // An invalid QVariant means that nothing is stored, which differs from a stored 0.
        QVariant Ini;       // LocalID of the ini file's "General"
        QVariant Registry;  // LocalID of the registry's "Configuration"
        int Expected;       // CurrentLanguageID(0)
    };
    const int System = IsGermanSystem() ? 0 : 9;
    for (const Case& c : {
             // The cases fix the order: dev, then ini file, command line, registry, and finally
             // German. A value that is no number is passed over: with "abc" and "en" the
             // registry's 12 wins. A 0 in the ini file does count, so German stays although the
             // registry says 12.
             Case{"dev keeps German", {"dev", "-LocalID=12"}, 9, 12, 0},
             Case{"ini before command line", {"-LocalID=12"}, 9, 12, 9},
             Case{"command line before registry", {"/LocalID:12"}, {}, 9, 12},
             Case{"not a number: registry", {"-LocalID=abc"}, "en", 12, 12},
             Case{"registry", {}, {}, 12, 12},
             Case{"nothing stored: German", {}, {}, {}, 0},
             Case{"registry -1: system language", {}, {}, -1, System},
             Case{"ini 0: German", {}, 0, 12, 0},
         }) {
        // A case that expects German would otherwise still see the language the case before it
        // loaded.
        SetLanguageCode("", "");
        FreshStores();
        if (c.Ini.isValid())
            WriteIniValue(GetIniFileName(true), "General", "LocalID", c.Ini);
        if (c.Registry.isValid())
            WriteRegistryValue("Configuration", "LocalID", c.Registry);
        SelectStartLanguage(Program(c.Switches));
        EXPECT_EQ(CurrentLanguageID(0), c.Expected) << c.Name;
    }
}

TEST_F(Localize, FirstStartAsksOnlyWithEnglishFileAndNothingStored)
{
    const QList<int> Offered{7, 9, 12};
    {
        ShellDialogRecorder Dialogs(1);
        FirstStartLanguage(Offered, Program({}));
        EXPECT_TRUE(Dialogs.Requests.empty()) << "no .en file, no question";
        // -5 is the default for a missing value, so getting it back proves that nothing was
        // stored, not even 0.
        EXPECT_EQ(ReadRegistryValue("Configuration", "LocalID", QVariant(-5)).toInt(), -5);
    }

    WriteLanguageFile("en", English);
    {
        ShellDialogRecorder Dialogs(1);  // the second button: English
        FirstStartLanguage(Offered, Program({}));
        ASSERT_EQ(Dialogs.Requests.size(), 1u);
        const TTaskDialogRequest& R = Dialogs.Requests[0];
        EXPECT_TRUE(R.IsChoice);
        EXPECT_TRUE(R.CommandLinks);
        EXPECT_EQ(R.Instruction, "Welche Sprache wollen Sie verwenden?");
        EXPECT_EQ(R.Content, QString::fromUtf8(
                                 "Hiermit können Sie die Sprache der Bedienoberfläche einstellen. Sie können die "
                                 "Sprache nachträglich wieder jederzeit über das Menü \"Sprache\" im Hauptmenü ändern."));
        EXPECT_EQ(R.IconName, "icoLanguage");
        EXPECT_EQ(R.Buttons, QStringList({"Deutsch (DE)", "English (EN)", QString::fromUtf8("français (FR)")}));
        EXPECT_EQ(R.DefaultButton, IsGermanSystem() ? 0 : 1);
        EXPECT_EQ(CurrentLanguageID(0), 9);
        EXPECT_EQ(ReadRegistryValue("Configuration", "LocalID", QVariant(-5)).toInt(), 9);
    }
    {
        // The choice is stored: no second question, the stored language is taken.
        SetLanguageCode("", "");
        // Answer 0 would pick German, so the 9 below can only come from the registry, which is
        // deliberately not emptied here.
        ShellDialogRecorder Dialogs(0);
        FirstStartLanguage(Offered, Program({}));
        EXPECT_TRUE(Dialogs.Requests.empty());
        EXPECT_EQ(CurrentLanguageID(0), 9);
    }
    {
        // French has no file, a cancelled choice changes nothing: German is stored.
        for (const int Answer : {2, -98}) {
            SetLanguageCode("", "");
            FreshStores();
            ShellDialogRecorder Dialogs(Answer);
            FirstStartLanguage(Offered, Program({}));
            EXPECT_EQ(Dialogs.Requests.size(), 1u);
            EXPECT_EQ(CurrentLanguageID(0), 0) << Answer;
            EXPECT_EQ(ReadRegistryValue("Configuration", "LocalID", QVariant(-5)).toInt(), 7) << Answer;
        }
    }
    {
        // A choice given on the command line needs no question.
        SetLanguageCode("", "");
        FreshStores();
        ShellDialogRecorder Dialogs(0);
        FirstStartLanguage(Offered, Program({"-LocalID=9"}));
        EXPECT_TRUE(Dialogs.Requests.empty());
        EXPECT_EQ(CurrentLanguageID(0), 9);
    }
}

TEST_F(Localize, LanguageFileOfAnotherVersionIsUnloaded)
{
    QCoreApplication::setApplicationVersion("2.1.3.4");
    WriteLanguageFile("en", QByteArray("!version=2.1\n") + English);
    WriteLanguageFile("fr", "!version=2.2.0\nAbbrechen=Annuler\n");
    ShellDialogRecorder Dialogs(1);

    ASSERT_TRUE(SetLanguageCode("EN", ""));
    EXPECT_TRUE(CheckLanguageResource());
    EXPECT_EQ(CurrentLanguageID(0), 9);
    EXPECT_TRUE(Dialogs.Requests.empty());

    // Loading does not look at the version: the switch succeeds, and only the separate check
    // reports the mismatch and goes back to German.
    ASSERT_TRUE(SetLanguageCode("FR", ""));
    EXPECT_FALSE(CheckLanguageResource());
    EXPECT_EQ(CurrentLanguageID(0), 0);
    EXPECT_EQ(Tr("X", "Abbrechen"), "Abbrechen");
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    const TTaskDialogRequest& R = Dialogs.Requests[0];
    EXPECT_EQ(R.Icon, tiError);
    EXPECT_EQ(R.Instruction, QString::fromUtf8("Ungültige Sprachressource / Invalid Language Resource"));
    const QString Exe = QCoreApplication::applicationFilePath();
    const QString Version = GetProgramVersionText(true);
    EXPECT_EQ(R.Content, "Die Version der Sprachressource passt nicht zur Programmversion.\r\n\r\nProgramm: " + Exe
                             + "\r\n" + Version + "\r\n\r\n" + QString(40, '=') + "\r\n\r\n"
                             + "The version of the language resource does not match the version of the "
                               "application.\r\n\r\nApplication: " + Exe + "\r\n" + Version);
    // With nothing loaded there is nothing to check.
    EXPECT_TRUE(CheckLanguageResource());
    // The recorder collects over the whole test, so a count that is still 1 means the second check
    // asked nothing.
    EXPECT_EQ(Dialogs.Requests.size(), 1u);
}

TEST_F(Localize, LanguageMenu)
{
    QMenu Menu("Sprache");
    Menu.addAction("alt");  // replaced when the menu is built
    QList<int> Clicked;
    // Each entry carries its language id as the action's data, and the handler reads it from
    // there. This handler only notes the id, so a click switches nothing in this test.
    const TMenuClickEvent OnClick = [&](QAction* Sender) { Clicked << Sender->data().toInt(); };

    BuildLanguageMenu(&Menu, OnClick);
    EXPECT_FALSE(Menu.menuAction()->isVisible()) << "no language file: hidden";

    WriteLanguageFile("en", English);
    WriteLanguageFile("fr", "Abbrechen=Annuler\n");
    WriteLanguageFile("ini", "");  // not a language
    ASSERT_TRUE(SetLanguageCode("FR", ""));
    BuildLanguageMenu(&Menu, OnClick);
    EXPECT_TRUE(Menu.menuAction()->isVisible());
    const QList<QAction*> Items = Menu.actions();
    // Two language files and the built-in German make three entries. The ASSERT protects the loop
    // below, which indexes the list up to 2.
    ASSERT_EQ(Items.size(), 3);
    struct Entry { QString Caption; int LCID; bool Checked; };
    const Entry Expected[] = {{"Deutsch", 7, false}, {"English", 9, false}, {QString::fromUtf8("français"), 12, true}};
    for (int I = 0; I < 3; ++I) {
        EXPECT_EQ(Items[I]->text(), Expected[I].Caption);
        EXPECT_EQ(Items[I]->data().toInt(), Expected[I].LCID);
        EXPECT_EQ(Items[I]->isChecked(), Expected[I].Checked) << I;
    }
    Items[1]->trigger();
    EXPECT_EQ(Clicked, QList<int>{9});

    // Back in German the built-in entry carries the check mark.
    SetLanguageCode("", "");
    // The check mark is set while the menu is built, so the test builds it again after the switch.
    BuildLanguageMenu(&Menu, OnClick);
    ASSERT_EQ(Menu.actions().size(), 3);
    EXPECT_TRUE(Menu.actions()[0]->isChecked());
}

TEST_F(Localize, FormatsOfWindowsOrOfTheLanguage)
{
    WriteLanguageFile("en", English);
    WriteLanguageFile("fr", "Abbrechen=Annuler\n");
    WriteLanguageFile("ar", "Abbrechen=x\n");
    // Day and month are both below 13 and the hour is past noon, so field order and 12-hour clock
    // show in the result: 3/5/12 2:07 PM in English, 05/03/2012 14:07 in French.
    const TDateTime Date = EncodeDateTime(2012, 3, 5, 14, 7, 0, 0);

    EXPECT_EQ(DateTimeFormatPreview(tfWindows), "dd.mm.yyyy hh:nn");
    EXPECT_EQ(DateTimeFormatPreview(tfLanguage), "dd.mm.yyyy hh:nn");  // German built in

    // With Windows formats a switch leaves them alone.
    ASSERT_TRUE(SetLanguageCode("EN", ""));
    EXPECT_EQ(FormatSettings.ShortDateFormat, "dd.mm.yyyy");
    EXPECT_EQ(DateTimeFormatPreview(tfLanguage), "m/d/yy h:nn AMPM");
    EXPECT_EQ(FormatSettings.ShortDateFormat, "dd.mm.yyyy") << "the preview changes nothing";
    EXPECT_EQ(QLocale().language(), QLocale::English);

    TimeformatSetting = tfLanguage;
    // Brings the formats of the language already loaded into FormatSettings. The later switches to
    // French and German do this themselves, as tfLanguage stays set.
    ApplyTimeFormatSetting();
    EXPECT_EQ(FormatDateTime("ddddd t", Date), "3/5/12 2:07 PM");
    EXPECT_EQ(FloatToStr(1.5), "1.5");
    EXPECT_EQ(FormatSettings.LongDayNames[0], "Sunday");

    ASSERT_TRUE(SetLanguageCode("FR", ""));
    EXPECT_EQ(FormatDateTime("ddddd t", Date), "05/03/2012 14:07");
    EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
    EXPECT_TRUE(FormatSettings.TimeAMString.isEmpty());

    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    // One entry is enough: the reading direction follows from the language, not from the file's
    // content.
    ASSERT_TRUE(SetLanguageCode("AR", ""));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);

    // The built-in language takes the locale of the original language.
    ASSERT_TRUE(SetLanguageCode("", "ENU"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(QLocale().language(), QLocale::English);
    EXPECT_EQ(DateTimeFormatPreview(tfLanguage), "m/d/yy h:nn AMPM");
    ASSERT_TRUE(SetLanguageCode("", ""));
    EXPECT_EQ(QLocale().language(), QLocale::German);
    EXPECT_EQ(FormatDateTime("ddddd t", Date), "05.03.2012 14:07");
}

#include "dzLocalizeTest.moc"
