/*
 * Supplies the null QString that TSharedString::Text returns for a null text.
 */
#include "rtl/SharedString.h"

namespace kl {

const QString& TSharedString::NullText() noexcept
{
    static const QString Null;
    return Null;
}

} // namespace kl
