#pragma once
// Project items and the item catalogue: the fixed keys, the rights, the item
// states and their condition, filling an item from a template, writing an
// item row, and the date-range item, whose prices come from the time stamps
// of a period and which links exactly the stamps it counted.
//
// Money is Currency from the input to the row; quantities are double.

#include "base/KLIncludes.h" // TKLAccountMode, TKLGetPriceFromMode
#include "rtl/Currency.h"
#include "rtl/DateUtils.h"

#include <QString>
#include <QVariantList>

namespace kl {

namespace projectitems {
// The free item ("Freie Leistung"), no user, no unit ("Keine").
inline constexpr const char* NoneKey = "{11111111-1111-1111-1111-111111111111}";
// The template of a date-range item ("ABRECHNUNGSZEITRAUM").
inline constexpr const char* TimestampTemplate = "{ED4165EA-F4D2-45C3-AA70-1CEB89EB6B47}";
// The flat project price template ("PROJEKTPAUSCHALPREIS").
inline constexpr const char* FlatPriceTemplate = "{E54D1902-77EE-4194-A794-3EA2795810EC}";
// The unit "Stunden".
inline constexpr const char* HoursUnit = "{194A12FC-A93C-4F52-B550-D778ED9C02C8}";
// The don't-ask-again key of the question whether stamps are marked billed.
inline constexpr const char* MarkStampsDialogKey = "{FA465636-ABE9-45A4-BF8F-B7A27ED227DD}";

inline constexpr const char* RightItemNew = "{8EE421EE-4802-4445-A4BF-BA4AD059E068}";
inline constexpr const char* RightItemDelete = "{4524B3F9-7BFF-4561-BA16-77F889E7A2D4}";
inline constexpr const char* RightItemEdit = "{7129F5DD-7EC1-413C-9DC9-DF0931B70AEF}";
inline constexpr const char* RightItemView = "{6F4CDD8E-3620-445A-8F89-E5582A75B693}";
inline constexpr const char* RightTemplateNew = "{6BB9538C-5631-48D5-A85B-E62340345F74}";
inline constexpr const char* RightTemplateDelete = "{3BC43A39-9083-4158-B64C-FB15127702BC}";
inline constexpr const char* RightTemplateEdit = "{91E604EF-9766-453D-BD8B-1B091ED9961A}";
inline constexpr const char* RightCatalogView = "{330114F9-51D4-4BBB-98DC-113F6DCEC7D8}";
inline constexpr const char* RightInvoiceNew = "{F56D2CEC-E276-4D82-9220-5E126BED9863}";
inline constexpr const char* RightTextphraseNew = "{6C7E6063-1121-4B96-8FA7-A18B8718C12B}";
} // namespace projectitems

bool HasItemRight(const char* Right);

enum TdzKLTreeProjectItemsFilterStatus { klpisAll, klpisOpen, klpisInvoiced, klpisNotAccountable };

// The condition of a state on the alias pi of projectitems (empty for all).
QString ProjectItemsStatusCondition(TdzKLTreeProjectItemsFilterStatus Status);

// The money columns are floating point: below this bound (in whole units)
// every amount of four decimals reads back exactly as it was stored.
// Amounts, quantities and totals at or beyond it are refused.
inline constexpr qint64 MoneyLimit = 100000000000;
bool MoneyInRange(long double Value);
inline bool MoneyInRange(Currency Value) { return MoneyInRange((long double)Value.Raw() / Currency::Scale); }
// The product of a unit price and a quantity, both in range, in range too.
bool MoneyProductInRange(Currency Price, double Quantity);
// The message that refuses such a value.
extern const QString MoneyOutOfRangeText;

// An amount typed with at most four decimals ("12,50", "1.234,5"); false
// (and 0) for text that is no amount or one beyond the money limit
// (TooLarge then set). Empty text is 0.
bool MoneyFromText(const QString& Text, Currency& Value, bool* TooLarge = nullptr);
// The amount as the edits show it: two decimals, no thousands separator.
QString MoneyText(Currency Value);

// ------------------------------------------------------------ item rows

struct TProjectItemRow {
    QString projectitem_nr;
    QString project_nr;
    QString user_nr = QString::fromLatin1(projectitems::NoneKey);
    QString catalogitem_nr = QString::fromLatin1(projectitems::NoneKey);
    QString itemunit_nr = QString::fromLatin1(projectitems::NoneKey);
    TDateTime itemdate = 0;
    QString projectitemname;
    QString comment;
    QString location;
    bool accountable = true;
    double quantity = 1;
    Currency price_accountable;
    Currency price_payable;
    TDateTime daterange_from = 0;
    TDateTime daterange_till = 0;
    int daterange_minutesneeded = 0;
    TDateTime date_created = 0;
    QString creator_nr;
};

// Reads the live row; false when there is none.
bool ReadProjectItem(const QString& ProjectItem_nr, TProjectItemRow& Row);
// Inserts (IsNew) or updates the row; raises on a database error. Run it
// inside a transaction when more belongs to it.
void WriteProjectItem(const TProjectItemRow& Row, bool IsNew);

// A catalogue template as the item takes it.
struct TCatalogTemplate {
    QString catalogitem_nr;
    QString itemname;
    QString comment;
    QString itemunit_nr;
    double quantity = 1;
    Currency price_payable;
    Currency price_accountable;
    bool accountable = true;
    bool active = true;
    int itemnumber = 0;
};
bool ReadCatalogTemplate(const QString& CatalogItem_nr, TCatalogTemplate& T);
// The project's flat price, 0 when it has none.
Currency ProjectFlatRatePrice(const QString& Project_nr);
// Fills the item from the template. FlatPriceRule: the flat-price template
// takes the sale price of the item's project. WholeQuantity: the quantity
// rounded to a whole number (multiple entry).
void FillItemFromTemplate(TProjectItemRow& Row, const TCatalogTemplate& T, bool FlatPriceRule, bool WholeQuantity);

// Soft-deletes the item and, for a date-range item, releases its stamps
// (their state stays), in one transaction. False (error shown) when it failed.
bool DeleteProjectItem(const QString& ProjectItem_nr);

// ------------------------------------------------------------ date-range items

// The stamps a date-range item covers: the live stamps of the project and
// its live sub-projects whose account mode is not "none", of the user when
// given, in the period (open ends allowed), state 0 (OnlyOpen) or not 1,
// and not already billed by another live project item or by a live invoice
// item that bills anything but this item (OwnItem_nr). Stamps of a
// cancelled item are free again; stamps this item marked billed stay
// covered by it with OnlyOpen.
struct TDateRangeStamps {
    QString Project_nr;
    QString User_nr;
    TDateTime DateFrom = 0;
    TDateTime DateTill = 0;
    bool OnlyOpen = true;
    QString OwnItem_nr;
};

// The condition on the alias times (with its bound values appended).
QString DateRangeStampsCondition(const TDateRangeStamps& S, QVariantList& Params);

struct TDateRangePrices {
    Currency SaleTotal;
    Currency PurchaseTotal;
    int SaleMinutes = 0;     // minutes of projects billed to the client
    int PurchaseMinutes = 0; // minutes of every counted stamp
};

// The prices of the covered stamps: the purchase cost of every stamp by its
// user's internal rate; the sale value only of projects billed to the client
// ("intern und extern"). False when the query failed (error shown).
bool CalcDateRangePrices(const TDateRangeStamps& S, TDateRangePrices& R);

// "01.03.2026 - 31.03.2026 | Caption": each date only when set, " | " only
// with a date, blanks trimmed.
QString DateRangeItemName(TDateTime From, TDateTime Till, const QString& ProjectCaption);

// Links exactly the covered stamps to ProjectItem_nr (MarkAccounted: state
// 2) and releases the stamps this item held that are no longer covered.
// Raises on a database error; run it in the transaction of the item row.
void BindDateRangeStamps(const QString& ProjectItem_nr, const TDateRangeStamps& S, bool MarkAccounted);

// Writes the item row and, for a date-range item (Stamps given), links its
// stamps, all in one transaction: a failure leaves neither. A date-range
// item's figures are those of exactly the stamps it links, counted in that
// transaction: without Shown the row takes their minutes, purchase and sale
// price (Row gets the stored figures). With Shown, the figures a dialog
// showed and the user confirmed, the row is stored as given only when the
// linked stamps count the same minutes and purchase price; otherwise (stamps
// of the period billed, recorded or changed meanwhile) nothing is stored and
// StampsChanged is set. False (error shown) when it failed.
bool SaveProjectItem(TProjectItemRow& Row, bool IsNew, const TDateRangeStamps* Stamps, bool MarkAccounted,
                     const TDateRangePrices* Shown = nullptr, bool* StampsChanged = nullptr);
// What a dialog says when StampsChanged stopped its save.
extern const QString DateRangeStampsChangedText;

} // namespace kl
