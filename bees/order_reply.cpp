/*
 * Reads a reply as a stream of parser events in two passes, so that the whole reply is never held
 * as one tree. CheckOrderReply goes first: it tests the JSON, counts the "orders" members of the
 * top object and keeps its pagination object. EachOrderElement then parses the same text again,
 * builds one object of the chosen "orders" array at a time and hands it to the callback with its
 * position. ReplyReader tracks depth and decides what is wanted, and TreeBuilder assembles just
 * those parts under its limits.
 */
#include "bees/order_reply.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bees/json_text.h"

namespace tarvo::bees::orders {

namespace {

// Builds the tree of one object from the reader's events; objects keep the
// last value of a member name, at the place of its first, as a parsed tree
// does. Past kMaxOrderValues values or kMaxOrderDepth levels nothing more is
// added (what was is kept) and only the containers are counted until the
// object ends.
class TreeBuilder {
 public:
  TreeBuilder() : root_(Json::object()) {}

  // The root counts as the first value and the first level, so the reader calls this for the
  // opening brace instead of Add.
  void Start() {
    root_ = Json::object();
    frames_.clear();
    frames_.push_back({&root_, {}, {}});
    open_ = 1;
    values_ = 1;
    too_large_.clear();
  }
  bool Building() const { return open_ > 0; }
  const std::string& TooLarge() const { return too_large_; }
  Json& Root() { return root_; }

  void Key(std::string& key) {
    if (!frames_.empty()) frames_.back().key = std::move(key);
  }
  // Adds a scalar, or opens a container.
  void Add(Json value) {
    const bool container = value.is_structured();
    // Counted even after a refusal, because Close counts every end event and the object's own end
    // is found by reaching zero.
    if (container) ++open_;
    if (!too_large_.empty()) return;
    if (++values_ > kMaxOrderValues) return Refuse("holds more than " + std::to_string(kMaxOrderValues) + " values");
    if (container && frames_.size() >= kMaxOrderDepth)
      return Refuse("nests deeper than " + std::to_string(kMaxOrderDepth) + " levels");
    Json* placed = Place(std::move(value));
    // The pointer stays valid while its frame exists: a parent gains no further member or element
    // until the child's frame is popped, so its vector cannot reallocate underneath.
    if (container) frames_.push_back({placed, {}, {}});
  }
  // Closes the innermost container; true when that was the object itself.
  bool Close() {
    --open_;
    if (!frames_.empty()) frames_.pop_back();
    return open_ == 0;
  }

 private:
  struct Frame {
    Json* value;
    std::string key;
    std::unordered_map<std::string, size_t> index;  // member places, once an object is large
  };
  static constexpr size_t kIndexFrom = 16;

  Json* Place(Json value) {
    Frame& f = frames_.back();
    if (f.value->is_array()) {
      f.value->push_back(std::move(value));
      return &f.value->back();
    }
    // The map's vector itself: places by index, appends without the map's search.
    Json::object_t::Container& members = f.value->get_ref<Json::object_t&>();
    // Up to 16 members a linear search is used; placing the next one, with 16 already there, first
    // indexes those and from then on looks names up by hash.
    if (members.size() >= kIndexFrom && f.index.empty())
      for (size_t i = 0; i < members.size(); ++i) f.index.emplace(members[i].first, i);
    if (!f.index.empty()) {
      // The size before the append is the new member's place. If the name is known, emplace keeps
      // the old place and the value there is overwritten, so the order of members does not change.
      auto [at, added] = f.index.emplace(f.key, members.size());
      if (!added) return &(members[at->second].second = std::move(value));
    } else {
      for (auto& member : members)
        if (member.first == f.key) return &(member.second = std::move(value));
    }
    members.emplace_back(std::move(f.key), std::move(value));
    return &members.back().second;
  }
  void Refuse(std::string reason) {
    too_large_ = std::move(reason);
    // With no frames left, Key ignores names and Close merely counts down; the partial tree stays
    // in root_.
    frames_.clear();
  }

  Json root_;
  std::vector<Frame> frames_;
  size_t open_ = 0;
  size_t values_ = 0;
  std::string too_large_;
};

// The reader's events (nlohmann's SAX interface) over the reply.
class ReplyReader {
 public:
  enum class Pass { kCheck, kOrders };

  // go_on is held by reference, so it must outlive the reader.
  ReplyReader(Pass pass, const std::function<bool()>& go_on) : pass_(pass), go_on_(go_on) {}

  // kOrders: the occurrence of "orders" to read and what gets its elements.
  void ReadOrders(size_t occurrence, const OrderElementFn* on_element) {
    target_ = occurrence;
    on_element_ = on_element;
  }

