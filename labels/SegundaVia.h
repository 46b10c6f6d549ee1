// Second copies: before a second copy prints, its entry (by box number) is
// flagged segunda_via and a ZENIR_PCP.SEGUNDA_VIA row records the entry, the
// reason and the station; when the copy did not print the flag is cleared
// again (the row stays, as the record of the attempt). Label thread only;
// throws db::DatabaseError.
#pragma once

#include "labels/LabelRun.h"

namespace labels {

void markSecondCopy(LabelRun& run);
void unmarkSecondCopy(LabelRun& run);

}  // namespace labels
