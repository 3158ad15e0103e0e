// The patch steps 50 to 82, the built-in rights and the other rows that the
// steps and the engine put into a database.
//
// Every statement that counts towards a step's success is written so that a
// repeated run of the step (after an interrupted run, or after a counted
// statement failed and the level was kept) finds its own earlier work and
// succeeds: columns, tables, indexes and foreign keys that exist already are
// left alone, renames and drops that are done already count as done, rows
// with a fixed key that are there already are not inserted again.
//
// A step of a database that stood at its level before and was set back
// (PatchLevelReachedBefore) also finds the work of the later steps and the
// data of its users: it keeps the tables it would make anew, leaves a column
// alone that has its type already or that a later step renamed or dropped,
// and skips the updates that set values for the whole table.

#include "core/KLFuncsPatchlevel.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzFuncs.h"
#include "base/dzLocalize.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "base/dzWindowFuncs.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <iterator>

namespace kl {

namespace {

// Carries a database through its upgrade steps in ascending order and fills in the fixed rows that
// the steps rely on. PatchLevels50To82 hands each step function to RunStep, which asks whether the
// level is needed, wraps the shared log in a TLevelStep and records the result. The step functions
// state their changes through TLevelStep, whose methods look at the present state of the database
// and choose the SQL of the current database type. Later steps use columns, tables and rows of
// earlier ones, so the order of the calls must stay. InsertDefaultRights and EnsureBuiltInUsers
// write rights and users through datasets instead of a TLevelStep.
const char* const TrContext = "KLFuncsPatchlevel";

// The names in the row tables are only marked for translation; the lookup happens here, while a
// step runs. Rows are therefore stored in the language loaded at that moment. The context has to
// be the same string as in the QT_TRANSLATE_NOOP marks, otherwise no translation is found and the
// German source text is stored.
QString TrLevel(const char* Text)
{
    return QCoreApplication::translate(TrContext, Text);
}

// ------------------------------------------------------------ built-in rows

const char* const AdminUserNr = "{A689D2EC-0CAE-4FA9-8975-FF5AE16184F3}";
// Project type of the placeholder project (InsertPlaceholderProject).
const char* const NoProjectTypeNr = "{2326E200-89A4-4046-BDBB-B2043CA04E45}";  // "< kein >"

// The initial password of the built-in administrator is a setting of the
// installation (shared configuration file); the value below is its default.
const char* const AdminPasswordSection = "Security";
// Name of the setting inside the section above; InitialAdminPassword reads the pair, and the
// default applies when the installation has not set one.
const char* const AdminPasswordKey = "InitialAdminPassword";
const char* const AdminPasswordDefault = "brundel";

// One fixed key is shared by the "none" rows of several tables: client, project, user, item unit,
// catalogue item, document folder and task category. Columns that would otherwise be NULL point at
// such a row, so the key must never change once databases carry it.
QString PlaceholderNr()
{
    return NumberedGUID(1);
}

// One built-in right. The key is fixed so that the same right has the same key in each database,
// whatever language its name was stored in.
struct TRightRow {
    // Key for right_nr; InsertRight and SetRight find an existing right by it and not by its name.
    const char* Nr;
    // German source text; TrLevel turns it into the stored name.
    const char* Name;
    // Written to the column rightsgroup as it is.
    int Group;
};

// The rights in their order; the steps name them by their row number (1-based).
const TRightRow DefaultRights[] = {
    {"{8E71043A-90D4-441F-861F-88914BFCF9DC}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Mitarbeiter anlegen"), 1},
    {"{8A8496EC-D645-4C02-961E-9C3615C4435E}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Mitarbeiter löschen"), 1},
    {"{9B669BA4-AFD5-4ED9-A6D7-319C777D4D72}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Mitarbeiter bearbeiten"), 1},
    {"{68EBD255-2ED0-470B-BB2E-AA52AF2237EB}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Mitarbeiter anzeigen"), 1},
    {"{51C5FE95-DDEE-4BA6-AD37-900AC81F00F8}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Mitarbeiterprojekte zuweisen"), 1},
    {"{1778839B-04CF-4CD6-B60D-4472D30A922A}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Arbeitsgruppe anlegen"), 1},
    {"{29F29149-E094-42A7-8780-AAF06D842F35}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Arbeitsgruppe löschen"), 1},
    {"{A3357743-FB09-4C23-9AE3-2BDCB95985C8}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Arbeitsgruppe bearbeiten"), 1},
    {"{A88A99FD-BA13-4564-8C94-32FA05838451}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Arbeitsgruppen anzeigen"), 1},
    {"{56CD31B5-8016-41B4-9FBF-2CAC384840C7}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Rechtegruppe anlegen"), 1},
    {"{CA2BD12C-DD1C-4602-B24A-8D880F3AE631}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Rechtegruppe löschen"), 1},
    {"{E4E46CBF-D592-4A42-B63B-16E5C79C1722}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Rechtegruppe bearbeiten"), 1},
    {"{FF499BC2-B0E7-4003-B1C4-4C7ADD863341}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Rechtegruppen anzeigen"), 1},
    {"{558448F5-5B91-4D88-BE04-5BE96965A331}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Vorlage anlegen"), 2},
    {"{BA5B2E31-8820-4372-BB4C-7973C2C5EFDF}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Vorlage löschen"), 2},
    {"{7D5D814C-8C5F-408B-91E9-EE0D50103058}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Vorlage bearbeiten"), 2},
    {"{DC8902D0-F5AF-4BF1-A755-B6DEC2177576}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekttyp anlegen"), 3},
    {"{A71F6F7C-3F12-4DCF-9F10-9786F312227B}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekttyp löschen"), 3},
    {"{5A9016EF-F93B-4CBF-BDB2-36E1A87509D3}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekttyp bearbeiten"), 3},
    {"{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekt anlegen (Allgemein)"), 4},
    {"{33F1480F-C719-4B2E-B0BA-D236B5F18099}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekt löschen"), 4},
    {"{529C4168-02E3-416A-A780-1DFD32E205EF}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekt bearbeiten"), 4},
    {"{49D76834-FEAC-4C90-96CB-2367EE07DAEA}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekt anlegen (Hauptprojekte)"), 4},
    {"{1C2713CF-49D7-47DD-9640-107BC475D322}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekt anlegen (Unterprojekte)"), 4},
    {"{8C950C8C-45A5-4147-8BCE-88F3D30EC01F}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projektliste drucken"), 4},
    {"{DA884D14-7A3B-4BDA-8B00-7C6476CCD6A4}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projektstatus ändern"), 4},
    {"{B3190A36-63C7-4138-82E4-71CA5A22DB75}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projektfortschritt ändern"), 4},
    {"{A7668ECE-1613-4022-9A9C-0018AC108697}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekte aller Mitarbeiter sehen"), 4},
    {"{27B5CB3F-DB12-49BF-AFF2-F3DE003D4582}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekte anderer Mitarbeiter löschen"), 4},
    {"{3988DBFA-3F19-4C17-BCA6-5C07B83F4390}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projektverantwortlichen zuweisen"), 4},
    {"{EEF62FA1-5F52-47E1-87C8-D526F8C6853F}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projektreports per E-Mail senden"), 4},
    {"{A9004838-EE23-43AE-B7CD-61AA84498B9C}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekte archivieren"), 4},
    {"{509E215F-CE3B-40BE-9A21-9C5433B56F6C}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Statistik ansehen"), 5},
    {"{BB731869-571D-4903-879C-A4F3EB2E60EE}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Statistik ansehen Tag"), 5},
    {"{AE95E823-5F1F-4A3F-AADF-62BC43CC3109}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Statistik ansehen Woche"), 5},
    {"{B45A119F-5F08-4DB7-B0AD-E6F78BE2889E}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Statistik ansehen Monat"), 5},
    {"{EF923F0B-7B81-4639-89AE-182FC2354071}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Statistik ansehen Jahr"), 5},
    {"{860D9E51-AB62-4645-9143-F85780FE2761}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Statistik drucken"), 5},
    {"{D196094B-6174-4D60-A298-2E65EFECFC51}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Statistik exportieren"), 5},
    {"{2E62EC2D-F759-42F9-9EE1-E23C58DBDFD4}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Externe Reports drucken (KLReport)"), 5},
    {"{6FB29001-9BFA-49FD-ADF8-83964DCA798F}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Historie anlegen"), 6},
    {"{01BCA05A-2B01-4998-BF96-44F617B6FE07}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Historie löschen"), 6},
    {"{0D4AAD32-8D8A-44E6-8573-A77F61AF54DF}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Historie bearbeiten"), 6},
    {"{97454784-78A0-45E1-9337-8AB95575CBEE}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Historie ansehen"), 6},
    {"{43AAED9C-AAC5-4468-868A-4B2A6059D1B7}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Historie anderer Mitarbeiter sehen"), 6},
    {"{BF5EF980-405D-4E80-82E0-ADA560CF4588}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Historie anderer Mitarbeiter bearbeiten"), 6},
    {"{20F6C897-65CC-4265-A635-2D0944D37EAA}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Historie anderer Mitarbeiter löschen"), 6},
    {"{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgaben anlegen"), 7},
    {"{AE95B9F5-EA9B-44A7-8998-D1EF1B3B9E29}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgaben löschen"), 7},
    {"{A4567FFD-A97F-45D0-BECC-D43F41DA884F}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgaben bearbeiten"), 7},
    {"{D4CC0818-C202-4946-B8BD-FCF4AF17DE0D}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgabe an anderen Mitarbeiter senden"), 7},
    {"{E5573A42-083E-4E4E-9ACA-2C1F97982384}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgaben ansehen"), 7},
    {"{052B2DB3-1DF5-46E9-B0A4-433D40F6A1A9}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgaben im allgemeinen Aufgabenpool sehen"), 7},
    {"{FF458781-83B3-48EB-9E93-B6057BE6A808}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgaben anderer Mitarbeiter sehen"), 7},
    {"{F6A37531-4358-47B8-A39D-5016D23046C8}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgaben anderer Mitarbeiter bearbeiten"), 7},
    {"{2B0A3D2E-C8D3-4779-87E4-97DED5D02907}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgaben anderer Mitarbeiter löschen"), 7},
    {"{D3CD1C8E-1412-4716-867E-55CB1BFF8D07}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgabenkategorie anlegen"), 7},
    {"{F1ACD3A0-5E4F-4C5C-8B3B-B82E2B62F9C9}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgabenkategorie löschen"), 7},
    {"{C0E96CBE-D9D5-4B54-9297-D3EF98A1EA1A}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgabenkategorie bearbeiten"), 7},
    {"{F7B986BC-D895-4AE2-8263-BE474081947A}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Konfiguration bearbeiten"), 8},
    {"{9F36C910-E898-48F1-8394-0FD0E30939DE}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Konfiguration bearbeiten \"SYSTEM\""), 8},
    {"{8B7AFA24-5663-45A9-ACDA-2B0898DBE6E3}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Konfiguration bearbeiten \"ERWEITERT\""), 8},
    {"{084168FD-9BE3-4138-B8CF-E8C984B9F658}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Preise sichtbar"), 8},
    {"{831AEEE5-7444-45F9-87B5-ED93142A685E}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Datensicherung anlegen"), 8},
    {"{606FFA9D-525A-4CDD-BC11-E5B954DD1629}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Druckvorlagen ändern"), 8},
    {"{3ACF3DDD-27B1-42FD-82A5-6BF984C4A0DD}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Updateprüfung im Internet erlauben"), 8},
    {"{04C6A671-F96E-4401-878A-62181C3A1D22}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Updates im Netzwerk einspielen"), 8},
    {"{A02E7A1D-7590-4A87-9337-46B4EB130E87}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Daten importieren"), 8},
    {"{5C12D380-E4BA-4354-8DB3-C527E5FD8308}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Daten exportieren"), 8},
    {"{516215F3-4E73-415F-BD26-C73F8DBF5C31}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Systemmeldungen erhalten"), 8},
    {"{79DD45DE-D874-42AB-A79B-6DBAC60FBFCA}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Dokumente anlegen"), 9},
    {"{E616F2CA-8141-45A1-A831-E1F1A3368A8F}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Dokumente löschen"), 9},
    {"{D40E1CB3-EF39-447C-AC39-C57903E91F0C}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Dokumente bearbeiten"), 9},
    {"{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Dokumente lesen"), 9},
    {"{BF123BC3-AC28-4293-BCDD-01412E5FA8E4}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Dokumentenverwaltung öffnen"), 9},
    {"{8B882701-EC97-4805-AE33-B39F1378F8A5}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Dokumentverwaltungseinstellungen ändern"), 9},
    {"{8D519971-A853-4EB6-8305-40AE0BD5D594}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Dokumentordner bearbeiten"), 9},
    {"{E049C6BA-4688-419F-842E-6D0B0D7EF5BD}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Dokumentordner anlegen"), 9},
    {"{65797719-8B27-440C-9DFC-4FDE7D1AFF3B}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Dokumentordner löschen"), 9},
    {"{A894C07D-2741-4709-9FBE-A256DFC8F11E}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Kunde anlegen"), 10},
    {"{6454AEBD-656C-4E3E-A230-A1E41D594112}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Kunde löschen"), 10},
    {"{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Kunde bearbeiten"), 10},
    {"{8E8B55ED-2E21-4C03-923D-ADF737765737}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Kunden ansehen"), 10},
    {"{3421DEE2-2E66-4490-8FB3-F7D9C25BF93B}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Kundenverwaltung öffnen"), 10},
    {"{87007CB1-302F-4505-9241-C16A685F6058}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Kundennotiz erstellen"), 11},
    {"{071339B4-EE19-4C70-9A8B-DF280B0F4571}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Kundennotiz löschen"), 11},
    {"{AFA8E00F-D449-4F42-A8B0-4B9592173460}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Kundennotizen bearbeiten"), 11},
    {"{16B24BD3-6ED8-4CD0-9506-3814899C834E}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Kundenotizen anzeigen"), 11},
    {"{F56D2CEC-E276-4D82-9220-5E126BED9863}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Rechnung anlegen"), 12},
    {"{47E08F7B-3DEE-41B4-B275-705919828F34}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Rechnung löschen"), 12},
    {"{E4B9FD1E-C1EF-4767-8E26-4D185210AD9C}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Rechnung bearbeiten"), 12},
    {"{E0D7D63F-7E23-4493-BA22-742B7A39F839}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Rechnungen anzeigen"), 12},
    {"{55E0DF89-BFBA-4A01-A50D-654E91D47892}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Rechnung drucken"), 12},
    {"{1A4778B6-0AB9-41F1-83DD-98C4AA2658B1}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Rechnungs-PDF öffnen"), 12},
    {"{C13751EA-F835-4DDF-ACCD-C829346A0FC0}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Rechnungsverwaltung öffnen"), 12},
    {"{8EE421EE-4802-4445-A4BF-BA4AD059E068}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projektleistung anlegen"), 13},
    {"{4524B3F9-7BFF-4561-BA16-77F889E7A2D4}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projektleistung löschen"), 13},
    {"{7129F5DD-7EC1-413C-9DC9-DF0931B70AEF}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projektleistung bearbeiten"), 13},
    {"{6F4CDD8E-3620-445A-8F89-E5582A75B693}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projektleistungen anzeigen"), 13},
    {"{6BB9538C-5631-48D5-A85B-E62340345F74}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Leistungskatalogseintrag erstellen"), 14},
    {"{3BC43A39-9083-4158-B64C-FB15127702BC}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Leistungskatalogseintrag löschen"), 14},
    {"{91E604EF-9766-453D-BD8B-1B091ED9961A}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Leistungskatalog bearbeiten"), 14},
    {"{330114F9-51D4-4BBB-98DC-113F6DCEC7D8}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Leistungskatalog anzeigen"), 14},
    {"{311C2F32-D3C4-4E2F-8BD6-77EA19BD632B}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Kundenauswahl anlegen"), 15},
    {"{0832ADB9-A6F8-410F-8650-6AD4943DA1F4}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Kundenauswahl löschen"), 15},
    {"{13675A0F-A8D2-49E7-B99C-4323CE1FF94D}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Kundenauswahl anzeigen"), 15},
    {"{6C7E6063-1121-4B96-8FA7-A18B8718C12B}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Textbaustein anlegen"), 16},
    {"{88725461-0E70-4731-AC24-B32F16A3B8BA}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Textbaustein löschen"), 16},
    {"{C9A59C70-9906-4D8C-8653-B0F24A935693}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Textbaustein bearbeiten"), 16},
    {"{4BABA7B8-0B1A-4054-A7B3-8006C0AE6D9A}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Textbausteine anzeigen"), 16},
    {"{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Zeitstempel nachtragen"), 17},
    {"{D05DD8A7-E73B-45F4-AE0D-598EB8E72A5E}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Zeitstempel ansehen"), 17},
    {"{C0065FAC-336C-4BC3-B332-0142E7CA2825}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Zeitstempel bearbeiten"), 17},
    {"{68EBCEC7-E92B-4BAF-9730-D43FBB64E437}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Zeitstempel löschen"), 17},
    {"{B2494F86-DA10-4332-8075-4BDAE0FB89C0}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Zeitstempel bearbeiten (nur Kommentar)"), 17},
    {"{2B9A3674-79DB-4292-8AB6-E76B36D0FF5B}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Zeiten anderer Mitarbeiter sehen"), 17},
    {"{EC8B5999-0B3F-4977-A0D3-775F32B126EF}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Zeitstempel anderer Mitarbeiter ändern"), 17},
    {"{C5BB8406-C60C-47AE-98AB-19E35C372FB3}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Zeitstempel anderer Mitarbeiter löschen"), 17},
};
// The steps name rights by position, so a row put in the middle would shift the numbers behind it
// and make the lists below mean other rights without any compile error. New rights belong at the
// end, and this count has to follow.
static_assert(std::size(DefaultRights) == 118);