  bool null() { return Scalar(Json()); }
  bool boolean(bool value) { return Scalar(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return Scalar(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return Scalar(Json(value)); }
  bool number_float(Json::number_float_t value, const std::string&) { return Scalar(Json(value)); }
  bool string(std::string& value) { return Scalar(Json(std::move(value))); }
  bool binary(Json::binary_t&) { return Scalar(Json()); }
  bool start_object(std::size_t) { return Open(Json::object()); }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool end_object() { return CloseContainer(); }
  bool end_array() { return CloseContainer(); }
  bool key(std::string& name) {
    if (!Poll()) return false;
    if (tree_.Building())
      tree_.Key(name);
    else if (depth_ == 1)
      member_ = std::move(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) {
    broken_ = true;
    return false;
  }

  bool Broken() const { return broken_; }
  bool Stopped() const { return stopped_; }
  bool TopIsObject() const { return top_is_object_; }
  // kCheck: how many "orders" members the object has and whether the last is an array.
  size_t OrdersMembers() const { return orders_members_; }
  bool LastOrdersIsArray() const { return last_orders_is_array_; }
  Json& Pagination() { return pagination_; }

 private:
  enum class Building { kNone, kPagination, kElement };

  bool Poll() {
    // Asks go_on once every 4096 counted events, which keeps the callback's cost low on long
    // replies; closing events are not counted.
    if ((++events_ & 0xFFF) != 0) return true;
    if (go_on_()) return true;
    stopped_ = true;
    return false;
  }

  // A value of the top object's member being read: what it is for.
  void AtMember(bool is_array, bool is_object) {
    if (member_ == "orders") {
      ++orders_members_;
      last_orders_is_array_ = is_array;
      // With duplicate "orders" members, only the occurrence chosen by the check pass is read: for
      // target 2 the first array is passed over.
      in_orders_ = is_array && pass_ == Pass::kOrders && orders_members_ == target_;
    } else if (member_ == "pagination" && pass_ == Pass::kCheck) {
      // Cleared first, so a later duplicate that is no object also discards the earlier one.
      pagination_ = Json();
      if (is_object) {
        building_ = Building::kPagination;
        tree_.Start();
      }
    }
  }

  bool Scalar(Json value) {
    if (!Poll()) return false;
    if (tree_.Building()) {
      tree_.Add(std::move(value));
      return true;
    }
    if (depth_ == 1) AtMember(false, false);
    // Scalars take a position too: in [7, {}] the object is reported as element 2, counting from
    // 1.
    if (depth_ == 2 && in_orders_) ++position_;
    return true;
  }

  bool Open(Json container) {
    if (!Poll()) return false;
    const bool is_object = container.is_object();
    if (tree_.Building()) {
      tree_.Add(std::move(container));
      ++depth_;
      return true;
    }
    if (depth_ == 0) top_is_object_ = is_object;
    if (depth_ == 1) AtMember(!is_object, is_object);
    if (depth_ == 2 && in_orders_) {
      ++position_;
      if (is_object && pass_ == Pass::kOrders) {
        building_ = Building::kElement;
        tree_.Start();
      }
    }
    ++depth_;
    return true;
  }

  bool CloseContainer() {
    --depth_;
    if (tree_.Building()) {
      if (!tree_.Close()) return true;
      // Saved before the reset, since it tells which of the two uses the finished tree has.
      const Building built = building_;
      building_ = Building::kNone;
      if (built == Building::kPagination) pagination_ = std::move(tree_.Root());
      if (built == Building::kElement) {
        // Asked again before each delivery, whatever the event count, so a stop request takes
        // effect before another order is handled.
        if (!go_on_()) {
          stopped_ = true;
          return false;
        }
        if (!(*on_element_)(position_, tree_.Root(), tree_.TooLarge())) {
          stopped_ = true;
          return false;
        }
        // Frees the element before the next one is parsed.
        tree_.Root() = Json();
      }
      return true;
    }
    // The depth is already lowered, so 1 means the array itself has closed; otherwise elements of
    // a later member's array would be taken for orders.
    if (depth_ == 1 && in_orders_) in_orders_ = false;
    return true;
  }

  Pass pass_;
  const std::function<bool()>& go_on_;
  const OrderElementFn* on_element_ = nullptr;
  size_t target_ = 0;
  uint64_t events_ = 0;
  size_t depth_ = 0;
  std::string member_;  // the top object's member being read
  bool top_is_object_ = false, broken_ = false, stopped_ = false;
  size_t orders_members_ = 0;
  bool last_orders_is_array_ = false, in_orders_ = false;
  size_t position_ = 0;
  Building building_ = Building::kNone;
  TreeBuilder tree_;
  Json pagination_;
};

}  // namespace

bool CheckOrderReply(std::string_view reply, OrderReply& shape, std::string& error,
                     const std::function<bool()>& go_on) {
  ReplyReader reader(ReplyReader::Pass::kCheck, go_on);
  const bool read = Json::sax_parse(reply, &reader);
  // Tested first because a stop also makes the parse return false; error is then left untouched,
  // which sets a stop apart from a bad reply.
  if (reader.Stopped()) return false;
  if (!read || reader.Broken() || !reader.TopIsObject()) {
    error = "the reply is not a JSON object";
    return false;
  }
  // Also covers a reply without the member, as the flag starts false; with duplicates the last one
  // decides.
  if (!reader.LastOrdersIsArray()) {
    error = "the reply holds no \"orders\" array";
    return false;
  }
  shape.pagination = std::move(reader.Pagination());
  shape.orders_member = reader.OrdersMembers();
  return true;
}

// The shape must come from a successful check of this same reply, since the occurrence number is
// meaningful for that text alone. Returns false when go_on or on_element ended the pass early.
bool EachOrderElement(std::string_view reply, const OrderReply& shape, const OrderElementFn& on_element,
                      const std::function<bool()>& go_on) {
  ReplyReader reader(ReplyReader::Pass::kOrders, go_on);
  reader.ReadOrders(shape.orders_member, &on_element);
  Json::sax_parse(reply, &reader);
  return !reader.Stopped();
}

}  // namespace tarvo::bees::orders
