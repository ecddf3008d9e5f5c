// Handlers of documents/ and bees/ take their row: none of their files names
// the pass's process-wide trigger records, checked on the source text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace tarvo {
namespace {

bool NamesTriggerRecord(const std::string& line) {
  static const std::regex name(R"re(\b(RemoteTrigger|LocalTrigger)\b)re");
  return std::regex_search(line, name);
}

// The order exchange, checked with its own rule.
const std::set<std::string> kOrderExchange = {
    "bees/orders.h",      "bees/orders.cpp",      "bees/order_status.cpp", "bees/order_lines.cpp",
    "bees/order_model.h", "bees/order_model.cpp", "bees/orders_register.cpp", "bees/dates.h",
    "bees/dates.cpp"};
// Copy definition hooks that the copy engine does not give the row yet.
const std::set<std::string> kCopyHooks = {"documents/group_grv_upload.cpp", "documents/group_manual_documents.cpp"};

// Every line of the two folders' sources that names a record, by file.
std::map<std::string, std::vector<std::string>> Namings() {
  std::map<std::string, std::vector<std::string>> found;
  const std::filesystem::path root(TARVO_SOURCE_DIR);
  for (const char* folder : {"documents", "bees"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string file = std::filesystem::relative(entry.path(), root).generic_string();
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number)
        if (NamesTriggerRecord(line)) found[file].push_back(file + ":" + std::to_string(number) + ": " + line);
    }
  }
  return found;
}

TEST(HandlerRows, RuleSeesWhatItForbids) {
  EXPECT_TRUE(NamesTriggerRecord("  TTriggerRecord& t = LocalTrigger;"));
  EXPECT_TRUE(NamesTriggerRecord("  return FailRow(RemoteTrigger, text);"));
  EXPECT_TRUE(NamesTriggerRecord("// leaves its text in RemoteTrigger.ReturnMsg"));
  EXPECT_TRUE(NamesTriggerRecord("{.row = &LocalTrigger}"));
  EXPECT_FALSE(NamesTriggerRecord("bool stkgrv_Create_GRV(TTriggerRecord& row);"));
  EXPECT_FALSE(NamesTriggerRecord("  UpdateLocalTrigger(\"9\", text, id);"));
  EXPECT_FALSE(NamesTriggerRecord("  const TTriggerRecord& trig = Row();"));
}

TEST(HandlerRows, DocumentsAndPublishersReadTheirRowOnly) {
  std::string named;
  for (const auto& [file, lines] : Namings()) {
    if (kOrderExchange.count(file) || kCopyHooks.count(file)) continue;
    for (const std::string& line : lines) named += line + "\n";
  }
  EXPECT_TRUE(named.empty()) << "take the row as an argument (or Row() in a publisher):\n" << named;
}

// A hook file that no longer names a record leaves the exemptions.
TEST(HandlerRows, CopyHookExemptionsAreStillNeeded) {
  const auto found = Namings();
  for (const std::string& file : kCopyHooks)
    EXPECT_TRUE(found.count(file)) << file << " takes its row now: remove it from kCopyHooks";
}

}  // namespace
}  // namespace tarvo
