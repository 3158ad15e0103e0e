/*
 * Defines the two global project manager hooks, both empty until something sets them.
 */
#include "timing/KLProjectManagerIntf.h"

namespace kl {

std::function<TProjectManagerIntf*(QWidget* Owner)> CreateProjectManagerHook;
std::function<TProjectManagerCommandState(const QString& ActionName)> ProjectManagerCommandStateHook;

} // namespace kl
