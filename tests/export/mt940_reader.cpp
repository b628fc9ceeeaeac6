// SPDX-License-Identifier: MIT
// The tests' MT940 reader: lines, fields, then each field's notation.
#include "mt940_reader.h"

#include <algorithm>

namespace afb120::testing {
namespace {

// Turns MT940 text into checked messages, then into whole statements, and stops at the first
// departure from the expected form. read_mt940 cuts the text at CR LF, gathers the lines between a
// message's start and its end line, and hands them to read_message, which groups them into tagged
// fields and takes those in a fixed order. The balance and entry parsers store amounts as signed
// integers, debits negative, so join_mt940 can add them up when it merges the parts of a
// statement. Failures come back as error text, with whatever was read before them still in the
// result.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Braces are outside the set, so the block end mark "-}" inside a message without blocks is
// refused as text.
bool is_x(char c) {
  return (c >= 'a' && c <= 'z') || is_upper(c) || is_digit(c) ||
         std::string_view("/-?:().,'+ ").find(c) != std::string_view::npos;
}

// Empty text counts as all digits, which lets an absent :28C: sequence pass; callers that need
// digits check the length themselves.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_digit);
}

// Built with its first line already in place, so lines[0] exists even when nothing follows the
// tag.
struct Field {
  std::string tag;
  std::vector<std::string> lines;  // the first without its tag
};

// 15d: digits, a comma, decimals; at most 15 characters.
bool parse_amount(std::string_view text, std::int64_t* minor, int* decimals) {
  const std::size_t comma = text.find(',');
  if (text.empty() || text.size() > 15 || comma == std::string_view::npos ||
      comma == 0 || text.find(',', comma + 1) != std::string_view::npos) {
    return false;
  }
  // With the comma taking one of the 15 places, at most 14 digits remain and the value cannot
  // overflow 64 bits. "1234,5" gives 12345 with 1 decimal, "100," gives 100 with 0; the outputs
  // are written only on success.
  std::int64_t value = 0;
  for (const char c : text) {
    if (c == ',') continue;
    if (!is_digit(c)) return false;
    value = value * 10 + (c - '0');
  }
  *minor = value;
  *decimals = static_cast<int>(text.size() - comma - 1);
  return true;
}

bool parse_balance(const Field& field, Mt940Balance* balance,
                   std::string* error) {
  const std::string& text = field.lines[0];
  // Twelve is mark 1, date 6, currency 3 and the shortest amount, such as "0,". The length test
  // must come first, since the later tests index and slice the text. "C240131EUR1234,56" yields C,
  // 240131, EUR and 123456 with 2 decimals.
  if (field.lines.size() != 1 || text.size() < 12 ||
      (text[0] != 'C' && text[0] != 'D') ||
      !all_digits(std::string_view(text).substr(1, 6)) ||
      !std::all_of(text.begin() + 7, text.begin() + 10, is_upper)) {
    *error = ":" + field.tag + ": malformed: " + text;
    return false;
  }
  balance->mark = text[0];
  // The tag's last letter tells a statement's own balance (60F, 62F) from one carried between
  // parts (60M, 62M); join_mt940 relies on this flag.
  balance->final_balance = field.tag.back() == 'F';
  balance->date = text.substr(1, 6);
  balance->currency = text.substr(7, 3);
  if (!parse_amount(std::string_view(text).substr(10), &balance->minor,
                    &balance->decimals)) {
    *error = ":" + field.tag + ": bad amount: " + text;
    return false;
  }
  if (balance->mark == 'D') balance->minor = -balance->minor;
  return true;
}

bool parse_entry(const Field& field, Mt940Entry* entry, std::string* error) {
  // A view into the field's own string, so the field must outlive the parsing; at moves along it
  // as each subfield is taken.
  const std::string_view line = field.lines[0];
  auto fail = [&](std::string_view why) {
    *error = ":61: " + std::string(why) + ": " + std::string(line);
    return false;
  };
  if (field.lines.size() > 2) return fail("more than two lines");
  if (line.size() < 6 || !all_digits(line.substr(0, 6))) {
    return fail("no value date");
  }
  entry->value_date = std::string(line.substr(0, 6));
  std::size_t at = 6;
  // The entry date is optional. A mark is a letter, so four digits straight after the value date
  // can only be the entry date: "2401310201D12,50" has 0201, "240131D12,50" has none.
  if (line.size() >= 10 && all_digits(line.substr(6, 4))) {
    entry->entry_date = std::string(line.substr(6, 4));
    at = 10;
  }
  if (line.substr(at, 2) == "RC" || line.substr(at, 2) == "RD") {
    entry->mark = std::string(line.substr(at, 2));
    at += 2;
  } else if (at < line.size() && (line[at] == 'C' || line[at] == 'D')) {
    entry->mark = std::string(1, line[at]);
    ++at;
  } else {
    return fail("no mark");
  }
  // The amount must follow the mark directly. If another letter stands there the span is empty,
  // and parse_amount refuses it.
  std::size_t end = at;
  while (end < line.size() && (is_digit(line[end]) || line[end] == ',')) ++end;
  if (!parse_amount(line.substr(at, end - at), &entry->minor,
                    &entry->decimals)) {
    return fail("bad amount");
  }
  // Reversing a credit takes money out, so RC is negative like D, while RD stays positive like C.
  if (entry->mark == "D" || entry->mark == "RC") entry->minor = -entry->minor;
  at = end;
  if (line.size() < at + 4 ||
      (line[at] != 'N' && line[at] != 'S' && line[at] != 'F')) {
    return fail("no transaction type");
  }
  entry->type = std::string(line.substr(at, 4));
  at += 4;
  const std::string_view references = line.substr(at);
  // "REF1//BANK7" splits into REF1 and BANK7. Without "//" the position is npos, and the substr
  // below takes the whole rest as the owner's reference.
  const std::size_t slashes = references.find("//");
  entry->owner_reference = std::string(references.substr(0, slashes));
  if (entry->owner_reference.empty() || entry->owner_reference.size() > 16) {
    return fail("owner's reference not 1 to 16 characters");
  }
  if (slashes != std::string_view::npos) {
    entry->bank_reference = std::string(references.substr(slashes + 2));
    if (entry->bank_reference.empty() || entry->bank_reference.size() > 16 ||
        entry->bank_reference.find("//") != std::string::npos) {
      return fail("bank's reference not 1 to 16 characters");
    }
  }
  if (field.lines.size() == 2) {
    entry->details = field.lines[1];
    if (entry->details.size() > 34) return fail("details past 34");
  }
  return true;
}

// The fields of one message, from its lines, checked as a whole.
bool read_message(const std::vector<std::string_view>& lines, bool blocks,
                  Mt940Message* message, std::string* error) {
  std::vector<Field> fields;
  for (const std::string_view line : lines) {
    if (line.empty() || line.find_first_not_of(' ') == std::string_view::npos) {
      *error = "an empty line";
      return false;
    }
    for (const char c : line) {
      if (!is_x(c)) {
        *error = "a character outside the X set in: " + std::string(line);
        return false;
      }
    }
    // A leading '-' is kept for the end line, so text starting with it could be mistaken for the
    // end of the message.
    if (line[0] == '-') {
      *error = "a line of text starts with '-': " + std::string(line);
      return false;
    }
    // A leading ':' must open a tag of two digits and an optional capital, as in ":61:" or
    // ":28C:". With no second colon the tag is empty and fails the test, so close is a real
    // position when the value is cut out below.
    if (line[0] == ':') {
      const std::size_t close = line.find(':', 1);
      const std::string_view tag =
          close == std::string_view::npos ? "" : line.substr(1, close - 1);
      const bool tag_ok = (tag.size() == 2 || tag.size() == 3) &&
                          is_digit(tag[0]) && is_digit(tag[1]) &&
                          (tag.size() == 2 || is_upper(tag[2]));
      if (!tag_ok) {
        *error = "a line of text starts with ':': " + std::string(line);
        return false;
      }
      fields.push_back(
          {std::string(tag), {std::string(line.substr(close + 1))}});
      continue;
    }
    if (fields.empty()) {
      *error = "text before the first field";
      return false;
    }
    // A line without a tag continues the field before it, as the second line of :61: or the
    // further lines of :86: do.
    fields.back().lines.emplace_back(line);
  }
  message->blocks = blocks;
  std::size_t i = 0;
  // Takes the next field if it bears either tag and moves on; otherwise i stays put and the error
  // names the first tag. The returned pointers stay valid because fields no longer grows from here
  // on.
  auto expect = [&](std::string_view a, std::string_view b) -> const Field* {
    if (i < fields.size() && (fields[i].tag == a || fields[i].tag == b)) {
      return &fields[i++];
    }
    *error = "expected :" + std::string(a) + ": at field " + std::to_string(i);
    return nullptr;
  };
  const Field* f = expect("20", "20");
  if (f == nullptr) return false;
  message->reference = f->lines[0];
  if (f->lines.size() != 1 || message->reference.empty() ||
      message->reference.size() > 16 || message->reference.front() == '/' ||
      message->reference.back() == '/' ||
      message->reference.find("//") != std::string::npos) {
    *error = ":20: malformed";
    return false;
  }
  if ((f = expect("25", "25")) == nullptr) return false;
  message->account = f->lines[0];
  if (f->lines.size() != 1 || message->account.size() > 35) {
    *error = ":25: malformed";
    return false;
  }
  if ((f = expect("28C", "28C")) == nullptr) return false;
  const std::string& number = f->lines[0];
  // "00001/00002" gives number 00001 and sequence 00002. Without a slash the whole text is the
  // number and the sequence stays empty; a slash with nothing after it is refused.
  const std::size_t slash = number.find('/');
  message->number = number.substr(0, slash);
  if (slash != std::string::npos) message->sequence = number.substr(slash + 1);
  if (message->number.empty() || message->number.size() > 5 ||
      !all_digits(message->number) || message->sequence.size() > 5 ||
      !all_digits(message->sequence) ||
      (slash != std::string::npos && message->sequence.empty())) {
    *error = ":28C: malformed: " + number;
    return false;
  }
  if ((f = expect("60F", "60M")) == nullptr ||
      !parse_balance(*f, &message->opening, error)) {
    return false;
  }
  // An :86: is accepted only directly after its :61:. Anywhere else it stops the loop or fails the
  // checks that follow.
  while (i < fields.size() && fields[i].tag == "61") {
    Mt940Entry entry;
    if (!parse_entry(fields[i++], &entry, error)) return false;
    if (i < fields.size() && fields[i].tag == "86") {
      entry.information = fields[i++].lines;
      if (entry.information.size() > 6) {
        *error = ":86: past 6 lines";
        return false;
      }
      for (const std::string& line : entry.information) {
        if (line.size() > 65) {
          *error = ":86: line past 65: " + line;
          return false;
        }
      }
    }
    message->entries.push_back(std::move(entry));
  }
  if ((f = expect("62F", "62M")) == nullptr ||
      !parse_balance(*f, &message->closing, error)) {
    return false;
  }
  if (i != fields.size()) {
    *error = "a field after :62:";
    return false;
  }
  return true;
}

}  // namespace

