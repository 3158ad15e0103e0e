/*
 * Gives the code readable constants for the keys by which rights are tested. A caller turns a
 * constant into a QString with QString::fromLatin1, which is enough because the texts are plain
 * ASCII, and passes it to HasRight; the project tree does so for its time column and its context
 * menu. There is no logic and no state here. The compiler cannot check the text of a key, so a
 * mistyped digit still builds and merely names a different right.
 */
#pragma once
// The rights the project manager tests (HasRight takes lists separated by
// ";"), by their names in the rights table.

namespace kl::rights {

// Being inline, these constants can be included by several source files without clashing at link
// time. They are pointers, so == between two of them compares addresses, not texts; compare them
// as QString. No key contains a ";", so several can be joined into one list for HasRight, but only
// at run time, since the compiler joins adjacent literals and not named pointers.
inline constexpr const char* DruckvorlagenAendern = "{606FFA9D-525A-4CDD-BC11-E5B954DD1629}";
inline constexpr const char* PreiseSichtbar = "{084168FD-9BE3-4138-B8CF-E8C984B9F658}";
inline constexpr const char* DokumenteLesen = "{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}";
inline constexpr const char* DokumenteBearbeiten = "{D40E1CB3-EF39-447C-AC39-C57903E91F0C}";
inline constexpr const char* DokumenteAnlegen = "{79DD45DE-D874-42AB-A79B-6DBAC60FBFCA}";
inline constexpr const char* DokumentenverwaltungOeffnen = "{BF123BC3-AC28-4293-BCDD-01412E5FA8E4}";
inline constexpr const char* AufgabenAnsehen = "{E5573A42-083E-4E4E-9ACA-2C1F97982384}";
inline constexpr const char* AufgabenBearbeiten = "{A4567FFD-A97F-45D0-BECC-D43F41DA884F}";
inline constexpr const char* AufgabenAnlegen = "{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}";
inline constexpr const char* AufgabenLoeschen = "{AE95B9F5-EA9B-44A7-8998-D1EF1B3B9E29}";
inline constexpr const char* ProjekteAllerMitarbeiter = "{A7668ECE-1613-4022-9A9C-0018AC108697}";
inline constexpr const char* StatistikAnsehen = "{509E215F-CE3B-40BE-9A21-9C5433B56F6C}";
inline constexpr const char* StatistikTag = "{BB731869-571D-4903-879C-A4F3EB2E60EE}";
inline constexpr const char* StatistikWoche = "{AE95E823-5F1F-4A3F-AADF-62BC43CC3109}";
inline constexpr const char* StatistikMonat = "{B45A119F-5F08-4DB7-B0AD-E6F78BE2889E}";
inline constexpr const char* StatistikJahr = "{EF923F0B-7B81-4639-89AE-182FC2354071}";
// TProjectTree::NodeText tests this before it shows the minutes on another user's row and leaves
// the cell empty without it. The row of the current user is shown without the test.
inline constexpr const char* ZeitenAndererSehen = "{2B9A3674-79DB-4292-8AB6-E76B36D0FF5B}";
inline constexpr const char* StatistikDrucken = "{860D9E51-AB62-4645-9143-F85780FE2761}";
inline constexpr const char* ExterneReports = "{2E62EC2D-F759-42F9-9EE1-E23C58DBDFD4}";
inline constexpr const char* MitarbeiterBearbeiten = "{9B669BA4-AFD5-4ED9-A6D7-319C777D4D72}";
inline constexpr const char* MitarbeiterAnlegen = "{8E71043A-90D4-441F-861F-88914BFCF9DC}";
inline constexpr const char* MitarbeiterAnzeigen = "{68EBD255-2ED0-470B-BB2E-AA52AF2237EB}";
inline constexpr const char* MitarbeiterprojekteZuweisen = "{51C5FE95-DDEE-4BA6-AD37-900AC81F00F8}";
inline constexpr const char* KonfigurationBearbeiten = "{F7B986BC-D895-4AE2-8263-BE474081947A}";
inline constexpr const char* RechnungenAnzeigen = "{E0D7D63F-7E23-4493-BA22-742B7A39F839}";
inline constexpr const char* RechnungBearbeiten = "{E4B9FD1E-C1EF-4767-8E26-4D185210AD9C}";
inline constexpr const char* RechnungsverwaltungOeffnen = "{C13751EA-F835-4DDF-ACCD-C829346A0FC0}";
inline constexpr const char* RechnungAnlegen = "{F56D2CEC-E276-4D82-9220-5E126BED9863}";
inline constexpr const char* KundeAnlegen = "{A894C07D-2741-4709-9FBE-A256DFC8F11E}";
inline constexpr const char* KundeLoeschen = "{6454AEBD-656C-4E3E-A230-A1E41D594112}";
inline constexpr const char* KundeBearbeiten = "{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7}";
inline constexpr const char* KundenAnsehen = "{8E8B55ED-2E21-4C03-923D-ADF737765737}";
inline constexpr const char* KundenverwaltungOeffnen = "{3421DEE2-2E66-4490-8FB3-F7D9C25BF93B}";
inline constexpr const char* KundennotizErstellen = "{87007CB1-302F-4505-9241-C16A685F6058}";
inline constexpr const char* HistorieBearbeiten = "{0D4AAD32-8D8A-44E6-8573-A77F61AF54DF}";
inline constexpr const char* HistorieAnlegen = "{6FB29001-9BFA-49FD-ADF8-83964DCA798F}";
inline constexpr const char* HistorieAnsehen = "{97454784-78A0-45E1-9337-8AB95575CBEE}";
inline constexpr const char* ZeitstempelNachtragen = "{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}";
inline constexpr const char* ZeitstempelBearbeiten = "{C0065FAC-336C-4BC3-B332-0142E7CA2825}";
inline constexpr const char* ZeitstempelKommentar = "{B2494F86-DA10-4332-8075-4BDAE0FB89C0}";
inline constexpr const char* ZeitstempelAndererAendern = "{EC8B5999-0B3F-4977-A0D3-775F32B126EF}";
inline constexpr const char* ProjektlisteDrucken = "{8C950C8C-45A5-4147-8BCE-88F3D30EC01F}";
// The context menu of the project tree tests this together with ProjektAnlegenAllgemein, and
// either one is enough: a click in a value column then opens pmUserColumns. With neither, the same
// click opens pmUser.
inline constexpr const char* ProjektBearbeiten = "{529C4168-02E3-416A-A780-1DFD32E205EF}";
inline constexpr const char* ProjektAnlegenAllgemein = "{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}";
inline constexpr const char* ProjektAnlegenUnterprojekte = "{1C2713CF-49D7-47DD-9640-107BC475D322}";
inline constexpr const char* ProjektAnlegenHauptprojekte = "{49D76834-FEAC-4C90-96CB-2367EE07DAEA}";
inline constexpr const char* ProjektLoeschen = "{33F1480F-C719-4B2E-B0BA-D236B5F18099}";
inline constexpr const char* ProjektstatusAendern = "{DA884D14-7A3B-4BDA-8B00-7C6476CCD6A4}";
inline constexpr const char* ProjektreportsPerEmail = "{EEF62FA1-5F52-47E1-87C8-D526F8C6853F}";
inline constexpr const char* UpdatepruefungErlauben = "{3ACF3DDD-27B1-42FD-82A5-6BF984C4A0DD}";
inline constexpr const char* ProjektleistungAnlegen = "{8EE421EE-4802-4445-A4BF-BA4AD059E068}";
inline constexpr const char* DatensicherungAnlegen = "{831AEEE5-7444-45F9-87B5-ED93142A685E}";

} // namespace kl::rights
