// SPDX-License-Identifier: MIT
// An independent check of what the conversion writes, used by the fuzzing
// target and the ordinary tests: the syntax rules any EDIFACT reader relies
// on and the counts a FINSTA reader trusts. Written apart from the writer on
// purpose: it shares no code with src/convert.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace relvex::hostile {

// What is wrong with the interchange of a run that succeeded, or an empty
// text when nothing is: every segment ends with an unreleased apostrophe;
// only ? ' + : follow a release character; UNB, UNH ... UNT, UNZ in that
// order, once each; the UNT count equals the segments from UNH to UNT and
// its reference the UNH reference; UNZ counts 1 message and repeats the UNB
// reference; there are exactly `movements` groups SEQ, RFF, DTM, DTM, BUS,
// MOA, numbered from 1.
[[nodiscard]] std::string interchange_fault(std::string_view text,
                                            std::uint64_t movements);

// The same rules for an interchange of `messages` messages (afb120 finsta):
// UNB, then each message UNH ... UNT with references 1, 2, ... and its own
// count, then UNZ counting the messages; within a message the movement
// groups SEQ, RFF, DTM, DTM, BUS, MOA are numbered from 1, each line group
// (from one LIN to the next) holds at most 9 999 of them, and all messages
// together hold `movements`. Empty when nothing is wrong.
[[nodiscard]] std::string interchange_messages_fault(std::string_view text,
                                                     std::uint64_t messages,
                                                     std::uint64_t movements);

// What is wrong with the output of a run that failed: it must hold whole
// segments only (empty, or ending with an unreleased apostrophe) and never a
// UNT or UNZ. Empty when nothing is.
[[nodiscard]] std::string partial_output_fault(std::string_view text);

// The movement records of a statement that a successful conversion must turn
// into groups: 120-byte records after the first whose second character is
// "4", up to the first later record whose second character is "7".
[[nodiscard]] std::uint64_t movement_records_in(std::string_view statement);

}  // namespace relvex::hostile
