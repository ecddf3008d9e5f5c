/*
 * Keeps two engines' forms of one SQL statement in a single marked text and takes either form back
 * out of it. The marked dialect composes that text; when a statement is rendered, the SQL Server
 * form goes to a recorder shared by the whole process and the embedded form goes on to the engine.
 * The recorder cuts what it gets into statements, hands them to a test's list if there is one, and
 * writes shapes it has not met to a file. The dialect has to be installed before a connection is
 * opened, and two scope guards switch it or pause the recorder.
 */
#include "tests/support/sqlserver_shapes.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>

#include "core/db/sqlite/sqlite_connection.h"
#include "core/db/statement.h"
#include "core/strings.h"

namespace tarvo::test {

namespace {

// A server part is one long comment from this marker to kServerClose, while the embedded markers
// are complete comments themselves. Marked text read as plain SQL is therefore the embedded form.
constexpr std::string_view kServerOpen = "/*T{";  // SQL Server text, escaped, up to kServerClose
constexpr std::string_view kServerClose = "}T*/";
constexpr std::string_view kEmbeddedOpen = "/*S{*/";  // embedded text up to kEmbeddedClose
constexpr std::string_view kEmbeddedClose = "/*}S*/";
constexpr std::string_view kCommentEnd = "*/";
constexpr std::string_view kEscapedCommentEnd = "*\x1a/";  // no value mark of the composers

// The search goes on behind the inserted text, so to may contain from. An empty from would be
// found at every position and the loop would not end.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Both texts of a construct between their markers.
std::string Both(const std::string& server, const std::string& embedded) {
  std::string out;
  if (!embedded.empty()) out.append(kEmbeddedOpen).append(embedded).append(kEmbeddedClose);
  if (!server.empty())
    out.append(kServerOpen).append(Replaced(server, kCommentEnd, kEscapedCommentEnd)).append(kServerClose);
  return out;
}

// A word cut off by the end of s does not match. i may be at most s.size(), as compare throws
// beyond that.
bool At(const std::string& s, size_t i, std::string_view word) { return s.compare(i, word.size(), word) == 0; }

bool HasMarks(const std::string& s) {
  return s.find(kServerOpen) != std::string::npos || s.find(kEmbeddedOpen) != std::string::npos;
}

// The end of the literal or bracketed name that opens at i (past its close).
size_t QuotedEnd(const std::string& s, size_t i) {
  // In 'it''s' the two inner quotes are stepped over as a pair, so the result lies past the last
  // quote. A literal that is not closed runs to the end of s.
  const char close = s[i] == '[' ? ']' : s[i];
  size_t k = i + 1;
  while (k < s.size()) {
    if (s[k] == close) {
      if (close == '\'' && k + 1 < s.size() && s[k + 1] == '\'') {
        k += 2;
        continue;
      }
      return k + 1;
    }
    ++k;
  }
  return s.size();
}

// Unmarked over a statement with bound values: each ? marker (outside quoted
// literals and names, and outside comments but the markers' own) takes the
// next value, which goes with it into the text kept or is dropped with it.
db::Statement UnmarkedBound(const db::Statement& st, bool server) {
  db::Statement out;
  std::string& text = out.Text();
  const std::string& in = st.Text();
  const size_t n = in.size();
  // next counts the markers met in the whole input, dropped ones included, so a value stays with
  // its own marker. With ? in an embedded part followed by ? in a server part and the values 1 and
  // 2, the embedded statement gets 1 and the server one gets 2.
  size_t next = 0;
  // A marker beyond the last value is still written when kept, just without a value. Unmarked
  // relies on this for text that comes with no values.
  auto marker = [&](bool keep) {
    if (keep) text += '?';
    if (next >= st.ValueCount()) return;
    if (keep) out.PushValue(st.KindAt(next), st.ValueAt(next));
    ++next;
  };
  // in[i] opens a quoted literal or name: copied whole when keep (with
  // escaped comment ends restored: unescape).
  auto quoted = [&](size_t i, size_t stop, bool keep, bool unescape = false) {
    // The limit keeps an unclosed quote inside a server part from running over the part's closing
    // marker.
    const size_t end = std::min(QuotedEnd(in, i), stop);
    if (keep && unescape)
      text += Replaced(in.substr(i, end - i), kEscapedCommentEnd, kCommentEnd);
    else if (keep)
      text.append(in, i, end - i);
    return end;
  };
  // The SQL Server text between its markers, escaped comment ends restored.
  auto server_text = [&](size_t i, size_t stop, bool keep) {
    while (i < stop) {
      if (At(in, i, kEscapedCommentEnd)) {
        if (keep) text += kCommentEnd;
        i += kEscapedCommentEnd.size();
      } else if (in[i] == '\'' || in[i] == '[' || in[i] == '"') {
        i = quoted(i, stop, keep, true);
      } else if (in[i] == '?') {
        marker(keep);
        ++i;
      } else {
        if (keep) text += in[i];
        ++i;
      }
    }
  };
  auto server_part = [&](size_t i, bool keep) {
    const size_t end = in.find(kServerClose, i + kServerOpen.size());
    const size_t stop = end == std::string::npos ? n : end;
    server_text(i + kServerOpen.size(), stop, keep);
    return end == std::string::npos ? n : end + kServerClose.size();
  };
  size_t i = 0;
  while (i < n) {
    if (At(in, i, kServerOpen)) {
      i = server_part(i, server);
    } else if (At(in, i, kEmbeddedOpen)) {
      // For the embedded form just the marker is dropped; the main loop copies what follows and
      // drops the closing marker when it gets there.
      i += kEmbeddedOpen.size();
      if (!server) continue;
      // Embedded parts are not escaped, so one can stand inside another and the skip has to count
      // depth. Literals are stepped over whole, so a marker or ? inside them does not count, while
      // the other ? markers still use up their values.
      for (int depth = 1; i < n && depth > 0;) {
        if (At(in, i, kEmbeddedOpen)) {
          ++depth;
          i += kEmbeddedOpen.size();
        } else if (At(in, i, kEmbeddedClose)) {
          --depth;
          i += kEmbeddedClose.size();
        } else if (At(in, i, kServerOpen)) {
          i = server_part(i, false);
        } else if (in[i] == '\'' || in[i] == '[' || in[i] == '"') {
          i = quoted(i, n, false);
        } else {
          if (in[i] == '?') marker(false);
          ++i;
        }
      }
    } else if (At(in, i, kEmbeddedClose)) {
      i += kEmbeddedClose.size();
    } else if (in[i] == '\'' || in[i] == '[' || in[i] == '"') {
      i = quoted(i, n, true);
    } else if (At(in, i, "/*") || At(in, i, "--")) {
      // A block comment is copied with its end, a line comment up to the newline, which the main
      // loop then copies. A ? inside either takes no value.
      const bool block = in[i] == '/';
      const size_t end = in.find(block ? "*/" : "\n", i + 2);
      const size_t stop = end == std::string::npos ? n : end + (block ? 2 : 0);
      text.append(in, i, stop - i);
      i = stop;
    } else if (in[i] == '?') {
      marker(true);
      ++i;
    } else {
      text += in[i++];
    }
  }
  // Values without a marker stay, so that the engine refuses them as it would.
  for (; next < st.ValueCount(); ++next) out.PushValue(st.KindAt(next), st.ValueAt(next));
  return out;
}

// One pass over marked: the SQL Server text (server) or the embedded one.
std::string Unmarked(const std::string& marked, bool server) {
  return UnmarkedBound(db::Statement(marked), server).Text();
}

// The statement with each value as a literal (bytes as a binary literal).
std::string WithLiterals(const db::Statement& st) {
  const std::string& text = st.Text();
  std::string out;
  // from is the start of the text not yet copied and next the value due. A marker without a value
  // stays a ?, as in "a = ? AND b = ?" with one value, where the second is left.
  size_t from = 0, next = 0;
  for (const size_t at : db::MarkerPositions(text)) {
    out.append(text, from, at - from);
    from = at + 1;
    if (next >= st.ValueCount()) {
      out += '?';
      continue;
    }
    const std::string_view value = st.ValueAt(next);
    // next moves on here, after value has been read with the old index; both must refer to the
    // same value.
    switch (st.KindAt(next++)) {
      case db::ValueKind::kFlag:
        out += value;
        break;
      case db::ValueKind::kNull:
        out += "NULL";
        break;
      case db::ValueKind::kBinary: {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += "0x";
        // Each byte gives two digits, high half first: 31 has the halves 1 and 15 and becomes 1F.
        // An empty value is written as 0x00.
        for (const unsigned char c : value) (out += kHex[c >> 4]) += kHex[c & 15];
        if (value.empty()) out += "00";
        break;
      }
      default:
        AppendQuotedStr(out, value);
    }
  }
  out.append(text, from);
  return out;
}

// Note and NoteWritten work as a pair: the first leaves the text in last_, the second checks a
// table against it. The sets live as long as the process, so a line is written once per process.
// The mutex guards the notes, the pause count and the sink.
class Recorder {
 public:
  void Note(const std::string& server_text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (paused_ > 0) return;
    // last_ takes the whole text before it is cut, so a batch that writes two tables accounts for
    // both. A paused call returns earlier and leaves last_ as it was.
    last_.clear();
    for (const char c : server_text) last_ += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& statement : BatchStatements(server_text)) {
      // The sink gets the statement itself, repeats included, and works without a folder; the file
      // below gets shapes, without repeats.
      if (sink_) sink_->push_back(statement);
      if (file_.empty()) continue;
      std::string shape = StatementShape(statement);
      if (!seen_.insert(shape).second) continue;
      // The stream is a temporary, closed at the end of this line, so the shape is in the file
      // even if the test process dies later.
      std::ofstream(file_, std::ios::app) << shape << "\n";
    }
  }
  // A table the engine was given a write of: noted once, and once more when
  // the statement recorded last writes no such table (the engine runs a
  // write the recording did not see).
  void NoteWritten(const char* table) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (paused_ > 0 || written_file_.empty()) return;
    if (written_.insert(table).second) std::ofstream(written_file_, std::ios::app) << table << "\n";
    // unseen_ is kept apart from written_, so a table whose first write was accounted for can
    // still be reported for a later one.
    if (!WritesTable(table) && unseen_.insert(table).second)
      std::ofstream(unseen_file_, std::ios::app) << table << "\n";
  }
  // Takes no lock, so it has to run before connections start noting statements. The process id in
  // the names gives test processes running side by side their own files.
  void SetFolder(const std::string& folder) {
    file_ = folder + "/shapes-" + std::to_string(getpid()) + ".sql";
    written_file_ = folder + "/written-" + std::to_string(getpid()) + ".txt";
    unseen_file_ = folder + "/unseen-" + std::to_string(getpid()) + ".txt";
  }
  // While paused (a test's own set-up) nothing is recorded.
  void Pause(int by) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A count rather than a flag, so that pauses can nest and recording resumes when the last one
    // ends.
    paused_ += by;
  }
  void SetSink(std::vector<std::string>* sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = sink;
  }

 private:
  // Not owned: it points at the list inside a live SqlServerTexts, whose destructor takes it off
  // again.
  std::vector<std::string>* sink_ = nullptr;
  int paused_ = 0;
  std::mutex mutex_;
  // Whether the statement recorded last holds INSERT INTO, UPDATE, DELETE
  // [FROM] or DROP TABLE of table (bracketed or not).
  bool WritesTable(const char* table) const {
    std::string name;
    for (const char* c = table; *c; ++c) name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    for (const std::string_view head : {"INSERT INTO ", "UPDATE ", "DELETE FROM ", "DELETE ", "DROP TABLE "}) {
      for (size_t at = last_.find(head); at != std::string::npos; at = last_.find(head, at + 1)) {
        size_t k = at + head.size();
        if (k < last_.size() && last_[k] == '[') ++k;
        if (last_.compare(k, name.size(), name) != 0) continue;
        k += name.size();
        // The name must end here: for the table ORDERS, "UPDATE ORDERS_OLD" is no match because
        // "_" follows, while "UPDATE [ORDERS]" is one.
        if (k == last_.size() || !(std::isalnum(static_cast<unsigned char>(last_[k])) || last_[k] == '_')) return true;
      }
    }
    return false;
  }

  std::set<std::string> seen_, written_, unseen_;
  std::string file_, written_file_, unseen_file_;
  std::string last_;  // in upper case
};

