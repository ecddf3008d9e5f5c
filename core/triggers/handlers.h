// Registry of the trigger handlers of every subsystem.
//
// The dispatch tables of the two trigger passes (dispatch.h) name their
// handlers; each subsystem's registration routine (masters/register.h, and
// one per further subsystem folder) registers the handlers it builds under
// those names, each with its contract: the name, the kind the table calls it
// as, and one line saying what it does with its trigger record. A name
// nobody registered fails its row with "[" + type + "] - not available in
// this build" instead of marking it processed.
//
// Head-office and store handlers take the trigger record of their row (the
// pass's RemoteTrigger / LocalTrigger) and read their keys from it. They
// return true on success; on false they leave their text in ReturnMsg of that
// record. Store uploads and publishers set Status "9" themselves on success; a
// head-office handler that sets Status "9" itself has its row written back
// with an empty text. A store publisher (the BEES objects) is created per
// row, its Process(row) called once, and freed afterwards, also when Process
// raises.
//
// An exception a handler raises fails its row only: the pass rolls back any
// open transaction on the store and head-office connections, empties both
// SQL batches and marks the row "2" with the error text. A lost link or lock
// wait is never the row's fault, raised or not: the row stays open and the
// pass ends (passes.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"  // RemoteTrigger, LocalTrigger, VarPromErrorText, RebateErrorText

namespace tarvo {

using HandlerFn = std::function<bool(TTriggerRecord& row)>;
// A stand-in that ignores the row it is given (tests).
using LegacyHandlerFn = std::function<bool()>;

class TPublisher {
 public:
  virtual ~TPublisher() = default;
  virtual bool Process(TTriggerRecord& row) = 0;
};
using PublisherFactory = std::function<std::unique_ptr<TPublisher>()>;

enum class HandlerKind { kHeadOffice, kStoreUpload, kPublisher };

struct HandlerContract {
  std::string name;  // as the dispatch table names it
  HandlerKind kind = HandlerKind::kHeadOffice;
  std::string contract;  // what the handler does with its trigger record
};

// Registers under contract.name; registering a name again replaces it.
// Raises std::invalid_argument for an empty name or contract, a publisher
// kind given to RegisterHandler or another kind to RegisterPublisher.
void RegisterHandler(const HandlerContract& contract, HandlerFn fn);
void RegisterPublisher(const HandlerContract& contract, PublisherFactory factory);
// Stand-ins under a bare name, without a contract (tests).
void RegisterHandler(const std::string& name, HandlerFn fn);
void RegisterPublisher(const std::string& name, PublisherFactory factory);
// Stand-ins that ignore their row (tests): called with the row, they drop it.
void RegisterHandler(const HandlerContract& contract, LegacyHandlerFn fn);
void RegisterHandler(const std::string& name, LegacyHandlerFn fn);

// Empty function / factory when the name is not registered.
HandlerFn FindHandler(const std::string& name);
PublisherFactory FindPublisher(const std::string& name);
bool HandlerRegistered(const std::string& name);
// The contracts of everything registered with one, in name order.
std::vector<HandlerContract> RegisteredContracts();
// Removes every registration (tests).
void ClearHandlerRegistry();

}  // namespace tarvo
