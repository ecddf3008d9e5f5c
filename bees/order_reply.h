// Reading a page of the order service's reply without a tree of the whole
// reply: memory stays near the size of the reply text, whatever its shape.
//
// CheckOrderReply reads the text once, keeping nothing but the "pagination"
// object: it must be one JSON object whose "orders" member is an array (the
// last member of a name counts, as in a tree). EachOrderElement reads it
// again and builds the tree of one element of that array at a time, handing
// each on before the next is read. An element object of more than
// kMaxOrderValues values or nested deeper than kMaxOrderDepth is handed on
// with the tree of what came before the limit and the reason. Both calls
// call go_on every few thousand values (and at the elements); its false ends
// the reading at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "bees/json_text.h"

namespace tarvo::bees::orders {

inline constexpr size_t kMaxOrderValues = 100000;
inline constexpr size_t kMaxOrderDepth = 64;

// What the first reading found.
struct OrderReply {
  OrderReply() : pagination(nullptr) {}
  Json pagination;           // the "pagination" member when it is an object, else null
  size_t orders_member = 0;  // which "orders" member counts (1-based)
};

// true for a readable reply; false with the reason ("the reply is not a JSON
// object", "the reply holds no \"orders\" array"), or when go_on stopped it
// (error then empty).
bool CheckOrderReply(std::string_view reply, OrderReply& shape, std::string& error, const std::function<bool()>& go_on);

// One object element of "orders": its 1-based position among the elements
// and its tree, or, for an object too large to read, the tree of what came
// before the limit and the reason ("holds more than 100000 values").
// Elements that are no object are passed over. false stops the reading.
using OrderElementFn = std::function<bool(size_t position, Json& element, const std::string& too_large)>;

// false when on_element or go_on stopped the reading.
bool EachOrderElement(std::string_view reply, const OrderReply& shape, const OrderElementFn& on_element,
                      const std::function<bool()>& go_on);

}  // namespace tarvo::bees::orders
