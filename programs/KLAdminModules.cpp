// The libraries that the program KLAdmin links besides admin/, each with the
// routine that fills the lower folders' hooks for it. A library that gets
// such a routine adds one line here (and its target to CMakeLists.txt).
#include "admin/KLAdminModules.h"

namespace kl {

void RegisterAdminModules()
{
}

} // namespace kl
