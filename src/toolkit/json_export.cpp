// The JSON form of statements, through nlohmann/json.
#include "toolkit/json_export.h"

#include <nlohmann/json.hpp>

#include "toolkit/framing.h"
#include "toolkit/reconcile.h"

namespace afb120 {
namespace {

using json = nlohmann::ordered_json;

json date_json(const Date& date) {
  return date.valid ? json(iso_date_text(date)) : json(nullptr);
}

// An amount that does not decode has neither form: null, never a guess.
void put_amount(json& object, const Amount& amount) {
  if (amount.valid) {
    object["amount"] = amount_text(amount);
    object["minor"] = amount.minor;
  } else {
    object["amount"] = nullptr;
    object["minor"] = nullptr;
  }
}

std::string trimmed(std::string_view text) {
  return std::string(trim_trailing_spaces(text));
}

json balance_json(const Balance& balance) {
  json object = {{"line", balance.header.line},
                 {"date", date_json(balance.date)}};
  put_amount(object, balance.amount);
  return object;
}

json movement_json(const Movement& movement) {
  json object = {{"line", movement.header.line},
                 {"operation_code", movement.operation_code},
                 {"operation_date", date_json(movement.operation_date)},
                 {"value_date", date_json(movement.value_date)},
                 {"label", trimmed(movement.label)},
                 {"entry_number", trimmed(movement.entry_number)},
                 {"reference", trimmed(movement.reference)}};
  put_amount(object, movement.amount);
  json complements = json::array();
  for (const Complement& complement : movement.complements) {
    complements.push_back({{"line", complement.header.line},
                           {"qualifier", complement.qualifier},
                           {"text", trimmed(complement.text)}});
  }
  object["complements"] = std::move(complements);
  return object;
}

json reconciliation_json(const Statement& statement) {
  const Reconciliation result = reconcile(statement);
  if (!result.computable) return nullptr;
  return {{"balanced", result.balanced},
          {"movements", amount_text(result.movements)},
          {"movements_minor", result.movements.minor},
          {"difference", amount_text(result.difference)},
          {"difference_minor", result.difference.minor}};
}

json statement_json(const Statement& statement) {
  const RecordHeader& account = statement.opening.header;
  const char decimals = account.decimals_field;
  json object = {
      {"account",
       {{"bank", account.bank_code},
        {"branch", account.branch_code},
        {"number", account.account_number},
        {"currency", account.currency}}},
      {"decimals", decimals >= '0' && decimals <= '9' ? json(decimals - '0')
                                                      : json(nullptr)},
      {"opening", balance_json(statement.opening)},
      {"closing",
       statement.closed ? balance_json(statement.closing) : json(nullptr)},
  };
  json movements = json::array();
  for (const Movement& movement : statement.movements) {
    movements.push_back(movement_json(movement));
  }
  object["movements"] = std::move(movements);
  object["reconciliation"] = reconciliation_json(statement);
  return object;
}

}  // namespace

std::string json_text(const StatementFile& file) {
  json statements = json::array();
  for (const Statement& statement : file.statements) {
    statements.push_back(statement_json(statement));
  }
  json findings = json::array();
  for (const Finding& finding : file.findings) {
    findings.push_back(
        {{"line", finding.line},
         {"severity",
          finding.severity == Severity::Error ? "error" : "warning"},
         {"message", finding.message}});
  }
  const json document = {{"framing", std::string(framing_name(file.framing))},
                         {"statements", std::move(statements)},
                         {"findings", std::move(findings)}};
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace afb120