// RowNo counts from 1 and must lie between 1 and 118, as nothing checks it here. RightRow(116),
// for instance, is DefaultRights[115], "Zeiten anderer Mitarbeiter sehen".
const TRightRow& RightRow(int RowNo)
{
    return DefaultRights[RowNo - 1];
}

// The rights of the default group "Basisrechte", as row numbers of DefaultRights
// ("Aufgaben anlegen" stands in it twice).
const int DefaultGroupRights[] = {
    20, 21, 22, 26, 27, 111, 112, 113, 114, 41, 42, 43, 44, 48, 49, 50, 51, 60, 33, 38, 74, 73, 71, 72,
    75, 80, 81, 82, 83, 84, 23, 24, 96, 97, 98, 99, 104, 105, 106, 85, 86, 87, 88, 103, 107, 108, 109,
    110, 48, 59, 58, 92, 95,
};
// The 53 entries name 52 different rights, because row 48 is listed twice. Each entry becomes its
// own row in usergrouprights with a new key, so the group gets two links to that right.
static_assert(std::size(DefaultGroupRights) == 53);

// The rights each step inserts (row numbers of DefaultRights).
const int RightsOfLevel50[] = {80, 82, 81};
// The four rights on work groups, whose tables are created by the same step.
const int RightsOfLevel56[] = {6, 7, 8, 9};
// Viewing clients and opening the client administration; level 50 has inserted the other three
// client rights.
const int RightsOfLevel58[] = {83, 84};
// The two update rights. This list is the whole content of level 63, so its outcome decides about
// the level.
const int RightsOfLevel63[] = {66, 67};
// The four rights on rights groups and the one for external reports. They have to be in the table
// before the same step builds the group that receives all rights.
const int RightsOfLevel71[] = {10, 11, 12, 13, 40};
// Invoices, project items, item catalogue, client selections, client notes,
// text phrases (groups 11 to 16), data import and export, archiving.
const int RightsOfLevel78[] = {85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99,
                               100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 68, 69, 32};

// A project type that level 71 adds; it is looked up by its fixed key, so a type that a user has
// renamed is not added again.
struct TProjectTypeRow {
    const char* Nr;
    const char* Name;
    // Stored unchanged in the column icon.
    int Icon;
};

// These rows carry no time of change; the step fills lastchange for them right after the insert.
const TProjectTypeRow ProjectTypesOfLevel71[] = {
    {"{88FC0F93-3F6B-48B9-B45C-926CB22E2F2D}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Akquise"), 156},
    {"{8A19357F-DFFA-4ECF-911C-D671AFF10A0F}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Fahrzeit"), 153},
    {"{D9E5F2A3-DD69-4CCB-BD47-FC645D950CC8}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Konzeption"), 22},
    {"{79C5640D-4ACA-4F9D-9A14-8498D3369C7F}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Service"), 129},
    {"{1EAA4DFE-98F5-4E0F-87D8-00EC467B1CFB}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projektmanagement"), 58},
};

// Key and name of a simple row, used for report groups and for document folders alike.
struct TNamedRow {
    // Only the folders go through KeyOrPlaceholder. The report groups convert the key directly, so
    // a row in ReportGroups needs a real key.
    const char* Nr;  // nullptr: the placeholder key
    const char* Name;
};

// Inserted by level 71 once it has made the table reportgroups.
const TNamedRow ReportGroups[] = {
    {"{53909961-65A0-459C-84B6-7CAD160F9ED4}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Allgemein")},
    {"{38C2A8D3-E5F3-4F12-8412-196A4DE73E80}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projekte")},
    {"{947C3554-920C-4EE5-821F-0A5EF64476D5}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Benutzer")},
    {"{121A6A1D-D29D-48E9-9101-A4117512C032}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Aufgaben")},
    {"{98CD5DDD-FCF6-4ED3-B685-E276993B60AB}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Historie")},
    {"{67A2CD2D-5B3E-4C93-BD5D-102E69D1EB60}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Kosten")},
};

// The first folder carries the placeholder key, which level 77 makes the default of
// documents.documentfolder_nr. Documents without a folder of their own thus end up in "Allgemein".
const TNamedRow DocumentFolders[] = {
    {nullptr, QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Allgemein")},
    {"{26FAD0CB-B65C-440F-906B-284DD9F62208}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Rechnungen")},
    {"{BDEBA3E1-D5A3-4EAF-A697-D1BE8D0D58CA}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Briefwechsel")},
    {"{F182E89D-F710-40D2-912D-677172F2A05C}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Informationen")},
    {"{2A292E51-E674-4B7E-A4D3-E4182C3EA574}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Dokumente")},
    {"{E569A260-651F-44AC-AD8B-50BC316FB123}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Verträge")},
};

// A unit of measure for catalogue items, such as "Kilometer" with the shortcut "km".
struct TItemUnitRow {
    const char* Nr;  // nullptr: the placeholder key
    const char* Name;
    // Has to fit the 8 characters that level 76 gives the column, in its translation too.
    const char* Shortcut;
};

// "Keine" comes first under the placeholder key, so a catalogue item without a unit still points
// at an existing row.
const TItemUnitRow ItemUnits[] = {
    {nullptr, QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Keine"), ""},
    {"{00486995-FF3F-4BE2-8825-F28362A7EFF0}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Kilometer"), QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "km")},
    {"{49602D9E-447C-4AD7-BE4A-9639F5C8CCD4}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Meilen"), QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "mi")},
    {"{194A12FC-A93C-4F52-B550-D778ED9C02C8}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Stunden"), QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Std.")},
    {"{8D949B17-80BF-4C1D-93CC-628B13D9A76F}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Stück"), QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Stk.")},
    {"{58C75C45-F520-472D-B2A1-0E0920EBACFA}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Liter"), QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Ltr.")},
    {"{37075C63-57F4-428C-98BF-0AF57D2CAABD}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Mannstunde"), QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "MS")},
    {"{F8880073-AC21-4105-BA2D-EE8CA878E237}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Manntag"), QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "MT")},
    {"{06A0600C-8E0F-420C-BA9D-D58B6C14704B}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Mannwoche"), QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "MW")},
    {"{6B69E71A-BCAF-4B2F-A9FA-7130BD27B75B}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Mannmonat"), QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "MM")},
    {"{3AF95BF7-9DF5-41F8-BB8E-9AC981363C31}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Mannjahr"), QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "MJ")},
};

// The same key as the row "Stunden" in ItemUnits. Both places have to agree, or the catalogue item
// that uses this constant points at a unit that does not exist.
const char* const UnitHoursNr = "{194A12FC-A93C-4F52-B550-D778ED9C02C8}";
// The same key as the row "Manntag" in ItemUnits, with the same need to agree.
const char* const UnitManDayNr = "{F8880073-AC21-4105-BA2D-EE8CA878E237}";

// A catalogue item together with the way it gets its key. InsertItemUnitsCatalogAndFolders turns
// KeyKind into the key and decides by it how an item that is already there is recognised.
struct TCatalogItemRow {
    // Placeholder takes the shared placeholder key, Fixed takes Nr, and New draws a fresh GUID on
    // insert. An item of kind New has no key to look for afterwards, so it is found by its name.
    enum TKey { Placeholder, Fixed, New };
    TKey KeyKind;
    // Read only for the kind Fixed; the rows of the other two kinds leave it at nullptr.
    const char* Nr;
    const char* Name;
    // Applied after translation, so that the upper case is made from the translated text.
    bool UpperCase;
    // Stored as itemnumber. It is no key: the number 1 occurs twice in the table below.
    int Number;
    const char* UnitNr;  // nullptr: the unit "Keine" (placeholder key)
};

// Items whose unit is not nullptr refer to ItemUnits by key, so the units are inserted before this
// table is worked through.
const TCatalogItemRow CatalogItems[] = {
    {TCatalogItemRow::Placeholder, nullptr, QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Freie Leistung"), false, 0, nullptr},
    {TCatalogItemRow::Fixed, "{ED4165EA-F4D2-45C3-AA70-1CEB89EB6B47}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Abrechnungszeitraum"), true, 1, UnitHoursNr},
    {TCatalogItemRow::New, nullptr, QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Fahrtkosten"), false, 2, nullptr},
    {TCatalogItemRow::New, nullptr, QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Servicepauschale"), false, 3, nullptr},
    {TCatalogItemRow::New, nullptr, QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Bearbeitungsgebühr"), false, 4, nullptr},
    {TCatalogItemRow::New, nullptr, QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Spesenpauschale"), false, 5, nullptr},
    {TCatalogItemRow::New, nullptr, QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Materialkosten"), false, 6, nullptr},
    {TCatalogItemRow::Fixed, "{DEF3E035-482C-4034-96F0-DE760BCCAC6D}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Tagessatz"), false, 7, UnitManDayNr},
    {TCatalogItemRow::Fixed, "{E54D1902-77EE-4194-A794-3EA2795810EC}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Projektpauschalpreis"), true, 1, nullptr},
};

// A task category. Its key is fixed, or the placeholder for "< keine >", so a category that a user
// has renamed or recoloured is found again and left alone.
struct TTaskCategoryRow {
    const char* Nr;  // nullptr: the placeholder key
    const char* Name;
    // Stored as a plain integer in the column color.
    int Color;
};

// "< keine >" needs the placeholder key, because level 82 points tasks without a category at
// exactly that key.
const TTaskCategoryRow TaskCategories[] = {
    {nullptr, QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "< keine >"), 0x1FFFFFFF},
    {"{52084A3F-EB70-4F76-B80C-F6EA584A15C3}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Eingang"), 0x52CCFF},
    {"{CF8787E0-1A06-4859-B730-87C26A9B938F}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Idee"), 0xDA9E76},
    {"{BA9FC322-C4CE-4337-8240-69F247206B2B}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Erledigen im Büro"), 0x5AF9FF},
    {"{7EF19DF3-2934-4CA5-96CC-205EE8BE5130}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Erledigen Zuhause"), 0x7ED287},
    {"{C71AC341-148E-44C2-ADDD-393CCFA12FA7}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Erledigen Unterwegs"), 0xD27C96},
    {"{0B1E6014-0F1D-4864-BFEA-C178DA2987BA}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Vielleicht/Irgendwann"), 0x5998F4},
    {"{3D1BE912-F794-45EF-87AB-1C5449B7400C}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Warte auf"), 0xE5686F},
    {"{6828AA00-FE61-4913-9929-866DCF702FCB}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Telefon"), 0xF95AFF},
    {"{F3001038-6067-4836-8FC5-386065D99073}", QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Daueraufgabe"), 0x76DA9E},
};

// Lets a row table say "the placeholder" with nullptr. The same function serves the row's own key
// and the unit a catalogue item refers to, so both sides arrive at the same value.
QString KeyOrPlaceholder(const char* Nr)
{
    return Nr ? QString::fromLatin1(Nr) : PlaceholderNr();
}

// ------------------------------------------------------------ column types

QString Txt(int Length)
{
    // Txt(40) gives the varchar name of the current database type followed by (40). The text is
    // used in DDL and also as the wanted type in HasType, so it has to look as the database itself
    // reports the type, apart from case and blanks.
    return SQLTypeVarchar + u'(' + QString::number(Length) + u')';
}

// A column name as DDL needs it: the reserved words are quoted.
QString Name(const QString& Column)
{
    // Compared in lower case, so "Comment" is quoted as well. Only these two words are known here:
    // a new column named by another reserved word has to be added, or its CREATE and ALTER
    // statements fail.
    const QString L = Column.toLower();
    return L == QLatin1String("text") || L == QLatin1String("comment") ? QuoteIdentifier(Column) : Column;
}

// Builds one entry of a column list, for CREATE TABLE as well as for ALTER TABLE.
// TypeAndAttributes may carry NULL, a default or a reference behind the type.
QString ColumnDef(const QString& Column, const QString& TypeAndAttributes)
{
    return Name(Column) + u' ' + TypeAndAttributes;
}

// The key column of a new table. The name does not pass through Name(), so it must not be a
// reserved word.
QString Key(const QString& Column)
{
    return Column + u' ' + SQLTypeGUID + QStringLiteral(" PRIMARY KEY");
}

// Asks the global database type on each call, so the answer follows the current connection.
bool IsSQLite()
{
    return CurrentDatabaseType == adtSQLite;
}

// SQLite cannot add a foreign key to an existing table; there it is declared
// with the column.
QString InlineReference(const QString& RefTable, const QString& RefColumn)
{
    // The text starts with a blank, because it is appended straight to a type: for clients and
    // client_nr it gives " REFERENCES clients(client_nr)". Elsewhere it is empty and ForeignKey
    // adds the constraint later. A new reference needs both calls, or one side of the databases
    // goes without it.
    return IsSQLite() ? QStringLiteral(" REFERENCES ") + RefTable + u'(' + RefColumn + u')' : QString();
}

// The time is fixed when this is called. Functions that keep the result in a variable give all
// their rows the same lastchange, even if the inserts take a while.
QString UtcNowSQL()
{
    return SQLDateTime(NowUTC());
}

// ------------------------------------------------------------ the statements of a step

class TLevelStep {
public:
    // Only a reference to the log is kept, so the list has to outlive the step object. RunStep
    // creates the object for a single step and takes both arguments from its caller.
    TLevelStep(TStringList& Log, bool Repeated) : FLog(Log), FRepeated(Repeated) {}

    // The database stood at the step's level before (see the top of the file).
    bool Repeated() const { return FRepeated; }

    // With the step log, without message.
    bool Exec(const QString& SQL, const QVariantList& Params = {})
    {
        // The result says whether the statement went through; the caller decides whether that
        // counts for the step. Values belong in Params, where they are bound to the question
        // marks, while names of tables and columns can only be put into the text.
        return ExecSQL(SQL, false, &FLog, nullptr, Params);
    }
    // With message and step log.
    bool ExecMsg(const QString& SQL, const QVariantList& Params = {})
    {
        // The steps use this form where the user should see a failure at once and not only find it
        // in the log.
        return ExecSQL(SQL, true, &FLog, nullptr, Params);
    }
    // Outcome ignored: neither message nor log.
    void Ignore(const QString& SQL)
    {
        // Meant for statements that are expected to fail on some databases, such as dropping an
        // index that was never there. Since nobody learns of a failure, it is no place for a
        // statement that a later one depends on.
        ExecSQL(SQL, false, nullptr);
    }

    // True when the query counts at least one row. The callers name the counted column anzahl; a
    // new query should keep to that.
    static bool Count(const QString& SQL, const QVariantList& Params = {})
    {
        return OpenSqlCheckCount(SQL, false, nullptr, Params);
    }

