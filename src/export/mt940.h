// SPDX-License-Identifier: MIT
// SWIFT MT940 customer statement messages: one message per statement (or
// several, sequenced, when a length limit splits it), bare as banks deliver
// them to corporate customers by file transfer, or wrapped in SWIFT blocks.
// Text is written in the SWIFT X character set, every line ends in CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "export/format.h"
#include "io/output_buffer.h"
#include "toolkit/iban.h"
#include "toolkit/statement.h"
#include "toolkit/status.h"
#include "toolkit/text_encoding.h"

namespace afb120 {

// How :25: names the account.
enum class Mt940AccountId {
  iban,  // the IBAN built from bank, branch and account
  rib,   // bank/branch/account as the record gives them
};

// A time of the run, for the blocks' headers; the writer never reads the
// clock.
struct Mt940Time {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
};

struct Mt940Options {
  // Wraps each message in {1:...}{2:...}{4: ... -}, sent from bic.
  bool blocks = false;
  std::string bic;  // 8 or 11 letters and digits; needed with blocks
  Mt940Time sent;   // the output time of block 2, with blocks only
  Mt940AccountId account_id = Mt940AccountId::iban;
  IbanCountry country = IbanCountry::Fr;
  // 0: one message per statement. Otherwise the most characters a message
  // may take, every one counted (blocks, CR LF, the end line): a longer
  // statement is split into messages sequenced in :28C:, chained by
  // intermediate balances :62M: and :60M:.
  std::size_t max_message_length = 0;
  TextEncoding encoding = TextEncoding::latin1;  // how the text is read
};

struct Mt940Check {
  Status status = Status::ok;
  std::uint64_t line = 0;  // the record at fault; 0 for the options
  std::string reason;      // what cannot be written
};

// Whether the statement can be written: a closing balance, real dates (the
// value date of every movement among them), valid amounts of the balance's
// decimals within 14 digits, running balances too, a currency of three
// capitals, an account, a BIC with blocks; split, no more than 99 999
// messages, each movement fitting one.
[[nodiscard]] Mt940Check check_mt940(const Statement& statement,
                                     const Mt940Options& options);

// Writes the messages of statements to out as they come, over as many
// calls as the run has files: :20: counts the statements written, :28C:
// each account's. The caller flushes out after finish().
class Mt940Writer {
 public:
  Mt940Writer(const Mt940Options& options, relvex::OutputBuffer& out);
  ~Mt940Writer();
  Mt940Writer(const Mt940Writer&) = delete;
  Mt940Writer& operator=(const Mt940Writer&) = delete;

  // Checks the statement as check_mt940 and writes nothing when it fails
  // (Status::unwritable, *check says why), else writes its messages. Text
  // outside the X set is transliterated; a statement where that happened
  // adds one warning to *warnings (when given), at its first such record.
  Status write(const Statement& statement, Mt940Check* check,
               std::vector<Finding>* warnings = nullptr);
  // The same for a statement that check_mt940 passed under the writer's
  // options, which is not checked again: Status::ok or
  // Status::write_failed.
  Status write_checked(const Statement& statement,
                       std::vector<Finding>* warnings = nullptr);
  // write_checked for a statement whose text (the account's fields, the
  // labels, entry numbers, references and complements) holds only bytes
  // the X set holds as they are, as afb120 mt940's check finds: the text
  // is copied, its spaces and references' '/' still made right, with no
  // byte looked up; nothing is transliterated.
  Status write_plain(const Statement& statement);
  // Hands everything held to out: Status::ok or Status::write_failed.
  Status finish();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The messages of all statements through one writer: Status::unwritable at
// the first statement that fails its check (what came before it is
// written), Status::write_failed when out refused a write.
Status write_mt940(std::span<const Statement> statements,
                   const Mt940Options& options, relvex::OutputBuffer& out,
                   Mt940Check* check, std::vector<Finding>* warnings = nullptr);

// True when the statement holds text that the X set lacks, which the
// writer transliterates (é to e, { to ( ...).
[[nodiscard]] bool mt940_transliterates(const Statement& statement,
                                        const Mt940Options& options);

// afb120 mt940's options of its own; the encoding, the IBAN country and
// (with blocks) the run's time come from the frame's context.
struct Mt940FormatOptions {
  bool blocks = false;
  std::string bic;
  Mt940AccountId account_id = Mt940AccountId::iban;
  std::size_t max_message_length = 0;
};

// The format "mt940": refuses files with errors unless forced; reads the
// clock only with blocks. A statement whose text is transliterated carries a
// warning note.
[[nodiscard]] FormatPtr make_mt940_format(const Mt940FormatOptions& options);

}  // namespace afb120
