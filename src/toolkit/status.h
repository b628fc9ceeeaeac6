// SPDX-License-Identifier: MIT
// The result codes of afb120's libraries, the toolkit and the formats: one
// set for every check and every write, each said once here. relvex's
// libraries (input, io, finsta, convert) keep their own codes.
#pragma once

namespace afb120 {

// Discarding one is a compile-time warning: every write and every check
// that can refuse returns one.
enum class [[nodiscard]] Status{
    ok = 0,            // done: all that was asked is written (or can be)
    write_failed,      // the sink refused a write (its error() says why);
                       // what reached it stays there, cut short
    unwritable,        // a statement the format cannot carry: nothing of it is
                       // written, and the check beside the status says why
    nothing_to_write,  // not one statement could be written: nothing is
};

}  // namespace afb120
