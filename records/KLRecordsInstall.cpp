#include "records/KLRecordsInstall.h"

#include "records/FormInvoiceEdit.h"

namespace kl {

void InstallRecords()
{
    InstallInvoiceEdit();
}

} // namespace kl
