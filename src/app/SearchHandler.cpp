// The search over the store.
#include "CHoardexDlg.h"

void CHoardexDlg::OnSearch() {}
