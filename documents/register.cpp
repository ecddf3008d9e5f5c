/*
 * Fans start-up registration out to the four family routines, nothing more.
 */
#include "documents/register.h"

namespace tarvo {

void RegisterDocumentHandlers() {
  RegisterStoreUploads();
  RegisterOrderDealVoucherHandlers();
  RegisterGroupDocumentHandlers();
  RegisterGoodsReceivedHandlers();
}

}  // namespace tarvo
