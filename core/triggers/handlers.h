// Registry of the trigger handlers of every subsystem.
//
// The dispatch tables of the two trigger passes (dispatch.h) name their
// handlers; a subsystem library registers the handlers it builds under those
// names (RegisterHandler / RegisterPublisher), and a name nobody registered
// fails its row with "[" + type + "] - not available in this build" instead of
// marking it processed.
//
// Head-office and store handlers take no arguments and read their keys from
// RemoteTrigger / LocalTrigger. They return true on success; on false they
// leave their text in ReturnMsg of the same record. Store uploads and
// publishers set Status "9" themselves on success; a head-office handler that
// sets Status "9" itself has its row written back with an empty text. A
// store publisher (the BEES objects) is created per row, its Process() called
// once, and freed afterwards, also when Process raises.
//
// An exception a handler raises fails its row only: the pass rolls back any
// open transaction on the store and head-office connections, empties both
// SQL batches and marks the row "2" with the error text. A lost link or lock
// wait is never the row's fault, raised or not: the row stays open and the
// pass ends (passes.h).
//
// HandlerContracts() lists every name the tables use, with its contract.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

using HandlerFn = std::function<bool()>;

class TPublisher {
 public:
  virtual ~TPublisher() = default;
  virtual bool Process() = 0;
};
using PublisherFactory = std::function<std::unique_ptr<TPublisher>()>;

void RegisterHandler(const std::string& name, HandlerFn fn);
void RegisterPublisher(const std::string& name, PublisherFactory factory);
// Empty function / factory when the name is not registered.
HandlerFn FindHandler(const std::string& name);
PublisherFactory FindPublisher(const std::string& name);
bool HandlerRegistered(const std::string& name);
// Removes every registration (tests).
void ClearHandlerRegistry();

// Failure texts two head-office handlers keep for themselves; the dispatcher
// writes them into the row after a false result. Each handler empties its own
// text when it starts.
inline std::string VarPromErrorText;  // svexa_stkvx_Process: the row's whole failure text
inline std::string RebateErrorText;   // svexa_crdrb_Process: appended after a carriage return

enum class HandlerKind { kHeadOffice, kStoreUpload, kPublisher };

struct HandlerContract {
  std::string_view name;
  HandlerKind kind;
  std::string_view contract;
};

// Every handler and publisher named by the two dispatch tables.
const std::vector<HandlerContract>& HandlerContracts();

}  // namespace tarvo
