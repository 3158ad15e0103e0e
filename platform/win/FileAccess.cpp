/*
 * Finds out whether a file is open for writing by walking the numeric entries of /proc. The target
 * is reduced to its device and inode first, then each process's descriptors are compared with that
 * pair, and the access mode is looked up only for those that match. The walk stops at the first
 * writer.
 */
#include "win/FileAccess.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kl::win {

namespace {

bool IsNumber(const char* Text)
{
    if (!*Text)
        return false;
    for (; *Text; ++Text)
        if (*Text < '0' || *Text > '9')
            return false;
    return true;
}

// The open flags of one descriptor, from the "flags:" line of its fdinfo
// (octal); -1 when it cannot be read.
long DescriptorFlags(const QByteArray& Pid, const char* Fd)
{
    const QByteArray Path = "/proc/" + Pid + "/fdinfo/" + Fd;
    FILE* Info = std::fopen(Path.constData(), "r");
    if (!Info)
        return -1;
    long Flags = -1;
    char Line[256];
    while (std::fgets(Line, sizeof Line, Info)) {
        if (qstrncmp(Line, "flags:", 6) == 0) {
            Flags = std::strtol(Line + 6, nullptr, 8);
            break;
        }
    }
    std::fclose(Info);
    return Flags;
}

bool ProcessWrites(const QByteArray& Pid, const struct stat& Target)
{
    const QByteArray FdDir = "/proc/" + Pid + "/fd";
    DIR* Fds = opendir(FdDir.constData());
    if (!Fds)
        return false;  // gone, or another user's process
    bool Found = false;
    while (dirent* Entry = readdir(Fds)) {
        // Skips "." and "..", which are no descriptors.
        if (!IsNumber(Entry->d_name))
            continue;
        struct stat S;
        const QByteArray Link = FdDir + '/' + Entry->d_name;
        // stat follows the link to the open file itself, so S describes that file and not the
        // link. A descriptor closed meanwhile fails here and is passed over.
        if (stat(Link.constData(), &S) != 0 || S.st_dev != Target.st_dev || S.st_ino != Target.st_ino)
            continue;
        const long Flags = DescriptorFlags(Pid, Entry->d_name);
        // The access mode is a small field, not separate bits: flags read as octal 0100002 leave 2
        // (O_RDWR) under O_ACCMODE, which counts as writing.
        if (Flags >= 0 && (Flags & O_ACCMODE) != O_RDONLY) {
            Found = true;
            break;
        }
    }
    closedir(Fds);
    return Found;
}

} // namespace

bool IsFileOpenForWriting(const QString& FileName)
{
    struct stat Target;
    if (stat(QFile::encodeName(FileName).constData(), &Target) != 0)
        return false;
    DIR* Proc = opendir("/proc");
    if (!Proc)
        return false;
    bool Found = false;
    while (dirent* Entry = readdir(Proc)) {
        if (IsNumber(Entry->d_name) && ProcessWrites(QByteArray(Entry->d_name), Target)) {
            Found = true;
            break;
        }
    }
    closedir(Proc);
    return Found;
}

} // namespace kl::win
