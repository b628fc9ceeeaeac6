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

constexpr std::size_t HALF = COMPLEMENT_HALF_LENGTH;
constexpr std::size_t RUM_SEQUENCE_LENGTH = 4;

// MMO's parts, from the start of the text.
// Where each part of an MMO lies in the complement's text, from the layout.
constexpr std::size_t TEXT_OFFSET =
    relvex::field_place(relvex::LAYOUT_05, relvex::COMPLEMENT_TEXT).offset;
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

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::int64_t digits_value(std::string_view digits) {
  std::int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

bool is_currency(std::string_view text) { return is_currency_code(text); }

ComplementValue original_amount(std::string_view text) {
  OriginalAmount mmo;
  mmo.currency = slice(text, MMO_CURRENCY_AT, MMO_CURRENCY_LENGTH);
  mmo.currency_valid = is_currency(mmo.currency);

  mmo.amount_field = slice(text, MMO_AMOUNT_DECIMALS_AT,
                           MMO_AMOUNT_DECIMALS_LENGTH + MMO_AMOUNT_LENGTH);
  const std::string_view amount_decimals =
      slice(text, MMO_AMOUNT_DECIMALS_AT, MMO_AMOUNT_DECIMALS_LENGTH);
  const std::string_view amount = slice(text, MMO_AMOUNT_AT, MMO_AMOUNT_LENGTH);
  if (all_digits(amount_decimals) && amount.size() == MMO_AMOUNT_LENGTH) {
    std::int64_t minor = 0;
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
  if (!mmo.amount_valid) mmo.amount_decimals = 0;
  if (!mmo.currency_valid && !mmo.amount_valid && !mmo.rate_valid) {
    return Undecoded{UndecodedReason::malformed};
  }
  return mmo;
}

struct PartyQualifier {
  std::string_view qualifier;
  Party party;
};

constexpr std::array<PartyQualifier, 4> NAMES{
    {{"NPY", Party::debtor},
     {"NBE", Party::creditor},
     {"NPO", Party::ultimate_debtor},
     {"NBU", Party::ultimate_creditor}}};
constexpr std::array<PartyQualifier, 4> IDENTIFIERS{
    {{"IPY", Party::debtor},
     {"IBE", Party::creditor},
     {"IPO", Party::ultimate_debtor},
     {"IBU", Party::ultimate_creditor}}};
constexpr std::array<PartyQualifier, 2> ACCOUNTS{
    {{"CPY", Party::debtor}, {"CBE", Party::creditor}}};

template <std::size_t N>
const PartyQualifier* find_party(const std::array<PartyQualifier, N>& table,
                                 std::string_view qualifier) {
  for (const PartyQualifier& entry : table) {
    if (entry.qualifier == qualifier) return &entry;
  }
  return nullptr;
}

bool is_known(std::string_view qualifier) {
  return std::find(COMPLEMENT_QUALIFIERS.begin(), COMPLEMENT_QUALIFIERS.end(),
                   qualifier) != COMPLEMENT_QUALIFIERS.end();
}

ComplementValue value_of(std::string_view qualifier, std::string_view text) {
  if (!is_known(qualifier))
    return Undecoded{UndecodedReason::unknown_qualifier};
  if (trimmed(text).empty()) return Undecoded{UndecodedReason::blank};
  if (const PartyQualifier* name = find_party(NAMES, qualifier)) {
    return PartyName{name->party, trimmed(text)};
  }
  if (const PartyQualifier* id = find_party(IDENTIFIERS, qualifier)) {
    return PartyIdentifier{id->party, part(text, 0, HALF),
                           part(text, HALF, HALF)};
  }
  if (const PartyQualifier* account = find_party(ACCOUNTS, qualifier)) {
    return PartyAccount{account->party, part(text, 0, HALF)};
  }
  if (qualifier == "LIB") return LabelLine{trimmed(text)};
  if (qualifier == "RCN") {
    return EndToEnd{part(text, 0, HALF), part(text, HALF, HALF)};
  }
  if (qualifier == "REF") {
    return References{part(text, 0, HALF), part(text, HALF, HALF)};
  }
  if (qualifier == "RUM") {
    return Mandate{part(text, 0, HALF), part(text, HALF, RUM_SEQUENCE_LENGTH)};
  }
  if (qualifier == "LCC" || qualifier == "LC2") {
    return RemittancePiece{qualifier == "LC2",
                           slice(text, 0, COMPLEMENT_TEXT_LENGTH)};
  }
  if (qualifier == "LCS") return CreditorReference{part(text, 0, HALF)};
  return original_amount(text);  // MMO, the last known qualifier
}

}  // namespace

std::string_view party_name(Party party) {
  switch (party) {
    case Party::debtor: return "debtor";
    case Party::creditor: return "creditor";
    case Party::ultimate_debtor: return "ultimate_debtor";
    case Party::ultimate_creditor: return "ultimate_creditor";
  }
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
  ++pieces_;
  const std::string_view piece = slice(text, 0, length);
  const std::size_t last = piece.find_last_not_of(' ');
  if (last == std::string_view::npos) return true;  // blank: nothing to join
  const bool full = piece.size() == length && last + 1 == length;
  std::string_view taken = piece.substr(0, last + 1);
  if (!glued_ || text_.empty()) {
    taken = trimmed(taken);
    if (!text_.empty()) text_.push_back(' ');
  }
  text_.append(taken);
  glued_ = full;
  return true;
}

}  // namespace afb120