Mt940Read read_mt940(std::string_view text) {
  Mt940Read read;
  std::vector<std::string_view> lines;
  std::size_t message_start = 0;
  bool blocks = false;
  bool in_message = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    // The lf == at test catches a bare LF and also keeps lf - 1 from wrapping below zero at the
    // start of the text.
    if (lf == std::string_view::npos || lf == at || text[lf - 1] != '\r') {
      read.error = "a line not ended by CR LF at byte " + std::to_string(at);
      return read;
    }
    std::string_view line = text.substr(at, lf - 1 - at);
    if (line.find('\r') != std::string_view::npos) {
      read.error = "a lone CR at byte " + std::to_string(at);
      return read;
    }
    const std::size_t next = lf + 1;
    // The first line after an end line opens a message and settles its layout, so each message may
    // differ. Even a blank line opens one, so blank lines after the last message end in an error.
    if (!in_message) {
      in_message = true;
      message_start = at;
      blocks = line.rfind("{1:", 0) == 0;
      lines.clear();
      if (blocks) {
        // {1:F01 + 12 + 10 digits}{2:O940 + 43 characters}{4:
        const bool header_ok = line.size() == 6 + 12 + 11 + 7 + 43 + 4 &&
                               line.substr(0, 6) == "{1:F01" &&
                               line.substr(29, 7) == "{2:O940" &&
                               line.substr(line.size() - 5) == "N}{4:";
        if (!header_ok) {
          read.error = "malformed blocks header: " + std::string(line);
          return read;
        }
        at = next;
        continue;
      }
    }
    if (line == (blocks ? "-}" : "-")) {
      Mt940Message message;
      if (!read_message(lines, blocks, &message, &read.error)) {
        read.error = "message " + std::to_string(read.messages.size() + 1) +
                     ": " + read.error;
        return read;
      }
      // Counts bytes from the message's first line, header included, through the CR LF of its end
      // line.
      message.length = next - message_start;
      read.messages.push_back(std::move(message));
      in_message = false;
    } else {
      lines.push_back(line);
    }
    at = next;
  }
  if (in_message) read.error = "the last message has no end line";
  return read;
}

