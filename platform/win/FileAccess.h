#pragma once
// What Windows' share modes told about a file, asked of the process table.

#include <QString>

namespace kl::win {

// True when some process of this user (of every user for root), this one
// included, holds FileName open with write access. Files are compared by
// device and inode, so other names of the same file count too. False for a
// file that does not exist.
bool IsFileOpenForWriting(const QString& FileName);

} // namespace kl::win
