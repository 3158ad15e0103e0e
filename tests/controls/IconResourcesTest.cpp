// Every icon name the program hands to the dialog layer has a picture, and
// the save question shows its icon.
#include "controls/dzDialogsExt.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

using namespace kl;

namespace {

// Name -> first place of every icon name ("ico" + a capital) in the
// program's sources; tests and benchmarks pass names of their own.
std::map<QString, QString> IconNamesInSources()
{
    const QDir Root(QStringLiteral(KL_SOURCE_ROOT));
    const QRegularExpression Name(QStringLiteral("\"(ico[A-Z][A-Za-z0-9_]*)\""));
    std::map<QString, QString> Names;
    for (const QFileInfo& Top : Root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (Top.fileName() == "tests" || Top.fileName() == "bench" || Top.fileName().startsWith('.') ||
            QFileInfo::exists(Top.filePath() + "/CMakeCache.txt"))
            continue;
        QDirIterator It(Top.filePath(), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (It.hasNext()) {
            QFile F(It.next());
            if (!F.open(QIODevice::ReadOnly))
                continue;
            const QString Text = QString::fromUtf8(F.readAll());
            for (auto M = Name.globalMatch(Text); M.hasNext();) {
                const auto Match = M.next();
                const int Line = int(Text.left(Match.capturedStart()).count('\n')) + 1;
                Names.emplace(Match.captured(1), Root.relativeFilePath(F.fileName()) + ':' + QString::number(Line));
            }
        }
    }
    return Names;
}

TEST(IconResources, EveryNameTheSourcesPassHasAPicture)
{
    const auto Names = IconNamesInSources();
    // The scan found the sources: the save question's icon is among them.
    ASSERT_TRUE(Names.count("icoSave")) << "no icon names found below " << KL_SOURCE_ROOT;
    for (const auto& [Name, Where] : Names) {
        EXPECT_TRUE(QFile::exists(":/icons/" + Name + ".png") || QFile::exists(":/icons/" + Name + ".svg") ||
                    QFile::exists(":/icons/" + Name + ".ico"))
            << Name.toStdString() << " (" << Where.toStdString() << ") has no picture under resources/icons";
        DialogIcon = QIcon();
        EXPECT_NO_THROW(LoadDialogIcon(Name)) << Name.toStdString();
        EXPECT_FALSE(DialogIcon.pixmap(32, 32).isNull()) << Name.toStdString();
    }
}

// The save question as a user sees it, with its icon; the picture goes to
// the build folder to be looked at.
TEST(IconResources, SaveQuestionShowsItsIcon)
{
    QTemporaryDir Config;
    const QByteArray OldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
    DialogResponder = nullptr;
    bool IconShown = false;
    QTimer::singleShot(0, [&] {
        auto* Form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(Form, nullptr);
        auto* Icon = Form->findChild<QLabel*>("imgIcon");
        IconShown = Icon && !Icon->pixmap().isNull();
        const QString Dir = QCoreApplication::applicationDirPath() + "/screenshots";
        QDir().mkpath(Dir);
        EXPECT_TRUE(Form->grab().save(Dir + "/TaskDialog_savechanges.png"));
        Form->done(2);
    });
    EXPECT_EQ(AskSaveChanges(), -98);
    EXPECT_TRUE(IconShown);
    qputenv("XDG_CONFIG_HOME", OldConfig);
}

} // namespace
