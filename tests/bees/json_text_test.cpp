// The JSON text the platform is sent (exact text per writer rule), the
// envelope, reading text out of replies, and the trace identifiers.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <set>

#include "bees/bees_api.h"
#include "bees/json_text.h"

namespace tarvo::bees {
namespace {

// Pins the exact bytes of the JSON writer, then the layers that use it or stand beside it. Table
// rows compare JsonText with a literal text; separate tests cover input it must refuse and numbers
// that keep their given spelling. The envelope test writes one payload twice, alone and as a
// string inside the envelope. The rest covers path lookup in replies, random trace identifiers and
// percent-encoding.
struct TextCase {
  const char* name;
  Json value;
  const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class JsonTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(JsonTextTest, WritesExactText) { EXPECT_EQ(JsonText(GetParam().value), GetParam().text); }

// The keys are deliberately out of alphabetical order, at both levels, so a Json type that sorts
// its members would fail the test.
Json Members() {
  Json o = Json::object();
  o["zeta"] = 1;
  o["alpha"] = "a";
  o["mid"] = Json::array({true, false, nullptr});
  o["nested"] = Json::object();
  o["nested"]["b"] = Json::array();
  o["nested"]["a"] = Json::object();
  return o;
}

// 9007199254740993 is 2^53 + 1, which a double cannot hold, so whole numbers must not pass through
// one. The sum 0.1 + 0.2 is slightly above 0.3 in binary and is written as 0.3; 1e-7 is written
// without an exponent. U+1F600 lies beyond 16 bits and becomes the pair d83d, de00.
const TextCase kTextCases[] = {
    {"CompactInInsertionOrder", Members(),
     R"({"zeta":1,"alpha":"a","mid":[true,false,null],"nested":{"b":[],"a":{}}})"},
    {"QuoteAndBackslash", Json("O\"Brien \\ x"), R"("O\"Brien \\ x")"},
    {"SlashAndDelStayPlain", Json("a/b\x7f"), "\"a/b\x7f\""},
    {"ControlCharactersAsU", Json("a\nb\tc\r\x01\x1f"), R"("a\u000ab\u0009c\u000d\u0001\u001f")"},
    {"LatinLetter", Json("Caf\xc3\xa9"), R"("Caf\u00e9")"},
    {"ThreeByteCharacter", Json("\xe2\x82\xac 5"), R"("\u20ac 5")"},
    {"BeyondBmpAsSurrogatePair", Json("\xf0\x9f\x98\x80"), R"("\ud83d\ude00")"},
    {"WholeNumbers", Json::array({0, -42, 9007199254740993LL, 18446744073709551615ULL}),
     "[0,-42,9007199254740993,18446744073709551615]"},
    {"DecimalNumbers", Json::array({12.5, 12.0, -0.75, 0.1 + 0.2, 1e-7, 123456.789}),
     "[12.5,12,-0.75,0.3,0.0000001,123456.789]"},
    {"EmptyString", Json(""), R"("")"},
};

INSTANTIATE_TEST_SUITE_P(Rules, JsonTextTest, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

TEST(JsonTextErrors, BadTextAndNumbersAreRefused) {
  // Cut short, bad continuation, overlong, surrogate, beyond U+10FFFF, never valid.
  const char* const bad[] = {"\xc3", "\xc3\x28", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"};
  // The valid "ok" in front shows that one bad string makes the whole document fail.
  for (size_t i = 0; i < std::size(bad); ++i)
    EXPECT_THROW(JsonText(Json::array({"ok", bad[i]})), std::invalid_argument) << "case " << i;
  // JSON has no form for NaN or infinity.
  EXPECT_THROW(JsonText(Json(std::nan(""))), std::invalid_argument);
  EXPECT_THROW(JsonText(Json(HUGE_VAL)), std::invalid_argument);
}

// The text wins over the value when it is a plain decimal: 31.5 alone would lose the final zero of
// 31.50. The fallback value 2.25 matches none of the rejected texts, so its appearance proves the
// text was dropped.
TEST(JsonTextNumbers, ALiteralKeepsTheColumnsText) {
  EXPECT_EQ(JsonText(Json::object({{"taxAmount", NumberLiteral("31.50", 31.5)}})), "{\"taxAmount\":31.50}");
  EXPECT_EQ(JsonText(NumberLiteral("-0.5", -0.5)), "-0.5");
  EXPECT_EQ(JsonText(NumberLiteral("18", 18)), "18");
  // Text that is no plain decimal number gives the value.
  for (const char* text : {"", "1e5", "01.5", "1.", ".5", "31,50", "1 ", "abc"})
    EXPECT_EQ(JsonText(NumberLiteral(text, 2.25)), "2.25") << text;
}

TEST(Envelope, CarriesThePayloadTextEscapedOnceMore) {
  Json payload = Json::array({Json::object()});
  payload[0]["name"] = "O\"Brien Caf\xc3\xa9";
  payload[0]["qty"] = 2;
  EXPECT_EQ(JsonText(payload), R"([{"name":"O\"Brien Caf\u00e9","qty":2}])");
  EXPECT_EQ(EnvelopeText(*FindBeesOperation("CreateItems"), payload),
            R"({"entity":"ITEMS","version":"v2","payload":"[{\"name\":\"O\\\"Brien Caf\\u00e9\",\"qty\":2}]"})");
}

TEST(GetJSONStr, ReadsTextAtAPath) {
  Json v = Json::parse(R"({"a":{"b":[{"c":"x"},{"c":5}]},"t":true,"n":null,"o":{}})");
  EXPECT_EQ(GetJSONStr(v, "a.b[0].c"), "x");
  EXPECT_EQ(GetJSONStr(v, "a.b[1].c"), "5");
  EXPECT_EQ(GetJSONStr(v, "t"), "true");
  // An absent member, an index past the end, an index that is no number and a step into a boolean
  // all give the same error, which names the full path asked for.
  for (const char* missing : {"z", "a.z", "a.b[2].c", "a.b[x]", "t.u"}) {
    try {
      GetJSONStr(v, missing);
      ADD_FAILURE() << missing;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Value '") + missing + "' not found");
    }
  }
  // Here the path exists but leads to an object, so the message differs from the one for a missing
  // value.
  try {
    GetJSONStr(v, "o");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Conversion from object to string is not supported");
  }
  EXPECT_THROW(GetJSONStr(v, "n"), std::runtime_error);
}

TEST(TraceGuid, IsARandomVersionFourIdentifier) {
  std::set<std::string> seen;
  std::set<char> variants;
  for (int i = 0; i < 200; ++i) {
    std::string g = NewTraceGuid();
    // Stops the test on a wrong length, since the fixed positions 12 and 16 are read below.
    ASSERT_EQ(g.size(), 32u);
    EXPECT_EQ(g.find_first_not_of("0123456789abcdef"), std::string::npos) << g;
    EXPECT_EQ(g[12], '4') << g;
    variants.insert(g[16]);
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 200u);
  // Equality also demands that each of the four variant digits turns up; 200 random draws make a
  // missing one practically impossible.
  EXPECT_EQ(variants, (std::set<char>{'8', '9', 'a', 'b'}));
}

TEST(UrlEncode, KeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(UrlEncode("aZ09-._~"), "aZ09-._~");
  // A space becomes %20, not a plus sign, and a two-byte character is encoded byte by byte with
  // uppercase hex digits.
  EXPECT_EQ(UrlEncode("a b&c=d/e?\"\xc3\xa9"), "a%20b%26c%3Dd%2Fe%3F%22%C3%A9");
}

}  // namespace
}  // namespace tarvo::bees
