// A statement whose values are bound, not written into its text.
//
// The text holds a ? marker where each value goes, in order; the values are
// typed and hold the text today's literals have (FloatToStr, IntToStr, a
// flag as -1 / 0), so a bound value stores what the literal stored. Render()
// gives the statement as it is written with literals ('text', 'n', -1, NULL),
// for the error file and the log; a ? inside a quoted literal, a quoted name
// or a comment of the text is no marker. The engines prepare a text once per
// connection and bind the values (Connection::Execute).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::db {

enum class ValueKind : uint8_t {
  kText,     // rendered quoted, bound as text
  kInteger,  // IntToStr, rendered quoted, bound as text
  kFloat,    // FloatToStr, rendered quoted, bound as text
  kFlag,     // -1 / 0, rendered bare, bound as a whole number
  kBinary,   // bytes, bound as binary; never rendered (the marker stays)
  kNull,     // rendered NULL
};

class Statement {
 public:
  Statement() = default;
  explicit Statement(std::string text) : text_(std::move(text)) {}

  // The text, for writing the parts between the values.
  std::string& Text() { return text_; }
  const std::string& Text() const { return text_; }

  // Each adds a ? marker to the text and the value. A text holding a NUL
  // character raises NulTextError (as QuotedStr does).
  Statement& AddText(std::string_view value);
  Statement& AddInteger(int64_t value);
  Statement& AddFloat(double value);
  Statement& AddFlag(bool value);
  Statement& AddBinary(std::string_view bytes);
  Statement& AddNull();
  // A value of kind whose text is given as it is bound (no marker added); a
  // text holding a NUL raises NulTextError.
  void PushValue(ValueKind kind, std::string_view text);
  // Every value of other after this one's, with other's text appended.
  void Append(const Statement& other);

  size_t ValueCount() const { return values_.size(); }
  ValueKind KindAt(size_t i) const { return values_[i].kind; }
  std::string_view ValueAt(size_t i) const { return std::string_view(data_).substr(values_[i].at, values_[i].size); }
  // Bytes of text and values: what the statement weighs.
  size_t Bytes() const { return text_.size() + data_.size(); }

  // The values as bytes (kinds, sizes and texts), for keeping a statement
  // where no Statement can go: AppendValueBytes writes them at the end of out,
  // their count of bytes first (8 bytes, as ValueBytesSize reads it);
  // SetValueBytes replaces the values with those of the bytes that follow.
  void AppendValueBytes(std::string& out) const;
  static size_t ValueBytesSize(std::string_view head);
  void SetValueBytes(std::string_view bytes);

  // The text with each marker replaced by its value as a literal.
  std::string Render() const;
  void RenderTo(std::string& out) const;
  void Clear();

 private:
  struct Slot {
    ValueKind kind;
    uint32_t at, size;
  };
  std::string text_, data_;
  std::vector<Slot> values_;
};

// The positions of the ? markers of sql outside quoted literals, quoted and
// bracketed names and comments, in order.
std::vector<size_t> MarkerPositions(std::string_view sql);
// The statements of sql, split at each ";" outside those; blank ones left out.
std::vector<std::string_view> StatementPieces(std::string_view sql);

}  // namespace tarvo::db