    // Works without a system catalogue and so for each database type: the query is simply tried.
    // Another error in opening it, a broken connection for instance, gives false as well, so false
    // does not prove that the table is missing.
    static bool TableExists(const QString& Table)
    {
        try {
            // The condition is never true, so no row is fetched, however large the table is.
            OpenSQL(QStringLiteral("select * from ") + Table + QStringLiteral(" where 1 = 0"), false);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // Asks the database anew on each call. That matters where a step adds or drops a column and
    // then asks again.
    static bool HasColumn(const QString& Table, const QString& Column)
    {
        return ColumnExists(Table, Column, nullptr);
    }

    // Whether the column is declared with Type (case and blanks aside); false
    // where the dialect gives no way to ask.
    static bool HasType(const QString& Table, const QString& Column, const QString& Type)
    {
        // Both queries return the type as the first field, which is the one read below.
        QString SQL;
        switch (CurrentDatabaseType) {
        case adtSQLite:
            SQL = QStringLiteral("select type from pragma_table_info(?) where lower(name) = lower(?)");
            break;
        // column_type contains the length, as in varchar(50). The column data_type would only say
        // varchar and could not tell a text of 40 characters from one of 80.
        case adtMySQL:
            SQL = QStringLiteral("select column_type as type from information_schema.columns "
                                 "where table_schema = database() and lower(table_name) = lower(?) "
                                 "and lower(column_name) = lower(?)");
            break;
        default:
            // Change then takes the type as different and runs the conversion again, also in a
            // repeated step.
            return false;
        }
        // The parameters stand in the order of the question marks, the table first and then the
        // column, in both queries.
        const auto DS = OpenSQL(SQL, false, nullptr, {Table, Column});
        const auto Plain = [](QString T) { return T.remove(u' ').toLower(); };
        // No row means that there is no such column, which counts as "not this type". For the
        // comparison "VARCHAR (50)" and "varchar(50)" both become varchar(50).
        return !DS->IsEmpty() && Plain(DS->Fields(0)->AsString()) == Plain(Type);
    }

    // Lets Index skip an index that is there already. Where the database type is not listed the
    // answer is false, and the CREATE INDEX is simply tried.
    static bool IndexExists(const QString& Table, const QString& Index)
    {
        switch (CurrentDatabaseType) {
        case adtSQLite:
            // SQLite keeps index names unique over the whole database, so the table is not part of
            // the question.
            return Count(QStringLiteral("select count(*) as anzahl from sqlite_master where type = 'index' "
                                        "and lower(name) = lower(?)"),
                         {Index});
        case adtMySQL:
            return Count(QStringLiteral("select count(*) as anzahl from information_schema.statistics "
                                        "where table_schema = database() and lower(table_name) = lower(?) "
                                        "and lower(index_name) = lower(?)"),
                         {Table, Index});
        case adtMSSQL:
        case adtMSSQLCS:
            // The index name comes first here, unlike in the query for MySQL; the parameter list
            // follows that order.
            return Count(QStringLiteral("select count(*) as anzahl from sys.indexes "
                                        "where name = ? and object_id = object_id(?)"),
                         {Index, Table});
        default:
            return false;
        }
    }

    // Level 74 uses this to leave finished keys alone. A column that is only one part of a
    // combined key counts as well.
    static bool IsPrimaryKeyColumn(const QString& Table, const QString& Column)
    {
        switch (CurrentDatabaseType) {
        case adtSQLite:
            // SQLite reports in pk the position of the column within the primary key, counted from
            // 1, and 0 for columns outside it.
            return Count(QStringLiteral("select count(*) as anzahl from pragma_table_info(?) "
                                        "where pk > 0 and lower(name) = lower(?)"),
                         {Table, Column});
        case adtMySQL:
            // MySQL gives the constraint of a primary key the fixed name PRIMARY, whatever name
            // was asked for.
            return Count(QStringLiteral("select count(*) as anzahl from information_schema.key_column_usage "
                                        "where table_schema = database() and lower(table_name) = lower(?) "
                                        "and lower(column_name) = lower(?) and constraint_name = 'PRIMARY'"),
                         {Table, Column});
        default:
            return false;
        }
    }

    // "adds": the column with its type and attributes, unless it exists.
    bool Add(const QString& Table, const QString& Column, const QString& TypeAndAttributes,
             bool WithMessage = false)
    {
        // Only the name is compared: a column of that name with another type is left as it is and
        // still counts as success.
        if (HasColumn(Table, Column))
            return true;
        // The keyword between table and column differs between the databases, so it comes from
        // SQLAddKeyword and not from the text here.
        const QString SQL = QStringLiteral("alter table ") + Table + u' ' + SQLAddKeyword + u' ' +
                            ColumnDef(Column, TypeAndAttributes);
        return WithMessage ? ExecMsg(SQL) : Exec(SQL);
    }

    // "ensures"
    bool Ensure(const QString& Table, const QString& Column, const QString& Type,
                const QString& Default = QString(), bool CreateIndex = false)
    {
        // Unlike Add, this takes the default as a separate piece of SQL text and can ask for an
        // index on the column. The default is written as it stands in a statement: 60 for a
        // number, but a GUID with its quotes.
        return AddColumnIfMissing(Table, Column, Type, Default, false, CreateIndex, &FLog);
    }

    // "changes": NULL allowed.
    bool Change(const QString& Table, const QString& Column, const QString& Type,
                const QString& Default = QString(), bool NotNull = false, bool WithLog = true)
    {
        // Level 68 shows the need: it changes projects.zeitkonto, which level 75 renames to
        // timeaccount. When level 68 is repeated later, the old name is gone, and without this
        // test the step would try to convert a column that no longer exists. On a first run a
        // missing column is not passed over in this way.
        if (FRepeated && (!HasColumn(Table, Column) || HasType(Table, Column, Type)))
            return true;
        // Level 74 switches the log off, because it does not count the outcome of its key changes.
        return ChangeColumnType(Table, Column, Type, Default, NotNull, WithLog ? &FLog : nullptr);
    }

    // "drops": a column that is gone already counts as dropped.
    bool Drop(const QString& Table, const QString& Column)
    {
        // Also makes a list of drops repeatable: what an earlier run has removed is passed over.
        if (!HasColumn(Table, Column))
            return true;
        return DropColumn(Table, Column, &FLog);
    }

    // "renames": done when only the new column is there, or in a repeated
    // step when neither is (a later step dropped it). A move that stopped
    // between adding the new column and dropping the old one is finished.
    bool Rename(const QString& Table, const QString& OldName, const QString& NewName, const QString& Type)
    {
        // All three names are put into lower case, so a new name written as "Blinking" is created
        // as blinking.
        const QString T = Table.toLower(), O = OldName.toLower(), N = NewName.toLower();
        // Both answers are taken before anything is changed; together they tell an untouched
        // column, a finished rename and a half-finished one apart.
        const bool HasOld = HasColumn(T, O);
        const bool HasNew = HasColumn(T, N);
        // An example for "neither" is NotAccountable: level 75 makes it from NichtVerrechenbar and
        // level 77 drops it. On a first run, neither column being there is not taken as done, and
        // the rename below is tried.
        if (!HasOld && (HasNew || FRepeated))
            return true;
        // The values are copied for all rows again, since it is unknown how far the earlier move
        // came. The old column is dropped only when the copy went through, as it may hold the only
        // complete set of values.
        if (HasOld && HasNew)
            return Exec(QStringLiteral("UPDATE %1 SET %2 = %3").arg(T, QuoteIdentifier(N), QuoteIdentifier(O))) &&
                   DropColumn(T, O, &FLog);
        return RenameColumn(T, O, N, Type, QString(), false, &FLog);  // keeps the column's indexes
    }

    bool CreateTable(const QString& Table, const QStringList& Columns, bool WithMessage = false)
    {
        // An existing table is not compared with Columns. Columns that it lacks have to be added
        // by Add or Ensure.
        if (TableExists(Table))
            return true;
        return CreateTableAnew(Table, Columns, WithMessage);
    }

    // Without the test for an existing table, so the caller must have checked or dropped it
    // before; otherwise the statement fails and the step with it, where the result counts.
    bool CreateTableAnew(const QString& Table, const QStringList& Columns, bool WithMessage = false)
    {
        // The entries of Columns are complete definitions from Key and ColumnDef and are only
        // joined here, so create table x (a, b) follows the order of the list.
        const QString SQL = QStringLiteral("create table ") + Table + QStringLiteral(" (") +
                            Columns.join(QStringLiteral(", ")) + u')';
        return WithMessage ? ExecMsg(SQL) : Exec(SQL);
    }

    // Drop (outcome ignored) and create, so that a leftover is replaced. A
    // repeated step keeps the table with its rows.
    bool RecreateTable(const QString& Table, const QStringList& Columns, bool WithMessage = true)
    {
        // By then the table may hold what users have entered since the level was first reached, so
        // it is created only if it is missing.
        if (FRepeated)
            return CreateTable(Table, Columns, WithMessage);
        // On a new database the drop fails because there is nothing to drop. If it fails for
        // another reason the table is still there, and the CREATE below fails and reports it.
        Ignore(QStringLiteral("drop table ") + Table);
        return CreateTableAnew(Table, Columns, WithMessage);
    }

    // Columns goes between the brackets as it is. An index of that name counts as done even if it
    // covers other columns, so a changed index needs a new name.
    bool Index(const QString& IndexName, const QString& Table, const QString& Columns, bool WithMessage = false)
    {
        if (IndexExists(Table, IndexName))
            return true;
        const QString SQL = QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(IndexName, Table, Columns);
        return WithMessage ? ExecMsg(SQL) : Exec(SQL);
    }

    // The databases want the table named in different ways, and the last form names the index
    // alone. The outcome is ignored, because older databases may never have had the index.
    void DropIndex(const QString& Table, const QString& IndexName)
    {
        switch (CurrentDatabaseType) {
        case adtAccess:
        case adtMSSQL:
        case adtMSSQLCS:
            Ignore(QStringLiteral("DROP INDEX %1.%2").arg(Table, IndexName));
            break;
        case adtMySQL:
            Ignore(QStringLiteral("DROP INDEX %1 ON %2").arg(IndexName, Table));
            break;
        default:
            Ignore(QStringLiteral("DROP INDEX %1").arg(IndexName));
            break;
        }
    }

    // On SQLite the reference was declared with the column (InlineReference).
    bool ForeignKey(const QString& Table, const QString& Column, const QString& RefTable, const QString& RefColumn)
    {
        // Nothing is left to do here, so success is reported; a false would hold the level of each
        // SQLite database.
        if (IsSQLite())
            return true;
        // The constraint is added without a name, so MySQL would accept the same one again under a
        // generated name. The check keeps a repeated run from piling up equal constraints.
        if (CurrentDatabaseType == adtMySQL &&
            Count(QStringLiteral("select count(*) as anzahl from information_schema.key_column_usage "
                                 "where table_schema = database() and lower(table_name) = lower(?) "
                                 "and lower(column_name) = lower(?) and lower(referenced_table_name) = lower(?)"),
                  {Table, Column, RefTable}))
            return true;
        return Exec(QStringLiteral("ALTER TABLE %1 ADD FOREIGN KEY (%2) REFERENCES %3(%4)")
                        .arg(Table, Column, RefTable, RefColumn));
    }

    // Inserts the row (SQL, Params) unless Table has one with Key in
    // KeyColumn; true when the row is there afterwards.
    bool InsertRow(const QString& Table, const QString& KeyColumn, const QString& Key, const QString& SQL,
                   const QVariantList& Params)
    {
        // Rows are looked up by key alone, so one whose storniert is set still counts as present
        // and is neither revived nor overwritten. Key serves only the lookup: the caller has to
        // pass it in Params as well, because the INSERT has its own question marks. Table and
        // KeyColumn go into the text directly and must be names from the code.
        if (Count(QStringLiteral("select count(*) as anzahl from ") + Table + QStringLiteral(" where ") + KeyColumn +
                      QStringLiteral(" = ?"),
                  {Key}))
            return true;
        return Exec(SQL, Params);
    }

    // One right of DefaultRights; a right that is there already is left as it is.
    bool InsertRight(int RowNo)
    {
        // RowNo is the position in DefaultRights, counted from 1.
        const TRightRow& R = RightRow(RowNo);
        const QString Nr = QString::fromLatin1(R.Nr);
        // Sets no lastchange; the steps fill it later with SetLastChange or an update of their
        // own. SetRight is the counterpart that overwrites name and group of an existing right.
        return InsertRow(QStringLiteral("rights"), QStringLiteral("right_nr"), Nr,
                         QStringLiteral("INSERT INTO rights (right_nr,rightname,rightsgroup) values(?,?,?)"),
                         {Nr, TrLevel(R.Name), R.Group});
    }

    // The size N is taken from the array, so the lists of rights need no count of their own. It
    // works only for real arrays, not for pointers.
    template <size_t N>
    bool InsertRights(const int (&Rows)[N])
    {
        // The insert stands before "&& Ok", so it runs even after an earlier one has failed. The
        // other way round the first failure would skip the rest. The step functions join their
        // results in the same order for the same reason.
        bool Ok = true;
        for (int RowNo : Rows)
            Ok = InsertRight(RowNo) && Ok;
        return Ok;
    }

    // Gives only rows without a time the current one, so real times of change survive a repeated
    // run. The column must exist already, and the outcome does not count.
    void SetLastChange(const QString& Table)
    {
        ExecMsg(QStringLiteral("update ") + Table + QStringLiteral(" set lastchange = :utcnow where lastchange is null"));
    }

private:
    TStringList& FLog;
    bool FRepeated;
};

// Runs a step behind its gate and records it.
template <typename F>
void RunStep(IDZProgress*& Progress, TStringList& Log, int Level, F Step)
{
    // When the level is not needed nothing is executed and nothing is recorded.
    if (!PatchStepNeeded(Progress, Level))
        return;
    // Asked once before the step starts, so that all its statements work from the same answer.
    TLevelStep S(Log, PatchLevelReachedBefore(Level));
    const bool Success = Step(S);
    // Called after failures too, with the flag and the log, so that they can be recorded. An
    // exception from the step passes by this line, and the level is then not recorded at all.
    FinishPatchStep(Level, Success, Log);
}

// ------------------------------------------------------------ rows of the steps

void InsertDefaultUserGroups(TLevelStep& S)
{
    // Creates the two groups and links them to their rights. It needs the rights of the step in
    // their table and the column usergroups.IsDefault, which is why level 71 calls it after both.
    const QString CountSQL = QStringLiteral(
        "select count(*) as anzahl from usergroups where groupname = ? or UserGroup_Nr = ?");
    // A group and a right are tied together by a row with a key of its own, so the database does
    // not refuse the same pair twice.
    const QString LinkSQL = QStringLiteral(
        "INSERT INTO usergrouprights (UserGroupRight_Nr,UserGroup_nr,Right_Nr) values(?,?,?)");

    // The fixed key identifies the group in each language and after a user has renamed it.
    const QString AllNr = QStringLiteral("{D57E371C-56A4-4EA4-8C6F-069A0C94F217}");
    const QString AllDescription = TrLevel(QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Alle verfügbaren Rechte"));
    // The links are written only together with a new group. A group that exists keeps the rights
    // that an administrator has given it or taken away.
    if (!S.Count(CountSQL, {AllDescription, AllNr})) {
        S.Exec(QStringLiteral("INSERT INTO usergroups (UserGroup_nr,groupname,description) values(?,?,?)"),
               {AllNr, TrLevel(QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Alle Rechte")), AllDescription});
        // The keys are collected first and the dataset is closed at the end of the block, so no
        // query is open on the connection while the inserts run.
        QStringList RightNrs;
        {
            // Rights that have been cancelled, with a date in storniert, are left out. The group
            // gets the rights that are in the table at this moment; those that level 78 inserts
            // later are not among them.
            auto DS = OpenSQL(QStringLiteral("select * from rights where storniert is null"), true);
            for (DS->First(); !DS->Eof(); DS->Next())
                RightNrs << DS->FieldByName(QStringLiteral("right_nr"))->AsString();
        }
        for (const QString& RightNr : RightNrs)
            S.Exec(LinkSQL, {NewGUIDString(), AllNr, RightNr});
    }

    // The group for standard users, with IsDefault set to 1 in its INSERT.
    const QString BasicNr = QStringLiteral("{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}");
    const QString BasicDescription = TrLevel(QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Minimale Rechte für Standardbenutzer"));
    if (!S.Count(CountSQL, {BasicDescription, BasicNr})) {
        S.Exec(QStringLiteral("INSERT INTO usergroups (UserGroup_nr,groupname,description,IsDefault) values(?,?,?,1)"),
               {BasicNr, TrLevel(QT_TRANSLATE_NOOP("KLFuncsPatchlevel", "Basisrechte")), BasicDescription});
        // The keys come from DefaultRights and not from the table, so a link can be written before
        // its right exists. Row 85 is an example: it belongs to this group, but level 78 inserts
        // the right itself.
        for (int RowNo : DefaultGroupRights)
            S.Exec(LinkSQL, {NewGUIDString(), BasicNr, QString::fromLatin1(RightRow(RowNo).Nr)});
    }
}

// The client for projects and documents that have none. It is inactive and has a date in
// storniert, so queries that ask for "storniert is null" pass over it while references still find
// it. The date is local time, lastchange is UTC. The column lastchange comes from level 70, so
// this cannot run earlier.
void InsertPlaceholderClient(TLevelStep& S)
{
    S.InsertRow(QStringLiteral("clients"), QStringLiteral("client_nr"), PlaceholderNr(),
                QStringLiteral("INSERT INTO clients (client_nr,active,storniert,lastchange) VALUES(?,0,") +
                    SQLDateTime(Now()) + QStringLiteral(",:utcnow) "),
                {PlaceholderNr()});
}

// The project for tasks that have none. It is its own parent, the mark by which level 80 tells
// main projects from subprojects. It also refers to the placeholder client, which level 72 has
// inserted, and where the database checks the foreign key that client has to exist first.
void InsertPlaceholderProject(TLevelStep& S)
{
    S.InsertRow(QStringLiteral("projects"), QStringLiteral("project_nr"), PlaceholderNr(),
                QStringLiteral("INSERT INTO projects (project_nr,parent_project_nr,storniert,lastchange,projectname,"
                               "projecttype_nr,client_nr) VALUES(?,?,") +
                    SQLDateTime(Now()) + u',' + UtcNowSQL() + QStringLiteral(",?,?,?) "),
                {PlaceholderNr(), PlaceholderNr(), QStringLiteral(""), QString::fromLatin1(NoProjectTypeNr),
                 PlaceholderNr()});
}

// Fills three tables of level 76. The units come first, because the catalogue items refer to them.
// Rows that are found are left untouched, so changed names and prices survive a repeat.
void InsertItemUnitsCatalogAndFolders(TLevelStep& S)
{
    const QString Utc = UtcNowSQL();
    // The key is worked out twice, for the lookup and for the INSERT, and both times from the same
    // table row.
    for (const TItemUnitRow& U : ItemUnits)
        S.InsertRow(QStringLiteral("itemunits"), QStringLiteral("itemunit_nr"), KeyOrPlaceholder(U.Nr),
                    QStringLiteral("INSERT INTO itemunits (itemunit_nr,itemunitname,shortcut,active,lastchange) "
                                   "values(?,?,?,1, ") + Utc + u')',
                    {KeyOrPlaceholder(U.Nr), TrLevel(U.Name), *U.Shortcut ? TrLevel(U.Shortcut) : QStringLiteral("")});

    // The name is translated before anything else, since both the stored text and the search for
    // items of kind New use the final form.
    for (const TCatalogItemRow& C : CatalogItems) {
        QString ItemName = TrLevel(C.Name);
        // "Abrechnungszeitraum" is stored as "ABRECHNUNGSZEITRAUM". QString changes umlauts too,
        // which a conversion limited to ASCII would leave.
        if (C.UpperCase)
            ItemName = ItemName.toUpper();
        QString Nr;
        // After this switch Nr is set for each kind, unless the item was found by name and the
        // loop has moved on.
        switch (C.KeyKind) {
        case TCatalogItemRow::Placeholder: Nr = PlaceholderNr(); break;
        case TCatalogItemRow::Fixed: Nr = QString::fromLatin1(C.Nr); break;
        case TCatalogItemRow::New:
            // A repeated run finds the item by its name and adds it only once.
            if (S.Count(QStringLiteral("select count(*) as anzahl from catalogitems where itemname = ?"), {ItemName}))
                continue;
            // The lookup in InsertRow can find nothing for a key just drawn, so the search by name
            // above is the only guard against doubles.
            Nr = NewGUIDString();
            break;
        }
        // The values that are the same for all items stand in the text; only key, name, number,
        // comment and unit are bound. Changing the column list means keeping both kinds of values
        // in step with it.
        S.InsertRow(QStringLiteral("catalogitems"), QStringLiteral("catalogitem_nr"), Nr,
                    QStringLiteral("INSERT INTO catalogitems (catalogitem_nr,itemname,itemnumber,comment,vatpercentage,"
                                   "itemunit_nr,accountable,active,price_payable,price_accountable,quantity,lastchange) "
                                   "values(?,?,?,?,-1,?,1,1,0,0,1, ") + Utc + u')',
                    {Nr, ItemName, C.Number, QStringLiteral(""), KeyOrPlaceholder(C.UnitNr)});
    }

    // Run before level 77 gives documents their folder column, so the folder that this column
    // refers to by default is there in time.
    for (const TNamedRow& F : DocumentFolders)
        S.InsertRow(QStringLiteral("documentfolders"), QStringLiteral("documentfolder_nr"), KeyOrPlaceholder(F.Nr),
                    QStringLiteral("INSERT INTO documentfolders (documentfolder_nr,foldername,lastchange) values(?,?,") +
                        Utc + u')',
                    {KeyOrPlaceholder(F.Nr), TrLevel(F.Name)});
}

void InsertTaskCategories(TLevelStep& S)
{
    const QString Utc = UtcNowSQL();
    for (const TTaskCategoryRow& C : TaskCategories)
        S.InsertRow(QStringLiteral("todocategory"), QStringLiteral("todocategory_nr"), KeyOrPlaceholder(C.Nr),
                    QStringLiteral("INSERT INTO todocategory (todocategory_nr,active,lastchange,categoryname,color) "
                                   "VALUES(?,1,") + Utc + QStringLiteral(",?,?) "),
                    {KeyOrPlaceholder(C.Nr), TrLevel(C.Name), C.Color});
}

// ------------------------------------------------------------ levels 50 to 76

bool Level50(TLevelStep& S)
{
    // The outcome is not counted: a right that could not be inserted does not hold the level back.
    S.InsertRights(RightsOfLevel50);
    // On SQLite the column added next already names the table clients, which is created only
    // further down. SQLite accepts a reference to a table that does not exist yet. The column has
    // to allow NULL, because existing projects have no client.
    const QString G = SQLTypeGUID, DT = SQLTypeDateTime;
    bool Ok = S.Add(QStringLiteral("projects"), QStringLiteral("client_nr"),
                    G + QStringLiteral(" NULL") + InlineReference(QStringLiteral("clients"), QStringLiteral("client_nr")));
    // Gets the column without a reference, and the loop at the end adds none for this table
    // either.
    Ok = S.Add(QStringLiteral("documentprojects"), QStringLiteral("client_nr"), G + QStringLiteral(" NULL")) && Ok;
    Ok = S.CreateTable(QStringLiteral("clients"),
                       {Key(QStringLiteral("client_nr")), ColumnDef("clientname", Txt(40)), ColumnDef("storniertvon_nr", G),
                        ColumnDef("ersteller_nr", G), ColumnDef("datum", DT + " NULL"), ColumnDef("info", SQLTypeMemo),
                        ColumnDef("active", SQLTypeBoolean), ColumnDef("vatid", Txt(11)), ColumnDef("clientreference", Txt(20)),
                        ColumnDef("clientid", SQLTypeInteger), ColumnDef("storniert", DT + " NULL")}) && Ok;
    // Empty outside SQLite, so the same column lists serve all databases.
    const QString ClientRef = InlineReference(QStringLiteral("clients"), QStringLiteral("client_nr"));
    Ok = S.CreateTable(QStringLiteral("contacts"),
                       {Key(QStringLiteral("contact_nr")), ColumnDef("client_nr", G + ClientRef), ColumnDef("name", Txt(50)),
                        ColumnDef("description", Txt(50)), ColumnDef("storniertvon_nr", G), ColumnDef("ersteller_nr", G),
                        ColumnDef("datum", DT), ColumnDef("info", SQLTypeMemo), ColumnDef("active", SQLTypeBoolean),
                        ColumnDef("phone1", Txt(40)), ColumnDef("phone2", Txt(40)), ColumnDef("fax", Txt(40)), ColumnDef("mobile", Txt(40)),
                        ColumnDef("email1", Txt(40)), ColumnDef("email2", Txt(40)), ColumnDef("address1", Txt(40)),
                        ColumnDef("address2", Txt(40)), ColumnDef("zip", Txt(10)), ColumnDef("city", Txt(40)), ColumnDef("state", Txt(40)),
                        ColumnDef("country", Txt(20)), ColumnDef("website", Txt(255)), ColumnDef("salutation", SQLTypeInteger),
                        ColumnDef("title", SQLTypeInteger), ColumnDef("contacttype", SQLTypeInteger), ColumnDef("storniert", DT)}) && Ok;
    Ok = S.CreateTable(QStringLiteral("notes"),
                       {Key(QStringLiteral("note_nr")), ColumnDef("client_nr", G + ClientRef), ColumnDef("project_nr", G),
                        ColumnDef("betreff", Txt(50) + " NULL"), ColumnDef("storniertvon_nr", G), ColumnDef("ersteller_nr", G),
                        ColumnDef("datum", DT + " NULL"), ColumnDef("text", SQLTypeMemo + " NULL"),
                        ColumnDef("storniert", DT + " NULL")}) && Ok;
    // Index and table are separate statements. If only the index fails, a repeat finds the table
    // and makes just the index.
    Ok = S.Index(QStringLiteral("notesclientIndex"), QStringLiteral("notes"), QStringLiteral("client_nr")) && Ok;
    Ok = S.Index(QStringLiteral("notesprojectIndex"), QStringLiteral("notes"), QStringLiteral("project_nr")) && Ok;
    // Comes last, because the other databases demand that clients and the column client_nr exist
    // before a constraint can name them.
    for (const char* T : {"projects", "notes", "contacts"})
        Ok = S.ForeignKey(QString::fromLatin1(T), QStringLiteral("client_nr"), QStringLiteral("clients"),
                          QStringLiteral("client_nr")) && Ok;
    return Ok;
}

// Only Access has work here; for the other database types the level is reached without a
// statement. The second change runs even when the first has failed, and both have to succeed for
// the level to count.
bool Level51(TLevelStep& S)
{
    if (CurrentDatabaseType != adtAccess)
        return true;
    // The values are carried over through a temporary column.
    bool Ok = S.Change(QStringLiteral("projects"), QStringLiteral("notifyonprogressrecepients"), Txt(255));
    Ok = S.Change(QStringLiteral("projects"), QStringLiteral("notifyonstatechangerecepients"), Txt(255)) && Ok;
    return Ok;
}

// The flag is created as a boolean here; level 68 turns it into an integer with the default 0.
bool Level53(TLevelStep& S)
{
    bool Ok = S.Add(QStringLiteral("projects"), QStringLiteral("notifyonquickreport"), SQLTypeBoolean);
    Ok = S.Add(QStringLiteral("projects"), QStringLiteral("notifyonquickreportrecepients"), Txt(255)) && Ok;
    return Ok;
}

// The default is part of the attributes, so it goes into the ALTER TABLE as it stands.
bool Level54(TLevelStep& S)
{
    return S.Add(QStringLiteral("templates"), QStringLiteral("pauschalpreis"), SQLTypeMoney + QStringLiteral(" default 0"));
}

// A row of usergrouprights ties one right to one group, and the two indexes serve the search from
// either side. The columns storniert and lastchange follow in level 70, so code that runs between
// the two levels must not use them.
bool Level55(TLevelStep& S)
{
    const QString G = SQLTypeGUID;
    bool Ok = S.CreateTable(QStringLiteral("usergrouprights"),
                            {Key(QStringLiteral("usergroupright_nr")), ColumnDef("right_nr", G), ColumnDef("usergroup_nr", G)});
    Ok = S.Index(QStringLiteral("usergrouprightsIndex"), QStringLiteral("usergrouprights"), QStringLiteral("usergroup_nr")) && Ok;
    Ok = S.Index(QStringLiteral("usergrouprights2Index"), QStringLiteral("usergrouprights"), QStringLiteral("right_nr")) && Ok;
    Ok = S.Add(QStringLiteral("usergroups"), QStringLiteral("description"), Txt(255)) && Ok;
    return Ok;
}

// workgroupusers joins users and work groups by their keys, without a foreign key. The rights are
// inserted between the tables and the new user column, but their outcome does not count.
bool Level56(TLevelStep& S)
{
    const QString G = SQLTypeGUID, DT = SQLTypeDateTime;
    bool Ok = S.CreateTable(QStringLiteral("workgroups"),
                            {Key(QStringLiteral("workgroup_nr")), ColumnDef("groupname", Txt(80)), ColumnDef("storniert", DT),
                             ColumnDef("icon", SQLTypeInteger), ColumnDef("description", Txt(255))});
    Ok = S.CreateTable(QStringLiteral("workgroupusers"),
                       {Key(QStringLiteral("workgroupuser_nr")), ColumnDef("user_nr", G), ColumnDef("workgroup_nr", G),
                        ColumnDef("storniert", DT)}) && Ok;
    S.InsertRights(RightsOfLevel56);
    Ok = S.Add(QStringLiteral("users"), QStringLiteral("kostenstelle"), Txt(20)) && Ok;
    return Ok;
}

// One list for both forms of the table, so that level 57 and level 66 cannot drift apart. The only
// difference is the key column in front.
QStringList PatchlogColumns(bool WithKey)
{
    QStringList C;
    if (WithKey)
        C << Key(QStringLiteral("patchlog_nr"));
    C << ColumnDef("date_created", SQLTypeDateTime) << ColumnDef("username", Txt(20)) << ColumnDef("oldpatchlevel", SQLTypeInteger)
      << ColumnDef("newpatchlevel", SQLTypeInteger) << ColumnDef("appname", Txt(80)) << ColumnDef("appversion", Txt(20))
      << ColumnDef("successfull", SQLTypeBoolean) << ColumnDef("errors", SQLTypeMemo);
    return C;
}

// The table starts without a key column here. Level 66 recognises this form by the missing
// patchlog_nr and replaces it.
bool Level57(TLevelStep& S)
{
    // Only a database without the table gets the older form.
    if (S.TableExists(QStringLiteral("patchlog")))
        return true;
    bool Ok = S.CreateTableAnew(QStringLiteral("patchlog"), PatchlogColumns(false));
    Ok = S.Index(QStringLiteral("PatchlogIndex"), QStringLiteral("patchlog"), QStringLiteral("date_created"), true) && Ok;
    return Ok;
}

// Works on columns from earlier levels: client_nr comes from level 50 and workgroupusers from
// level 56. The four indexes count, the two client rights do not.
bool Level58(TLevelStep& S)
{
    bool Ok = S.Index(QStringLiteral("workgroupusersuserIndex"), QStringLiteral("workgroupusers"), QStringLiteral("user_nr"), true);
    Ok = S.Index(QStringLiteral("wguuserworkgroupIndex"), QStringLiteral("workgroupusers"), QStringLiteral("workgroup_nr"), true) && Ok;
    Ok = S.Index(QStringLiteral("projectclientsIndex"), QStringLiteral("projects"), QStringLiteral("client_nr"), true) && Ok;
    Ok = S.Index(QStringLiteral("dpcIndex"), QStringLiteral("documentprojects"), QStringLiteral("client_nr"), true) && Ok;
    S.InsertRights(RightsOfLevel58);
    return Ok;
}

// Created as a boolean; level 68 changes the type to integer and level 75 the name to blinking.
bool Level59(TLevelStep& S)
{
    return S.Add(QStringLiteral("projects"), QStringLiteral("blinkend"), SQLTypeBoolean);
}

// Each of the three texts is added even when the one before failed, and a single failure is enough
// to keep the level from counting.
bool Level60(TLevelStep& S)
{
    bool Ok = true;
    for (const char* C : {"notifyonprogresstext", "notifyonquickreporttext", "notifyonstatechangetext"})
        Ok = S.Add(QStringLiteral("projects"), QString::fromLatin1(C), SQLTypeMemo) && Ok;
    return Ok;
}

// Level 57 already creates the table with this column, so there is work only for a patchlog that
// came from somewhere else.
bool Level62(TLevelStep& S)
{
    if (S.HasColumn(QStringLiteral("patchlog"), QStringLiteral("errors")))
        return true;
    // The wait is spent only when the ALTER TABLE really follows; the usual path has returned
    // before it.
    QThread::msleep(PatchEnginePauseMs);
    return S.Add(QStringLiteral("patchlog"), QStringLiteral("errors"), SQLTypeMemo);
}

// Unlike in levels 50, 56 and 58 the outcome of the inserts counts here, as the step does nothing
// else.
bool Level63(TLevelStep& S)
{
    return S.InsertRights(RightsOfLevel63);
}

// users.shortcut becomes text(50) through the column "temp". Each statement
// runs only when the one before succeeded; a repeated run goes on from the
// state an interrupted run left.
bool Level64(TLevelStep& S)
{
    // Its outcome is left out of the result; level 71 later changes the column to a text of 255
    // characters.
    S.Add(QStringLiteral("projecttypes"), QStringLiteral("description"), SQLTypeMemo, true);

    const QString Users = QStringLiteral("users");
    // Remembered before the first change, because the column temp tells whether an earlier run has
    // already started the move.
    const bool HasTemp = S.HasColumn(Users, QStringLiteral("temp"));
    // No temp and the right type mean that the move is complete. Without this test a repeated step
    // would move the column once more for nothing.
    if (S.Repeated() && !HasTemp && S.HasType(Users, QStringLiteral("shortcut"), Txt(50)))
        return true;
    // With temp already there the ALTER TABLE would fail on the double name, so it is skipped.
    if (!HasTemp &&
        !S.ExecMsg(QStringLiteral("alter table users add temp ") + Txt(50)))
        return false;
    // If shortcut is gone, an earlier run has dropped it and temp holds the only copy. The UPDATE
    // would then fail, so the work goes on with creating the new column.
    if (S.HasColumn(Users, QStringLiteral("shortcut"))) {
        if (!S.ExecMsg(QStringLiteral("UPDATE users SET TEMP = shortcut")))
            return false;
        // Reached only after a successful copy, because the drop destroys the original values.
        if (!S.ExecMsg(QStringLiteral("alter table users drop column shortcut")))
            return false;
    }
    // The && keeps the order: a failed UPDATE leaves temp in place, which still has the values.
    // Afterwards shortcut stands at the end of the table, so nothing may rely on column positions.
    return S.ExecMsg(QStringLiteral("alter table users add shortcut ") + Txt(50)) &&
           S.ExecMsg(QStringLiteral("UPDATE users SET shortcut = TEMP")) &&
           S.ExecMsg(QStringLiteral("alter table users drop column temp"));
}

// A patchlog without the key column is dropped and made anew, so the entries it held are not
// carried over.
bool Level66(TLevelStep& S)
{
    bool Ok = true;
    if (!S.HasColumn(QStringLiteral("patchlog"), QStringLiteral("patchlog_nr"))) {
        // Not counted itself: if the drop fails, the CREATE below fails on the existing table and
        // lowers the result.
        S.Exec(QStringLiteral("drop table patchlog "));
        Ok = S.CreateTableAnew(QStringLiteral("patchlog"), PatchlogColumns(true));
        // The index of level 57 went away together with the old table.
        Ok = S.Index(QStringLiteral("PatchlogIndex"), QStringLiteral("patchlog"), QStringLiteral("date_created")) && Ok;
    }
    // The last argument asks for an index on the new column.
    Ok = S.Ensure(QStringLiteral("history"), QStringLiteral("times_nr"), SQLTypeGUID, QString(), true) && Ok;
    return Ok;
}

// The indexes go first, because several databases refuse to drop a column that an index still
// uses.
bool Level67(TLevelStep& S)
{
    S.DropIndex(QStringLiteral("projects"), QStringLiteral("projectsidindex"));
    S.DropIndex(QStringLiteral("times"), QStringLiteral("timesidindex"));
    S.DropIndex(QStringLiteral("users"), QStringLiteral("usersidindex"));
    // Pairs of table and column. Most databases rewrite or lock the table for such a change, so
    // the order between the tables is free but each pair is its own statement.
    static const char* const Columns[][2] = {
        {"projects", "ProjectID"}, {"projects", "UserID"}, {"history", "UserID"}, {"history", "ProjectID"},
        {"todo", "UID"}, {"todo", "UserID"}, {"todo", "ProjectID"}, {"times", "UserID"}, {"times", "ProjectID"},
        {"users", "UserID"}, {"users", "ActiveProjectID"}, {"projects", "Finished"}, {"projects", "AddHistory"},
        {"users", "SingleUsermode"}, {"users", "UseRightsManager"}, {"users", "rechte"}, {"history", "AuftragNr"},
        {"history", "IsSystem"}, {"todo", "AuftragNr"}, {"todo", "Alarm"}, {"todo", "Permanent"},
    };
    for (const auto& C : Columns)
        S.Drop(QString::fromLatin1(C[0]), QString::fromLatin1(C[1]));
    // Leftover columns do no harm to the later steps, so the level counts even if a drop failed;
    // the failure stays in the log.
    return true;
}

// Brings the flags to one type, integer with the default 0, where some were created as booleans:
// projects.Blinkend by level 59, for example. The names are the old ones, since level 75 renames
// several of them only later. Level 72 can then copy PreisVonHauptprojekt into an integer column
// without converting it.
bool Level68(TLevelStep& S)
{
    static const char* const Columns[][2] = {
        {"system", "UsePassword"}, {"system", "IsDemoDB"}, {"users", "IsLoggedIn"}, {"users", "changepwonlogin"},
        {"users", "admin"}, {"clients", "active"}, {"contacts", "active"}, {"documents", "ProjectGlobal"},
        {"documents", "ShowInTimepanel"}, {"history", "System"}, {"projects", "visible"}, {"projects", "menuitem"},
        {"projects", "progressquery"}, {"projects", "angefangeneeinheit"}, {"projects", "submenu"},
        {"projects", "preisvonhauptprojekt"}, {"projects", "NotifyOnProgress"}, {"projects", "NotifyOnStateChange"},
        {"projects", "zeitkonto"}, {"projects", "teamprojekt"}, {"projects", "NichtVerrechenbar"},
        {"projects", "NotifyOnQuickReport"}, {"projects", "Blinkend"}, {"templates", "PreisVonHauptprojekt"},
        {"templates", "AngefangeneEinheit"}, {"templates", "NichtVerrechenbar"}, {"times", "nachtrag"},
        {"todo", "enabled"}, {"userprojects", "Menuitem"}, {"userprojects", "SubMenu"},
    };
    bool Ok = true;
    for (const auto& C : Columns)
        Ok = S.Change(QString::fromLatin1(C[0]), QString::fromLatin1(C[1]), SQLTypeInteger, QStringLiteral("0")) && Ok;
    return Ok;
}

// On a first run a leftover table of this name is replaced together with its rows.
bool Level69(TLevelStep& S)
{
    const QString G = SQLTypeGUID;
    return S.RecreateTable(QStringLiteral("reportpresets"),
                           {Key(QStringLiteral("ReportPreset_Nr")), ColumnDef("user_nr", G), ColumnDef("report_nr", G),
                            ColumnDef("filename", Txt(80)), ColumnDef("presetname", Txt(80)), ColumnDef("presets", SQLTypeMemo)});
}

// First adds the columns that record cancelling and changing, then fills them, then creates the
// tables whose names begin with sync.
bool Level70(TLevelStep& S)
{
    const QString G = SQLTypeGUID, DT = SQLTypeDateTime, I = SQLTypeInteger;
    bool Ok = true;
    // These four lack the column so far; others, such as workgroups from level 56, were created
    // with it.
    for (const char* T : {"rights", "usergrouprights", "userusergroups", "projectprogress"})
        Ok = S.Ensure(QString::fromLatin1(T), QStringLiteral("storniert"), DT, QString(), true) && Ok;
    // A table added to this list has to exist in a database of level 69, since both loops below
    // use it.
    static const char* const Tables[] = {
        "templates", "templategroups", "projecttypes", "times", "history", "todo", "projectprogress",
        "projects", "clients", "notes", "contacts", "userprojects", "documents", "documentprojects",
        "users", "rights", "workgroups", "workgroupusers", "usergroups", "usergrouprights", "userusergroups",
    };
    // The columns are finished for all tables before the first row is filled, so a failure in one
    // table does not stop the others.
    for (const char* T : Tables)
        Ok = S.Ensure(QString::fromLatin1(T), QStringLiteral("lastchange"), DT, QString(), true) && Ok;
    // Existing rows get the time of the upgrade as their first time of change.
    for (const char* T : Tables)
        S.SetLastChange(QString::fromLatin1(T));

    // From here on each table is followed by its indexes. Dropping a table has removed its indexes
    // as well, so on a first run they are all made again; a repeated step finds them by name.
    Ok = S.RecreateTable(QStringLiteral("syncdefs"),
                         {Key(QStringLiteral("syncdef_nr")), ColumnDef("tablename", Txt(50)), ColumnDef("fieldnames", SQLTypeMemo),
                          ColumnDef("lastchange", DT), ColumnDef("order_id", I)}) && Ok;
    Ok = S.RecreateTable(QStringLiteral("syncclients"),
                         {Key(QStringLiteral("syncclient_nr")), ColumnDef("clientdatabase_nr", G), ColumnDef("serverdatabase_nr", G),
                          ColumnDef("user_nr", G), ColumnDef("datum", DT), ColumnDef("params", SQLTypeMemo),
                          ColumnDef("IsActive", SQLTypeBoolean), ColumnDef("LastSyncDate", DT), ColumnDef("lastchange", DT),
                          ColumnDef("storniert", DT)}) && Ok;
    Ok = S.Index(QStringLiteral("SyncClientsUserIndex"), QStringLiteral("syncclients"), QStringLiteral("user_nr"), true) && Ok;
    // Each row refers to syncclients through syncclient_nr, for which an index is made below.
    Ok = S.RecreateTable(QStringLiteral("syncruns"),
                         {Key(QStringLiteral("syncrun_nr")), ColumnDef("syncclient_nr", G), ColumnDef("serverrun_id", I),
                          ColumnDef("serverdatabase_nr", G), ColumnDef("timestart", DT), ColumnDef("timeend", DT), ColumnDef("patchlevel", I),
                          ColumnDef("appname", Txt(80)), ColumnDef("appversion", Txt(20)), ColumnDef("errors", I), ColumnDef("warnings", I),
                          ColumnDef("syncmode", I), ColumnDef("outputfilename", Txt(255))}) && Ok;
    Ok = S.Index(QStringLiteral("SyncRunsServerIndex"), QStringLiteral("syncruns"), QStringLiteral("serverdatabase_nr"), true) && Ok;
    Ok = S.Index(QStringLiteral("SyncRunsClientIndex"), QStringLiteral("syncruns"), QStringLiteral("syncclient_nr"), true) && Ok;
    Ok = S.Index(QStringLiteral("SyncRunsTimeStartIndex"), QStringLiteral("syncruns"), QStringLiteral("timestart"), true) && Ok;
    Ok = S.Index(QStringLiteral("SyncRunsTimeEndIndex"), QStringLiteral("syncruns"), QStringLiteral("timeend"), true) && Ok;
    Ok = S.RecreateTable(QStringLiteral("syncitems"),
                         {Key(QStringLiteral("syncitem_nr")), ColumnDef("syncclient_nr", G), ColumnDef("tablename", Txt(50)),
                          ColumnDef("guid_nr", G), ColumnDef("lastchange", DT), ColumnDef("server", I), ColumnDef("result", I)}) && Ok;
    Ok = S.Index(QStringLiteral("SyncItemsSyncClientIndex"), QStringLiteral("syncitems"), QStringLiteral("syncclient_nr"), true) && Ok;
    // Refers to a row of syncruns by syncrun_nr, and to the changed row by the pair of tablename
    // and guid_nr.
    Ok = S.RecreateTable(QStringLiteral("synclog"),
                         {Key(QStringLiteral("synclog_nr")), ColumnDef("syncrun_nr", G), ColumnDef("tablename", Txt(50)),
                          ColumnDef("guid_nr", G), ColumnDef("datum", DT), ColumnDef("user_nr", G)}) && Ok;
    Ok = S.Index(QStringLiteral("SyncLogUserIndex"), QStringLiteral("synclog"), QStringLiteral("user_nr"), true) && Ok;
    return Ok;
}

// The numbered parts depend on each other: lastchange has to exist before it is filled, the report
// tables before their groups are inserted, the rights of part 6 before part 8 collects all rights,
// and IsDefault of part 7 before part 8 writes it. Only the changes to tables, columns and indexes
// count; the row inserts do not.
bool Level71(TLevelStep& S)
{
    const QString G = SQLTypeGUID, DT = SQLTypeDateTime;
    // 1.
    S.Exec(QStringLiteral("UPDATE rights set rightname = ? WHERE right_nr = ? "),
           {TrLevel(RightRow(116).Name), QString::fromLatin1(RightRow(116).Nr)});
    // 2.
    bool Ok = S.Ensure(QStringLiteral("system"), QStringLiteral("lastchange"), DT, QString(), true);
    // Added without a value, because a default could not give each database a key of its own.
    Ok = S.Ensure(QStringLiteral("system"), QStringLiteral("system_nr"), G, QString(), true) && Ok;
    S.SetLastChange(QStringLiteral("system"));
    // The GUID is drawn once and goes into the rows that have no key yet. A database that has its
    // key keeps it when the step is repeated.
    S.ExecMsg(QStringLiteral("update system set system_nr = ? where system_nr is null"), {NewGUIDString()});
    Ok = S.Ensure(QStringLiteral("system"), QStringLiteral("datainfoext"), SQLTypeBlob) && Ok;
    // 3.
    Ok = S.Change(QStringLiteral("times"), QStringLiteral("comment"), SQLTypeMemo) && Ok;
    // From here on single columns of users and projecttypes are brought up to date; none of them
    // depends on another.
    Ok = S.Ensure(QStringLiteral("users"), QStringLiteral("HasReporting"), SQLTypeBoolean) && Ok;
    Ok = S.Ensure(QStringLiteral("users"), QStringLiteral("SendEmailReportsTo"), Txt(200)) && Ok;
    // Level 64 has created this as a memo; from here on it is limited to 255 characters.
    Ok = S.Change(QStringLiteral("projecttypes"), QStringLiteral("description"), Txt(255)) && Ok;
    // 4.
    Ok = S.RecreateTable(QStringLiteral("reports"),
                         {Key(QStringLiteral("report_nr")), ColumnDef("reportname", Txt(80)), ColumnDef("description", SQLTypeMemo),
                          ColumnDef("filename", Txt(255)), ColumnDef("securitylevel", SQLTypeInteger), ColumnDef("storniert", DT),
                          ColumnDef("lastchange", DT)}) && Ok;
    // Has to exist before the loop over ReportGroups fills it.
    Ok = S.RecreateTable(QStringLiteral("reportgroups"),
                         {Key(QStringLiteral("reportgroup_nr")), ColumnDef("groupname", Txt(80)),
                          ColumnDef("description", SQLTypeMemo), ColumnDef("storniert", DT), ColumnDef("lastchange", DT)}) && Ok;
    // Ties reports to report groups, a report to as many groups as it has rows here. A link counts
    // as visible unless the INSERT says otherwise.
    Ok = S.RecreateTable(QStringLiteral("reportreportgroups"),
                         {Key(QStringLiteral("reportreportgroup_nr")), ColumnDef("report_nr", G), ColumnDef("reportgroup_nr", G),
                          ColumnDef("visible", SQLTypeBoolean + " default 1"), ColumnDef("storniert", DT),
                          ColumnDef("lastchange", DT)}) && Ok;
    // One index for each direction, from the group to its reports and from the report to its
    // groups.
    Ok = S.Index(QStringLiteral("ReportReportGroupsIndex"), QStringLiteral("reportreportgroups"), QStringLiteral("reportgroup_nr"), true) && Ok;
    Ok = S.Index(QStringLiteral("ReportReportGroups2Index"), QStringLiteral("reportreportgroups"), QStringLiteral("report_nr"), true) && Ok;
    // The same kind of link between reports and work groups, again with an index for either side.
    Ok = S.RecreateTable(QStringLiteral("reportworkgroups"),
                         {Key(QStringLiteral("reportworkgroup_nr")), ColumnDef("report_nr", G), ColumnDef("workgroup_nr", G),
                          ColumnDef("storniert", DT), ColumnDef("lastchange", DT)}) && Ok;
    Ok = S.Index(QStringLiteral("ReportWorkgroupsIndex"), QStringLiteral("reportworkgroups"), QStringLiteral("Workgroup_Nr"), true) && Ok;
    Ok = S.Index(QStringLiteral("ReportWorkgroups2Index"), QStringLiteral("reportworkgroups"), QStringLiteral("Report_Nr"), true) && Ok;
    // The INSERT names only key and group name, so the rows start without a time of change.
    for (const TNamedRow& R : ReportGroups)
        S.InsertRow(QStringLiteral("reportgroups"), QStringLiteral("ReportGroup_nr"), QString::fromLatin1(R.Nr),
                    QStringLiteral("INSERT INTO reportgroups (ReportGroup_nr,groupname) values(?,?)"),
                    {QString::fromLatin1(R.Nr), TrLevel(R.Name)});
    // Gives the rows just inserted their time. On a repeat only rows that still have none are
    // touched.
    S.SetLastChange(QStringLiteral("reportgroups"));
    // 5.
    for (const TProjectTypeRow& P : ProjectTypesOfLevel71)
        S.InsertRow(QStringLiteral("projecttypes"), QStringLiteral("projecttype_nr"), QString::fromLatin1(P.Nr),
                    QStringLiteral("INSERT INTO projecttypes (projecttype_nr,typename,icon) values(?,?,?)"),
                    {QString::fromLatin1(P.Nr), TrLevel(P.Name), P.Icon});
    // Needed for the same reason as with the report groups; the column itself comes from level 70.
    S.SetLastChange(QStringLiteral("projecttypes"));
    // 6.
    S.InsertRights(RightsOfLevel71);
    // InsertRight leaves lastchange empty, also in the levels before, so this covers those rights
    // too.
    S.SetLastChange(QStringLiteral("rights"));
    // 7.
    Ok = S.Ensure(QStringLiteral("workgroups"), QStringLiteral("IsDefault"), SQLTypeBoolean, QStringLiteral("0"), true) && Ok;
    // Has to be in place before InsertDefaultUserGroups, whose second INSERT names the column.
    Ok = S.Ensure(QStringLiteral("usergroups"), QStringLiteral("IsDefault"), SQLTypeBoolean, QStringLiteral("0"), true) && Ok;
    // 8.
    InsertDefaultUserGroups(S);
    // 9.
    for (const char* T : {"usergroups", "usergrouprights", "userusergroups"})
        S.SetLastChange(QString::fromLatin1(T));
    // The groups and their links are not part of this result.
    return Ok;
}

// Replaces empty client references by the placeholder and moves prices into the newer columns.
bool Level72(TLevelStep& S)
{
    // The client has to be there before the updates point at it: level 50 has put a foreign key on
    // projects.client_nr, and a database that checks it would refuse the update.
    InsertPlaceholderClient(S);
    S.ExecMsg(QStringLiteral("UPDATE projects set client_nr = ? where client_nr is null"), {PlaceholderNr()});
    // This table has no foreign key, but it gets the same placeholder so that both tables can be
    // joined with clients alike.
    S.ExecMsg(QStringLiteral("UPDATE documentprojects set client_nr = ? where client_nr is null"), {PlaceholderNr()});

    // A Stundensatz of 80 becomes a BillingUnit of 60 with a PricePerBillingUnit of 80. The unit
    // is set together with the price, since a price has a meaning only for its unit.
    bool Ok = S.Ensure(QStringLiteral("users"), QStringLiteral("BillingUnit"), SQLTypeInteger, QStringLiteral("60"), true);
    Ok = S.Ensure(QStringLiteral("users"), QStringLiteral("PricePerBillingUnit"), SQLTypeMoney, QStringLiteral("0"), true) && Ok;
    // A repeated run finds the old column dropped and the values moved.
    if (S.HasColumn(QStringLiteral("users"), QStringLiteral("Stundensatz")) &&
        S.ExecMsg(QStringLiteral("UPDATE users set BillingUnit = 60, PricePerBillingUnit = Stundensatz")))
        Ok = S.Drop(QStringLiteral("users"), QStringLiteral("Stundensatz")) && Ok;

    // The same move for both tables, each judged by its own old column, so an interruption between
    // the two is picked up at the second.
    for (const char* T : {"projects", "templates"}) {
        const QString Table = QString::fromLatin1(T);
        // The new column must exist before the copy; for rows that are added later the default is
        // 0.
        Ok = S.Ensure(Table, QStringLiteral("GetPriceFrom"), SQLTypeInteger, QStringLiteral("0"), true) && Ok;
        // The column is dropped only behind a successful UPDATE. Once it is gone the copy is
        // skipped, and values set since then in GetPriceFrom are not overwritten.
        if (S.HasColumn(Table, QStringLiteral("PreisVonHauptprojekt")) &&
            S.ExecMsg(QStringLiteral("UPDATE ") + Table + QStringLiteral(" set GetPriceFrom = PreisVonHauptprojekt")))
            Ok = S.Drop(Table, QStringLiteral("PreisVonHauptprojekt")) && Ok;
    }

    // Three tables of level 71; rows that came without a time of change get one here.
    for (const char* T : {"reportreportgroups", "reportgroups", "reports"})
        S.SetLastChange(QString::fromLatin1(T));
    return Ok;
}

// Doubles the length that level 50 gave clientname, from 40 to 80 characters.
bool Level73(TLevelStep& S)
{
    bool Ok = S.Change(QStringLiteral("clients"), QStringLiteral("clientname"), Txt(80));
    Ok = S.Ensure(QStringLiteral("contacts"), QStringLiteral("imported"), SQLTypeBoolean) && Ok;
    return Ok;
}

// The key columns become NOT NULL primary keys. A key that is the primary key
// already is left as it is (re-making it would drop the indexes on it, and the
// foreign keys that point at it forbid it); SQLite cannot add a primary key to
// a table.
bool Level74(TLevelStep& S)
{
    // Fails where the table does not exist, which is no error here.
    S.Ignore(QStringLiteral("drop table tasks "));
    S.Ignore(QStringLiteral("UPDATE projects set GetPriceFrom = 0 where GetPriceFrom <= 0"));
    // For Access the step ends here, before indexes or keys are touched.
    if (CurrentDatabaseType == adtAccess)
        return true;
    // Table, old index on the key, and key column. The five tables are treated alike.
    static const char* const Keys[][3] = {
        {"users", "usersindex", "user_nr"}, {"projects", "projectsindex", "project_nr"},
        {"times", "timesindex", "times_nr"}, {"todo", "todoindex", "todo_nr"},
        {"history", "historyindex", "history_nr"},
    };
    // The quotes are part of the value, because Change takes the default as SQL text.
    const QString ZeroKey = u'\'' + NumberedGUID(0) + u'\'';
    // The tables are independent of each other: a failure with one key does not keep the loop from
    // the next.
    for (const auto& K : Keys) {
        const QString Table = QString::fromLatin1(K[0]), Column = QString::fromLatin1(K[2]);
        // The old index becomes needless, since a primary key brings an index of its own, and it
        // could stand in the way of changing the column.
        S.DropIndex(Table, QString::fromLatin1(K[1]));
        // The index above is dropped even for a key that is then passed over.
        if (IsSQLite() || S.IsPrimaryKeyColumn(Table, Column))
            continue;
        // A primary key needs a column that forbids NULL, so it is added only when the change went
        // through. WithLog is false here, while the ALTER TABLE below it does write to the log.
        if (S.Change(Table, Column, SQLTypeGUID, ZeroKey, true, false))
            S.Exec(QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (%2)").arg(Table, Column));
    }
    // The outcome of the keys does not decide about the level.
    return true;
}

// Gives columns with German names their English ones. The renames count for the result; the drops,
// updates and type changes in between do not.
bool Level75(TLevelStep& S)
{
    const QString G = SQLTypeGUID, DT = SQLTypeDateTime, Memo = SQLTypeMemo, I = SQLTypeInteger;
    bool Ok = true;
    // Takes Ok by reference, so the many calls below need no "&& Ok" of their own. Type has to be
    // the type the new column should have: a database that renames by way of a new column creates
    // it with exactly this type.
    auto R = [&](const char* Table, const char* Old, const char* New, const QString& Type) {
        Ok = S.Rename(QString::fromLatin1(Table), QString::fromLatin1(Old), QString::fromLatin1(New), Type) && Ok;
    };
    // The same rename for each table that records who created a row.
    auto Creator = [&](const char* Table) { R(Table, "ersteller_nr", "creator_nr", G); };

    // In these four tables datum is the time of creation, so it becomes date_created.
    for (const char* T : {"clients", "contacts", "documentprojects", "documents"}) {
        Creator(T);
        R(T, "datum", "date_created", DT);
    }
    R("contacts", "info", "comment", Memo);
    // Here it is description that becomes comment, while contacts uses info for it.
    R("documents", "description", "comment", Memo);
    R("documents", "passwort", "password", Txt(80));
    R("documents", "CheckedOutVon_Nr", "CheckedOutBy_Nr", G);

    Creator("history");
    // history has both dates, so erstelltdatum takes the name date_created and datum becomes
    // itemdate. Swapping the two would exchange their meaning.
    R("history", "erstelltdatum", "date_created", DT);
    R("history", "datum", "itemdate", DT);
    // Comes after the renames, because it uses the new names. Old entries without a creator get
    // the user they belong to.
    S.ExecMsg(QStringLiteral("update history set creator_nr = user_nr, lastchange = :utcnow where creator_nr is null"));
    // In the same way the date of the entry stands in where no time of creation is known.
    S.ExecMsg(QStringLiteral("update history set date_created = itemdate, lastchange = :utcnow where date_created is null"));
    S.Drop(QStringLiteral("history"), QStringLiteral("Minuten"));

    Creator("notes");
    R("notes", "datum", "date_created", DT);
    // The rename also widens the text from the 50 characters of level 50 to 80.
    R("notes", "betreff", "subject", Txt(80));
    for (const char* T : {"projecttypes", "templategroups"}) {
        Creator(T);
        R(T, "erstelltdatum", "date_created", DT);
    }
    R("synclog", "datum", "date_created", DT);

    R("times", "datum", "itemdate", DT);
    // An integer, because level 68 has already turned nachtrag from its former type into one.
    R("times", "nachtrag", "manualentry", I);
    S.Drop(QStringLiteral("times"), QStringLiteral("teilprojekt"));

    Creator("todo");
    R("todo", "datum", "itemdate", DT);
    S.Drop(QStringLiteral("todo"), QStringLiteral("ErstellerID"));

    // Both have erstelltdatum and a creator, so they are treated like the project types above.
    for (const char* T : {"userprojects", "userrights"}) {
        Creator(T);
        R(T, "erstelltdatum", "date_created", DT);
    }
    R("userprojects", "ZuletztAktiviert", "LastStarted", DT);
    R("syncclients", "datum", "date_created", DT);
    R("projectprogress", "datum", "itemdate", DT);

    Creator("projects");
    R("projects", "erstelltdatum", "date_created", DT);
    // Level 80 uses the new column to number subprojects.
    R("projects", "teilprojekt", "subprojectorder", I);
    R("projects", "Auftragnummer", "projectnumber", Txt(20));
    R("projects", "zeitkonto", "timeaccount", I);
    R("projects", "teamprojekt", "teamproject", I);
    R("projects", "abrechnungseinheit", "billingunit", I);
    R("projects", "PreisProEinheit", "priceperbillingunit", SQLTypeMoney);
    // The money columns are given the same type here that level 54 used for
    // templates.pauschalpreis.
    R("projects", "PauschalPreis", "flatrateprice", SQLTypeMoney);
    R("projects", "AngefangeneEinheit", "AccountPartialBillingUnit", I);
    R("projects", "Blinkend", "Blinking", I);
    // Short-lived: level 77 turns the value into accountmode and drops the column.
    R("projects", "NichtVerrechenbar", "NotAccountable", I);

    R("system", "einstellungen", "settings", Memo);
    R("system", "LetztesBackup", "lastbackup", DT);
    // Columns that are gone already are passed over.
    for (const char* C : {"MostCurrentVersion", "datainfo", "Datenbankname"})
        S.Drop(QStringLiteral("system"), QString::fromLatin1(C));

    Creator("users");
    R("users", "erstelltdatum", "date_created", DT);
    R("users", "kostenstelle", "costcenter", Txt(20));
    R("users", "einstellungen", "settings", Memo);
    R("users", "Abrechnungsfaktor", "accountingfactor", SQLTypeFloat);
    // The lengths are those that levels 64 and 71 have set; a repeated step finds them right and
    // does nothing.
    S.Change(QStringLiteral("users"), QStringLiteral("shortcut"), Txt(50));
    S.Change(QStringLiteral("users"), QStringLiteral("SendEmailReportsTo"), Txt(200));
    R("users", "passwort", "password", Txt(80));
    S.Drop(QStringLiteral("users"), QStringLiteral("datum"));
    S.Drop(QStringLiteral("users"), QStringLiteral("Hauptprojekt_Nr"));
    // Only the renames have had a say in this.
    return Ok;
}

// Creates the tables for items, invoices, folders and reminders and then puts in their first rows.
// Nothing here is a foreign key: the columns ending in _nr refer to other tables by value only.
bool Level76(TLevelStep& S)
{
    const QString G = SQLTypeGUID, DT = SQLTypeDateTime, I = SQLTypeInteger, F = SQLTypeFloat,
                  M = SQLTypeMoney, Memo = SQLTypeMemo;
    // Passes on the wish for a message, so a table that cannot be created is shown to the user as
    // well as logged.
    auto Create = [&](const char* Table, const QStringList& Columns) {
        return S.CreateTable(QString::fromLatin1(Table), Columns, true);
    };
    // Does the same for indexes. Each call has to come after the Create of its table.
    auto Idx = [&](const char* Name, const char* Table, const char* Column) {
        return S.Index(QString::fromLatin1(Name), QString::fromLatin1(Table), QString::fromLatin1(Column), true);
    };
    bool Ok = Create("itemunits", {Key("itemunit_nr"), ColumnDef("itemunitname", Txt(80)), ColumnDef("shortcut", Txt(8)),
                                   ColumnDef("active", I), ColumnDef("date_created", DT), ColumnDef("creator_nr", G),
                                   ColumnDef("storniert", DT), ColumnDef("lastchange", DT)});
    // Refers to itemunits by itemunit_nr and to itemcategory, which is created further down;
    // without foreign keys that order does not matter.
    Ok = Create("catalogitems", {Key("catalogitem_nr"), ColumnDef("itemname", Txt(80)), ColumnDef("itemnumber", I),
                                 ColumnDef("comment", Memo), ColumnDef("vatpercentage", F), ColumnDef("itemcategory_nr", G),
                                 ColumnDef("itemunit_nr", G), ColumnDef("accountable", I), ColumnDef("active", I),
                                 ColumnDef("price_payable", M), ColumnDef("price_accountable", M), ColumnDef("quantity", F),
                                 ColumnDef("storniert", DT), ColumnDef("lastchange", DT)}) && Ok;
    Ok = Create("clientcategory", {Key("clientcategory_nr"), ColumnDef("categoryname", Txt(80)), ColumnDef("comment", Memo),
                                   ColumnDef("active", I), ColumnDef("storniert", DT), ColumnDef("lastchange", DT)}) && Ok;
    // Joins clients and their categories, so that one client can stand in several.
    Ok = Create("clientclientcategory", {Key("clientclientcategory_nr"), ColumnDef("client_nr", G),
                                         ColumnDef("clientcategory_nr", G), ColumnDef("storniert", DT), ColumnDef("lastchange", DT)}) && Ok;
    Ok = Idx("clientclientcategoryIndex", "clientclientcategory", "clientcategory_nr") && Ok;
    Ok = Create("clientselection", {Key("clientselection_nr"), ColumnDef("selectionname", Txt(80)), ColumnDef("comment", Memo),
                                    ColumnDef("selectioncount", I), ColumnDef("selectionguids", Memo), ColumnDef("date_created", DT),
                                    ColumnDef("creator_nr", G), ColumnDef("storniert", DT), ColumnDef("lastchange", DT)}) && Ok;
    Ok = Create("documentfolders", {Key("documentfolder_nr"), ColumnDef("foldername", Txt(80)), ColumnDef("comment", Memo),
                                    ColumnDef("parent_document_folder_nr", G), ColumnDef("date_created", DT),
                                    ColumnDef("creator_nr", G), ColumnDef("storniert", DT), ColumnDef("lastchange", DT)}) && Ok;
    Ok = Create("itemcategory", {Key("itemcategory_nr"), ColumnDef("itemcategoryname", Txt(80)), ColumnDef("date_created", DT),
                                 ColumnDef("creator_nr", G), ColumnDef("storniert", DT), ColumnDef("lastchange", DT)}) && Ok;
    // A reminder finds its object by the pair of tablename and guid_nr, so one table can serve
    // objects of different kinds.
    Ok = Create("reminders", {Key("reminder_nr"), ColumnDef("tablename", Txt(50)), ColumnDef("user_nr", G), ColumnDef("guid_nr", G),
                              ColumnDef("date_due", DT), ColumnDef("state", I), ColumnDef("comment", Memo), ColumnDef("date_created", DT),
                              ColumnDef("creator_nr", G), ColumnDef("storniert", DT), ColumnDef("lastchange", DT)}) && Ok;
    Ok = Idx("RemindersIndex", "reminders", "user_nr") && Ok;
    Ok = Idx("Reminders2Index", "reminders", "tablename") && Ok;
    // The column itemunit_nr is not here yet; level 80 adds it. The columns beginning with
    // daterange_ reappear on the invoice items, also from level 80.
    Ok = Create("projectitems", {Key("projectitem_nr"), ColumnDef("project_nr", G), ColumnDef("user_nr", G),
                                 ColumnDef("catalogitem_nr", G), ColumnDef("itemdate", DT), ColumnDef("projectitemname", Txt(200)),
                                 ColumnDef("comment", Memo), ColumnDef("location", Txt(40)), ColumnDef("accountable", I),
                                 ColumnDef("quantity", F), ColumnDef("price_accountable", M), ColumnDef("price_payable", M),
                                 ColumnDef("daterange_from", DT), ColumnDef("daterange_till", DT),
                                 ColumnDef("daterange_minutesneeded", I), ColumnDef("daterange_subprojects", I),
                                 ColumnDef("date_created", DT), ColumnDef("creator_nr", G), ColumnDef("storniert", DT),
                                 ColumnDef("lastchange", DT)}) && Ok;
    Ok = Idx("ProjectitemsIndex", "projectitems", "user_nr") && Ok;
    Ok = Idx("Projectitems2Index", "projectitems", "project_nr") && Ok;
    Ok = Create("invoices", {Key("invoice_nr"), ColumnDef("invoicedate", DT), ColumnDef("invoicename", Txt(80)),
                             ColumnDef("invoicenumber", Txt(20)), ColumnDef("invoicecomment", Memo), ColumnDef("date_due", DT),
                             ColumnDef("date_printed", DT), ColumnDef("date_payed", DT), ColumnDef("date_reminder", DT),
                             ColumnDef("client_nr", G), ColumnDef("project_nr", G), ColumnDef("total", M), ColumnDef("vat", M),
                             ColumnDef("hasvat", I), ColumnDef("comment", Memo), ColumnDef("contact_nr", G),
                             ColumnDef("shipping_contact_nr", G), ColumnDef("paymentterms", Txt(50)),
                             ColumnDef("templatename", Txt(50)), ColumnDef("date_created", DT), ColumnDef("creator_nr", G),
                             ColumnDef("storniert", DT), ColumnDef("lastchange", DT)}) && Ok;
    Ok = Idx("InvoicesIndex", "invoices", "client_nr") && Ok;
    // Points back at the project item and the catalogue item it came from, but has name, quantity
    // and price columns of its own, so it does not need their current values.
    Ok = Create("invoiceitems", {Key("invoiceitem_nr"), ColumnDef("itemdate", DT), ColumnDef("itemtext", Txt(200)),
                                 ColumnDef("invoice_nr", G), ColumnDef("itemunit_nr", G), ColumnDef("projectitem_nr", G),
                                 ColumnDef("catalogitem_nr", G), ColumnDef("quantity", F), ColumnDef("price", M), ColumnDef("total", M),
                                 ColumnDef("vat", M), ColumnDef("vatpercentage", F), ColumnDef("orderpos", I), ColumnDef("comment", Memo),
                                 ColumnDef("date_created", DT), ColumnDef("creator_nr", G), ColumnDef("storniert", DT),
                                 ColumnDef("lastchange", DT)}) && Ok;
    Ok = Idx("InvoiceitemsIndex", "invoiceitems", "invoice_nr") && Ok;
    // Comes last, as it needs three of the new tables. Its outcome is not part of the result.
    InsertItemUnitsCatalogAndFolders(S);
    return Ok;
}

// ------------------------------------------------------------ levels 77 to 82

bool Level77(TLevelStep& S)
{
    // Short names for the column types of the current database, as in the other long steps.
    const QString G = SQLTypeGUID, DT = SQLTypeDateTime, I = SQLTypeInteger, M = SQLTypeMoney,
                  Memo = SQLTypeMemo;
    // One time for all updates of the step, so that the rows it touched can be recognised by an
    // equal lastchange.
    const QString Utc = UtcNowSQL();
    const QString Clients = QStringLiteral("clients");
    // Makes room for one more character than level 50 allowed, 12 instead of 11.
    bool Ok = S.Change(Clients, QStringLiteral("vatid"), Txt(12));
    Ok = S.Ensure(Clients, QStringLiteral("hasvat"), I, QStringLiteral("1")) && Ok;
    Ok = S.Ensure(Clients, QStringLiteral("relationstate"), I, QStringLiteral("0")) && Ok;
    Ok = S.Ensure(Clients, QStringLiteral("relationcomment"), Memo) && Ok;
    Ok = S.Ensure(Clients, QStringLiteral("relationstatedate"), DT) && Ok;
    Ok = S.Ensure(Clients, QStringLiteral("keywords"), Txt(80)) && Ok;
    Ok = S.Ensure(Clients, QStringLiteral("BillingUnit"), I, QStringLiteral("60"), true) && Ok;
    Ok = S.Ensure(Clients, QStringLiteral("PricePerBillingUnit"), M, QStringLiteral("0"), true) && Ok;
    // On a first run the fields userdefined1 to userdefined10 follow only when the UPDATE went
    // through. A repeated step skips the UPDATE, so that billing units which users have set since
    // then stay, and still makes sure of the ten columns.
    if (S.Repeated() || S.Exec(QStringLiteral("UPDATE clients set BillingUnit = 60")))
        for (int N = 1; N <= 10; ++N)
            Ok = S.Ensure(Clients, QStringLiteral("userdefined%1").arg(N), Txt(40)) && Ok;

    Ok = S.Ensure(QStringLiteral("contacts"), QStringLiteral("birthday"), DT) && Ok;
    Ok = S.Ensure(QStringLiteral("contacts"), QStringLiteral("textualaddress"), Memo) && Ok;
    // Contacts without a value become active as well.
    if (!S.Repeated())
        S.ExecMsg(QStringLiteral("update contacts set active = 1, lastchange = ") + Utc +
                  QStringLiteral(" where active <> 1 or active is null"));

    // The block below turns notaccountable into accountmode and has to come after both columns are
    // settled.
    const QString Projects = QStringLiteral("projects");
    Ok = S.Ensure(Projects, QStringLiteral("AddTimestampMode"), I, QStringLiteral("0")) && Ok;
    Ok = S.Ensure(Projects, QStringLiteral("AddTimestampText"), Memo) && Ok;
    Ok = S.Ensure(Projects, QStringLiteral("archived"), DT) && Ok;
    // The default 2 is also the value that accountable projects get below, so new projects are
    // treated like them.
    Ok = S.Ensure(Projects, QStringLiteral("accountmode"), I, QStringLiteral("2")) && Ok;
    // The old column being there means that the values have not been moved yet. In a project with
    // notaccountable 0 accountmode becomes 2, and with 1 it becomes 0; a row with NULL is caught
    // by neither update and keeps what it has.
    if (S.HasColumn(Projects, QStringLiteral("notaccountable"))) {
        S.ExecMsg(QStringLiteral("update projects set accountmode = 2, lastchange = ") + Utc +
                  QStringLiteral(" where notaccountable = 0"));
        S.ExecMsg(QStringLiteral("update projects set accountmode = 0, lastchange = ") + Utc +
                  QStringLiteral(" where notaccountable = 1"));
        // Must follow both updates, which read this column.
        Ok = S.Drop(Projects, QStringLiteral("notaccountable")) && Ok;
    }

    Ok = S.Ensure(QStringLiteral("projecttypes"), QStringLiteral("active"), I, QStringLiteral("1")) && Ok;
    // Has no condition and so touches each row, which is why a repeated step must not run it:
    // types that users have switched off would come back.
    if (!S.Repeated())
        S.ExecMsg(QStringLiteral("update projecttypes set active = 1, lastchange = ") + Utc);

    const QString Times = QStringLiteral("times");
    for (const char* C : {"creator_nr", "projectitem_nr", "invoiceitem_nr"})
        Ok = S.Ensure(Times, QString::fromLatin1(C), G) && Ok;
    // The default covers rows to come, the update below the existing ones.
    Ok = S.Ensure(Times, QStringLiteral("state"), I, QStringLiteral("0")) && Ok;
    if (!S.Repeated())
        S.ExecMsg(QStringLiteral("update times set state = 0, lastchange = ") + Utc);
    Ok = S.Drop(Times, QStringLiteral("parent_project_nr")) && Ok;
    // Supports finding the times of a task.
    Ok = S.Index(QStringLiteral("timestodoIndex"), Times, QStringLiteral("todo_nr"), true) && Ok;

    Ok = S.Ensure(QStringLiteral("todo"), QStringLiteral("date_created"), DT) && Ok;
    Ok = S.Drop(QStringLiteral("todo"), QStringLiteral("parent_project_nr")) && Ok;
    Ok = S.Drop(QStringLiteral("history"), QStringLiteral("parent_project_nr")) && Ok;

    // The user columns added here include active, which EnsureBuiltInUsers sets only when it finds
    // it.
    const QString Users = QStringLiteral("users");
    Ok = S.Ensure(Users, QStringLiteral("PricePerBillingUnitInternal"), M, QStringLiteral("0"), true) && Ok;
    Ok = S.Ensure(Users, QStringLiteral("active"), I, QStringLiteral("1")) && Ok;
    Ok = S.Ensure(Users, QStringLiteral("activetodo_nr"), G) && Ok;
    Ok = S.Ensure(Users, QStringLiteral("lastactivetodo_nr"), G) && Ok;
    // Would reactivate users who have been switched off since, hence only on a first run.
    if (!S.Repeated())
        S.ExecMsg(QStringLiteral("update users set active = 1, lastchange = ") + Utc);

    Ok = S.Ensure(QStringLiteral("system"), QStringLiteral("userfields"), Memo) && Ok;
    // The numbering of invoices starts at 1.
    Ok = S.Ensure(QStringLiteral("system"), QStringLiteral("invoice_next_number"), I, QStringLiteral("1")) && Ok;

    Ok = S.Ensure(QStringLiteral("documents"), QStringLiteral("documentfolder_nr"), G,
                  u'\'' + PlaceholderNr() + u'\'') && Ok;
    // Touches only documents without a folder, so it may run in a repeated step too. It covers
    // rows that got no value from the default of the new column.
    S.ExecMsg(QStringLiteral("update documents set documentfolder_nr = ?, lastchange = ") + Utc +
                  QStringLiteral(" where documentfolder_nr is null"),
              {PlaceholderNr()});
    return Ok;
}

// The inserts count here, so a right that is missing keeps the level from being reached, and the
// repeat then adds only what is lacking. The update afterwards is needed because InsertRight
// writes no time of change.
bool Level78(TLevelStep& S)
{
    const bool Ok = S.InsertRights(RightsOfLevel78);
    S.ExecMsg(QStringLiteral("update rights set lastchange = ") + UtcNowSQL() + QStringLiteral(" where lastchange is null"));
    return Ok;
}

// Creates the table for text phrases. In the column list shortcut is limited to 5 characters.
bool Level79(TLevelStep& S)
{
    const QString DT = SQLTypeDateTime, I = SQLTypeInteger;
    bool Ok = S.CreateTable(QStringLiteral("textphrases"),
                            {Key(QStringLiteral("textphrase_nr")), ColumnDef("shortcut", Txt(5)),
                             ColumnDef("textphrase", SQLTypeMemo), ColumnDef("groupid", I), ColumnDef("active", I), ColumnDef("isglobal", I),
                             ColumnDef("date_created", DT), ColumnDef("creator_nr", SQLTypeGUID), ColumnDef("storniert", DT),
                             ColumnDef("lastchange", DT)},
                            true);
    Ok = S.Ensure(QStringLiteral("system"), QStringLiteral("DBLanguageID"), I) && Ok;
    // Records the language in force at the first upgrade. A repeat under another language must not
    // change it, as the rows already in the database were named in the first one.
    if (!S.Repeated())
        S.ExecMsg(QStringLiteral("update system set DBLanguageID = %1").arg(CurrentLanguageID(7)));
    return Ok;
}

// Gives the project items their unit and the invoice items the fields for a range of dates.
bool Level80(TLevelStep& S)
{
    const QString G = SQLTypeGUID, DT = SQLTypeDateTime, I = SQLTypeInteger;
    bool Ok = S.Ensure(QStringLiteral("projectitems"), QStringLiteral("itemunit_nr"), G);
    const QString Items = QStringLiteral("invoiceitems");
    // The other four fields have the names and types they have in projectitems since level 76;
    // this one names the project whose times are meant.
    Ok = S.Ensure(Items, QStringLiteral("daterange_project_nr"), G) && Ok;
    Ok = S.Ensure(Items, QStringLiteral("daterange_from"), DT) && Ok;
    Ok = S.Ensure(Items, QStringLiteral("daterange_till"), DT) && Ok;
    Ok = S.Ensure(Items, QStringLiteral("daterange_minutesneeded"), I) && Ok;
    Ok = S.Ensure(Items, QStringLiteral("daterange_subprojects"), I) && Ok;
    // A subproject with the order 0 gets 1. A main project has its own key as parent, fails the
    // condition and keeps 0; cancelled projects are left alone as well. A repeated step skips
    // this, since 0 may then be a user's choice.
    if (!S.Repeated())
        S.ExecMsg(QStringLiteral("update projects set subprojectorder = 1,lastchange = ") + UtcNowSQL() +
                  QStringLiteral(" where subprojectorder = 0 and project_nr <> parent_project_nr and storniert is null"));
    return Ok;
}

// Needs no TLevelStep, because the rights are written through datasets. It overwrites name and
// group of rights that exist, unlike the inserts of the earlier steps.
bool Level81(TLevelStep&)
{
    return InsertDefaultRights();
}

// Levels 77 to 81 form one routine, as level 82 does.
void PatchLevels77To81(IDZProgress*& Progress, TStringList& Log)
{
    // The levels stay in ascending order, because each gate looks at the level reached so far and
    // level 78, for one, builds on the tables before it.
    RunStep(Progress, Log, 77, Level77);
    RunStep(Progress, Log, 78, Level78);
    RunStep(Progress, Log, 79, Level79);
    RunStep(Progress, Log, 80, Level80);
    RunStep(Progress, Log, 81, Level81);
}

// Columns come first, then the placeholder rows and the updates that use them, then the numbering
// and the new tables. The long run of updates touches only rows that still have no value, so a
// repeat leaves the users' data alone.
bool Level82(TLevelStep& S)
{
    const QString G = SQLTypeGUID, DT = SQLTypeDateTime, I = SQLTypeInteger, Memo = SQLTypeMemo;
    const QString Zero = QStringLiteral("0");
    // 1.
    S.Drop(QStringLiteral("todo"), QStringLiteral("parent_project_nr"));
    // 2.
    bool Ok = S.Ensure(QStringLiteral("documents"), QStringLiteral("documentnumber"), I);
    // The key of the user who changed a row last; times gets the same column below.
    Ok = S.Ensure(QStringLiteral("documents"), QStringLiteral("LastChangeBy_Nr"), G) && Ok;
    // Existing projects get 0 in all four through the default.
    for (const char* C : {"roundmode", "NoIdlePause", "fulltimestampthreshold", "fulltimestampmode"})
        Ok = S.Ensure(QStringLiteral("projects"), QString::fromLatin1(C), I, Zero) && Ok;
    Ok = S.Ensure(QStringLiteral("times"), QStringLiteral("fulltimestampmode"), I, Zero) && Ok;
    Ok = S.Ensure(QStringLiteral("times"), QStringLiteral("LastChangeBy_Nr"), G) && Ok;
    Ok = S.Ensure(QStringLiteral("times"), QStringLiteral("TillTimeBeforeRounding"), DT) && Ok;
    Ok = S.Ensure(QStringLiteral("users"), QStringLiteral("LoginComputersPermitted"), Txt(80)) && Ok;
    // This and the next are columns that level 77 has added already, written there in lower case;
    // SQL does not tell the spellings apart.
    Ok = S.Ensure(QStringLiteral("users"), QStringLiteral("ActiveToDo_nr"), G) && Ok;
    Ok = S.Ensure(QStringLiteral("users"), QStringLiteral("LastActiveToDo_nr"), G) && Ok;
    const QString Todo = QStringLiteral("todo");
    Ok = S.Ensure(Todo, QStringLiteral("todonumber"), I) && Ok;
    Ok = S.Ensure(Todo, QStringLiteral("taskstate"), I) && Ok;
    Ok = S.Ensure(Todo, QStringLiteral("taskstatecomment"), Memo) && Ok;
    Ok = S.Ensure(Todo, QStringLiteral("progress"), I) && Ok;
    // Indexed, unlike its neighbours, through the last argument.
    Ok = S.Ensure(Todo, QStringLiteral("todocategory_Nr"), G, QString(), true) && Ok;
    Ok = S.Ensure(Todo, QStringLiteral("followuptodo_Nr"), G) && Ok;
    Ok = S.Ensure(Todo, QStringLiteral("todotype"), I, Zero) && Ok;
    // The placeholder project goes in before the tasks point at it (a
    // database that checks its foreign keys refuses the update otherwise).
    InsertPlaceholderProject(S);
    // 3.
    S.ExecMsg(QStringLiteral("update documentprojects set client_nr = ? where client_nr is null"), {PlaceholderNr()});
    // Relies on the placeholder project inserted above.
    S.ExecMsg(QStringLiteral("update todo set project_Nr = ? where project_Nr is null"), {PlaceholderNr()});
    // The category row itself follows only in part 9. That works because the column has no foreign
    // key.
    S.ExecMsg(QStringLiteral("update todo set todocategory_Nr = ? where todocategory_Nr is null"), {PlaceholderNr()});
    // 4.
    S.ExecMsg(QStringLiteral("update todo set taskstate = %1,progress = 100 where donedate is not null and taskstate is null").arg(6));
    // Has to come after the update for finished tasks. A task with a donedate has got 6 and 100
    // there; what is still NULL is open and gets 0. In the other order all tasks would become 0
    // and no finished one would be found.
    S.ExecMsg(QStringLiteral("update todo set taskstate = %1 where taskstate is null").arg(0));
    // 5.
    {
        // With 41 as the highest number the count goes on at 42. On a table without numbers max()
        // gives NULL, and the default and the lower bound of 1 make sure that the first number is
        // 1.
        int N = std::max(1, OpenSQLFieldValue(QStringLiteral("select (max(todonumber)+1) as todonumber from todo"),
                                              QStringLiteral("todonumber"), 1).toInt());
        // Only open tasks that are not cancelled are numbered; finished ones stay without a
        // number. There is no ORDER BY, so the numbers follow the order in which the database
        // returns the rows.
        auto DS = OpenSQL(QStringLiteral("select * from todo where todonumber is null and storniert is null and donedate is null"), true);
        for (DS->First(); !DS->Eof(); DS->Next()) {
            DS->Edit();
            // Counted up only for rows really written, so the numbers have no gaps. An interrupted
            // run goes on from the new maximum.
            DS->FieldByName(QStringLiteral("todonumber"))->SetAsInteger(N++);
            DS->Post();
        }
    }
    // 6.
    {
        int N = OpenSQLFieldValue(QStringLiteral("select (max(documentnumber)+1) as documentnumber from documents"),
                                  QStringLiteral("documentnumber"), 1).toInt();
        // Only the keys are read and the dataset is closed before the updates start, so no query
        // is open on the table that is being changed.
        QStringList Nrs;
        {
            auto DS = OpenSQL(QStringLiteral("select document_nr from documents where documentnumber is null and storniert is null"), true);
            for (DS->First(); !DS->Eof(); DS->Next())
                Nrs << DS->FieldByName(QStringLiteral("document_nr"))->AsString();
        }
        // Each document is updated by its key with its own number: with 7 as the highest so far,
        // the first gets 8 and the second 9. Finished documents are not numbered again on a
        // repeat, because the query asks for NULL.
        for (const QString& Nr : Nrs)
            S.ExecMsg(QStringLiteral("update documents set documentnumber = %1 where document_nr = ? ").arg(N++), {Nr});
    }
    // 7.
    Ok = S.Ensure(QStringLiteral("invoiceitems"), QStringLiteral("daterange_hidehours"), I, Zero) && Ok;
    // 9.
    Ok = S.CreateTable(QStringLiteral("todocategory"),
                       {Key(QStringLiteral("todocategory_nr")), ColumnDef("categoryname", Txt(80)), ColumnDef("comment", Txt(80)),
                        ColumnDef("color", I), ColumnDef("active", I), ColumnDef("storniert", DT), ColumnDef("lastchange", DT)},
                       true) && Ok;
    // Needs the table created just above. "< keine >" now gives the tasks updated in part 3 their
    // category row.
    InsertTaskCategories(S);
    // 10.
    Ok = S.CreateTable(QStringLiteral("logbook"),
                       {Key(QStringLiteral("logbook_nr")), ColumnDef("creator_nr", G), ColumnDef("date_created", DT),
                        ColumnDef("date_error_resolved", DT), ColumnDef("storniert", DT), ColumnDef("patchlevel", I),
                        ColumnDef("appversion", Txt(20)), ColumnDef("computername", Txt(20)), ColumnDef("username", Txt(40)),
                        ColumnDef("entrytype", I), ColumnDef("errorcode", I), ColumnDef("errorresolved", I), ColumnDef("logtext", Memo),
                        ColumnDef("notificationobject", I), ColumnDef("notificationobject_nr", G)},
                       true) && Ok;
    // The setting for the table above; part 10 mixes tables with the settings that belong to them.
    Ok = S.Ensure(QStringLiteral("system"), QStringLiteral("logbookmode"), I, QStringLiteral("1")) && Ok;
    // A message is addressed to one user and may name an object by the pair of notificationobject
    // and notificationobject_nr, as the logbook does.
    Ok = S.CreateTable(QStringLiteral("messaging"),
                       {Key(QStringLiteral("messaging_nr")), ColumnDef("user_nr", G), ColumnDef("date_created", DT),
                        ColumnDef("date_done", DT), ColumnDef("date_valid_till", DT), ColumnDef("creator_nr", G),
                        ColumnDef("messagetype", I), ColumnDef("command", I), ColumnDef("parameter", Memo),
                        ColumnDef("notificationobject", I), ColumnDef("notificationobject_nr", G), ColumnDef("result", I)},
                       true) && Ok;
    Ok = S.Ensure(QStringLiteral("system"), QStringLiteral("messagingactive"), I, Zero) && Ok;
    Ok = S.Ensure(QStringLiteral("system"), QStringLiteral("messaginginterval"), I, QStringLiteral("5")) && Ok;
    // The columns for patch level and program version exist twice, for the state before and after
    // an update.
    Ok = S.CreateTable(QStringLiteral("updatelog"),
                       {Key(QStringLiteral("updatelog_nr")), ColumnDef("username", Txt(40)), ColumnDef("storniert", DT),
                        ColumnDef("date_created", DT), ColumnDef("date_start", DT), ColumnDef("date_end", DT),
                        ColumnDef("date_finished", DT), ColumnDef("isrunning", I), ColumnDef("nologin", I), ColumnDef("active", I),
                        ColumnDef("updatemode", I), ColumnDef("internetupdate", I), ColumnDef("oldpatchlevel", I),
                        ColumnDef("newpatchlevel", I), ColumnDef("oldappversion", Txt(20)), ColumnDef("newappversion", Txt(20)),
                        ColumnDef("document_nr", G), ColumnDef("command", I), ColumnDef("comment", Memo), ColumnDef("logbook", Memo),
                        ColumnDef("sourcepath", Memo), ColumnDef("destpath", Memo), ColumnDef("result", I)},
                       true) && Ok;
    // 11.
    Ok = InsertDefaultRights() && Ok;
    // Only links that still have no time are touched; the rights themselves got theirs from
    // SetRight.
    S.SetLastChange(QStringLiteral("usergrouprights"));
    return Ok;
}

void PatchLevel82(IDZProgress*& Progress, TStringList& Log)
{
    RunStep(Progress, Log, 82, Level82);
}

// The first of the fields that exists, nullptr when none does.
TField* FirstField(const TDataSet& DS, std::initializer_list<const char*> Names)
{
    // The order of Names is the order of preference. The field belongs to the dataset, so the
    // pointer may be used only as long as the dataset lives.
    for (const char* N : Names)
        if (TField* F = DS.FindField(QString::fromLatin1(N)))
            return F;
    return nullptr;
}

} // namespace

// ------------------------------------------------------------ entry points

void PatchLevels50To82(IDZProgress*& Progress, TStringList& Log)
{
    // Steps have to be added in ascending order, as each relies on the columns and tables of those
    // before it. The numbers 52, 61 and 65 have no step. Progress and Log are passed on by
    // reference, so all steps share them.
    RunStep(Progress, Log, 50, Level50);
    RunStep(Progress, Log, 51, Level51);
    RunStep(Progress, Log, 53, Level53);
    RunStep(Progress, Log, 54, Level54);
    RunStep(Progress, Log, 55, Level55);
    RunStep(Progress, Log, 56, Level56);
    RunStep(Progress, Log, 57, Level57);
    RunStep(Progress, Log, 58, Level58);
    RunStep(Progress, Log, 59, Level59);
    RunStep(Progress, Log, 60, Level60);
    RunStep(Progress, Log, 62, Level62);
    RunStep(Progress, Log, 63, Level63);
    RunStep(Progress, Log, 64, Level64);
    RunStep(Progress, Log, 66, Level66);
    RunStep(Progress, Log, 67, Level67);
    RunStep(Progress, Log, 68, Level68);
    RunStep(Progress, Log, 69, Level69);
    RunStep(Progress, Log, 70, Level70);
    RunStep(Progress, Log, 71, Level71);
    RunStep(Progress, Log, 72, Level72);
    RunStep(Progress, Log, 73, Level73);
    RunStep(Progress, Log, 74, Level74);
    RunStep(Progress, Log, 75, Level75);
    RunStep(Progress, Log, 76, Level76);
    // These levels and level 82 sit in functions of their own, but they follow the same rule and
    // the same order.
    PatchLevels77To81(Progress, Log);
    PatchLevel82(Progress, Log);
}

namespace {

// Reads the setting at each call, so a change in the shared configuration counts for the next user
// that is created.
QString InitialAdminPassword()
{
    return ReadGlobalParam(QString::fromLatin1(AdminPasswordSection), QString::fromLatin1(AdminPasswordKey),
                           QString::fromLatin1(AdminPasswordDefault)).toString();
}

} // namespace

// The setting is read on the calling thread, before the new thread starts, so only the hashing
// runs in parallel. The result is shared because it may be passed on and read more than once.
// Since the task is started with std::async, giving up the last copy of the future waits until the
// hashing has finished.
std::shared_future<QString> HashInitialAdminPassword()
{
    return std::async(std::launch::async, HashUserPassword, InitialAdminPassword()).share();
}

// Makes sure of the administrator and the placeholder user without touching either if it exists.
// AdminHash may be empty: the hash is then worked out here. With a running calculation get() waits
// for it, but only when the administrator really has to be created.
void EnsureBuiltInUsers(const std::shared_future<QString>& AdminHash)
{
    const QString AdminNr = QString::fromLatin1(AdminUserNr);
    {
        // Found by its short name or by its fixed key, so neither a renamed administrator nor a
        // KLADMIN under another key leads to a second one.
        auto DS = OpenSQL(QStringLiteral("select * from users where upper(shortcut) = 'KLADMIN' "
                                         "or lower(shortcut) = 'kladmin' or user_nr = ?"),
                          false, nullptr, {AdminNr});
        // An existing administrator is left as it is, with the password and rights it has now.
        if (DS->IsEmpty()) {
            DS->Append();
            DS->FieldByName(QStringLiteral("user_nr"))->SetAsString(AdminNr);
            DS->FieldByName(QStringLiteral("shortcut"))->SetAsString(QStringLiteral("KLADMIN"));
            DS->FieldByName(QStringLiteral("lastname"))->SetAsString(QStringLiteral("Administrator"));
            // Before level 75 the column has its old name. Stored salted and
            // hashed, as a login stores a password.
            if (TField* F = FirstField(*DS, {"password", "passwort"}))
                F->SetAsString(AdminHash.valid() ? AdminHash.get() : HashUserPassword(InitialAdminPassword()));
            DS->FieldByName(QStringLiteral("admin"))->SetAsInteger(1);
            // The initial password is known to every installation: it has to
            // be changed at the first login.
            if (TField* F = DS->FindField(QStringLiteral("changepwonlogin")))
                F->SetAsInteger(1);
            // This column exists only from level 70 on, and the function has to cope with older
            // tables; fields fetched with FindField are optional for that reason.
            if (TField* F = DS->FindField(QStringLiteral("lastchange")))
                F->SetAsDateTime(NowUTC());
            DS->Post();
        }
    }

    // The user behind the placeholder key. Like the placeholder client it is cancelled and
    // inactive from the start, so lists of current users pass over it while references find a row.
    auto DS = OpenSQL(QStringLiteral("select * from users where user_nr = ?"), false, nullptr, {PlaceholderNr()});
    if (DS->IsEmpty()) {
        DS->Append();
        DS->FieldByName(QStringLiteral("user_nr"))->SetAsString(PlaceholderNr());
        DS->FieldByName(QStringLiteral("admin"))->SetAsInteger(0);
        // The column comes with level 77.
        if (TField* F = DS->FindField(QStringLiteral("active")))
            F->SetAsInteger(0);
        // Local time, as in the other placeholder rows, while lastchange is kept in UTC.
        DS->FieldByName(QStringLiteral("storniert"))->SetAsDateTime(Now());
        if (TField* F = DS->FindField(QStringLiteral("lastchange")))
            F->SetAsDateTime(NowUTC());
        DS->Post();
    }
}

// Writes one right whether it exists or not. An existing one gets the name and group given here,
// so changes made by hand are lost, but its storniert is not touched.
bool SetRight(const QString& RightNr, const QString& RightName, int RightsGroup)
{
    // Without a key no right could be found again, so nothing is written. This is the only case
    // that returns false.
    if (RightNr.isEmpty())
        return false;
    auto DS = OpenSQL(QStringLiteral("select * from rights where right_nr = ? "), true, nullptr, {RightNr});
    // The key is set only for a new row; in an existing row it already has this value, as the
    // query has looked for it.
    if (!DS->IsEmpty()) {
        DS->Edit();
    } else {
        DS->Append();
        DS->FieldByName(QStringLiteral("right_nr"))->SetAsString(RightNr);
    }
    // Set on each call, even when name and group stay the same, so the right looks freshly changed
    // afterwards.
    DS->FieldByName(QStringLiteral("lastchange"))->SetAsDateTime(NowUTC());
    DS->FieldByName(QStringLiteral("rightname"))->SetAsString(RightName);
    DS->FieldByName(QStringLiteral("rightsgroup"))->SetAsInteger(RightsGroup);
    DS->Post();
    return true;
}

// Brings all 118 built-in rights to the names of the current language and to their groups. Levels
// 81 and 82 call it. It returns true whenever it comes to its end, since no row has an empty key;
// an error in the database can only leave it as an exception.
bool InsertDefaultRights()
{
    BeginWait();
    // Ends the wait state when the function is left, also when SetRight throws. A plain call at
    // the end would be skipped then, and BeginWait would stay without its counterpart.
    struct TEndWait {
        ~TEndWait() { EndWait(); }
    } EndWaitOnExit;
    // Each right costs a query and a write of its own, which is why the wait state surrounds the
    // loop.
    for (const TRightRow& R : DefaultRights)
        SetRight(QString::fromLatin1(R.Nr), TrLevel(R.Name), R.Group);
    return true;
}

} // namespace kl
