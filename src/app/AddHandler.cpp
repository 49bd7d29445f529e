// Adding objects by pasting their lore texts.
#include "CHoardexDlg.h"

void CHoardexDlg::OnAddObjects() {}
