// SPDX-License-Identifier: MIT
// Reads camt.053 through pugixml, parsed in place, and writes each Stmt as
// the AFB 120 records the forward mapping would have read it from; the AFB
// 120 reader then checks them. Record lines become the elements' lines.
#include "toolkit/camt_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <pugixml.hpp>
#include <utility>

#include "input/layouts.h"
#include "toolkit/bank_transaction_codes.h"
#include "toolkit/iban.h"

namespace afb120 {
namespace {

using pugi::xml_node;
using relvex::field_place;
using relvex::FieldPlace;

// Bytes in one record. RecordBlocks adds whole records, so a record's offset is a multiple of this
// length.
constexpr std::size_t RECORD = relvex::AFB_RECORD_LENGTH;
// Half of a complement's text. Where one complement carries two values, the first is padded to
// this width, so the second starts at offset 35.
constexpr std::size_t HALF = 35;
// Length of the text of every 05 record written here; complement() cuts or pads to it.
constexpr std::size_t TEXT = 70;

// Taken from the layout table at compile time instead of written as an offset, so it follows the
// table. emit_movement leaves this field blank.
constexpr FieldPlace INTERNAL_CODE = field_place(relvex::LAYOUT_04, 3);

// The part after the first colon, so that a prefixed document reads like a plain one: "ns:Stmt"
// and "Stmt" both give "Stmt". The view points into name and holds no copy.
std::string_view local_name(const char* name) {
  const std::string_view full(name);
  const std::size_t colon = full.find(':');
  return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

// The first child element with this local name, whatever its prefix, or an empty node. pugixml
// gives an empty node no children, so calls can be chained on a missing parent without a test in
// between.
xml_node child(xml_node node, std::string_view name) {
  for (xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && local_name(c.name()) == name) {
      return c;
    }
  }
  return {};
}

// Walks down a path of names, taking the first match at each level and not going back: if the
// first Othr has no Id, a second Othr is not tried. The result is empty as soon as one step is
// missing.
xml_node at(xml_node node, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    if (!node) return {};
    node = child(node, name);
  }
  return node;
}

// The element's first piece of text, not trimmed. The view points into the parsed text and not
// into the node, so it lives as long as the document's buffer, even once the node is removed from
// the tree.
std::string_view value(xml_node node) {
  return node ? std::string_view(node.child_value()) : std::string_view();
}

// Text of nothing but white space gives an empty view, so callers can use empty() to treat a blank
// element like a missing one.
std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Lines of the elements, from their offsets: a cursor that moves either way
// through the buffer, counting line feeds. Parsing in place turns only the
// byte after each name into a terminator; a line feed lost so is rare.
class Lines {
 public:
  Lines(const char* begin, std::size_t size) : begin_(begin), size_(size) {}
  // Line of a node, or 0 when the node is empty or has no known offset. Later code reads 0 as "no
  // line".
  std::uint64_t of(xml_node node) {
    const std::ptrdiff_t offset = node ? node.offset_debug() : -1;
    if (offset < 0) return 0;
    return at_offset(static_cast<std::size_t>(offset));
  }
  // The cost is the distance from the last call, so reading in document order stays cheap. For
  // "a\nb\nc", at_offset(4) counts two line feeds and gives 3; at_offset(2) then takes away the
  // one between 2 and 4 and gives 2.
  std::uint64_t at_offset(std::size_t offset) {
    // An offset past the end counts as the end, so the count stays inside the buffer.
    offset = std::min(offset, size_);
    if (offset >= at_) {
      line_ += count(at_, offset);
    } else {
      line_ -= count(offset, at_);
    }
    at_ = offset;
    return line_;
  }

 private:
  // Counts the line feeds in [from, to). A line feed at the asked offset itself is left out and so
  // belongs to the line it ends.
  std::uint64_t count(std::size_t from, std::size_t to) const {
    std::uint64_t n = 0;
    const char* p = begin_ + from;
    const char* end = begin_ + to;
    while (p < end) {
      const void* found =
          std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      if (found == nullptr) break;
      ++n;
      p = static_cast<const char*>(found) + 1;
    }
    return n;
  }
  const char* begin_;
  std::size_t size_;
  // at_ and line_ change together: line_ is 1 plus the line feeds before at_. Moving one without
  // the other would shift the lines given from then on.
  std::size_t at_ = 0;
  std::uint64_t line_ = 1;
};

// UTF-8 text as Latin-1 bytes on one line: control characters and runs of
// white space holding one become a single space, characters past U+00FF a
// '?'. *lossy says that a character was replaced.
std::string to_latin1(std::string_view utf8, bool* lossy) {
  // Each input byte gives at most one output byte, so this one reservation is enough.
  std::string out;
  out.reserve(utf8.size());
  bool pending_space = false;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      // The spaces written before the control character are gone and those after it are skipped
      // below, so "a \n b" becomes "a b". Two spaces with no control character beside them stay
      // two.
      pending_space = true;
      ++i;
      continue;
    }
    if (pending_space) {
      while (i < utf8.size() && utf8[i] == ' ') ++i;
      // Another control character after the spaces belongs to the same run: go round again without
      // writing the space yet, or the run would give two.
      if (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x20) {
        continue;
      }
      // Written when the next real character is met, so a run at the start or the end of the text
      // leaves no space.
      if (!out.empty()) out += ' ';
      pending_space = false;
      continue;
    }
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    std::uint32_t code = 0;
    std::size_t length = 0;
    // The lead byte gives the length and the first bits. A stray continuation byte matches none of
    // the three forms, keeps length 0 and is treated as bad.
    if ((byte & 0xE0) == 0xC0) {
      code = byte & 0x1Fu;
      length = 2;
    } else if ((byte & 0xF0) == 0xE0) {
      code = byte & 0x0Fu;
      length = 3;
    } else if ((byte & 0xF8) == 0xF0) {
      code = byte & 0x07u;
      length = 4;
    }
    // The length is checked against the end first, so a character cut off at the end of the text
    // is not read past it.
    bool good = length != 0 && i + length <= utf8.size();
    for (std::size_t k = 1; good && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      good = (next & 0xC0) == 0x80;
      // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
      code = (code << 6) | (next & 0x3Fu);
    }
    // Code points up to U+00FF have the same number in Latin-1, so U+00E9 becomes the byte E9. The
    // euro sign, U+20AC, becomes '?' and sets *lossy.
    if (good && code <= 0xFF) {
      out += static_cast<char>(code);
    } else {
      out += '?';
      if (lossy != nullptr) *lossy = true;
    }
    // A well-formed character is skipped whole and so gives one '?' at most. After a bad byte the
    // reading moves on by one, to find the next good lead byte.
    i += good ? length : 1;
  }
  return std::string(trim(out));
}

// The result has exactly length bytes, cut or filled with spaces, so fields can be joined at fixed
// columns.
std::string padded(std::string_view text, std::size_t length) {
  std::string out(text.substr(0, std::min(text.size(), length)));
  out.resize(length, ' ');
  return out;
}

// The cut of text to length, at a space where one lies within it, so that
// a word goes whole to the next line: the text before it and the rest.
std::pair<std::string, std::string> cut_at_word(std::string_view text,
                                                std::size_t length) {
  // An empty rest tells the caller that there is nothing left to cut.
  if (text.size() <= length) return {std::string(text), {}};
  // The search includes the position length itself, so a word that ends right at the limit stays
  // whole: "abc def" cut to 3 gives "abc" and "def".
  const std::size_t space = text.rfind(' ', length);
  // A space at position 0 would give an empty first part, so it does not count as a place to cut.
  if (space != std::string_view::npos && space > 0) {
    return {std::string(text.substr(0, space)),
            std::string(text.substr(space + 1))};
  }
  // A single word longer than the line is cut inside, with no character lost.
  return {std::string(text.substr(0, length)),
          std::string(text.substr(length))};
}

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// An amount as written, without a sign: "12.50" is digits 1250 with 2 decimals. present says that
// the element exists, valid that its text was read. digits may hold part of a number when valid is
// false, so test valid first.
struct ParsedAmount {
  bool present = false;
  bool valid = false;
  std::uint64_t digits = 0;  // the value in units of 10^-decimals
  int decimals = 0;
  // text and currency are views into the parsed document and must not be used once it is released.
  std::string_view text;
  std::string_view currency;
  std::uint64_t line = 0;
};

