#include "controls/KLFuncsFR.h"

#include "core/KLFuncsProduct.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kl {

TDesignReportTemplateFunc DesignReportTemplateHook;

namespace {

QList<QRegularExpression> MaskPatterns(const QString& Masks) {
    QList<QRegularExpression> result;
    for (const QString& mask : Masks.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString wildcard = QRegularExpression::wildcardToRegularExpression(mask.trimmed());
        result.append(QRegularExpression(wildcard, QRegularExpression::CaseInsensitiveOption));
    }
    return result;
}

bool MatchesAny(const QList<QRegularExpression>& patterns, const QString& name) {
    for (const QRegularExpression& pattern : patterns) {
        if (pattern.match(name).hasMatch()) return true;
    }
    return false;
}

}  // namespace

bool FillReportComboBox(QComboBox* ComboBox, const QString& SelectName, const QString& Masks,
                        const QString& ExcludeMasks) {
    const QList<QRegularExpression> include = MaskPatterns(Masks);
    const QList<QRegularExpression> exclude = MaskPatterns(ExcludeMasks);
    QStringList names;
    const QFileInfoList files = QDir(GetReportPath()).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        if (MatchesAny(include, file.fileName()) && !MatchesAny(exclude, file.fileName())) {
            names.append(file.completeBaseName());
        }
    }
    ComboBox->clear();
    ComboBox->addItems(names);
    ComboBox->setCurrentIndex(SelectName.isEmpty() ? ComboBox->currentIndex()
                                                   : ComboBox->findText(SelectName, Qt::MatchFixedString));
    return true;
}

bool DesignReportTemplate(const QString& TemplateName) {
    if (!DesignReportTemplateHook) return false;
    return DesignReportTemplateHook(TemplateName);
}

}  // namespace kl
