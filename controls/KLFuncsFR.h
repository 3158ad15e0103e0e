#pragma once
// Report routines the lower windows rely on: the report options record, the
// date-range display modes, the template list and the template editor. The
// report builders themselves join this unit with the report engine.
#include <QString>
#include <functional>

class QComboBox;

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

// Opens a template in the report engine's template editor; false while no
// editor is registered or the template is not found.
using TDesignReportTemplateFunc = std::function<bool(const QString& TemplateName)>;
extern TDesignReportTemplateFunc DesignReportTemplateHook;
bool DesignReportTemplate(const QString& TemplateName = QStringLiteral("KLBASE.fr3"));

}  // namespace kl