// Reads digits with at most one point. A sign is refused, since the direction comes from
// CdtDbtInd. ".5" is read as 5 with one decimal, while "5." and "." are not valid.
ParsedAmount parse_amount(xml_node node, Lines& lines) {
  ParsedAmount amount;
  if (!node) return amount;
  amount.present = true;
  amount.line = lines.of(node);
  amount.text = trim(value(node));
  // pugixml gives a missing attribute an empty value, so an amount without Ccy has an empty
  // currency.
  amount.currency = trim(node.attribute("Ccy").value());
  const std::string_view text = amount.text;
  std::size_t count = 0;
  bool point = false;
  for (const char c : text) {
    // A second point falls through to the digit test below and makes the amount invalid.
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return amount;
    // At most 18 digits, leading zeros included, keeps the value below 10^18, which fits a signed
    // 64-bit integer as well as this unsigned one.
    if (++count > 18) return amount;
    amount.digits = amount.digits * 10 + static_cast<std::uint64_t>(c - '0');
    if (point) ++amount.decimals;
  }
  // The count is tested first: on empty text back() would have no character to read.
  amount.valid = count > 0 && text.back() != '.';
  return amount;
}

// Rewrites a value from one number of decimals to a larger one: 125 from 1 to 2 becomes 1250. It
// does not round, so going to fewer decimals fails. After an overflow *digits may already be
// partly scaled, so use it only on true.
bool scale(std::uint64_t* digits, int from, int to) {
  for (int i = from; i < to; ++i) {
    if (*digits > UINT64_MAX / 10) return false;
    *digits *= 10;
  }
  return from <= to;
}

