/*
 * Runs the install routine of four record windows and assigns the invoice manager's hook itself,
 * as a lambda that passes the owner window on.
 */
#include "records/KLRecordsInstall.h"

#include "records/FormClientEdit.h"
#include "records/FormClientManager.h"
#include "records/FormEmailtextEdit.h"
#include "records/FormInvoiceEdit.h"
#include "records/FormInvoiceManager.h"
#include "projects/KLProjectsHooks.h"

namespace kl {

void InstallRecords()
{
    InstallInvoiceEdit();
    InstallEmailtextEdit();
    InstallClientEdit();
    ShowInvoiceManagerHook = [](QWidget* Owner) { ShowInvoiceManager(Owner); };
    InstallClientManager();
}

} // namespace kl
