#include "timing/KLProjectManagerIntf.h"

namespace kl {

std::function<TProjectManagerIntf*(QWidget* Owner)> CreateProjectManagerHook;

} // namespace kl
