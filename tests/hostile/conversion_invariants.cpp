// One conversion in memory, checked against interchange_check.
#include "conversion_invariants.h"

#include <string>

#include "convert/conversion.h"
#include "interchange_check.h"

namespace relvex::hostile {

std::string conversion_fault(std::string_view statement) {
  const Timestamp timestamp{"20240315140509"};
  std::string output;
  const RunReport report =
      convert_statement_in_memory(statement, &output, timestamp);
  if (report.result != RESULT_OK) {
    if (report.cause == RunCause::NONE) return "a failure without a cause";
    return partial_output_fault(output);
  }
  const std::uint64_t movements = movement_records_in(statement);
  if (report.movements != movements) {
    return "the report counts " + std::to_string(report.movements) +
           " movements for " + std::to_string(movements) + " records";
  }
  return interchange_fault(output, movements);
}

}  // namespace relvex::hostile
