// Date stamp, printing, help and name copy.
#include "PENUnit.h"

void TfrmPenoka::SpeedButton6Click() {}
void TfrmPenoka::SpeedButton7Click() {}
void TfrmPenoka::SpeedButton8Click() {}
void TfrmPenoka::Copy1Click() {}