Recorder& TheRecorder() {
  static Recorder recorder;
  return recorder;
}

// Constructs that go into a statement are composed by both engines' dialects and joined by Both.
// Name and SessionSetup answer as the embedded engine alone, without markers. Render and
// RenderBound take the markers out again before the engine sees the text.
class MarkedSqlDialect : public db::Dialect {
 public:
  std::string Name() const override { return db::SqliteDialect().Name(); }
  std::string NoLock() const override { return Both(db::SqlServer().NoLock(), db::SqliteDialect().NoLock()); }
  std::string TopPrefix(int n) const override {
    return Both(db::SqlServer().TopPrefix(n), db::SqliteDialect().TopPrefix(n));
  }
  std::string LimitSuffix(int n) const override {
    return Both(db::SqlServer().LimitSuffix(n), db::SqliteDialect().LimitSuffix(n));
  }
  void AppendUpdateOrInsert(std::string& out, const db::UpsertParts& row) const override {
    // Each engine appends to a string of its own, since Both needs the two texts whole to escape
    // one and put markers round each.
    std::string server, embedded;
    db::SqlServer().AppendUpdateOrInsert(server, row);
    db::SqliteDialect().AppendUpdateOrInsert(embedded, row);
    out += Both(server, embedded);
  }
  void AppendInsertIfMissing(std::string& out, const db::UpsertParts& row) const override {
    std::string server, embedded;
    db::SqlServer().AppendInsertIfMissing(server, row);
    db::SqliteDialect().AppendInsertIfMissing(embedded, row);
    out += Both(server, embedded);
  }
  std::string CurrentTimestampQuery() const override {
    return Both(db::SqlServer().CurrentTimestampQuery(), db::SqliteDialect().CurrentTimestampQuery());
  }
  std::string SpidQuery() const override { return Both(db::SqlServer().SpidQuery(), db::SqliteDialect().SpidQuery()); }
  std::string ExecProcedure(const std::string& name, const std::vector<std::string>& params) const override {
    return Both(db::SqlServer().ExecProcedure(name, params), db::SqliteDialect().ExecProcedure(name, params));
  }
  std::vector<std::string> SessionSetup() const override { return db::SqliteDialect().SessionSetup(); }
  // Parts as SQL Server would take them (below the embedded engine's limit).
  size_t MaxBoundValues() const override { return db::SqlServer().MaxBoundValues(); }
  // The note comes before the text is handed back, so last_ already holds this statement when the
  // write watch asks about its tables.
  std::string Render(const std::string& sql) const override {
    TheRecorder().Note(SqlServerTextOf(sql));
    return EmbeddedTextOf(sql);
  }
  bool RenderBound(const db::Statement& st, db::Statement* out) const override {
    // With its values written as literals, a bound statement gets the same shape as one composed
    // with literals in its text.
    TheRecorder().Note(WithLiterals(SqlServerStatementOf(st)));
    *out = EmbeddedStatementOf(st);
    return true;
  }
};

