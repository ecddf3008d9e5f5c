// The lines and rows of an inter-company goods-received voucher (the second
// half of stkgrv_Create_GRV, documents/grv_create.h).
//
// Work table. stkgrv_Build_Lines merges the source document's lines (DOCDetails
// rows, in the order given) into one GrvLine per distinct pair of StockCode
// and LinkCode (exact comparison), in the order the pairs first appear: sums
// of Quantity, Quantity x Units (LinkQty), LineTotalExcl, LineTotalIncl,
// LineVAT, Cases, Weight, RebAmnt and RebAvgAmnt; NoOfBox of the first line.
// The unit prices are the totals over the summed quantity, rounded to 2
// decimals halves to even (0 for a summed quantity of 0).
//
// stkgrv_Write_GRV draws the voucher number (DrawDocumentNumber: the login
// company and its stock branch, where the voucher is written, so stores that
// share that branch share the counter; module "STK", the voucher type) and
// writes in one store
// transaction, in this order: the STKGRVHead row (open, "O"), one STKGRVDetl
// row per work-table line (LineNo 1, 2, ...; item values from the store's
// STKMaster of the login company and SHSTK, else from the item's first
// source line with ScaleItem and ScaleType "N"; price and total including VAT
// when the source header's VATIndicator is "I", else excluding), one
// STKGRVDSer row per source serial number (its own LineNo), the STKGRVHSupp
// row, the STKGLog row and the voucher's record of its source (AddBooked).
// An item read that fails ends the voucher with its text. False with the text in the row's ReturnMsg: a
// refused number draw (nothing written) or a failed transaction (nothing
// written).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "documents/group_accounts.h"

namespace tarvo {

// One line of the work table.
struct GrvLine {
  std::string StockCode{}, LinkCode{};
  double Quantity = 0, FreeQty = 0, LinkQty = 0, LinkFree = 0, PriceExcl = 0, PriceIncl = 0, LineTotalExcl = 0,
         LineTotalIncl = 0, LineVAT = 0, Cases = 0, Weight = 0;
  int64_t NoOfBox = 0;
  double RebAmnt = 0, RebAvgAmnt = 0;
};
using GrvWorkTable = std::vector<GrvLine>;

GrvWorkTable stkgrv_Build_Lines(const db::ResultSet& lines);

// What stkgrv_Create_GRV has found when the voucher is written: the source
// document at head office, the supplier and the voucher's type and kind.
struct GrvVoucher {
  std::string supplier{}, supplier_name{}, credit_post = "Y";
  std::string type{}, kind{};  // "STKGRV" / "G" or "STKRTD" / "R"
  db::ResultSet header{}, lines{}, serials{};
  BookedDocument booking{};
};

bool stkgrv_Write_GRV(TTriggerRecord& row, const GrvVoucher& voucher, const GrvWorkTable& table);

}  // namespace tarvo
