// Verifying and installing a signed update package of about 200 MB (the
// installer: signature, every entry hashed, unpacked into the destination's
// file system and hashed again, old files moved aside and the new renamed in)
// against extracting the same archive with libzip alone into a fresh folder,
// in the same run. Prints both times and their ratio (target: at most 1.5).
//
//   kl_updatepackage_bench [megabytes] [rounds]

#include "reports/KLUpdatePackage.h"
#include "BenchTimer.h"

#include "core/KLFuncsConfig.h"
#include "support/UpdatePackages.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace kl;
using namespace kl::test;

namespace {

using kl::bench::Clock;
using kl::bench::Seconds;
// Program-like content: blocks of random bytes between blocks of repeated
// text, so that deflate shrinks it about as much as it shrinks programs.
QByteArray Content(qint64 Bytes, quint32 Seed)
{
    QRandomGenerator R(Seed);
    QByteArray B(Bytes, Qt::Uninitialized);
    for (qint64 I = 0; I < Bytes; I += 4096) {
        const qint64 N = std::min<qint64>(4096, Bytes - I);
        if ((I / 4096) % 2 == 0)
            R.fillRange(reinterpret_cast<quint32*>(B.data() + I), int(N / 4));
        else
            for (qint64 J = 0; J < N; ++J)
                B[I + J] = "kelvo Zeiterfassung Projekt Kunde "[J % 34];
    }
    return B;
}

bool ExtractWithLibzip(const QString& Zip, const QString& Folder)
{
    int Err = 0;
    zip_t* Z = zip_open(QFile::encodeName(Zip).constData(), ZIP_RDONLY, &Err);
    if (!Z)
        return false;
    QByteArray Buf(1 << 18, Qt::Uninitialized);
    const zip_int64_t Count = zip_get_num_entries(Z, 0);
    for (zip_int64_t I = 0; I < Count; ++I) {
        zip_file_t* F = zip_fopen_index(Z, zip_uint64_t(I), 0);
        QFile Out(QDir(Folder).filePath(QString::fromUtf8(zip_get_name(Z, zip_uint64_t(I), 0))));
        if (!F || !Out.open(QIODevice::WriteOnly))
            return false;
        for (zip_int64_t N; (N = zip_fread(F, Buf.data(), zip_uint64_t(Buf.size()))) > 0;)
            Out.write(Buf.constData(), N);
        zip_fclose(F);
    }
    zip_discard(Z);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    const qint64 MB = argc > 1 ? std::atoll(argv[1]) : 200;
    const int Rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir Dir;
    GlobalConfigFileName = Dir.filePath("Kelvo.ini");
    TestUpdateKey Key;
    WriteGlobalParam("Security", "UpdatePublicKey", QString::fromLatin1(Key.PublicPem()));

    TestPackage P;
    P.Files = {{"kelvo", Content(MB * 6 / 10 << 20, 1), true},
               {"kelvo.en", Content(2 << 20, 2), false},
               {"KLReport", Content(MB * 4 / 10 << 20, 3), true},
               {"KLReport.en", Content(1 << 20, 4), false},
               {"History.txt", Content(64 << 10, 5), false}};
    const QString Zip = Dir.filePath("klupdateclient.zip");
    if (!P.Write(Zip, Key)) {
        std::fprintf(stderr, "the package could not be written\n");
        return 1;
    }
    std::printf("package: %.1f MB unpacked, %.1f MB packed\n", double(MB), double(QFileInfo(Zip).size()) / (1 << 20));

    double Install = 1e9, Extract = 1e9;
    for (int R = 0; R < Rounds; ++R) {
        const QString Plain = Dir.filePath(QStringLiteral("plain%1").arg(R));
        QDir().mkpath(Plain);
        auto T0 = Clock::now();
        if (!ExtractWithLibzip(Zip, Plain))
            return 1;
        Extract = std::min(Extract, Seconds(T0));
        QDir(Plain).removeRecursively();

        // An installation of an older version to replace.
        const QString Dest = Dir.filePath(QStringLiteral("prog%1").arg(R));
        QDir().mkpath(Dest);
        for (const TestPackageFile& F : ClientFiles("5.2.1")) {
            QFile Out(QDir(Dest).filePath(F.Name));
            Out.open(QIODevice::WriteOnly);
            Out.write(F.Content);
        }
        T0 = Clock::now();
        const TUpdateInstallResult Result = InstallUpdatePackages({Zip}, Dest);
        const double T = Seconds(T0);
        if (!Result.Ok()) {
            std::fprintf(stderr, "install failed: %s\n", qPrintable(Result.ErrorText));
            return 1;
        }
        Install = std::min(Install, T);
        QDir(Dest).removeRecursively();
    }
    std::printf("verify and install: %.3f s\nlibzip extraction: %.3f s\nratio: %.2f (target <= 1.5)\n", Install, Extract,
                Install / Extract);
    return 0;
}
