#include "records/KLRecordsInstall.h"

#include "records/FormClientEdit.h"
#include "records/FormInvoiceEdit.h"
#include "records/FormInvoiceManager.h"
#include "projects/KLProjectsHooks.h"

namespace kl {

void InstallRecords()
{
    InstallInvoiceEdit();
    InstallClientEdit();
    ShowInvoiceManagerHook = [](QWidget* Owner) { ShowInvoiceManager(Owner); };
}

} // namespace kl