Mt940Statements join_mt940(const std::vector<Mt940Message>& all) {
  Mt940Statements joined;
  auto fail = [&](std::size_t i, const std::string& why) {
    joined.error = "message " + std::to_string(i + 1) + ": " + why;
    return joined;
  };
  std::size_t part = 0;  // the sequence expected next, 0 at a statement's start
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Mt940Message& m = all[i];
    // Amounts are signed, so adding is enough: an opening of C100,00 and a debit of 30,00 give
    // 10000 - 3000 = 7000, the closing C70,00.
    std::int64_t sum = m.opening.minor;
    for (const Mt940Entry& e : m.entries) sum += e.minor;
    if (sum != m.closing.minor && m.closing.final_balance == false) {
      return fail(i, "the entries do not lead to :62M:");
    }
    if (part == 0) {
      if (!m.opening.final_balance) return fail(i, "a statement opens 60M");
      if (!m.sequence.empty() && m.sequence != "00001") {
        return fail(i, "a statement's first part is not sequence 1");
      }
      joined.statements.push_back(
          {m.reference, m.account, m.opening, m.closing, m.entries});
    } else {
      // A non-zero part means an earlier message was accepted, so both all[i - 1] and
      // statements.back() exist.
      const Mt940Message& before = all[i - 1];
      Mt940Statement& s = joined.statements.back();
      if (m.opening.final_balance) return fail(i, "a later part opens 60F");
      if (m.reference != before.reference || m.account != before.account ||
          m.number != before.number) {
        return fail(i, "a later part changes :20:, :25: or :28C:");
      }
      if (std::stoul(m.sequence) != part + 1) return fail(i, "out of sequence");
      if (m.opening.minor != before.closing.minor ||
          m.opening.date != before.closing.date ||
          m.opening.mark != before.closing.mark) {
        return fail(i, ":60M: differs from the :62M: before it");
      }
      // The statement keeps the opening of its first part and takes the closing of its latest one.
      s.closing = m.closing;
      s.entries.insert(s.entries.end(), m.entries.begin(), m.entries.end());
    }
    // Holds the number of the part just accepted, so after 00002 closed by :62M: the next must be
    // 3. A :62F: sets it back to 0, and the next message starts a new statement.
    part = m.closing.final_balance
               ? 0
               : (m.sequence.empty() ? 1 : std::stoul(m.sequence));
    if (!m.closing.final_balance && m.sequence.empty()) {
      return fail(i, "a part ends 62M without a sequence number");
    }
  }
  if (part != 0) joined.error = "the last statement ends with :62M:";
  return joined;
}

}  // namespace afb120::testing
