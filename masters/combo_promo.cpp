// Follow-up of the combo promotion download: the committed combo's costs and
// line shares are recalculated from the store's own items and prices.
#include "core/strings.h"
#include "masters/combo_perc.h"
#include "masters/copy_tables.h"

namespace tarvo {

void stkcx_AfterCommit(TTriggerRecord&, const std::map<std::string, std::string>& keys) {
  // Its result and error text are not used: the download's outcome does not
  // depend on the recalculation.
  TComboPerc result;
  scmb_CalcComboPerc(StrToInt(keys.at("DocNoInt")), result);
}

}  // namespace tarvo
