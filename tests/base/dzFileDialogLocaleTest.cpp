// The file dialogs' lists in the interface language on a machine whose
// locale is C or English (the test programs run with the machine's LANG, and
// no LC_TIME of the programs): the chooser of the programs and Qt's static
// choosers, each reading the rows the shown dialog lists.
#include "base/dzFileDialogLocale.h"
#include "base/dzShell.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kl;

namespace {

class FileDialogLocale : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        QFile F(Folder.filePath(QStringLiteral("Dezember.fr3")));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QByteArray(1500000, 'x'));
        F.close();
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.setFileTime(QDateTime(QDate(2025, 12, 3), QTime(10, 0)), QFileDevice::FileModificationTime));
        F.close();
    }
    void TearDown() override { QLocale::setDefault(Before); }

    // The size and date cells of "Dezember.fr3" in the list of the file
    // dialog that Open shows, and the name it proposes; the dialog is
    // closed then.
    QStringList ListedCells(const std::function<void()>& Open, QString* Proposed = nullptr)
    {
        QStringList Cells;
        auto Poll = std::make_shared<std::function<void()>>();
        const QDeadlineTimer Deadline(30000);
        *Poll = [&Cells, Proposed, Poll, Deadline] {
            QFileDialog* Shown = nullptr;
            for (QWidget* W : QApplication::topLevelWidgets())
                if (auto* D = qobject_cast<QFileDialog*>(W); D && D->isVisible())
                    Shown = D;
            auto* List = Shown ? Shown->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
            if (List && List->model()) {
                const QAbstractItemModel* M = List->model();
                for (int Row = 0; Row < M->rowCount(List->rootIndex()); ++Row)
                    if (M->index(Row, 0, List->rootIndex()).data().toString() == QStringLiteral("Dezember.fr3"))
                        Cells = {M->index(Row, 1, List->rootIndex()).data().toString(),
                                 M->index(Row, 3, List->rootIndex()).data().toString()};
            }
            if (Shown && (!Cells.isEmpty() || Deadline.hasExpired())) {
                if (auto* Name = Shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); Name && Proposed)
                    *Proposed = Name->text();
                Shown->reject();
            }
            else
                QTimer::singleShot(20, *Poll);
        };
        QTimer::singleShot(0, *Poll);
        Open();
        return Cells;
    }

    QTemporaryDir Folder;
    QLocale Before;
};

TEST_F(FileDialogLocale, TheListWritesSizesAndDatesInTheInterfaceLanguage)
{
    struct Case {
        QLocale Interface;
        QStringList Cells;
    };
    const Case Cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), {QStringLiteral("1,43 MiB"), QStringLiteral("03.12.25 10:00")}},
        {QLocale(QLocale::English, QLocale::UnitedStates), {QStringLiteral("1.43 MiB"), QStringLiteral("12/3/25 10:00 AM")}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Interface.name().toStdString());
        QLocale::setDefault(C.Interface);
        // The programs' own chooser ("Report speichern unter ...") with the name it proposes.
        QString Proposed;
        EXPECT_EQ(ListedCells(
                      [&] {
                          QString Name = Folder.filePath(QStringLiteral("Kopie.fr3"));
                          SelectFileDialog(QStringLiteral("Report speichern unter ..."),
                                           QStringLiteral("Reports (*.fr3)|*.fr3"), Name, nullptr, true);
                      },
                      &Proposed),
                  C.Cells);
        EXPECT_EQ(Proposed, QStringLiteral("Kopie.fr3"));
    }
}

TEST_F(FileDialogLocale, QtsStaticChoosersFollowOnceTheProgramAsksForIt)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ListFileDialogsInInterfaceLanguage();
    // The export's proposed name stays.
    QString Proposed;
    EXPECT_EQ(ListedCells(
                  [&] {
                      QFileDialog::getSaveFileName(nullptr, QStringLiteral("Exportieren"), Folder.filePath(QStringLiteral("Zeiten.pdf")),
                                                   QStringLiteral("Alle Dateien (*)"), nullptr, QFileDialog::DontUseNativeDialog);
                  },
                  &Proposed),
              (QStringList{QStringLiteral("1,43 MiB"), QStringLiteral("03.12.25 10:00")}));
    EXPECT_EQ(Proposed, QStringLiteral("Zeiten.pdf"));
}

} // namespace
