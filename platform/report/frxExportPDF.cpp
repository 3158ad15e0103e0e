/*
 * Draws prepared pages into a PDF through a QPdfWriter that writes into a QSaveFile. The report
 * overload checks for prepared pages, fills an empty title from the report name and passes on to
 * the page overload. The target is replaced only by the final commit, so the failure returns
 * before it leave an earlier file in place.
 */
#include "report/frxExportPDF.h"

#include "report/frxEngine.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace kl {

bool TfrxPDFExport::Export(const TfrxReport& Report)
{
    if (!Report.PreparedPages()) {
        ErrorText = QStringLiteral("Der Bericht ist nicht vorbereitet.");
        return false;
    }
    if (Title.isEmpty()) Title = Report.ReportName;
    return Export(*Report.PreparedPages());
}

bool TfrxPDFExport::Export(const TfrxPreparedPages& Pages)
{
    ErrorText.clear();
    if (Pages.Count() == 0) {
        ErrorText = QStringLiteral("Der Bericht hat keine Seiten.");
        return false;
    }
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) {
        ErrorText = file.errorString();
        return false;
    }
    {
        QPdfWriter pdf(&file);
        pdf.setCreator(QStringLiteral("Kelvo"));
        pdf.setTitle(Title);
        pdf.setResolution(Resolution);
        // Report units are 96 per inch, so 3.77953 of them make a millimetre: a width of 793.7
        // becomes 210 mm.
        auto layoutOf = [](const TfrxPreparedPage& p) {
            const QSizeF mm(p.Width / 3.77953, p.Height / 3.77953);
            return QPageLayout(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                               QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
        };
        pdf.setPageLayout(layoutOf(Pages.Pages.front()));
        QPainter painter;
        if (!painter.begin(&pdf)) {
            ErrorText = QStringLiteral("PDF kann nicht geschrieben werden.");
            file.cancelWriting();
            return false;
        }
        // Device dots per report unit: 1200 / 96 = 12.5.
        const double scale = double(Resolution) / 96;
        for (int i = 0; i < Pages.Count(); ++i) {
            if (i > 0) {
                // The layout takes effect with the next page, so it is set before newPage.
                pdf.setPageLayout(layoutOf(Pages.Pages[size_t(i)]));
                pdf.newPage();
            }
            frxDrawPage(Pages.Pages[size_t(i)], painter, scale);
        }
        painter.end();
    }
    if (!file.commit()) {
        ErrorText = file.errorString();
        return false;
    }
    return true;
}

}  // namespace kl
