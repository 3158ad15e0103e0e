/*
 * Sends a range of laid-out pages to a QPrinter within one QPainter session. The range is settled
 * first, then the first page's layout, because starting the painter opens page one. Later pages
 * set their layout and then call newPage, in that order.
 */
#include "report/frxPrint.h"

#include "report/frxEngine.h"
#include "report/frxRes.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace kl {

namespace {

// QPageSize takes the upright sheet and the orientation turns it: a page 297 mm wide and 210 mm
// high becomes 210 x 297 mm with Landscape.
QPageLayout LayoutOf(const TfrxPreparedPage& p)
{
    const bool landscape = p.Width > p.Height;
    const QSizeF mm = landscape ? QSizeF(p.Height / frxUnitsPerMm, p.Width / frxUnitsPerMm)
                                : QSizeF(p.Width / frxUnitsPerMm, p.Height / frxUnitsPerMm);
    return QPageLayout(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

}  // namespace

bool frxPrintPages(const TfrxPreparedPages& Pages, QPrinter& Printer, QString& ErrorText, int FromPage, int ToPage,
                   int Copies)
{
    ErrorText.clear();
    const int last = ToPage <= 0 ? Pages.Count() : std::min(ToPage, Pages.Count());
    const int first = std::max(1, FromPage);
    // Also catches an empty report: last is then 0 while first is at least 1.
    if (first > last) {
        ErrorText = frxGet(QStringLiteral("msgNoPrintPages"), QStringLiteral("Keine Seiten zu drucken."));
        return false;
    }
    Printer.setCreator(QStringLiteral("Kelvo"));
    Printer.setFullPage(true);
    Printer.setPageLayout(LayoutOf(Pages.Pages[size_t(first - 1)]));
    QPainter painter;
    if (!painter.begin(&Printer)) {
        ErrorText = frxGet(QStringLiteral("msgPrinterFailed"), QStringLiteral("Der Drucker \"%1\" kann nicht drucken."))
                        .arg(Printer.printerName());
        return false;
    }
    // Page units are 1/96 inch, so a 600 dpi printer gives 6.25 device pixels per unit.
    const double scale = Printer.resolution() / 96.0;
    // Kept across copies, so the second copy also begins with newPage.
    bool firstPage = true;
    for (int copy = 0; copy < std::max(1, Copies); ++copy) {
        for (int i = first; i <= last; ++i) {
            const TfrxPreparedPage& page = Pages.Pages[size_t(i - 1)];
            if (!firstPage) {
                Printer.setPageLayout(LayoutOf(page));
                if (!Printer.newPage()) {
                    ErrorText = frxGet(QStringLiteral("msgPageRejected"), QStringLiteral("Der Drucker hat die Seite %1 abgelehnt."))
                                    .arg(i);
                    painter.end();
                    return false;
                }
            }
            firstPage = false;
            frxDrawPage(page, painter, scale);
        }
    }
    return painter.end();
}

}  // namespace kl
