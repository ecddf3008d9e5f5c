// The catalogue publishers (items, accounts, inventory, prices, assortments,
// delivery windows) as definitions run by one publisher class.
//
// A CatalogueDef gives what differs between them:
//   codes   the trigger codes served, each with its client operation and its
//           token and send failure texts (publisher.h);
//   reads   the source step: reads of the store database composed from the
//           row at run time (a Select), each with its read-error text
//           (followed directly by the database message) and its not-found
//           text; run in order, the first failure ends the chain;
//   build   the payload of the matched code from the rows of the reads (one
//           result set per read, in order) and the row; false ends the chain with its
//           text in ReturnMsg;
//   build_leaving_out  instead of build, one that leaves out the rows it
//           cannot build (each with a name and its reason) and sends the
//           others; the row then fails with the send failure text + "<n>
//           sent, <m> left out (<names>): <name> - <reason>; ..." and, when
//           something was sent, " - Trace #Id:..." (nothing is sent when
//           every row was left out);
//   serve   set only by a publisher that sends more than once or writes its
//           own trigger texts: it replaces reads, build and the one send.
// Reads inside build and serve go through ReadPublisherSource (publisher.h).
// TCataloguePublisher runs a definition through TBeesPublisher's chain under
// the registered name.
//
// Shared helpers:
//   VendorItemId    the LinkCode of a row, or its StockCode when that is blank
//   VendorItemIds   VendorItemId of every row, as a JSON array of texts
//   ColumnTexts     one column of every row, as a JSON array of texts
//   DistinctTexts   the different values of one column, in the order first
//                   met (compared exactly)
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bees/publisher.h"
#include "core/db/connection.h"
#include "core/toolkit.h"

namespace tarvo::bees {

struct SourceRead {
  std::function<Select(const TTriggerRecord& row)> sql;
  std::string read_error;
  std::string not_found;
};

using SourceRows = std::vector<db::ResultSet>;

struct LeftOutRow {
  std::string name, reason;
};
using LeftOut = std::vector<LeftOutRow>;

struct CatalogueDef {
  std::vector<PublisherCode> codes;
  std::vector<SourceRead> reads{};
  std::function<bool(const PublisherCode&, const SourceRows&, Json&, TTriggerRecord& row)> build{};
  std::function<bool(const PublisherCode&, const BeesOperation&, TTriggerRecord& row)> serve{};
  std::function<bool(const PublisherCode&, const SourceRows&, Json&, LeftOut&, TTriggerRecord& row)>
      build_leaving_out{};
};

class TCataloguePublisher : public TBeesPublisher {
 public:
  TCataloguePublisher(std::string name, const CatalogueDef& def) : name_(std::move(name)), def_(def) {}

 protected:
  std::string Name() const override { return name_; }
  const std::vector<PublisherCode>& Codes() const override { return def_.codes; }
  bool GetSourceData() override;
  bool BuildPayload(const PublisherCode& code, Json& payload) override;
  void CloseQueries() override { rows_.clear(); }
  bool Serve(const PublisherCode& code, const BeesOperation& op) override;

 private:
  std::string name_;
  const CatalogueDef& def_;
  SourceRows rows_;
};

std::string VendorItemId(const db::ResultSet& rows, size_t row);
Json VendorItemIds(const db::ResultSet& rows);
Json ColumnTexts(const db::ResultSet& rows, const std::string& column);
std::vector<std::string> DistinctTexts(const db::ResultSet& rows, const std::string& column);

}  // namespace tarvo::bees
