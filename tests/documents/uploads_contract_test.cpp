// The contract-pricing header upload: which types reach it, the image as a
// bound parameter (any bytes, any size), and a failed image update that
// leaves head office's header as it was.
#include <gtest/gtest.h>

#include "core/triggers/passes.h"
#include "tests/documents/uploads_fixture.h"
#include "tests/support/anomaly.h"
#include "tests/support/engine_cases.h"
#include "tests/support/whole_rows.h"

namespace tarvo::test {
namespace {

class ContractUploadFixture : public UploadTest {
 protected:
  // Store header C1 of branch 01 with the image (hexadecimal digits);
  // head office holds an older C1 with image AA.
  void Headers(const std::string& image_hex) {
    Exec(store_db,
         "DELETE FROM SvrTrig; DELETE FROM STKCprHdr; INSERT INTO STKCprHdr (CO, Branch, CprNo, Description, Source, "
         "Status, PromoImage) VALUES ('A','01','C1','new','X','A',X'" +
             image_hex + "');");
    Exec(hq_db,
         "DELETE FROM STKCprHdr; INSERT INTO STKCprHdr (CO, Branch, CprNo, Description, PromoImage) VALUES "
         "('A','01','C1','old',X'AA');");
  }
  static std::string HeadOfficeHeader() {
    return HeadOffice("SELECT Description, Source, hex(PromoImage) FROM STKCprHdr WHERE Branch = '01'");
  }
};

class ContractUploadTest : public EngineTest<ContractUploadFixture> {};

struct TypeCase {
  const char* txtp;
  const char* status;
};
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.txtp; }

class ContractTypeTest : public EngineCaseTest<ContractUploadFixture, TypeCase> {};

TEST_P(ContractTypeTest, OnlyTypesBeginningSTKXReachTheUpload) {
  Headers("0102");
  const int64_t id = InsertTrigger(StoreDB(), {.TxTp = GetParam().txtp, .DocNo = "C1"});
  ProcessLocalTriggers();
  EXPECT_EQ(ReadTrigger(StoreDB(), id).Status, GetParam().status);
  EXPECT_EQ(HeadOfficeHeader(), std::string(GetParam().status) == "9" ? "new|G|0102" : "old|NULL|AA");
}

INSTANTIATE_TEST_SUITE_P(Uploads, ContractTypeTest,
                         CasesOnBothEngines(::testing::Values(TypeCase{"STKX", "9"}, TypeCase{"STKXA", "9"},
                                                              TypeCase{"STKXAD", "9"}, TypeCase{"STKCX", "5"})),
                         [](const auto& i) {
                           return EngineCaseName::Named(std::get<0>(i.param).txtp, std::get<1>(i.param));
                         });

TEST_P(ContractUploadTest, TheImageGoesByteForByte) {
  // Quotes, NULs, high bytes, and more than one read chunk of the engines.
  std::string hex = "00270AFF5C";
  for (int i = 0; i < 40000; ++i) hex += "0123456789ABCDEF"[i % 16];
  Headers(hex);
  SetLocal("STKX", "", "C1");
  ASSERT_TRUE(Call("svexa_stkpdf_Process")) << LocalTrigger.ReturnMsg;
  EXPECT_EQ(LocalTrigger.Status, "9");
  EXPECT_EQ(HeadOfficeHeader(), "new|G|" + hex);
}

TEST_P(ContractUploadTest, AFailedImageUpdateKeepsTheOldHeader) {
  Headers("0102");
  RefuseWrites(hq_db, "refuse", "STKCprHdr", "UPDATE OF PromoImage", "", "refused");
  const int64_t id = InsertTrigger(StoreDB(), {.TxTp = "STKX", .DocNo = "C1"});
  ProcessLocalTriggers();
  const StoredTrigger t = ReadTrigger(StoreDB(), id);
  EXPECT_EQ(t.Status, "2");
  EXPECT_EQ(t.ReturnMsg, "[STKX] - SQL Error\r" + RefusedReason(hq_db, "refused"));
  EXPECT_EQ(HeadOfficeHeader(), "old|NULL|AA");
}

// Headers of another company, branch or contract at head office come through
// the upload, its image update too, whole.
TEST_P(ContractUploadTest, NeighbourHeadersComeThroughWhole) {
  Headers("0102");
  NeighbourRows hq(Database::kHeadOffice, "svexa_stkpdf_Process", {"STKCprHdr"},
                   {{"CO", "A"}, {"Branch", "01"}, {"CprNo", "C1"}});
  hq.Seed();
  SetLocal("STKX", "", "C1");
  ASSERT_TRUE(Call("svexa_stkpdf_Process")) << LocalTrigger.ReturnMsg;
  EXPECT_EQ(HeadOffice("SELECT Description, Source, hex(PromoImage) FROM STKCprHdr WHERE CO = 'A' AND Branch = '01' "
                       "AND CprNo = 'C1'"),
            "new|G|0102");
  hq.ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Documents, ContractUploadTest, BothEngines(), EngineParamName);

}  // namespace
}  // namespace tarvo::test
