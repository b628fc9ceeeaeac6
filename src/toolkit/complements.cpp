// SPDX-License-Identifier: MIT
// Complement texts by qualifier.
#include "toolkit/complements.h"

#include <algorithm>
#include <array>

#include "input/afb_values.h"
#include "input/layouts.h"
#include "toolkit/text.h"

namespace afb120 {
namespace {

// Turns the fixed-width text of a complement record into typed values, and joins the remittance
// pieces of a movement into one string. decode_complement passes the text to value_of, which looks
// the qualifier up with known_of, rules out unknown qualifiers and blank texts, then cuts the text
// at fixed offsets or, for MMO, hands it to original_amount. Decoded values are views into the
// caller's text, so that text has to outlive them. RemittanceTextJoiner works apart from the
// decoding: it tests the qualifier itself and copies what it keeps into its own string.
constexpr std::size_t HALF = COMPLEMENT_HALF_LENGTH;
constexpr std::size_t RUM_SEQUENCE_LENGTH = 4;

// MMO's parts, from the start of the text.
// Where each part of an MMO lies in the complement's text, from the layout.
constexpr std::size_t TEXT_OFFSET =
    relvex::field_place(relvex::LAYOUT_05, relvex::COMPLEMENT_TEXT).offset;
// Layout offsets count from the start of the record, while the functions below index the
// complement's text, so the text's own offset is taken off. The subtraction is unsigned and holds
// only for fields that lie inside the text.
constexpr std::size_t mmo_at(std::int32_t field) {
  return relvex::field_place(relvex::LAYOUT_05_MMO, field).offset - TEXT_OFFSET;
}
constexpr std::size_t mmo_length(std::int32_t field) {
  return relvex::field_place(relvex::LAYOUT_05_MMO, field).length;
}
constexpr std::size_t MMO_CURRENCY_AT = mmo_at(relvex::MMO_CURRENCY);
constexpr std::size_t MMO_CURRENCY_LENGTH = mmo_length(relvex::MMO_CURRENCY);
constexpr std::size_t MMO_AMOUNT_DECIMALS_AT =
    mmo_at(relvex::MMO_AMOUNT_DECIMALS);
constexpr std::size_t MMO_AMOUNT_AT = mmo_at(relvex::MMO_AMOUNT);
constexpr std::size_t MMO_AMOUNT_LENGTH = mmo_length(relvex::MMO_AMOUNT);
constexpr std::size_t MMO_RATE_DECIMALS_AT = mmo_at(relvex::MMO_RATE_DECIMALS);
constexpr std::size_t MMO_RATE_DECIMALS_LENGTH =
    mmo_length(relvex::MMO_RATE_DECIMALS);
constexpr std::size_t MMO_RATE_AT = mmo_at(relvex::MMO_RATE);
constexpr std::size_t MMO_RATE_LENGTH = mmo_length(relvex::MMO_RATE);
// The MMO layout is the 05's, its text in parts.
static_assert(relvex::field_place(relvex::LAYOUT_05_MMO,
                                  relvex::COMPLEMENT_QUALIFIER)
                  .offset == relvex::field_place(relvex::LAYOUT_05,
                                                 relvex::COMPLEMENT_QUALIFIER)
                                 .offset);
constexpr std::size_t MMO_AMOUNT_DECIMALS_LENGTH =
    mmo_length(relvex::MMO_AMOUNT_DECIMALS);

std::string_view slice(std::string_view text, std::size_t at,
                       std::size_t length) {
  return text_slice(text, at, length);
}

std::string_view trimmed(std::string_view text) { return trim_spaces(text); }

std::string_view part(std::string_view text, std::size_t at,
                      std::size_t length) {
  return trimmed(slice(text, at, length));
}

// An empty text is not a number here. original_amount relies on this when it reads the first
// character of the decimals after this test.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Checks neither for digits nor for overflow: callers test with all_digits first and pass at most
// 14 digits, which an int64 holds easily.
std::int64_t digits_value(std::string_view digits) {
  std::int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

bool is_currency(std::string_view text) { return is_currency_code(text); }

// Decodes currency, amount and rate independently, so one bad part does not discard the others.
// The raw views are filled in before any test, and stay available when a part turns out invalid.
ComplementValue original_amount(std::string_view text) {
  OriginalAmount mmo;
  mmo.currency = slice(text, MMO_CURRENCY_AT, MMO_CURRENCY_LENGTH);
  mmo.currency_valid = is_currency(mmo.currency);

  // One view over two neighbouring fields, the decimals digit and the amount, which works because
  // they touch in the layout: 1 + 14 = 15 characters.
  mmo.amount_field = slice(text, MMO_AMOUNT_DECIMALS_AT,
                           MMO_AMOUNT_DECIMALS_LENGTH + MMO_AMOUNT_LENGTH);
  const std::string_view amount_decimals =
      slice(text, MMO_AMOUNT_DECIMALS_AT, MMO_AMOUNT_DECIMALS_LENGTH);
  const std::string_view amount = slice(text, MMO_AMOUNT_AT, MMO_AMOUNT_LENGTH);
  // The length is tested before the conversion below because that call gets a bare pointer and no
  // size; a text that ends inside the amount must not reach it.
  if (all_digits(amount_decimals) && amount.size() == MMO_AMOUNT_LENGTH) {
    std::int64_t minor = 0;
    // Plain digits are taken directly; anything else is tried as an AFB amount. With decimals "2",
    // the amount "00000000012345" gives amount_minor 12345 and amount_decimals 2, that is 123.45.
    if (all_digits(amount)) {
      mmo.amount_valid = true;
      mmo.amount_minor = digits_value(amount);
    } else if (relvex::afb_amount_to_minor_units(amount.data(), &minor) == 0) {
      mmo.amount_valid = true;
      mmo.amount_minor = minor;
    }
    mmo.amount_decimals = amount_decimals[0] - '0';
  }

  mmo.rate_field = slice(text, MMO_RATE_DECIMALS_AT,
                         MMO_RATE_DECIMALS_LENGTH + MMO_RATE_LENGTH);
  const std::string_view rate_decimals =
      slice(text, MMO_RATE_DECIMALS_AT, MMO_RATE_DECIMALS_LENGTH);
  const std::string_view rate = slice(text, MMO_RATE_AT, MMO_RATE_LENGTH);
  // For example "04" followed by "00000012345" gives rate_value 12345 and rate_decimals 4, a rate
  // of 1.2345. Decimals of "12" exceed the 11 digits and leave the rate invalid.
  if (rate_decimals.size() == 2 && all_digits(rate_decimals) &&
      rate.size() == MMO_RATE_LENGTH && all_digits(rate)) {
    const auto decimals = static_cast<int>(digits_value(rate_decimals));
    // More decimals than digits would place the rate outside its field.
    if (decimals <= static_cast<int>(MMO_RATE_LENGTH)) {
      mmo.rate_valid = true;
      mmo.rate_value = digits_value(rate);
      mmo.rate_decimals = decimals;
    }
  }
  // The decimals were stored above even if the amount itself failed to convert; an invalid amount
  // goes out with 0 decimals.
  if (!mmo.amount_valid) mmo.amount_decimals = 0;
  // Malformed means that nothing could be read. With one valid part the value is returned, and the
  // caller has to test each flag before using its part.
  if (!mmo.currency_valid && !mmo.amount_valid && !mmo.rate_valid) {
    return Undecoded{UndecodedReason::malformed};
  }
  return mmo;
}

// A qualifier's three characters as one number, so that it is told by one
// switch rather than by a search of the list.
constexpr std::uint32_t key_of(std::string_view qualifier) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(qualifier[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(qualifier[1]))
             << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(qualifier[2]))
             << 16;
}

// The shape of a complement's text: qualifiers that differ only in whose data they carry share one
// kind and are told apart by the party.
enum class Kind {
  unknown,
  name,
  identifier,
  account,
  label,
  end_to_end,
  references,
  mandate,
  remittance,
  last_remittance,
  creditor_reference,
  original_amount
};

struct KnownQualifier {
  Kind kind;
  // Read by value_of for names, identifiers and accounts only; for the other kinds it is a filler.
  Party party;
};

constexpr KnownQualifier known_of(std::string_view qualifier) {
  // Must come before key_of, which would read past the end of a shorter qualifier.
  if (qualifier.size() != 3) return {Kind::unknown, Party::debtor};
  switch (key_of(qualifier)) {
    case key_of("NPY"): return {Kind::name, Party::debtor};
    case key_of("NBE"): return {Kind::name, Party::creditor};
    case key_of("NPO"): return {Kind::name, Party::ultimate_debtor};
    case key_of("NBU"): return {Kind::name, Party::ultimate_creditor};
    case key_of("IPY"): return {Kind::identifier, Party::debtor};
    case key_of("IBE"): return {Kind::identifier, Party::creditor};
    case key_of("IPO"): return {Kind::identifier, Party::ultimate_debtor};
    case key_of("IBU"): return {Kind::identifier, Party::ultimate_creditor};
    case key_of("CPY"): return {Kind::account, Party::debtor};
    case key_of("CBE"): return {Kind::account, Party::creditor};
    case key_of("LIB"): return {Kind::label, Party::debtor};
    case key_of("RCN"): return {Kind::end_to_end, Party::debtor};
    case key_of("REF"): return {Kind::references, Party::debtor};
    case key_of("RUM"): return {Kind::mandate, Party::debtor};
    case key_of("LCC"): return {Kind::remittance, Party::debtor};
    case key_of("LC2"): return {Kind::last_remittance, Party::debtor};
    case key_of("LCS"): return {Kind::creditor_reference, Party::debtor};
    case key_of("MMO"): return {Kind::original_amount, Party::debtor};
    default: return {Kind::unknown, Party::debtor};
  }
}

// The switch knows every qualifier of the list, and no other.
constexpr bool knows_the_list() {
  for (std::string_view qualifier : COMPLEMENT_QUALIFIERS) {
    if (known_of(qualifier).kind == Kind::unknown) return false;
  }
  return true;
}
// Stops the build when a qualifier is added to COMPLEMENT_QUALIFIERS without a case in known_of.
static_assert(knows_the_list());

// The order of the tests decides the reason given: an unknown qualifier is reported as such even
// if its text is blank, and a blank MMO is blank, not malformed.
ComplementValue value_of(std::string_view qualifier, std::string_view text) {
  const KnownQualifier known = known_of(qualifier);
  if (known.kind == Kind::unknown) {
    return Undecoded{UndecodedReason::unknown_qualifier};
  }
  const std::string_view whole = trimmed(text);
  if (whole.empty()) return Undecoded{UndecodedReason::blank};
  switch (known.kind) {
    case Kind::name: return PartyName{known.party, whole};
    case Kind::identifier:
      // Halves are cut from the text as given, not from the trimmed one: removing leading spaces
      // first would shift the second half away from position 35.
      return PartyIdentifier{known.party, part(text, 0, HALF),
                             part(text, HALF, HALF)};
    case Kind::account: return PartyAccount{known.party, part(text, 0, HALF)};
    case Kind::label: return LabelLine{whole};
    case Kind::end_to_end:
      return EndToEnd{part(text, 0, HALF), part(text, HALF, HALF)};
    case Kind::references:
      return References{part(text, 0, HALF), part(text, HALF, HALF)};
    case Kind::mandate:
      return Mandate{part(text, 0, HALF),
                     part(text, HALF, RUM_SEQUENCE_LENGTH)};
    case Kind::remittance:
    case Kind::last_remittance:
      // Kept untrimmed, since a space at the end of the piece tells whether its last word was cut.
      return RemittancePiece{known.kind == Kind::last_remittance,
                             slice(text, 0, COMPLEMENT_TEXT_LENGTH)};
    case Kind::creditor_reference:
      return CreditorReference{part(text, 0, HALF)};
    case Kind::original_amount:
    case Kind::unknown: break;
  }
  // Only original_amount gets here, as the unknown kind returned at the top. Leaving the switch
  // this way gives the function a return on every path.
  return original_amount(text);
}

}  // namespace

std::string_view party_name(Party party) {
  switch (party) {
    case Party::debtor: return "debtor";
    case Party::creditor: return "creditor";
    case Party::ultimate_debtor: return "ultimate_debtor";
    case Party::ultimate_creditor: return "ultimate_creditor";
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new party lacks its case.
  return "debtor";
}

DecodedComplement decode_complement(std::string_view qualifier,
                                    std::string_view text) {
  return {qualifier, text, value_of(qualifier, text)};
}

bool RemittanceTextJoiner::add(std::string_view qualifier,
                               std::string_view text) {
  std::size_t length = 0;
  if (qualifier == "LCC" || qualifier == "LC2") {
    length = COMPLEMENT_TEXT_LENGTH;
  } else if (qualifier == "LCS") {
    length = HALF;
  } else {
    return false;
  }
  // Blank pieces count too, so pieces() can be above zero while text() is empty.
  ++pieces_;
  const std::string_view piece = slice(text, 0, length);
  const std::size_t last = piece.find_last_not_of(' ');
  if (last == std::string_view::npos) return true;  // blank: nothing to join
  // Measured before any leading spaces are trimmed, because what matters is whether the last
  // position of the field is occupied. A text shorter than its field is never full.
  const bool full = piece.size() == length && last + 1 == length;
  std::string_view taken = piece.substr(0, last + 1);
  // After a full piece the next is appended as it stands, so its own leading space still separates
  // words. A 70-character piece ending in "FACT" followed by "URE 12" gives "FACTURE 12"; had the
  // first piece been shorter, the result would be "FACT URE 12".
  if (!glued_ || text_.empty()) {
    taken = trimmed(taken);
    if (!text_.empty()) text_.push_back(' ');
  }
  text_.append(taken);
  glued_ = full;
  return true;
}

}  // namespace afb120
