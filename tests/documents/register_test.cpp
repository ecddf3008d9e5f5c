// What each family's registration of the documents' handlers leaves in the
// registry: every contract is a name a dispatch row calls as that kind, every
// copy definition checks and is registered, and every type of the family
// reaches its handler (a row with nothing to book is answered by the handler
// itself, never "not available").
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/copy/copy_engine.h"
#include "core/strings.h"
#include "documents/group_grv_upload.h"
#include "documents/group_manual_documents.h"
#include "documents/order_deal_voucher_tables.h"
#include "documents/upload_tables.h"
#include "tests/documents/grv_fixture.h"

namespace tarvo::test {
namespace {

// One row per registration function. Both tests clear the registry and call register_family
// themselves, so a row describes what that function registers by itself, without help from the
// other families.
struct Family {
  const char* name;
  void (*register_family)();
  size_t handlers;                                   // contracts registered
  std::map<std::string, HandlerKind> named;          // some of them, by name
  std::vector<CopyDef> (*defs)();                    // the family's definitions
  std::vector<const char*> remote, local;            // its types, head-office and store rows
  bool fails;                                        // every row ends "2" with a text
  // Types left out of this map get only the general checks. The empty default lets a row end after
  // fails.
  std::map<std::string, std::string> outcomes = {};  // Status|ReturnMsg of some types
};
void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

// The StoreUploads count is computed from StoreUploadDefs(), so a definition added there raises
// the expected number by itself. The other counts are literals and must be changed by hand along
// with the registration.
const Family kFamilies[] = {
    {"StoreUploads",
     RegisterStoreUploads,
     StoreUploadDefs().size() + 1,
     {{"svexa_stkpdf_Process", HandlerKind::kStoreUpload}},
     [] { return StoreUploadDefs(); },
     {},
     {"STKBAL", "STKBLD", "STKDST", "STKCOS", "STKX", "STKXA"},
     false},
    {"OrdersDealsVouchers",
     RegisterOrderDealVoucherHandlers,
     7,
     {{"svexa_posvvu_Process", HandlerKind::kStoreUpload}, {"svexa_posvvr_Process", HandlerKind::kHeadOffice}},
     [] { return OrderDealVoucherCopyDefs(); },
     {"PURORD", "PURDLA", "PURDLC", "POSVCT", "POSVON", "POSVVR"},
     {"PURORD", "POSVVU"},
     true},
    {"GroupDocuments",
     RegisterGroupDocumentHandlers,
     5,
     {{"debmin_Upload_ManualDoc", HandlerKind::kStoreUpload},
      {"svexa_stkgrv_UploadGRV", HandlerKind::kStoreUpload},
      {"crdinv_Create_ManualInvoice", HandlerKind::kHeadOffice},
      {"debdoc_Create_ManualDoc", HandlerKind::kHeadOffice},
      {"stkrtd_Create_CRN", HandlerKind::kHeadOffice}},
     [] {
       return std::vector<CopyDef>{DebminUploadDef(), DebdocDownloadDef(), GrvUploadDef()};
     },
     {"GSMCRI", "GSMCRN", "GSMMIN", "GSMMCR"},
     {"DEBMIN", "STKGRV", "STKRTD"},
     true},
    {"GoodsReceived",
     RegisterGoodsReceivedHandlers,
     2,
     {{"svexa_possale_Process", HandlerKind::kStoreUpload}, {"stkgrv_Create_GRV", HandlerKind::kHeadOffice}},
     [] { return std::vector<CopyDef>{}; },
     {"GSMGRV"},
     {"POSASL", "POSACR", "POSA"},
     true,
     {{"GSMGRV", "2|[stkgrv_Read_SourceData] \"GSMGRV\" - DocHeader Data not Found : 1"},
      {"POSASL", "2|[110004] Source DocHeader NOT FOUND : [A01/A01] [] [POSASL] [1]"},
      {"POSACR", "2|[110004] Source DocHeader NOT FOUND : [A01/A01] [] [POSACR] [1]"},
      {"POSA", "2|[110004] Source DocHeader NOT FOUND : [A01/A01] [] [POSA] [1]"}}},
};

class RegistryTest : public GrvTest, public ::testing::WithParamInterface<Family> {};

TEST_P(RegistryTest, EveryHandlerHasItsDispatchRow) {
  const Family& f = GetParam();
  // The registry outlives a single test, so handlers left by an earlier family would add to the
  // count below and could hide a registration this family lacks.
  ClearHandlerRegistry();
  f.register_family();
  const std::map<std::string, HandlerKind> registered = RegisteredAsDispatched();
  // named may list just part of the contracts, so the size is what catches an extra or missing
  // handler that no row names.
  EXPECT_EQ(registered.size(), f.handlers);
  for (const auto& [name, kind] : f.named) {
    // An assertion that stops the test, because at() on the next line would throw for a missing
    // name.
    ASSERT_TRUE(registered.count(name)) << name;
    EXPECT_EQ(registered.at(name), kind) << name;
  }
  for (const CopyDef& d : f.defs()) {
    EXPECT_NO_THROW(CheckCopyDef(d)) << d.handler;
    EXPECT_TRUE(HandlerRegistered(d.handler)) << d.handler;
  }
}

TEST_P(RegistryTest, EveryTypeReachesItsHandler) {
  const Family& f = GetParam();
  ClearHandlerRegistry();
  f.register_family();
  std::map<int64_t, std::string> remote, local;
  // Keyed by the id the insert returns. Head-office and store rows need separate maps, since the
  // two databases can hand out the same id and PURORD occurs in both lists of its family.
  for (const char* txtp : f.remote) remote[Insert(HeadOfficeDB(), {.TxTp = txtp, .DocNo = "1"})] = txtp;
  for (const char* txtp : f.local) local[Insert(StoreDB(), {.TxTp = txtp, .DocNo = "1"})] = txtp;
  ProcessRemoteTriggers();
  ProcessLocalTriggers();
  // Pairs each map with the accessor of the database its rows went into, so an id is looked up
  // where it was inserted.
  for (auto& [rows, db] : {std::pair{&remote, &HeadOfficeDB}, std::pair{&local, &StoreDB}})
    for (const auto& [id, txtp] : *rows) {
      const std::string outcome = Outcome(db(), id);
      EXPECT_EQ(outcome.find("not available"), std::string::npos) << txtp << ": " << outcome;
      // An outcome reads Status|ReturnMsg, so its first character is the status: "2|NO DATA" gives
      // "2" here and "NO DATA" from position 2. A row still at "0" was never answered by its pass.
      EXPECT_NE(outcome.substr(0, 1), "0") << txtp << ": " << outcome;
      if (f.fails) {
        EXPECT_EQ(outcome.substr(0, 2), "2|") << txtp << ": " << outcome;
        // Trimmed first, so a text of blanks counts as missing.
        EXPECT_NE(Trim(outcome.substr(2)), "") << txtp;
      }
      if (f.outcomes.count(txtp)) {
        EXPECT_EQ(outcome, f.outcomes.at(txtp));
      }
    }
}

// The family name becomes the end of the test name, so it must be unique and hold only letters,
// digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Documents, RegistryTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tarvo::test