// The 14-character AFB amount: 13 digits and the last one overpunched with
// the sign, '{' 'A'..'I' positive, '}' 'J'..'R' negative.
bool afb_amount(std::uint64_t digits, bool negative, std::string* out) {
  constexpr std::uint64_t LIMIT = 100'000'000'000'000ULL;  // 10^14
  // *out is left untouched on failure; callers start with an empty string and take empty to mean
  // that the amount did not fit.
  if (digits >= LIMIT) return false;
  std::array<char, 14> text{};
  // Filled from the right, so the leading places become zeros.
  for (std::size_t i = text.size(); i-- > 0;) {
    text[i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  const int last = text[13] - '0';
  // For 1234 the last digit is 4: positive gives 'A' + 3 and "0000000000123D", negative gives 'J'
  // + 3 and "0000000000123M". Zero has its own sign too, '{' or '}'.
  text[13] = negative ? (last == 0 ? '}' : static_cast<char>('J' + last - 1))
                      : (last == 0 ? '{' : static_cast<char>('A' + last - 1));
  out->assign(text.data(), text.size());
  return true;
}

// "YYYY-MM-DD..." as DDMMYY, or empty.
std::string afb_date(std::string_view iso) {
  // Only the first ten characters are read, so a date with a time works as well:
  // "2024-03-15T10:00:00" gives "150324".
  if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return {};
  for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (iso[i] < '0' || iso[i] > '9') return {};
  }
  // The result has a two-digit year, so another century could not be told apart and is refused.
  if (iso.substr(0, 2) != "20") return {};
  std::string out;
  out += iso.substr(8, 2);
  out += iso.substr(5, 2);
  out += iso.substr(2, 2);
  return out;
}

// A date is given as Dt or as DtTm. Either can go to afb_date, which ignores the time.
xml_node date_of(xml_node holder) {
  xml_node dt = child(holder, "Dt");
  if (dt) return dt;
  return child(holder, "DtTm");
}

// One 05 record to come. Its order in Draft::complements is its order in the output.
struct Complement05 {
  std::string qualifier;
  std::string text;  // Latin-1, at most 70
  // For an MMO made from InstdAmt this stays 0 until the end of read_details; read_additional
  // finds it by that 0.
  std::uint64_t line = 0;
};

// One movement, held until the whole statement is read, because the number of decimals written in
// each record depends on all the amounts. emit_movement then makes it a 04 record followed by one
// 05 per complement.
struct Draft {
  std::uint64_t line = 0;
  ParsedAmount amount;
  bool credit = true;
  // Two blanks, the form operation_code also gives when it finds no code.
  std::string operation_code = "  ";
  std::string operation_date;
  std::string value_date;
  std::string reject_reason;
  std::string label;
  std::string entry_number;
  std::string reference;
  // The entry's AddtlNtryInf as the document holds it: a Ustrd that only
  // repeats it (as afb120 camt053 writes one) is no remittance text.
  std::string_view description;
  std::vector<Complement05> complements;
  // Values that did not fit their zone or have none, each under a key. They are filed under the 04
  // record's offset.
  std::vector<CamtValue> side;
};

class StatementBuilder;

// The records, in blocks of whole records: the buffer never doubles (and
// never holds two copies while it grows) while the document is in memory,
// and blocks small enough for the heap to place them in the memory of the
// entries already read and dropped. Joined once the document is released.
class RecordBlocks {
 public:
  // A whole number of records per block means that no record lies across two blocks, which at()
  // needs in order to hand out one pointer for a full record.
  static constexpr std::size_t PER_BLOCK = 512;
  static constexpr std::size_t BLOCK = PER_BLOCK * RECORD;

  // A blank record, code set; its offset in the joined buffer.
  std::size_t add(std::string_view code) {
    // True at the start and each time the last block is full. With the room reserved at once,
    // adding records to a block does not move it.
    if (size_ % BLOCK == 0) {
      blocks_.emplace_back();
      blocks_.back().reserve(BLOCK);
    }
    std::string& block = blocks_.back();
    block.append(RECORD, ' ');
    block.replace(block.size() - RECORD, code.size(), code);
    // Blocks are joined in order and without gaps, so this offset is also the record's place in
    // the joined string. The side table depends on that.
    const std::size_t offset = size_;
    size_ += RECORD;
    return offset;
  }
  char* at(std::size_t offset) {
    // With 512 records a block, the record of index 512 is at byte 0 of the second block.
    return blocks_[offset / BLOCK].data() + offset % BLOCK;
  }
  // Every record in one string, each block released once copied.
  std::string join() {
    std::string out;
    // The full size is reserved before the copy, so the string does not grow step by step.
    out.reserve(size_);
    for (std::string& block : blocks_) {
      out += block;
      block = std::string();
    }
    blocks_.clear();
    size_ = 0;
    return out;
  }

 private:
  std::vector<std::string> blocks_;
  std::size_t size_ = 0;
};

// The whole document: records, their lines, findings and the side table.
struct Output {
  RecordBlocks bytes;
  // Entry i is the document line of record i. read_camt053_file uses it to turn record numbers
  // back into document lines.
  std::deque<std::uint64_t> lines;  // no doubling while the document is held
  std::vector<Finding> findings;
  // Keyed by record offset and not by pointer, since the records get their final address only
  // after join().
  std::vector<std::pair<std::size_t, std::vector<CamtValue>>> side;
};

// Reads the statements one after the other into the shared Output. The account, currency and
// decimals belong to the current statement and go into every record, so read_statement sets them
// before it writes any.
class Document {
 public:
  Document(Lines& lines, Output& out) : lines_(lines), out_(out) {}
  void read_statement(xml_node stmt);

 private:
  void add(std::uint64_t line, Severity severity, std::string message) {
    out_.findings.push_back({line, severity, std::move(message)});
  }
  // The one place that adds a record. It adds the line at the same time, so that the two lists
  // keep the same length and order; a record added elsewhere would shift the lines of those after
  // it.
  std::size_t record(std::string_view code, std::uint64_t line) {
    out_.lines.push_back(line);
    return out_.bytes.add(code);
  }
  // The field at place of the record at offset: text, cut or padded.
  void put(std::size_t offset, FieldPlace place, std::string_view text) {
    char* field = out_.bytes.at(offset) + place.offset;
    const std::size_t length = std::min(text.size(), place.length);
    // An empty view may have a null pointer, which memcpy must not be given even for a length of
    // 0.
    if (length != 0) std::memcpy(field, text.data(), length);
    // The rest of the field is blanked, so what it held before does not show behind a shorter
    // text.
    std::memset(field + length, ' ', place.length - length);
  }
  // Repeats the account part on each record from the members, so read_account, the currency and
  // decimals_ must be settled first.
  void put_header(std::size_t offset) {
    put(offset, places::BANK_CODE, bank_);
    put(offset, places::BRANCH_CODE, branch_);
    put(offset, places::ACCOUNT_NUMBER, account_);
    put(offset, places::CURRENCY, currency_);
    put(offset, places::DECIMALS,
        std::string(1, static_cast<char>('0' + decimals_)));
  }
  // Text for a zone of length: Latin-1, the whole value kept aside under key
  // when the zone cuts it or a character had to be replaced.
  std::string fit(std::string_view utf8, std::size_t length,
                  std::string_view key, std::vector<CamtValue>& side) {
    // The length is compared after the conversion: 16 accented letters fill a 16-character zone
    // although they take 32 bytes in UTF-8.
    bool lossy = false;
    std::string text = to_latin1(utf8, &lossy);
    if (text.size() > length || lossy) {
      // What is kept aside is the original UTF-8 value, trimmed, and not the cut or replaced one.
      side.push_back({key, std::string(trim(utf8))});
      text.resize(std::min(text.size(), length));
    }
    return text;
  }
  void read_account(xml_node stmt, std::vector<CamtValue>& side);
  bool read_balance(xml_node bal, ParsedAmount* amount, bool* credit,
                    std::string* date, std::uint64_t* line);
  void read_entry(xml_node ntry, std::vector<Draft>& drafts);
  void read_details(xml_node tx, Draft& draft);
  void read_party(xml_node parties, std::string_view role,
                  std::string_view name_qualifier,
                  std::string_view id_qualifier, std::string_view key,
                  Draft& draft);
  void read_account_of(xml_node parties, std::string_view role,
                       std::string_view qualifier, Draft& draft);
  void read_additional(xml_node tx, Draft& draft);
  std::string operation_code(xml_node bktxcd, bool credit,
                             std::vector<CamtValue>& side);
  // The text must already be Latin-1, since it is cut by bytes. The source element gives the
  // record its line, so findings on the record point to that element.
  void complement(Draft& draft, std::string_view qualifier,
                  std::string_view text, xml_node source) {
    draft.complements.push_back({std::string(qualifier),
                                 padded(text, TEXT).substr(0, TEXT),
                                 lines_.of(source)});
  }
  void check_summary(xml_node stmt, std::size_t entries, std::uint64_t credits,
                     std::uint64_t debits, std::size_t credit_count,
                     std::size_t debit_count);
  void emit_movement(const Draft& draft);
  // True for the reference afb120 camt053 makes where the 04 has none: the
  // branch, the account and digits, 30 characters or more. It stands for no
  // reference, so reading our own documents back gives the records again.
  [[nodiscard]] bool is_made_reference(std::string_view ref) const {
    // Branch and account take 5 + 11 = 16 characters, so 30 or more leaves at least 14 digits
    // behind them. The length is tested first, which keeps the start of the digit check inside the
    // text.
    const std::string prefix = padded(branch_, 5) + padded(account_, 11);
    return ref.size() >= 30 && ref.substr(0, prefix.size()) == prefix &&
           std::all_of(ref.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                       ref.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  Lines& lines_;
  Output& out_;
  std::string bank_, branch_, account_, currency_;
  // Written as one digit on each record, so it has to stay between 0 and 9; read_statement caps it
  // before the first record.
  int decimals_ = 2;
};

// Splits the account into bank, branch and account number. After the first four characters of a
// 27-character FR or MC IBAN, the bank is at 0 to 4, the branch at 5 to 9, the account at 10 to 20
// and the key at 21 and 22.
void Document::read_account(xml_node stmt, std::vector<CamtValue>& side) {
  const xml_node acct = child(stmt, "Acct");
  const xml_node iban = at(acct, {"Id", "IBAN"});
  const xml_node other = at(acct, {"Id", "Othr", "Id"});
  std::string id(trim(value(iban ? iban : other)));
  // The three parts stay empty, as read_statement cleared them, and the records are written with a
  // blank account.
  if (id.empty()) {
    add(lines_.of(acct ? acct : stmt), Severity::Error,
        "Stmt has no account (Acct/Id/IBAN or Acct/Id/Othr/Id)");
    return;
  }
  // The records have room for only 21 characters of the account, so the full identifier is kept
  // aside each time.
  side.push_back({"account", id});
  std::string bban = id;
  if (iban) {
    if (!iban_is_valid(id)) {
      // An error does not stop the reading: the account is still split and the statement read, so
      // that its other findings come out too.
      add(lines_.of(iban), Severity::Error,
          "IBAN " + quoted(id) + " fails its check digits");
    }
    // Drops the country and the check digits. The min keeps substr from throwing on an identifier
    // shorter than four characters.
    bban = id.substr(std::min<std::size_t>(4, id.size()));
    const bool french = id.size() == 27 && (id.compare(0, 2, "FR") == 0 ||
                                            id.compare(0, 2, "MC") == 0);
    if (french) {
      const std::string_view key = std::string_view(bban).substr(21, 2);
      const int computed =
          rib_key(bban.substr(0, 5), bban.substr(5, 5), bban.substr(10, 11));
      // Adding 100 and dropping the first character keeps a leading zero: 7 becomes 107, then
      // "07". A negative result means there is no key to compare and counts as a mismatch.
      if (computed < 0 || std::to_string(100 + computed).substr(1) != key) {
        add(lines_.of(iban), Severity::Warning,
            "IBAN " + quoted(id) + " holds RIB key " + quoted(key) +
                ", not the one of its bank, branch and account");
      }
    } else {
      side.push_back({"account_not_french", "true"});
    }
  } else {
    side.push_back({"account_not_french", "true"});
  }
  bool lossy = false;
  bban = to_latin1(bban, &lossy);
  bank_ = bban.substr(0, std::min<std::size_t>(5, bban.size()));
  // substr throws when it starts past the end, so a short account gives empty parts, which put()
  // later fills with blanks.
  branch_ = bban.size() > 5 ? bban.substr(5, 5) : std::string();
  account_ = bban.size() > 10 ? bban.substr(10, 11) : std::string();
}

// Each fault is reported on its own and the reading goes on, so one pass tells all that is wrong
// with a balance. The amount, the sign and the date are set even then; the result says only
// whether the amount is valid.
bool Document::read_balance(xml_node bal, ParsedAmount* amount, bool* credit,
                            std::string* date, std::uint64_t* line) {
  *line = lines_.of(bal);
  *amount = parse_amount(child(bal, "Amt"), lines_);
  if (!amount->present) {
    add(*line, Severity::Error, "Bal has no Amt");
  } else if (!amount->valid) {
    add(amount->line, Severity::Error,
        "Amt " + quoted(amount->text) + " is not a decimal amount");
  }
  // Anything but DBIT counts as a credit, so an unknown or missing indicator still gives a usable
  // sign beside its error.
  const std::string_view indicator = trim(value(child(bal, "CdtDbtInd")));
  *credit = indicator != "DBIT";
  if (indicator != "CRDT" && indicator != "DBIT") {
    add(*line, Severity::Error,
        indicator.empty()
            ? std::string("Bal has no CdtDbtInd")
            : "CdtDbtInd " + quoted(indicator) + " is neither CRDT nor DBIT");
  }
  // The date is nested: Bal/Dt holds a Dt or a DtTm.
  const xml_node dt = date_of(child(bal, "Dt"));
  *date = afb_date(trim(value(dt)));
  if (!dt) {
    add(*line, Severity::Error, "Bal has no date (Dt/Dt or Dt/DtTm)");
  } else if (date->empty()) {
    add(lines_.of(dt), Severity::Error,
        "date " + quoted(trim(value(dt))) +
            " is not a date of 2000 to 2099 (YYYY-MM-DD)");
  }
  return amount->valid;
}

// Finds the two-character code for a transaction: the CFONB code if the document gives one, else a
// search of the table backwards, from domain, family and sub-family to a code with a row for this
// sign.
std::string Document::operation_code(xml_node bktxcd, bool credit,
                                     std::vector<CamtValue>& side) {
  const xml_node prtry = child(bktxcd, "Prtry");
  const std::string_view code = trim(value(child(prtry, "Cd")));
  const std::string_view issuer = trim(value(child(prtry, "Issr")));
  // A CFONB code is taken as it stands, without a look in the table. An empty one becomes two
  // blanks.
  if (issuer == "CFONB" && code.size() <= 2) return padded(code, 2);
  const xml_node domn = child(bktxcd, "Domn");
  const std::string_view domain = trim(value(child(domn, "Cd")));
  const std::string_view family = trim(value(at(domn, {"Fmly", "Cd"})));
  const std::string_view sub = trim(value(at(domn, {"Fmly", "SubFmlyCd"})));
  std::string described;
  if (!domain.empty()) {
    described = std::string(domain) + "/" + std::string(family) + "/" +
                std::string(sub);
  }
  if (!code.empty()) {
    if (!described.empty()) described += " ";
    described += "Prtry " + std::string(code);
    if (!issuer.empty()) described += " (" + std::string(issuer) + ")";
  }
  // From here on the code is derived and may be only close, so the document's own codes are kept
  // aside in one text, such as "PMNT/RCDT/ESCT Prtry X (Y)".
  if (!described.empty()) side.push_back({"bank_transaction_code", described});
  const char direction = credit ? 'C' : 'D';
  const DomainCode* by_family = nullptr;
  // The order of the table decides when several rows match: a credit of PMNT/RCDT/ESCT gives "05".
  // A missing domain matches nothing, since each row names one.
  for (const DomainCode& row : CFONB_DOMAIN_CODES) {
    if (row.direction != '*' && row.direction != direction) continue;
    if (row.domain != domain || row.family != family) continue;
    if (row.sub_family == sub) return std::string(row.cfonb);
    // The first row of the same family is the second choice, used if the loop ends without an
    // exact match: a credit of PMNT/RCDT with an unknown sub-family also gives "05".
    if (by_family == nullptr) by_family = &row;
  }
  return by_family != nullptr ? std::string(by_family->cfonb)
                              : std::string("  ");
}

// Makes up to two complements from one party: its name under name_qualifier and its identifier
// with the identifier's type under id_qualifier. A party with neither adds nothing.
void Document::read_party(xml_node parties, std::string_view role,
                          std::string_view name_qualifier,
                          std::string_view id_qualifier, std::string_view key,
                          Draft& draft) {
  xml_node party = child(parties, role);
  if (!party) return;
  // Version 08 and later wrap the party in Pty (or name an agent).
  if (const xml_node pty = child(party, "Pty")) party = pty;
  const xml_node name = child(party, "Nm");
  if (name) {
    const std::string text =
        fit(value(name), TEXT, std::string_view(key), draft.side);
    if (!text.empty()) complement(draft, name_qualifier, text, name);
  }
  const xml_node id = child(party, "Id");
  if (!id) return;
  // A person's identifier is tried before an organisation's.
  xml_node holder = child(id, "PrvtId");
  if (!holder) holder = child(id, "OrgId");
  xml_node other = child(holder, "Othr");
  std::string_view identifier = trim(value(child(other, "Id")));
  std::string_view type = trim(value(at(other, {"SchmeNm", "Prtry"})));
  if (type.empty()) type = trim(value(at(other, {"SchmeNm", "Cd"})));
  // Without an Othr/Id the party may still have a BIC, whose element name differs between versions
  // of the message; the first name that holds a value is used.
  if (identifier.empty()) {
    for (const std::string_view bic : {"BICOrBEI", "AnyBIC", "BIC"}) {
      identifier = trim(value(child(holder, bic)));
      if (!identifier.empty()) {
        type = "BIC";
        break;
      }
    }
  }
  if (identifier.empty()) return;
  std::vector<CamtValue> ignored;
  const std::string id_text =
      fit(identifier, HALF, "party_identifier", draft.side);
  const std::string type_text =
      fit(type, HALF, "party_identifier_type", ignored);
  // The identifier fills offsets 0 to 34 and its type starts at 35. Without the padding a short
  // identifier would pull the type into its own half.
  complement(draft, id_qualifier, padded(id_text, HALF) + type_text,
             other ? other : holder);
}

// Uses the IBAN, or Othr/Id without one. If both are missing the text is empty and no complement
// is made.
void Document::read_account_of(xml_node parties, std::string_view role,
                               std::string_view qualifier, Draft& draft) {
  const xml_node id = at(parties, {role, "Id"});
  if (!id) return;
  xml_node source = child(id, "IBAN");
  if (!source) source = at(id, {"Othr", "Id"});
  const std::string text =
      fit(value(source), HALF, "party_account", draft.side);
  if (!text.empty()) complement(draft, qualifier, text, source);
}

// AddtlTxInf as our writer joins what has no slot: "QQQ: text" parts
// separated by "; ", a qualifier alone for one without text. Each goes back
// to its complement; what has no qualifier is kept aside.
void Document::read_additional(xml_node tx, Draft& draft) {
  const xml_node node = child(tx, "AddtlTxInf");
  if (!node) return;
  bool lossy = false;
  const std::string text = to_latin1(value(node), &lossy);
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    // A "; " may also stand inside a text, so each piece is judged before it counts as a new part.
    // "RUM: RCUR; LCC: a; b" gives two parts, "RUM: RCUR" and "LCC: a; b".
    const std::size_t sep = text.find("; ", from);
    std::string part = text.substr(
        from, sep == std::string::npos ? std::string::npos : sep - from);
    // A qualifier is three capitals or digits, standing alone or followed by ": ".
    auto qualified = [](std::string_view p) {
      if (p.size() < 3) return false;
      for (std::size_t i = 0; i < 3; ++i) {
        const char c = p[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
      }
      return p.size() == 3 || p.substr(3, 2) == ": ";
    };
    // The first piece is taken even without a qualifier, since there is none before it to join. It
    // is therefore the one part that can be unqualified in the loop below.
    if (qualified(part) || parts.empty()) {
      parts.push_back(std::move(part));
    } else {
      parts.back() += "; " + part;
    }
    if (sep == std::string::npos) break;
    from = sep + 2;
  }
  std::string unplaced;
  for (const std::string& part : parts) {
    const bool qualified =
        part.size() >= 3 &&
        (part.size() == 3 || part.compare(3, 2, ": ") == 0) &&
        std::all_of(part.begin(), part.begin() + 3, [](char c) {
          return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        });
    if (!qualified) {
      unplaced += part;
      continue;
    }
    const std::string qualifier = part.substr(0, 3);
    // The text starts at 5, after the three characters and ": ". A qualifier alone gives an empty
    // text.
    const std::string rest = part.size() > 5 ? part.substr(5) : std::string();
    if (qualifier == "RUM") {
      // The sequence type goes back beside the mandate.
      for (Complement05& c : draft.complements) {
        if (c.qualifier == "RUM") {
          // Offsets 0 to 34 keep the mandate already read from MndtId; only the second half is
          // replaced.
          c.text = padded(c.text.substr(0, HALF), HALF) + padded(rest, HALF);
          break;
        }
      }
      continue;
    }
    if (qualifier == "MMO") {
      // The raw original amount, whose rate the message could not hold,
      // stands in place of the one made of InstdAmt.
      auto made = std::find_if(
          draft.complements.begin(), draft.complements.end(),
          [](const Complement05& c) { return c.qualifier == "MMO"; });
      if (made != draft.complements.end() && made->line == 0) {
        made->text = padded(rest, TEXT);
        made->line = lines_.of(node);
        continue;
      }
    }
    complement(draft, qualifier, rest.substr(0, std::min(rest.size(), TEXT)),
               node);
  }
  // The whole element is kept aside, not just the part without a qualifier, so the value can be
  // read as it was written.
  if (!unplaced.empty()) {
    draft.side.push_back(
        {"additional_transaction_information", std::string(trim(value(node)))});
  }
}

// Turns one TxDtls into complements of the draft. For an entry kept as one movement it is called
// once per TxDtls on the same draft: the complements add up, the first reference found stays, and
// a later reject reason replaces an earlier one.
void Document::read_details(xml_node tx, Draft& draft) {
  const xml_node refs = child(tx, "Refs");
  const xml_node payment = child(refs, "PmtInfId");
  const xml_node instruction = child(refs, "InstrId");
  // Both references share one REF complement, PmtInfId in the first half and InstrId in the
  // second; a missing one leaves its half blank.
  if (payment || instruction) {
    std::vector<CamtValue> ignored;
    complement(
        draft, "REF",
        padded(fit(value(payment), HALF, "payment_information_id", draft.side),
               HALF) +
            fit(value(instruction), HALF, "instruction_id", ignored),
        payment ? payment : instruction);
  }
  const xml_node end_to_end = child(refs, "EndToEndId");
  const xml_node purpose_node = child(tx, "Purp");
  std::string_view purpose = trim(value(child(purpose_node, "Cd")));
  if (purpose.empty()) purpose = trim(value(child(purpose_node, "Prtry")));
  // The end-to-end reference and the purpose share one RCN complement, written as soon as either
  // exists.
  if (end_to_end || !purpose.empty()) {
    std::vector<CamtValue> ignored;
    complement(draft, "RCN",
               padded(fit(value(end_to_end), HALF, "end_to_end_id", draft.side),
                      HALF) +
                   fit(purpose, HALF, "purpose", draft.side),
               end_to_end ? end_to_end : purpose_node);
  }
  if (const xml_node mandate = child(refs, "MndtId")) {
    complement(draft, "RUM",
               fit(value(mandate), HALF, "mandate_id", draft.side), mandate);
  }
  // A reference from the entry itself, or from an earlier TxDtls, comes before this one.
  if (draft.reference.empty()) {
    const xml_node ref = child(refs, "AcctSvcrRef");
    if (ref && !is_made_reference(trim(value(ref)))) {
      draft.reference =
          fit(value(ref), 16, "account_servicer_reference", draft.side);
    }
  }
  // If RltdPties is missing, the calls below find no party in the empty node and add nothing.
  const xml_node parties = child(tx, "RltdPties");
  read_party(parties, "Dbtr", "NPY", "IPY", "debtor_name", draft);
  read_account_of(parties, "DbtrAcct", "CPY", draft);
  read_party(parties, "UltmtDbtr", "NPO", "IPO", "ultimate_debtor_name", draft);
  read_party(parties, "Cdtr", "NBE", "IBE", "creditor_name", draft);
  read_account_of(parties, "CdtrAcct", "CBE", draft);
  read_party(parties, "UltmtCdtr", "NBU", "IBU", "ultimate_creditor_name",
             draft);
  const xml_node remittance = child(tx, "RmtInf");
  for (xml_node u = remittance.first_child(); u; u = u.next_sibling()) {
    if (u.type() != pugi::node_element || local_name(u.name()) != "Ustrd") {
      continue;
    }
    const std::string_view ustrd = trim(value(u));
    // A match at the start of the description is enough, so a Ustrd that holds just the beginning
    // of it is skipped as well.
    if (!ustrd.empty() && !draft.description.empty() &&
        draft.description.substr(0, ustrd.size()) == ustrd) {
      continue;
    }
    bool lossy = false;
    const std::string text = to_latin1(value(u), &lossy);
    // LCC and LC2 together hold 140 characters. Longer text is kept aside whole, while its first
    // 140 characters still go into the records.
    if (text.size() > 2 * TEXT || lossy) {
      draft.side.push_back({"remittance_text", std::string(trim(value(u)))});
    }
    complement(draft, "LCC", text.substr(0, std::min(text.size(), TEXT)), u);
    if (text.size() > TEXT) {
      complement(draft, "LC2", text.substr(TEXT, TEXT), u);
    }
  }
  // A second pass over the same children, so the LCS complements come after all the LCC and LC2
  // ones, whatever the order in the document.
  for (xml_node s = remittance.first_child(); s; s = s.next_sibling()) {
    if (s.type() != pugi::node_element || local_name(s.name()) != "Strd") {
      continue;
    }
    const xml_node ref = at(s, {"CdtrRefInf", "Ref"});
    if (ref) {
      complement(draft, "LCS",
                 fit(value(ref), HALF, "creditor_reference", draft.side), ref);
    }
  }
  const xml_node instructed = at(tx, {"AmtDtls", "InstdAmt"});
  if (instructed) {
    const ParsedAmount original =
        parse_amount(child(instructed, "Amt"), lines_);
    const xml_node rate_node = at(instructed, {"CcyXchg", "XchgRate"});
    // The limits of the MMO text: one digit for the decimals and 14 for the amount. They also keep
    // the zero padding below from getting a negative count.
    if (original.valid && original.decimals <= 9 &&
        original.digits < 100'000'000'000'000ULL) {
      // For USD 12.34 at a rate of 1.0825 this builds "USD", "2", "00000000001234", then "04" and
      // "00000010825": currency, decimals, amount, decimals of the rate, rate.
      std::string text = padded(original.currency, 3);
      text += static_cast<char>('0' + original.decimals);
      std::string digits = std::to_string(original.digits);
      text += std::string(14 - digits.size(), '0') + digits;
      const ParsedAmount rate = parse_amount(rate_node, lines_);
      if (rate.valid && rate.decimals <= 99 &&
          rate.digits < 100'000'000'000ULL) {
        const std::string rate_digits = std::to_string(rate.digits);
        text += static_cast<char>('0' + rate.decimals / 10);
        text += static_cast<char>('0' + rate.decimals % 10);
        text += std::string(11 - rate_digits.size(), '0') + rate_digits;
      } else if (rate_node) {
        // A rate that cannot be read or is too long is kept aside, and the MMO is still made
        // without it.
        draft.side.push_back({"exchange_rate", std::string(value(rate_node))});
      }
      // Line 0 marks it made here: a raw MMO of AddtlTxInf may replace it.
      draft.complements.push_back({"MMO", padded(text, TEXT), 0});
    } else if (original.present) {
      // The amount has no place in an MMO, so its text and currency are kept aside as written.
      draft.side.push_back(
          {"instructed_amount",
           std::string(original.text) + " " + std::string(original.currency)});
    }
  }
  const xml_node reason = at(tx, {"RtrInf", "Rsn"});
  std::string_view code = trim(value(child(reason, "Prtry")));
  if (code.empty()) code = trim(value(child(reason, "Cd")));
  if (!code.empty()) {
    // The record's field takes two characters. An ISO code such as "AC04" is longer and is kept
    // aside whole.
    if (code.size() <= 2) {
      draft.reject_reason = std::string(code);
    } else {
      draft.side.push_back({"return_reason", std::string(code)});
    }
  }
  // Called after the other elements, because it completes the RUM and replaces the MMO that they
  // added; earlier it would find neither.
  read_additional(tx, draft);
  // An MMO that was not replaced gets the line of InstdAmt here. It has to be done before another
  // TxDtls is read into the same draft, or that one could replace this MMO.
  for (Complement05& c : draft.complements) {
    if (c.line == 0) c.line = lines_.of(instructed);
  }
}

// Reads the common part of an entry into base, then adds one draft, or one per TxDtls for a batch
// that can be split. Faults are reported but do not drop the entry: at least one draft is added.
void Document::read_entry(xml_node ntry, std::vector<Draft>& drafts) {
  Draft base;
  base.line = lines_.of(ntry);
  base.amount = parse_amount(child(ntry, "Amt"), lines_);
  if (!base.amount.present) {
    add(base.line, Severity::Error, "Ntry has no Amt");
  } else if (!base.amount.valid) {
    add(base.amount.line, Severity::Error,
        "Amt " + quoted(base.amount.text) + " is not a decimal amount");
  }
  const std::string_view indicator = trim(value(child(ntry, "CdtDbtInd")));
  base.credit = indicator != "DBIT";
  if (indicator != "CRDT" && indicator != "DBIT") {
    add(base.line, Severity::Error,
        indicator.empty()
            ? std::string("Ntry has no CdtDbtInd")
            : "CdtDbtInd " + quoted(indicator) + " is neither CRDT nor DBIT");
  }
  // The reversal is only noted aside; the sign still comes from CdtDbtInd alone.
  if (trim(value(child(ntry, "RvslInd"))) == "true") {
    base.side.push_back({"reversal", "true"});
  }
  const xml_node booking = date_of(child(ntry, "BookgDt"));
  const xml_node valued = date_of(child(ntry, "ValDt"));
  base.operation_date = afb_date(trim(value(booking)));
  base.value_date = afb_date(trim(value(valued)));
  if (!booking) {
    add(base.line, Severity::Error, "Ntry has no BookgDt");
  } else if (base.operation_date.empty()) {
    add(lines_.of(booking), Severity::Error,
        "date " + quoted(trim(value(booking))) +
            " is not a date of 2000 to 2099 (YYYY-MM-DD)");
  }
  if (!valued) {
    // AFB 120 has a value date on every movement: the booking date stands.
    base.value_date = base.operation_date;
  } else if (base.value_date.empty()) {
    add(lines_.of(valued), Severity::Error,
        "date " + quoted(trim(value(valued))) +
            " is not a date of 2000 to 2099 (YYYY-MM-DD)");
  }
  const xml_node reference = child(ntry, "NtryRef");
  const std::string_view number = trim(value(reference));
  // The record's field holds seven digits. "42" becomes "0000042"; a longer or non-numeric
  // reference becomes "0000000" and is kept aside below.
  const bool numeric = !number.empty() && number.size() <= 7 &&
                       std::all_of(number.begin(), number.end(),
                                   [](char c) { return c >= '0' && c <= '9'; });
  base.entry_number = std::string(7 - (numeric ? number.size() : 0), '0') +
                      std::string(numeric ? number : std::string_view());
  if (!number.empty() && !numeric) {
    base.side.push_back({"entry_reference", std::string(number)});
  }
  const xml_node servicer_reference = child(ntry, "AcctSvcrRef");
  if (servicer_reference &&
      !is_made_reference(trim(value(servicer_reference)))) {
    base.reference = fit(value(servicer_reference), 16,
                         "account_servicer_reference", base.side);
  }
  const xml_node info = child(ntry, "AddtlNtryInf");
  if (info) {
    // Kept as UTF-8 and not as Latin-1, because read_details compares it with the text of Ustrd as
    // the document holds it.
    base.description = trim(value(info));
    bool lossy = false;
    const std::string text = to_latin1(value(info), &lossy);
    if (lossy) {
      base.side.push_back(
          {"additional_entry_information", std::string(trim(value(info)))});
    }
    // The start goes into the label of the 04 and the rest into LIB complements of up to 70
    // characters, cut between words where possible. As length alone loses no word, only replaced
    // characters make it necessary to keep the original aside.
    auto [label, rest] = cut_at_word(text, places::LABEL.length);
    base.label = std::move(label);
    while (!rest.empty()) {
      auto [line, more] = cut_at_word(rest, TEXT);
      complement(base, "LIB", line, info);
      rest = std::move(more);
    }
  }
  const xml_node bktxcd = child(ntry, "BkTxCd");

  // Collects the TxDtls of every NtryDtls in document order, so a batch spread over several of
  // them is still judged as one.
  std::vector<xml_node> details;
  for (xml_node d = ntry.first_child(); d; d = d.next_sibling()) {
    if (d.type() != pugi::node_element || local_name(d.name()) != "NtryDtls") {
      continue;
    }
    for (xml_node tx = d.first_child(); tx; tx = tx.next_sibling()) {
      if (tx.type() == pugi::node_element &&
          local_name(tx.name()) == "TxDtls") {
        details.push_back(tx);
      }
    }
  }
  // A batch is one movement per TxDtls when each gives its own amount and
  // they add up to the entry's; else it stays one movement.
  bool split = details.size() > 1;
  std::vector<ParsedAmount> amounts;
  std::vector<bool> credits;
  if (split) {
    std::int64_t sum = 0;
    for (const xml_node tx : details) {
      // The detail's own Amt comes first, then the one under AmtDtls/TxAmt.
      ParsedAmount amount = parse_amount(child(tx, "Amt"), lines_);
      if (!amount.present) {
        amount = parse_amount(at(tx, {"AmtDtls", "TxAmt", "Amt"}), lines_);
      }
      const std::string_view own = trim(value(child(tx, "CdtDbtInd")));
      // A detail without an indicator takes the sign of its entry.
      const bool credit = own.empty() ? base.credit : own != "DBIT";
      std::uint64_t digits = amount.digits;
      // A missing amount, another currency or more decimals than the entry has makes the sum
      // impossible to compare. The entry then stays one movement, without a warning.
      if (!amount.valid || amount.currency != base.amount.currency ||
          !scale(&digits, amount.decimals, base.amount.decimals)) {
        split = false;
        break;
      }
      // Added up in the entry's direction: for a credit of 100.00, details of 120.00 credit and
      // 20.00 debit give 12000 - 2000 = 10000, which matches.
      sum += credit == base.credit ? static_cast<std::int64_t>(digits)
                                   : -static_cast<std::int64_t>(digits);
      // The amount is stored with its own decimals; the scaled digits serve only the sum.
      // emit_movement scales it again to the statement's decimals.
      amounts.push_back(amount);
      credits.push_back(credit);
    }
    if (split && sum != static_cast<std::int64_t>(base.amount.digits)) {
      add(base.line, Severity::Warning,
          "the " + std::to_string(details.size()) +
              " TxDtls of this batch do not add up to its Amt: one movement");
      split = false;
    }
  }
  if (!split) {
    // The code of a single TxDtls is preferred to the entry's. With several kept as one movement
    // none speaks for all, so the entry's is used.
    base.operation_code =
        operation_code(details.size() == 1 && child(details[0], "BkTxCd")
                           ? child(details[0], "BkTxCd")
                           : bktxcd,
                       base.credit, base.side);
    for (const xml_node tx : details) read_details(tx, base);
    drafts.push_back(std::move(base));
    return;
  }
  for (std::size_t i = 0; i < details.size(); ++i) {
    // A copy, so each movement repeats the entry's dates, label, LIB complements and values kept
    // aside.
    Draft draft = base;
    draft.line = lines_.of(details[i]);
    draft.amount = amounts[i];
    draft.credit = credits[i];
    const xml_node own = child(details[i], "BkTxCd");
    // Looked up with the detail's own sign, which may differ from the entry's and so lead to
    // another row of the table.
    draft.operation_code =
        operation_code(own ? own : bktxcd, draft.credit, draft.side);
    read_details(details[i], draft);
    drafts.push_back(std::move(draft));
  }
}

// Writes the 04 record and its 05 records. decimals_ has to be final by now, since the amount is
// scaled to it and the header states it.
void Document::emit_movement(const Draft& draft) {
  const std::size_t offset = record("04", draft.line);
  put_header(offset);
  put(offset, INTERNAL_CODE, "");
  put(offset, places::OPERATION_CODE, draft.operation_code);
  put(offset, places::OPERATION_DATE, draft.operation_date);
  put(offset, places::REJECT_REASON, draft.reject_reason);
  put(offset, places::VALUE_DATE, draft.value_date);
  put(offset, places::LABEL, draft.label);
  put(offset, places::ENTRY_NUMBER, draft.entry_number);
  std::uint64_t digits = draft.amount.digits;
  std::string amount;
  // If scaling fails the second step is not tried; either failure leaves amount empty. An amount
  // that was not valid was reported when it was read and gets no second error.
  if (draft.amount.valid &&
      (!scale(&digits, draft.amount.decimals, decimals_) ||
       !afb_amount(digits, !draft.credit, &amount))) {
    add(draft.amount.line, Severity::Error,
        "Amt " + quoted(draft.amount.text) +
            " does not fit AFB 120's 14 digits");
  }
  // A zero with the right sign stands in, so the record keeps its form and the AFB 120 reader can
  // go on.
  if (amount.empty()) (void)afb_amount(0, !draft.credit, &amount);
  put(offset, places::MOVEMENT_AMOUNT, amount);
  put(offset, places::REFERENCE, draft.reference);
  if (!draft.side.empty()) out_.side.push_back({offset, draft.side});
  for (const Complement05& c : draft.complements) {
    // Each 05 repeats the account, operation code and date of its 04 and follows it directly.
    const std::size_t at_offset = record("05", c.line);
    put_header(at_offset);
    put(at_offset, places::OPERATION_CODE, draft.operation_code);
    put(at_offset, places::OPERATION_DATE, draft.operation_date);
    put(at_offset, places::QUALIFIER, c.qualifier);
    put(at_offset, places::COMPLEMENT_TEXT, c.text);
  }
}

// Reads a total into units of 10^-decimals. Unlike parse_amount it sets no limit of 18 digits, as
// a sum may be longer than the amounts in it.
bool parse_sum(std::string_view text, int decimals, std::uint64_t* out) {
  std::uint64_t digits = 0;
  int fraction = 0;
  bool point = false;
  if (text.empty()) return false;
  for (const char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9' || digits > UINT64_MAX / 10) return false;
    digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
    if (point) ++fraction;
  }
  if (fraction > decimals) {
    // Zeros past the statement's decimals change nothing.
    for (; fraction > decimals; --fraction) {
      // With 2 decimals "100.000" becomes 10000, while "100.001" is refused, because dropping its
      // last digit would change the value.
      if (digits % 10 != 0) return false;
      digits /= 10;
    }
  }
  if (!scale(&digits, fraction, decimals)) return false;
  *out = digits;
  return true;
}

// Compares TxsSummry with what was read, the sums being in units of decimals_. Each part and each
// value in it is optional, and a difference is reported without stopping the reading.
void Document::check_summary(xml_node stmt, std::size_t entries,
                             std::uint64_t credits, std::uint64_t debits,
                             std::size_t credit_count,
                             std::size_t debit_count) {
  const xml_node summary = child(stmt, "TxsSummry");
  if (!summary) return;
  struct Part {
    std::string_view name;
    std::size_t count;
    std::uint64_t sum;
  };
  // The total of all entries adds credits and debits without a sign; it is not the net change of
  // the balance.
  const Part parts[] = {{"TtlNtries", entries, credits + debits},
                        {"TtlCdtNtries", credit_count, credits},
                        {"TtlDbtNtries", debit_count, debits}};
  for (const Part& part : parts) {
    const xml_node node = child(summary, part.name);
    if (!node) continue;
    const xml_node count = child(node, "NbOfNtries");
    const std::string_view count_text = trim(value(count));
    if (count && count_text != std::to_string(part.count)) {
      add(lines_.of(count), Severity::Error,
          "TxsSummry/" + std::string(part.name) + "/NbOfNtries says " +
              quoted(count_text) + ", the statement has " +
              std::to_string(part.count) + " entries");
    }
    const xml_node sum = child(node, "Sum");
    if (!sum) continue;
    std::uint64_t said = 0;
    const std::string_view sum_text = trim(value(sum));
    if (!parse_sum(sum_text, decimals_, &said)) {
      add(lines_.of(sum), Severity::Error,
          "TxsSummry/" + std::string(part.name) + "/Sum " + quoted(sum_text) +
              " is not a decimal amount");
    } else if (said != part.sum) {
      Amount total{static_cast<std::int64_t>(part.sum), decimals_, true, false};
      add(lines_.of(sum), Severity::Error,
          "TxsSummry/" + std::string(part.name) + "/Sum says " +
              quoted(sum_text) + ", the entries add up to " +
              amount_text(total));
    }
  }
}

// Reads one statement fully before writing any of it: account, balances, currency, entries, then
// the decimals, which need all the amounts and stand in every record. Only then are the 01, the
// movements and the 07 written, in that order.
void Document::read_statement(xml_node stmt) {
  const std::uint64_t stmt_line = lines_.of(stmt);
  std::vector<CamtValue> side;
  // The same reader serves every statement. Without this, a statement lacking an account would be
  // written under the one before it.
  bank_.clear();
  branch_.clear();
  account_.clear();
  if (const xml_node id = child(stmt, "Id")) {
    side.push_back({"statement_id", std::string(trim(value(id)))});
  }
  read_account(stmt, side);

  xml_node opening, previous, closing;
  for (xml_node bal = stmt.first_child(); bal; bal = bal.next_sibling()) {
    if (bal.type() != pugi::node_element || local_name(bal.name()) != "Bal") {
      continue;
    }
    const xml_node tp = at(bal, {"Tp", "CdOrPrtry"});
    std::string_view type = trim(value(child(tp, "Cd")));
    if (type.empty()) type = trim(value(child(tp, "Prtry")));
    // The first balance of each type counts; later ones of the same type are ignored.
    if (type == "OPBD" && !opening) opening = bal;
    if (type == "PRCD" && !previous) previous = bal;
    if (type == "CLBD" && !closing) closing = bal;
  }
  // The previous closing balance is used as the opening one only when there is no OPBD.
  if (!opening) opening = previous;

  currency_ = std::string(trim(value(at(stmt, {"Acct", "Ccy"}))));
  if (currency_.empty() && opening) {
    currency_ = trim(child(opening, "Amt").attribute("Ccy").value());
  }
  if (currency_.empty() && closing) {
    currency_ = trim(child(closing, "Amt").attribute("Ccy").value());
  }
  if (currency_.empty()) {
    // Looks at the first Ntry, so it has to come before the loop that removes the entries.
    currency_ = trim(at(stmt, {"Ntry", "Amt"}).attribute("Ccy").value());
  }
  if (currency_.empty()) {
    add(stmt_line, Severity::Error,
        "Stmt names no currency (Acct/Ccy or Amt@Ccy)");
  }

  ParsedAmount open_amount, close_amount;
  bool open_credit = true, close_credit = true;
  std::string open_date, close_date;
  // A balance that is missing gets the line of its Stmt, so its record still points into the
  // document.
  std::uint64_t open_line = stmt_line, close_line = stmt_line;
  if (opening) {
    (void)read_balance(opening, &open_amount, &open_credit, &open_date,
                       &open_line);
  } else {
    add(stmt_line, Severity::Error,
        "Stmt has no opening balance (Bal of type OPBD or PRCD)");
  }
  if (closing) {
    (void)read_balance(closing, &close_amount, &close_credit, &close_date,
                       &close_line);
  } else {
    add(stmt_line, Severity::Error,
        "Stmt has no closing balance (Bal of type CLBD)");
  }

  std::vector<Draft> drafts;
  // Each entry's own amount and sign, for TxsSummry: the entry is dropped
  // from the tree once read, so that the records made of the document take
  // the memory its entries held.
  std::vector<std::pair<ParsedAmount, bool>> entry_amounts;
  for (xml_node ntry = stmt.first_child(); ntry;) {
    // Taken before the entry is removed, since a removed node has no sibling to go on to.
    const xml_node next = ntry.next_sibling();
    if (ntry.type() == pugi::node_element &&
        local_name(ntry.name()) == "Ntry") {
      read_entry(ntry, drafts);
      // Read again while the entry is still in the tree. The views in the amount stay good after
      // the removal, because they point into the document's text.
      entry_amounts.emplace_back(
          parse_amount(child(ntry, "Amt"), lines_),
          trim(value(child(ntry, "CdtDbtInd"))) == "DBIT");
      stmt.remove_child(ntry);
    }
    ntry = next;
  }
  const std::size_t entries = entry_amounts.size();

  // The decimals of the records: those every amount is written with, else
  // the currency's or the most any amount has.
  int most = -1;
  bool alike = true;
  auto note = [&](const ParsedAmount& amount) {
    if (!amount.valid) return;
    if (most >= 0 && amount.decimals != most) alike = false;
    most = std::max(most, amount.decimals);
  };
  note(open_amount);
  note(close_amount);
  for (const Draft& draft : drafts) note(draft.amount);
  const int usual = currency_decimals(currency_);
  // For EUR, "10.50" and "3.00" agree and give 2. "10.5" and "3.00" differ, so the larger of 2 and
  // 2 is used. Amounts all written like "100" give 0. Without any valid amount the currency
  // decides.
  decimals_ = most < 0 ? usual : alike ? most : std::max(usual, most);
  // The record has a single digit for the decimals. Amounts that have more then fail to scale and
  // are reported one by one as well.
  if (decimals_ > 9) {
    add(stmt_line, Severity::Error,
        "amounts with more than 9 decimals have no place in AFB 120");
    decimals_ = 9;
  }
  // Once per statement: the first amount past its currency's decimals, and
  // the first in another currency than the account's.
  bool told_decimals = false;
  bool told_currency = false;
  auto check = [&](const ParsedAmount& amount, bool exchanged) {
    if (!amount.valid) return;
    if (!told_decimals && amount.decimals > usual) {
      told_decimals = true;
      add(amount.line, Severity::Warning,
          "Amt " + quoted(amount.text) + " has " +
              std::to_string(amount.decimals) + " decimals; " + currency_ +
              " has " + std::to_string(usual));
    }
    // An MMO complement shows that the movement had an original amount, which explains the other
    // currency. Balances are checked with exchanged false.
    if (!told_currency && !amount.currency.empty() &&
        amount.currency != currency_ && !exchanged) {
      told_currency = true;
      add(amount.line, Severity::Error,
          "Amt in " + std::string(amount.currency) + " on an account in " +
              currency_ + ", with no CcyXchg");
    }
  };
  check(open_amount, false);
  check(close_amount, false);
  for (const Draft& draft : drafts) {
    const bool exchanged =
        std::any_of(draft.complements.begin(), draft.complements.end(),
                    [](const Complement05& c) { return c.qualifier == "MMO"; });
    check(draft.amount, exchanged);
  }

  // The balances, in the records' decimals; a missing one is made from the
  // other and the movements, said above as an error.
  std::int64_t movements = 0;
  std::uint64_t credits = 0, debits = 0;
  std::size_t credit_count = 0, debit_count = 0;
  for (const Draft& draft : drafts) {
    std::uint64_t digits = draft.amount.digits;
    if (!draft.amount.valid ||
        !scale(&digits, draft.amount.decimals, decimals_)) {
      continue;
    }
    movements += draft.credit ? static_cast<std::int64_t>(digits)
                              : -static_cast<std::int64_t>(digits);
  }
  // TxsSummry counts entries, not the movements a batch became.
  for (const auto& [amount, debit] : entry_amounts) {
    std::uint64_t digits = amount.digits;
    if (!amount.valid || !scale(&digits, amount.decimals, decimals_)) continue;
    if (debit) {
      debits += digits;
      ++debit_count;
    } else {
      credits += digits;
      ++credit_count;
    }
  }
  // Called once decimals_ is known, because the sums in TxsSummry are brought to the same units
  // before they are compared.
  check_summary(stmt, entries, credits, debits, credit_count, debit_count);

  // Gives an amount with its sign in the records' decimals. On false *out keeps its value, which
  // is 0 for both balances.
  auto signed_value = [&](const ParsedAmount& amount, bool credit,
                          std::int64_t* out) {
    std::uint64_t digits = amount.digits;
    if (!amount.valid || !scale(&digits, amount.decimals, decimals_)) {
      return false;
    }
    *out = credit ? static_cast<std::int64_t>(digits)
                  : -static_cast<std::int64_t>(digits);
    return true;
  };
  std::int64_t open_value = 0, close_value = 0;
  const bool open_known = signed_value(open_amount, open_credit, &open_value);
  const bool close_known =
      signed_value(close_amount, close_credit, &close_value);
  // A closing balance of 100.00 with movements of +30.00 gives an opening one of 70.00.
  if (!opening && close_known) open_value = close_value - movements;
  // An opening balance that exists but cannot be read is no base for the closing one, which then
  // stays at 0. With both missing, the opening is 0 and the closing is the sum of the movements.
  if (!closing && (open_known || !opening)) {
    close_value = open_value + movements;
  }
  // Each balance borrows the other's date if its own is missing; failing both, the first
  // movement's booking date is used for the two.
  if (open_date.empty()) open_date = close_date;
  if (close_date.empty()) close_date = open_date;
  if (open_date.empty() && !drafts.empty()) {
    open_date = close_date = drafts.front().operation_date;
  }

  // Writes the 01 or the 07 record. known is false for a balance that exists but could not be
  // read: it is written as zero without another error.
  auto balance = [&](std::string_view code, std::uint64_t line,
                     std::int64_t amount_value, const std::string& date,
                     bool known) {
    const std::size_t offset = record(code, line);
    put_header(offset);
    put(offset, places::BALANCE_DATE, date);
    std::string amount;
    const std::uint64_t magnitude =
        amount_value < 0 ? static_cast<std::uint64_t>(-amount_value)
                         : static_cast<std::uint64_t>(amount_value);
    if (known && !afb_amount(magnitude, amount_value < 0, &amount)) {
      add(line, Severity::Error, "balance does not fit AFB 120's 14 digits");
    }
    if (amount.empty()) (void)afb_amount(0, false, &amount);
    put(offset, places::BALANCE_AMOUNT, amount);
    return offset;
  };
  // A balance worked out above counts as known, so it is checked for length like one that was
  // read.
  const std::size_t first =
      balance("01", open_line, open_value, open_date, open_known || !opening);
  // Values that belong to the whole statement are filed under its 01 record, those of a movement
  // under its 04.
  if (!side.empty()) out_.side.push_back({first, std::move(side)});
  for (const Draft& draft : drafts) emit_movement(draft);
  (void)balance("07", close_line, close_value, close_date,
                close_known || !closing);
}

struct Kind {
  bool camt053 = false;
  std::string message;  // "camt.053.001.02", or the other message's name
};

// The message a namespace names: "urn:iso:std:iso:20022:tech:xsd:NAME".
std::string_view message_of(std::string_view ns) {
  // Any other namespace gives an empty name, which the caller takes as "not an ISO 20022 message".
  // The result is a view into ns.
  constexpr std::string_view PREFIX = "urn:iso:std:iso:20022:tech:xsd:";
  if (ns.substr(0, PREFIX.size()) != PREFIX) return {};
  return ns.substr(PREFIX.size());
}

// Looks at the declaration that matches the root's own prefix: for "ns:Document" it is xmlns:ns,
// for "Document" plain xmlns. Without one the result is empty.
std::string namespace_of(xml_node root) {
  const std::string_view name(root.name());
  const std::size_t colon = name.find(':');
  const std::string attribute =
      colon == std::string_view::npos
          ? std::string("xmlns")
          : "xmlns:" + std::string(name.substr(0, colon));
  return root.attribute(attribute.c_str()).value();
}

// Accepts any two-digit version except 00: "camt.053.001.08" passes, "camt.052.001.02" does not.
bool is_camt053(std::string_view message) {
  constexpr std::string_view STEM = "camt.053.001.";
  if (message.substr(0, STEM.size()) != STEM) return false;
  const std::string_view version = message.substr(STEM.size());
  return version.size() == 2 && version[0] >= '0' && version[0] <= '9' &&
         version[1] >= '0' && version[1] <= '9' && version != "00";
}

}  // namespace

// Number of decimals for a currency code. An empty or unknown code gets 2, so a statement without
// a currency can still be written.
int currency_decimals(std::string_view currency) {
  constexpr std::array<std::string_view, 17> NONE{
      "BIF", "CLP", "DJF", "GNF", "ISK", "JPY", "KMF", "KRW", "PYG",
      "RWF", "UGX", "UYI", "VND", "VUV", "XAF", "XOF", "XPF"};
  constexpr std::array<std::string_view, 7> THREE{"BHD", "IQD", "JOD", "KWD",
                                                  "LYD", "OMR", "TND"};
  if (std::find(NONE.begin(), NONE.end(), currency) != NONE.end()) return 0;
  if (std::find(THREE.begin(), THREE.end(), currency) != THREE.end()) return 3;
  if (currency == "CLF" || currency == "UYW") return 4;
  return 2;
}

// Looks only at the first character after an optional UTF-8 byte order mark and white space. It
// tells XML from other input and does not check that it is well formed.
bool looks_like_xml(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && bytes[first] == '<';
}

// Takes the bytes by value because pugixml writes into them while parsing. The document becomes
// AFB 120 records, the AFB 120 reader reads those, and the rest of the function turns record
// numbers back into document lines and attaches the values kept aside.
StatementFile read_camt053_file(std::string bytes, const ReadOptions& options) {
  StatementFile failed;
  // Gives a file with this one finding and no statements. It moves the file out, so each call must
  // be followed by a return.
  auto refuse = [&failed](std::uint64_t line, std::string message) {
    failed.findings.push_back({line, Severity::Error, std::move(message)});
    return std::move(failed);
  };
  Output out;
  auto side = std::make_shared<CamtSide>();
  {
    // Must look at the same buffer that is parsed in place below, because the offsets of the nodes
    // count from its start.
    Lines lines(bytes.data(), bytes.size());
    pugi::xml_document document;
    // No end-of-line or attribute rewriting: the bytes stay where they are,
    // so that offsets still count lines.
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(
        bytes.data(), bytes.size(),
        pugi::parse_cdata | pugi::parse_escapes | pugi::parse_embed_pcdata);
    if (!parsed) {
      return refuse(lines.at_offset(static_cast<std::size_t>(parsed.offset)),
                    std::string("not XML: ") + parsed.description() +
                        " (a camt.053 document is expected)");
    }
    const xml_node root = document.document_element();
    // message is a view into this string, so ns has to stay alive and unchanged while message is
    // used.
    const std::string ns = namespace_of(root);
    const std::string_view message = message_of(ns);
    // Another ISO 20022 message is refused by name before the general test, which could only say
    // that this is not a camt.053 document.
    if (!message.empty() && !is_camt053(message)) {
      return refuse(lines.of(root), "an ISO 20022 " + std::string(message) +
                                        " message, not a camt.053 statement");
    }
    if (local_name(root.name()) != "Document" || message.empty()) {
      return refuse(lines.of(root),
                    "XML, not a camt.053 document: its root element is <" +
                        std::string(root.name()) + ">" +
                        (ns.empty() ? std::string(" in no namespace")
                                    : " in namespace " + quoted(ns)));
    }
    // Copied, since ns ends with this block while the side table goes on.
    side->message = std::string(message);
    const xml_node statements = child(root, "BkToCstmrStmt");
    if (!statements) {
      return refuse(lines.of(root), "Document has no BkToCstmrStmt");
    }
    Document reader(lines, out);
    for (xml_node stmt = statements.first_child(); stmt;
         stmt = stmt.next_sibling()) {
      if (stmt.type() == pugi::node_element &&
          local_name(stmt.name()) == "Stmt") {
        reader.read_statement(stmt);
      }
    }
    // read_statement writes at least an 01 and a 07, so no lines here means that there was no
    // Stmt.
    if (out.lines.empty()) {
      return refuse(lines.of(statements),
                    "no statement (Stmt) in the document");
    }
  }
  bytes = std::string();  // the document is read: only the records stay

  std::vector<std::uint64_t> lines(out.lines.begin(), out.lines.end());
  out.lines = {};
  // These findings already have document lines. They are kept apart from those of the AFB 120
  // reader, which are about to be translated, and joined to them at the end.
  std::vector<Finding> own = std::move(out.findings);
  auto side_offsets = std::move(out.side);
  StatementFile file = read_statement_file(out.bytes.join(), options);
  // The records are read raw: record i is line i + 1, which becomes the
  // line of the element it was made of.
  auto line_of = [&lines](std::uint64_t record_line) {
    return record_line == 0 || record_line > lines.size()
               ? record_line
               : lines[record_line - 1];
  };
  // The records' text is the document's, turned from UTF-8 into Latin-1 on
  // purpose: the AFB reader's warning on bytes past ASCII says nothing of it.
  std::erase_if(file.findings, [](const Finding& finding) {
    // Recognised by its wording, so this text has to change together with the AFB 120 reader's
    // message.
    return finding.severity == Severity::Warning &&
           finding.message.find("outside printable ASCII") != std::string::npos;
  });
  for (Finding& finding : file.findings) finding.line = line_of(finding.line);
  for (LeftOut& left : file.left_out) left.line = line_of(left.line);
  // The index is this reader's own until the file is handed back.
  auto* index = const_cast<RecordIndex*>(file.records.get());
  // Copied and not moved, because line_of still reads lines in the loop below.
  index->shown_lines = lines;
  // The balances are built again over the same record bytes, with the document's line in place of
  // the record's.
  for (Statement& statement : file.statements) {
    statement.opening =
        Balance(statement.opening.record().data(),
                line_of(statement.opening.line()), &index->supplied);
    // A statement that is not closed has no closing balance to rebuild.
    if (statement.closed) {
      statement.closing =
          Balance(statement.closing.record().data(),
                  line_of(statement.closing.line()), &index->supplied);
    }
  }
  for (auto& [offset, values] : side_offsets) {
    // The offsets become addresses here. This relies on index->bytes holding the joined records
    // from their first byte, and the addresses hold only as long as those bytes are not moved.
    side->of_record.emplace(index->bytes.data() + offset, std::move(values));
  }
  file.findings.insert(file.findings.end(), own.begin(), own.end());
  // The sort is stable, so on the same line the AFB 120 reader's findings stay ahead of those made
  // here, each group in its own order.
  std::stable_sort(
      file.findings.begin(), file.findings.end(),
      [](const Finding& a, const Finding& b) { return a.line < b.line; });
  file.camt = std::move(side);
  return file;
}

}  // namespace afb120
