/*
 * Keeps handlers and publishers in maps by name, so that a pass can turn a name from the dispatch
 * tables into something to call. Registration has to come before the lookup; lookups return
 * copies, which stay callable after a name is replaced or the registry is cleared.
 */
#include "core/triggers/handlers.h"

#include <map>
#include <stdexcept>

namespace tarvo {

namespace {

struct Registry {
  std::map<std::string, HandlerFn> handlers;
  std::map<std::string, PublisherFactory> publishers;
  std::map<std::string, HandlerContract> contracts;
};

// Built at the first call, so registering also works during static initialisation, whatever the
// order of the source files.
Registry& R() {
  static Registry r;
  return r;
}

void CheckContract(const HandlerContract& c, bool publisher) {
  if (c.name.empty()) throw std::invalid_argument("handler registered without a name");
  if (c.contract.empty()) throw std::invalid_argument("handler " + c.name + " registered without a contract");
  // The two sides must agree: a publisher kind needs the publisher call, any other kind the
  // handler call.
  if ((c.kind == HandlerKind::kPublisher) != publisher)
    throw std::invalid_argument("handler " + c.name + " registered as the wrong kind");
}

}  // namespace

void RegisterHandler(const HandlerContract& contract, HandlerFn fn) {
  // Checked before anything is stored, so a refused registration leaves the earlier entry intact.
  CheckContract(contract, false);
  R().contracts[contract.name] = contract;
  R().handlers[contract.name] = std::move(fn);
}

void RegisterPublisher(const HandlerContract& contract, PublisherFactory factory) {
  CheckContract(contract, true);
  R().contracts[contract.name] = contract;
  R().publishers[contract.name] = std::move(factory);
}

void RegisterHandler(const std::string& name, HandlerFn fn) {
  R().contracts.erase(name);
  R().handlers[name] = std::move(fn);
}

void RegisterPublisher(const std::string& name, PublisherFactory factory) {
  R().contracts.erase(name);
  R().publishers[name] = std::move(factory);
}

void RegisterHandler(const HandlerContract& contract, LegacyHandlerFn fn) {
  RegisterHandler(contract, HandlerFn([fn = std::move(fn)](TTriggerRecord&) { return fn(); }));
}

void RegisterHandler(const std::string& name, LegacyHandlerFn fn) {
  RegisterHandler(name, HandlerFn([fn = std::move(fn)](TTriggerRecord&) { return fn(); }));
}

HandlerFn FindHandler(const std::string& name) {
  auto it = R().handlers.find(name);
  // An empty function tests false; calling it raises std::bad_function_call, so test it first.
  return it == R().handlers.end() ? HandlerFn() : it->second;
}

PublisherFactory FindPublisher(const std::string& name) {
  auto it = R().publishers.find(name);
  return it == R().publishers.end() ? PublisherFactory() : it->second;
}

bool HandlerRegistered(const std::string& name) { return R().handlers.count(name) || R().publishers.count(name); }

std::vector<HandlerContract> RegisteredContracts() {
  std::vector<HandlerContract> out;
  for (const auto& [name, c] : R().contracts) out.push_back(c);
  return out;
}

void ClearHandlerRegistry() { R() = Registry{}; }

}  // namespace tarvo
