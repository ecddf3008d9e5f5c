// Contract-pricing header upload (STKX*): the store's STKCprHdr row of CO,
// Branch and contract number DocNo replaces head office's, with Source 'G'
// and OnlineRange 'N', and its promotion image (PromoImage) goes along as a
// bound binary parameter, never in the statement text. Delete, insert and
// image update are one unit of work on head office: a failure leaves head
// office's header as it was.
//
// svexa_stkpdf_Process reads its row (CO, Branch, DocNo; TxTp and StockCode
// in texts) and sets Status "9" on success. A header missing in
// the store, or a read error, fails the row before anything is written.
#pragma once

namespace tarvo {

struct TTriggerRecord;

bool svexa_stkpdf_Process(TTriggerRecord& row);

}  // namespace tarvo