// "@" and "#" count as parts of a name, so the digit in @p1 or #t1 is not taken for a number.
bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#'; }

// word must be given in upper case, since just the characters of s are converted. IN is found
// neither in INNER nor in MIN, because the characters on both sides are checked.
bool WordAt(const std::string& s, size_t i, std::string_view word) {
  if (i + word.size() > s.size() || (i > 0 && NameChar(s[i - 1]))) return false;
  if (i + word.size() < s.size() && NameChar(s[i + word.size()])) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(s[i + k])) != word[k]) return false;
  return true;
}

// The end of the parenthesised group that opens at i (past its ")").
size_t GroupEnd(const std::string& s, size_t i) {
  int depth = 0;
  for (size_t k = i; k < s.size();) {
    if (s[k] == '\'' || s[k] == '[') {
      k = QuotedEnd(s, k);
      continue;
    }
    if (s[k] == '(') ++depth;
    if (s[k] == ')' && --depth == 0) return k + 1;
    ++k;
  }
  return s.size();
}

// Looking for the space alone is enough here, as Placeheld has turned other blanks into it.
size_t SkipBlanks(const std::string& s, size_t i) {
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

// Literals as placeholders, blanks as one.
std::string Placeheld(const std::string& sql) {
  // "WHERE  a = 'x' AND b1 = 12.5" becomes "WHERE a = 'v' AND b1 = 0": the 1 in b1 follows a name
  // character and stays.
  std::string out;
  for (size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == '\'') {
      out += "'v'";
      i = QuotedEnd(sql, i);
    } else if (c == '[') {
      // Bracketed names are copied whole, so blanks and digits in them survive.
      const size_t end = QuotedEnd(sql, i);
      out.append(sql, i, end - i);
      i = end;
    } else if (std::isdigit(static_cast<unsigned char>(c)) && (i == 0 || !NameChar(sql[i - 1]))) {
      while (i < sql.size() && (NameChar(sql[i]) || sql[i] == '.')) ++i;
      // Letters after the first digit are swallowed too, so 0x1F becomes a single 0 like any plain
      // number.
      out += '0';
    } else if (c == ':' && i + 1 < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i + 1])) &&
               (i == 0 || sql[i - 1] != ':')) {
      out += '@';  // a parameter marker as the variable it stands for
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
      // Newlines end up as a blank as well, which the file of one shape per line depends on.
      if (!out.empty()) out += ' ';
    } else {
      out += c;
      ++i;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Repeated rows after VALUES and repeated items of an IN list as one.
std::string Folded(const std::string& s) {
  // Expects the output of Placeheld, since rows are compared character by character: "VALUES (0,
  // 'v'), (0, 'v')" becomes "VALUES (0, 'v')".
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\'' || s[i] == '[') {
      const size_t end = QuotedEnd(s, i);
      out.append(s, i, end - i);
      i = end;
      continue;
    }
    const bool values = WordAt(s, i, "VALUES");
    if (values || WordAt(s, i, "IN")) {
      const size_t word_end = i + (values ? 6 : 2);
      const size_t open = SkipBlanks(s, word_end);
      if (open < s.size() && s[open] == '(') {
        out.append(s, i, open - i);
        if (values) {
          const size_t end = GroupEnd(s, open);
          const std::string row = s.substr(open, end - open);
          out += row;
          i = end;
          // i moves past a comma only together with an equal row behind it. At the first row that
          // differs the loop stops, and the comma and the rest are copied as they stand.
          for (;;) {
            const size_t comma = SkipBlanks(s, i);
            if (comma >= s.size() || s[comma] != ',') break;
            const size_t next = SkipBlanks(s, comma + 1);
            if (s.compare(next, row.size(), row) != 0) break;
            i = next + row.size();
          }
          continue;
        }
        // An IN list of placeholders only: its first item.
        const size_t end = GroupEnd(s, open);
        // end lies past the ")", so two characters are taken off for the parentheses: "(0, 0)" has
        // length 6 and leaves the four of "0, 0".
        std::string items = s.substr(open + 1, end - open - 2);
        bool simple = true;
        for (size_t k = 0; k < items.size() && simple;) {
          if (items.compare(k, 3, "'v'") == 0)
            k += 3;
          else if (items[k] == '0' || items[k] == ',' || items[k] == ' ')
            ++k;
          else
            simple = false;
        }
        if (simple) {
          // One blank inside each parenthesis is kept if it was there, so "IN ( 0, 0 )" becomes
          // "IN ( 0 )".
          const size_t first = SkipBlanks(items, 0);
          const size_t comma = items.find(',');
          std::string item = items.substr(first, comma == std::string::npos ? std::string::npos : comma - first);
          while (!item.empty() && item.back() == ' ') item.pop_back();
          out += "(" + std::string(items.size() && items[0] == ' ' ? " " : "") + item +
                 (items.size() && items.back() == ' ' ? " " : "") + ")";
          i = end;
          continue;
        }
        // Anything else, such as a subquery, is scanned on from its "(", so lists inside it are
        // folded too.
        i = open;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

}  // namespace

// The object lives until the program ends, so its address can stay installed in the engine.
const db::Dialect& MarkedDialect() {
  static const MarkedSqlDialect dialect;
  return dialect;
}

// A pass restores the comment ends of one level, which can bring inner markers back to life, hence
// the repeats. A marker inside a quoted literal is copied by every pass and would keep HasMarks
// true, so the count of passes is limited.
std::string SqlServerTextOf(const std::string& marked) {
  std::string text = Unmarked(marked, true);
  // A construct's parts may hold marked text themselves.
  for (int pass = 0; pass < 4 && HasMarks(text); ++pass) text = Unmarked(text, true);
  return text;
}

// One pass is enough, since nested embedded parts are not escaped and server parts are dropped
// whole.
std::string EmbeddedTextOf(const std::string& marked) { return Unmarked(marked, false); }

db::Statement SqlServerStatementOf(const db::Statement& marked) {
  db::Statement st = UnmarkedBound(marked, true);
  // Values dropped by one pass are gone from st, so the next one counts just those whose markers
  // are left.
  for (int pass = 0; pass < 4 && HasMarks(st.Text()); ++pass) st = UnmarkedBound(st, true);
  return st;
}

db::Statement EmbeddedStatementOf(const db::Statement& marked) { return UnmarkedBound(marked, false); }

std::vector<std::string> BatchStatements(const std::string& sql) {
  std::vector<std::string> out;
  std::string current;
  auto flush = [&] {
    size_t b = 0, e = current.size();
    while (b < e && std::isspace(static_cast<unsigned char>(current[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(current[e - 1]))) --e;
    if (e > b) out.push_back(current.substr(b, e - b));
    current.clear();
  };
  for (size_t i = 0; i < sql.size();) {
    if (sql[i] == '\'' || sql[i] == '[') {
      const size_t end = QuotedEnd(sql, i);
      current.append(sql, i, end - i);
      i = end;
    } else if (sql[i] == ';') {
      flush();
      ++i;
    } else {
      current += sql[i++];
    }
  }
  // The last statement needs no ";" to be kept.
  flush();
  return out;
}

// The order matters: (1, 'a') and (2, 'b') are equal rows for Folded only after both have become
// (0, 'v').
std::string StatementShape(const std::string& sql) { return Folded(Placeheld(sql)); }

namespace {

// Tells the scope guards below which dialect to leave behind: the marked one when shapes are
// recorded for the whole run, else the engine's own.
bool& Recording() {
  static bool recording = false;
  return recording;
}

}  // namespace

void RecordSqlServerShapesWhenAsked() {
  // The initialiser of a static runs once, so later calls cost nothing and do not read the
  // variable again. The folder is set before the dialect and the watch are installed, as both lead
  // to the recorder.
  static const bool installed = [] {
    const char* folder = std::getenv("TARVO_SQLSERVER_SHAPES");
    if (!folder || !*folder) return false;
    TheRecorder().SetFolder(folder);
    db::SetEmbeddedDialect(&MarkedDialect());
    db::SetEmbeddedWriteWatch([](const char* table) { TheRecorder().NoteWritten(table); });
    Recording() = true;
    return true;
  }();
  (void)installed;
}

SqlServerTexts::SqlServerTexts() {
  // The recorder has room for one sink, so a second object alive at the same time would take the
  // statements from the first.
  TheRecorder().SetSink(&statements_);
  db::SetEmbeddedDialect(&MarkedDialect());
}

SqlServerTexts::~SqlServerTexts() {
  // The sink goes first, before statements_ is destroyed; connections still open with the marked
  // dialect may go on noting statements.
  TheRecorder().SetSink(nullptr);
  if (!Recording()) db::SetEmbeddedDialect(nullptr);
}

std::string SqlServerTexts::Beginning(const std::string& head) const {
  // The comparison is case-sensitive and looks at position 0 alone.
  for (const std::string& statement : statements_)
    if (statement.rfind(head, 0) == 0) return statement;
  return {};
}

NotRecorded::NotRecorded() {
  // The pause covers connections that already have the marked dialect; the switch below covers
  // those opened while this object lives.
  TheRecorder().Pause(1);
  if (Recording()) db::SetEmbeddedDialect(nullptr);
}

NotRecorded::~NotRecorded() {
  TheRecorder().Pause(-1);
  if (Recording()) db::SetEmbeddedDialect(&MarkedDialect());
}

}  // namespace tarvo::test
