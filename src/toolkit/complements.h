// SPDX-License-Identifier: MIT
// The text of a complement record (05) decoded by its qualifier: names,
// identifiers, references, the mandate, the original amount and exchange
// rate, remittance text. Views into the caller's text; the raw text always
// stays beside what was decoded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace afb120 {

// The complement's text is 70 characters; two-part qualifiers hold two
// halves of 35.
inline constexpr std::size_t COMPLEMENT_TEXT_LENGTH = 70;
inline constexpr std::size_t COMPLEMENT_HALF_LENGTH = 35;

// Every qualifier of a complement record (positions 46-48) that
// decode_complement reads, the one list of them.
inline constexpr std::array<std::string_view, 18> COMPLEMENT_QUALIFIERS{
    "LIB", "NPY", "IPY", "NBE", "IBE", "NPO", "IPO", "NBU", "IBU",
    "LCC", "LC2", "LCS", "RCN", "REF", "MMO", "CBE", "CPY", "RUM"};

// Whose name, identifier or account a complement gives.
enum class Party {
  debtor,             // the payer: NPY, IPY, CPY
  creditor,           // the beneficiary: NBE, IBE, CBE
  ultimate_debtor,    // NPO, IPO
  ultimate_creditor,  // NBU, IBU
};

// "debtor", "creditor", "ultimate_debtor", "ultimate_creditor".
[[nodiscard]] std::string_view party_name(Party party);

// Every text below is a view into the text given to decode_complement, with
// the spaces around it removed (empty when the part is blank), unless said
// otherwise.

enum class UndecodedReason {
  unknown_qualifier,  // not one of the qualifiers below
  blank,              // the whole text is spaces
  malformed,          // an MMO whose currency, amount and rate all fail
};

struct Undecoded {
  UndecodedReason reason = UndecodedReason::unknown_qualifier;
};

struct LabelLine {  // LIB: one more line of the movement's label
  std::string_view text;
};

struct PartyName {  // NPY, NBE, NPO, NBU: 70 characters
  Party party = Party::debtor;
  std::string_view name;
};

struct PartyIdentifier {  // IPY, IBE, IPO, IBU: identifier 35, type 35
  Party party = Party::debtor;
  std::string_view identifier;  // for a SEPA direct debit's IBE, the ICS
  std::string_view type;
};

struct PartyAccount {  // CBE (creditor), CPY (debtor): 35
  Party party = Party::debtor;
  std::string_view account;
};

struct EndToEnd {  // RCN: end-to-end reference 35, purpose 35
  std::string_view reference;
  std::string_view purpose;  // an ISO purpose code such as SALA, or text
};

struct References {  // REF: remittance reference 35, transaction's 35
  std::string_view remittance;
  std::string_view transaction;
};

struct Mandate {  // RUM: mandate reference 35, sequence type 4
  std::string_view reference;
  std::string_view sequence_type;  // OOFF, FRST, RCUR, FNAL as written
};

// LCC, LC2: one piece of unstructured remittance text (70). The text is
// the piece as it stands, its trailing spaces included, because a word cut
// at the 70th character goes on in the next piece; join_remittance_text
// makes one text of a movement's pieces.
struct RemittancePiece {
  bool last = false;  // LC2
  std::string_view text;
};

struct CreditorReference {     // LCS: structured remittance reference (35)
  std::string_view reference;  // RF... for an ISO 11649 reference
};

// MMO: the original currency and amount of a foreign transfer and the
// exchange rate. Text positions (from 0): currency 0-2, the amount's
// decimals 3, amount 4-17 (14 digits), the rate's decimals 18-19, rate
// 20-30 (11 digits). Each part is decoded on its own; a part that fails
// keeps its raw view and its flag false.
struct OriginalAmount {
  std::string_view currency;    // the three characters as written
  bool currency_valid = false;  // three letters A-Z

  std::string_view amount_field;  // decimals and amount, 15 characters
  bool amount_valid = false;      // a decimals digit and 14 digits
  std::int64_t amount_minor = 0;  // amount / 10^amount_decimals
  int amount_decimals = 0;

  std::string_view rate_field;  // the rate's decimals and rate, 13
  bool rate_valid = false;      // two digits (at most 11) and 11 digits
  std::int64_t rate_value = 0;  // rate = rate_value / 10^rate_decimals
  int rate_decimals = 0;
};

using ComplementValue =
    std::variant<Undecoded, LabelLine, PartyName, PartyIdentifier, PartyAccount,
                 EndToEnd, References, Mandate, RemittancePiece,
                 CreditorReference, OriginalAmount>;

struct DecodedComplement {
  std::string_view qualifier;
  std::string_view raw;  // the text as given
  ComplementValue value;
};

// Decodes text (positions 49-118 of the record, 70 characters; a shorter
// text reads as if padded with spaces) by qualifier (positions 46-48). The
// qualifiers are compared as written: "lib" is not LIB. Never fails: what
// does not decode is Undecoded with its reason, the raw text kept.
[[nodiscard]] DecodedComplement decode_complement(std::string_view qualifier,
                                                  std::string_view text);

// One remittance text from a movement's LCC, LC2 and LCS complements, given
// in record order with add(); other qualifiers are ignored. A piece that
// fills its whole length (no trailing space) runs on into the next one
// unseparated, as a word cut at its end goes on there; a shorter piece is
// trimmed and followed by one space. LCS gives its 35 characters. The
// result has no trailing spaces.
class RemittanceTextJoiner {
 public:
  // True when the qualifier is one of the three and the text was taken.
  bool add(std::string_view qualifier, std::string_view text);
  [[nodiscard]] std::string_view text() const { return text_; }
  [[nodiscard]] std::size_t pieces() const { return pieces_; }
  // Starts the next movement's text, keeping the storage for it.
  void clear() {
    text_.clear();
    glued_ = true;
    pieces_ = 0;
  }

 private:
  std::string text_;
  bool glued_ = true;  // the last piece filled its length
  std::size_t pieces_ = 0;
};

}  // namespace afb120
