#pragma once
// The stocktaking state other parts of the program read: whether PARAM 14 marks an open stocktaking, how
// many stocktakings (HOLDINGCHECK rows) the reports can list, and how many stocktakings of the old storage
// are open. A read of the first two that fails shows its error box and writes the same text to the log.

class CSQLConnection;

namespace StocktakingState {

// PAR_INT of PARAM 14: 1 when it holds the id of an open stocktaking (1 or more), 0 when not (also when
// the row is missing); -1 when it could not be read ("Błąd dostępu do bazy (SK_001_param)!").
int GetParamInt(CSQLConnection& connection);
// The number of HOLDINGCHECK rows; -1 when it could not be read ("Błąd dostępu do bazy (SK_001_cnt)!").
int GetHoldingCheckCount(CSQLConnection& connection);
// The number of open stocktakings of the old storage (SKONTRUM_INFO rows with SKI_STATUS > 0); a failed
// read is logged and counts as 0.
int IsLegacySkontrumOpen(CSQLConnection& connection);

} // namespace StocktakingState
