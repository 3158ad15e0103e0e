#include "controls/KLFuncsFR.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsProduct.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kl;

class KLFuncsFRTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        for (const char* name : {"KLBASE.fr3", "KLBASE_QUER.fr3", "KLBASEHEADER.fr3", "Rechnung.fr3",
                                 "klbase_notes.txt"}) {
            QFile file(Folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        Saved = KLFuncsSession.ReportPath;
        const QString path = Folder.path();
        KLFuncsSession.ReportPath = [path] { return path; };
    }
    void TearDown() override { KLFuncsSession.ReportPath = Saved; }

    QTemporaryDir Folder;
    std::function<QString()> Saved;
};

TEST_F(KLFuncsFRTest, FillReportComboBoxListsMatchingBaseNamesAndSelects) {
    QComboBox box;
    box.addItem(QStringLiteral("alt"));
    EXPECT_TRUE(FillReportComboBox(&box, QStringLiteral("KLBASE_QUER"), QStringLiteral("KLBASE*.fr3"),
                                   QStringLiteral("*HEADER*.fr3")));
    QStringList items;
    for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("KLBASE"), QStringLiteral("KLBASE_QUER")}));
    EXPECT_EQ(box.currentText(), QStringLiteral("KLBASE_QUER"));

    EXPECT_TRUE(FillReportComboBox(&box, QStringLiteral("Fehlt"), QStringLiteral("*.fr3;*.txt")));
    EXPECT_EQ(box.count(), 5);
    EXPECT_EQ(box.currentIndex(), -1);
}

TEST_F(KLFuncsFRTest, DesignReportTemplateIsFalseWithoutAnEditor) {
    DesignReportTemplateHook = nullptr;
    // Without an editor the template opens in the preview; the empty KLBASE.fr3 here is no template.
    int shown = 0;
    DialogResponder = [&](TdzTaskDialog&, const QString&) { ++shown; return 1; };
    EXPECT_FALSE(DesignReportTemplate());
    DialogResponder = nullptr;
    EXPECT_EQ(shown, 1);
    QString asked;
    DesignReportTemplateHook = [&](const QString& name) { asked = name; return true; };
    EXPECT_TRUE(DesignReportTemplate(QStringLiteral("KLBASE_QUER.fr3")));
    EXPECT_EQ(asked, QStringLiteral("KLBASE_QUER.fr3"));
    DesignReportTemplateHook = nullptr;
}
