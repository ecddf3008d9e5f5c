// The whole program's registry: every name the dispatch tables call has its
// handler or publisher, so no trigger type answers "not available in this
// build".
#include <gtest/gtest.h>

#include "app/handlers.h"
#include "core/triggers/dispatch.h"
#include "core/triggers/handlers.h"

namespace tarvo::test {
namespace {

TEST(ProgramHandlers, EveryDispatchedNameIsRegistered) {
  ClearHandlerRegistry();
  RegisterAllHandlers();
  for (const DispatchedHandler& d : DispatchedHandlers()) {
    EXPECT_TRUE(HandlerRegistered(d.name)) << d.name;
    if (d.kind == HandlerKind::kPublisher) {
      EXPECT_TRUE(FindPublisher(d.name)) << d.name;
    }
  }
  ClearHandlerRegistry();
}

}  // namespace
}  // namespace tarvo::test
