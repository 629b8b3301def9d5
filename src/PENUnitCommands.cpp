// Tool-strip commands: close, add, delete and the two dialogs.
#include "PENUnit.h"

void TfrmPenoka::SpeedButton1Click() {}
void TfrmPenoka::SpeedButton2Click() {}
void TfrmPenoka::SpeedButton3Click() {}
void TfrmPenoka::SpeedButton4Click() {}
void TfrmPenoka::SpeedButton5Click() {}
