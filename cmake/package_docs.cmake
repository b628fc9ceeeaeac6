# SPDX-License-Identifier: MIT
# Writes the Debian package's two documents, run as a script at build time:
#   cmake -DSOURCE_DIR=... -DOUTPUT_DIR=... -DVERSION=... -DMAINTAINER=...
#         -P package_docs.cmake
# copyright: machine-readable (DEP-5), the licence text taken from LICENSE.
# changelog: one Debian entry per released section of CHANGELOG.md
# ("## [VERSION] - YYYY-MM-DD"), newest first; the project's version must
# have one.
cmake_minimum_required(VERSION 3.25)

file(READ ${SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(holder "${CMAKE_MATCH_1}")
# The licence's paragraphs after its copyright line, each line indented by
# one space and an empty line written as " .", as a DEP-5 field continues.
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" terms "${licence}")
string(STRIP "${terms}" terms)
string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REGEX REPLACE "\n" "\n " terms "${terms}")
file(WRITE ${OUTPUT_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: relvex

Files: *
Copyright: ${holder}
License: Expat
 ${terms}
")

# The weekday of a date, for the changelog's RFC 5322 time stamp
# (Sakamoto's method; 0 is Sunday).
function(weekday_of year month day result)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR number "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  set(names Sun Mon Tue Wed Thu Fri Sat)
  list(GET names ${number} name)
  set(${result} ${name} PARENT_SCOPE)
endfunction()

file(STRINGS ${SOURCE_DIR}/CHANGELOG.md lines)
set(out "")
set(entry "")
set(release "")
set(found_version FALSE)
# Ends the entry being gathered: its items, then the trailer line.
macro(close_entry)
  if(release)
    string(APPEND out "${entry}\n -- ${MAINTAINER}  ${stamp}\n\n")
  endif()
  set(entry "")
  set(release "")
endmacro()
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
foreach(line IN LISTS lines)
  if(line MATCHES "^## \\[([0-9][^]]*)\\] - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    close_entry()
    set(release "${CMAKE_MATCH_1}")
    set(year ${CMAKE_MATCH_2})
    math(EXPR month "1${CMAKE_MATCH_3} - 100")
    math(EXPR day "1${CMAKE_MATCH_4} - 100")
    weekday_of(${year} ${month} ${day} weekday)
    math(EXPR index "${month} - 1")
    list(GET months ${index} month_name)
    set(stamp "${weekday}, ${CMAKE_MATCH_4} ${month_name} ${year} 00:00:00 +0000")
    if(release STREQUAL VERSION)
      set(found_version TRUE)
    endif()
    string(APPEND out "relvex (${release}) unstable; urgency=medium\n")
  elseif(line MATCHES "^## ")
    close_entry()  # Unreleased: no entry in the package
  elseif(release AND line MATCHES "^### (.*)$")
    string(APPEND entry "\n  * ${CMAKE_MATCH_1}:\n")
  elseif(release AND line MATCHES "^- (.*)$")
    string(APPEND entry "    - ${CMAKE_MATCH_1}\n")
  elseif(release AND line MATCHES "^  +(.*)$")
    string(APPEND entry "      ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
close_entry()
if(NOT found_version)
  message(FATAL_ERROR "CHANGELOG.md has no section \"## [${VERSION}] - DATE\"")
endif()
string(STRIP "${out}" out)
file(WRITE ${OUTPUT_DIR}/changelog "${out}\n")
