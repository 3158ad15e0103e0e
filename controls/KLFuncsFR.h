#pragma once
// Report routines the lower windows rely on: the report options record, the
// date-range display modes, the template list and the template editor, and the
// builders with which the list windows make their printed lists at run time on
// the report engine (sizes in centimetres unless said otherwise).
#include "report/frxClass.h"
#include "rtl/DateUtils.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QComboBox;
class QWidget;

namespace kl {

enum TKLFRDateRangeDisplayMode {
    drdmStandard = 0,
    drdmMonthYear = 1,
    drdmYear = 2,
    drdmDayOfWeek = 3,
    drdmCalenderWeek = 4,
};

enum class TKLReportOrientation { poPortrait, poLandscape };

struct TKLReportOptions {
    QString reportname;
    QString reporttitle;
    bool showheader = true;
    bool showsignaturefield = false;
    TKLReportOrientation orientation = TKLReportOrientation::poPortrait;
    QString templatename;
    TKLFRDateRangeDisplayMode daterangedisplaymode = drdmStandard;
    bool daterangedisplaymodecanchange = false;
};

// Replaces the items by the base names of the report folder's files that match
// one of the ";"-separated masks and none of the exclude masks, then selects
// SelectName when given. Always true.
bool FillReportComboBox(QComboBox* ComboBox, const QString& SelectName, const QString& Masks,
                        const QString& ExcludeMasks = QString());

// Loads the report engine's language file from the folder of the program's
// language files (the program folder) for the primary language of the user
// interface (German when none is set); without the file, or with one that
// cannot be read, the engine's German texts stand.
void LoadReportLanguage();
// "frgerman.xml", "frspanish.xml", "frfrench.xml" or "frenglish.xml".
QString ReportLanguageFileName(int LCID);

// Gives a data set object the aliases of the fields its source has now, in
// field order: a field keeps its alias line, a new field gets its own name as
// its alias, a field gone loses its line. When the field list cannot be read
// the aliases stay as they were and the error is passed on. Nothing without
// an object.
void RefreshFieldAliases(TfrxDataSet* DataSetObject);

// Opens a template in the template editor a higher folder registers (the
// hook gets the name as given). Without one the template of the report or
// program folder ("KLBASE.fr3" when empty) opens in the preview; false when
// there is none (KLFuncsFRStored).
using TDesignReportTemplateFunc = std::function<bool(const QString& TemplateName)>;
extern TDesignReportTemplateFunc DesignReportTemplateHook;
bool DesignReportTemplate(const QString& TemplateName = QStringLiteral("KLBASE.fr3"));

class TDataSet;

// The output dialog "Drucken"; a higher folder fills the hook at start-up.
// Without it ShowPrintDialog outputs nothing and answers false.
using TShowPrintDialogFunc = std::function<bool(QWidget* Owner, TfrxReport* Report, const QString& Title,
                                                const QString& FileName, const QString& EmailTo, bool Modal)>;
extern TShowPrintDialogFunc ShowPrintDialogHook;
bool ShowPrintDialog(QWidget* Owner, TfrxReport* Report, const QString& Title, const QString& FileName,
                     const QString& EmailTo = QString(), bool Modal = true);

// A report data source over a dataset of the data layer (not owned), and one
// that runs SQL on the main connection.
std::unique_ptr<TfrxDataSource> CreateReportDataSource(TDataSet* DataSet);
std::unique_ptr<TfrxDataSource> CreateReportSQLSource(const QString& SQL);

constexpr double ReportUnitsPerCm = 37.7953;

// The value of FieldName in the first row of SQL (on the web server in REST
// mode, else on the main connection, errors shown); Default without a row.
QVariant SelectSingleValue(const QString& SQL, const QString& FieldName, const QVariant& Default,
                           const QVariantList& Params = {});

// A text as a report string literal: in single quotes, its quotes doubled.
QString ReportStringLiteral(const QString& Text);

// False (after the information "Keine Datenmenge für Druck vorhanden.") when
// there is no dataset, or no statement for one.
bool CheckReportDataset(TDataSet* DataSet);
bool CheckReportDataset(const QString& SQL);

void GetDateRangeText(bool ForFileName, TKLFRDateRangeDisplayMode Mode, QString& Text, TDateTime DateFrom,
                      TDateTime DateTill);

// The kind of a memo's display format, from the lower-cased format string.
TfrxFormatKind DisplayFormatKind(const QString& DisplayFormat);

std::unique_ptr<TfrxReport> CreateBaseReport(QWidget* Owner, const QString& Title, const QString& TemplateName,
                                             const QString& ClientName, const QString& ProjectName,
                                             const QString& UserName, const QString& WorkgroupName,
                                             const QString& DateRange, const QString& FilterName, bool ShowHeader,
                                             TKLReportOrientation Orientation, bool ShowSignatureField,
                                             const QString& ProjectNumber, TDataSet* DataSet);
TfrxReportPage* GetReportPage(TfrxReport* Report);

TfrxBand* AddColumnHeaderBand(TfrxReportPage* Page, double Height);
TfrxBand* AddChildBand(TfrxReportPage* Page, bool WithLine, double Height, double Top);
TfrxGroupHeader* AddGroupHeaderBand(TfrxReportPage* Page, const QString& Condition, bool Visible, double Height,
                                    double Top);
TfrxBand* AddGroupFooterBand(TfrxReportPage* Page, bool WithLine, double Height, double Top);
TfrxBand* AddReportSummaryBand(TfrxReportPage* Page, double Height);
TfrxDataBand* AddMasterDataBand(TfrxReport* Report, TfrxReportPage* Page, const QString& DatasetName,
                                const QString& SQL, double Top, double Height, TDataSet* DataSet,
                                const QString& BandName);
TfrxDataBand* AddDetailDataBand(TfrxReport* Report, TfrxReportPage* Page, const QString& MasterDataset,
                                const QString& ParamName, const QString& DatasetName, const QString& SQL,
                                double Top, double Height, TDataSet* DataSet, const QString& BandName);

TfrxLineView* AddLineView(TfrxBand* Band, TfrxFrameStyle FrameStyle, double Top);
// Left in report units.
TfrxMemoView* AddColumnHeaderMemo(TfrxBand* Band, const QString& Text, TfrxHAlign HAlign, double Width,
                                  double Left, TfrxAlign Align, int GapX, TfrxFrameTypes FrameTyp);
TfrxMemoView* AddDataMemo(TfrxBand* Band, const QString& Text, TfrxHAlign HAlign, double Width, double Left,
                          TfrxAlign Align, int GapX, const QString& DisplayFormat, unsigned FontStyle,
                          bool SuppressRepeated, double FontSize);
TfrxMemoView* AddBandMemo(TfrxBand* Band, const QString& Text, TfrxHAlign HAlign, double Width, double Top,
                          double Left, TfrxAlign Align, int GapX, const QString& DisplayFormat, unsigned FontStyle,
                          double FontSize, bool Highlighted);
TfrxRichView* AddDataRichView(TfrxDataBand* MasterData, const QString& DataField, TfrxAlign Align, double Width,
                              double Left, int GapX, unsigned FontStyle, double FontSize);
TfrxRichView* AddBandRichView(TfrxBand* Band, const QString& DatasetName, const QString& DataField, double Width,
                              double Left, TfrxAlign Align, int GapX, unsigned FontStyle, double FontSize,
                              bool Highlighted);

}  // namespace kl
