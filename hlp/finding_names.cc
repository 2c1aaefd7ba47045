/*
 * Holds one constant table that pairs the stable name of each kind of finding with a short
 * summary, and answers two questions from it: what the kinds are, and whether a given name is one
 * of them. Both answers come from the same table, so a listing and a check of a name cannot
 * disagree. The table is built at compile time and never changes, so neither function needs a
 * set-up call or keeps state between calls. The code that makes findings spells their names as
 * literals of its own, as hlp/header_advice.cc does with "header-comment", and nothing here ties
 * the two together.
 */
#include "hlp/finding_names.h"

#include <algorithm>
#include <array>

namespace loridex::hlp {

namespace {

// The array's type and length are deduced from the entries, which is why each one spells out
// FindingKind: bare braces would give the compiler nothing to deduce from. A new entry needs no
// count changed elsewhere. The order here is the order callers of finding_kinds() see, so a new
// kind belongs in its group, not simply at the end. A name changed here must change where the
// finding is made too, or known_finding() would refuse the name that the message prints in
// brackets.
constexpr std::array kKinds = {
    // The file's bytes and line ends.
    FindingKind{"utf8-source", "the file is UTF-8: checked as its conversion"},
    FindingKind{"utf16-source", "the file is UTF-16: checked as its conversion"},
    FindingKind{"latin1-text", "the file looks Windows-1252 or Latin-1: checked as its conversion"},
    FindingKind{"utf8-in-doubt", "UTF-8 sequences in a file read as code page 850"},
    FindingKind{"byte-order-mark", "a byte-order mark, which the reader takes as text"},
    FindingKind{"lf-line-end", "a line ends in LF without CR: the reader joins the lines"},
    FindingKind{"cr-line-end", "a line ends in CR without LF"},
    FindingKind{"cr-cr-lf", "two CRs ahead of a line end: an extra empty line"},
    FindingKind{"nul-byte", "a NUL byte, which the reader drops"},
    FindingKind{"after-end-of-data", "bytes after the end-of-data byte 0x1A are never read"},
    FindingKind{"form-feed", "a form feed, which empties the view on a terminal"},
    FindingKind{"control-byte", "a control byte in the text, which a terminal may act on"},
    // The fields' shapes.
    FindingKind{"comma-in-header", "a comma in a header: the rest becomes the first body line"},
    FindingKind{"lone-comma", "a line of only ',', which prints two empty lines"},
    FindingKind{"comma-splits-line", "a comma outside double quotes splits a body line"},
    FindingKind{"comma-star-field", "a comma ahead of '*': the rest is read as a header"},
    FindingKind{"text-after-quote", "text after a closing double quote is a field of its own"},
    FindingKind{"quote-never-closed", "a double quote never closed: the rest is one field"},
    FindingKind{"quote-spans-lines", "a double quote closed on a later line"},
    FindingKind{"tab-before-quote", "a TAB ahead of a double quote"},
    // Topics and lookups.
    FindingKind{"outside-topic", "a line outside every topic, never printed"},
    FindingKind{"unknown-name-fails", "the lookup of a name the file lacks ends in an error"},
    FindingKind{"long-unknown-name", "the lookup of a long name the file lacks ends in an error"},
    FindingKind{"star-in-body", "a body line that begins with '*' begins a new topic"},
    FindingKind{"topic-fails", "a topic's lookup ends in an error in its body"},
    FindingKind{"room-for-directory", "a body line too long for a long installed directory"},
    FindingKind{"topic-unreached", "a topic's lookup ends in an error before it"},
    FindingKind{"body-runs-to-end", "the last body runs to the end of the file"},
    FindingKind{"no-end-marker", "no end marker '**' after the last topic"},
    FindingKind{"odd-end-marker", "an end marker other than '**'"},
    FindingKind{"after-end-marker", "a topic after the end marker, which no lookup reaches"},
    FindingKind{"duplicate-topic", "a topic defined again, never printed"},
    FindingKind{"unnameable-topic", "a topic no command can name"},
    FindingKind{"name-too-long", "a topic name too long to be asked for"},
    FindingKind{"accent-case", "a name with accented capitals, which small letters miss"},
    FindingKind{"long-name", "a name that puts itself on the line after 'Comando: '"},
    FindingKind{"header-after-header", "a header right after a header: the first answers empty"},
    FindingKind{"nbsp-before-star", "a no-break space ahead of '*' hides a header"},
    FindingKind{"nbsp-line-start", "a no-break space that begins a body line"},
    FindingKind{"hash-in-body", "a '#' line in a body, printed to users"},
    FindingKind{"indent-dropped", "a body line's indent, which the reader drops"},
    FindingKind{"wide-line", "a body line wider than the display, which wraps"},
    FindingKind{"end-marker-bytes", "bytes after '**' make it a header: delete them"},
    FindingKind{"end-marker-spelling", "an end marker spelled otherwise than '**'"},
    FindingKind{"header-extra-space", "an extra space after '* ' in a header"},
    FindingKind{"header-comment", "a comment after a header's name, which becomes part of it"},
    FindingKind{"header-description", "a description after a header's name, part of it"},
    FindingKind{"nbsp-in-header", "a no-break space in a header's name"},
    FindingKind{"no-space-after-star", "a header without a space after '*' loses a byte"},
    FindingKind{"space-before-name", "a topic name that begins with a space or TAB"},
    FindingKind{"tab-in-name", "a topic name that holds a TAB"},
    // Conversion.
    FindingKind{"no-cp850-byte", "a character that code page 850 has no byte for"},
    FindingKind{"bad-source-byte", "bytes that are no character of the source's encoding"},
    FindingKind{"nbsp", "a no-break space, which looks like a space but is none"},
    FindingKind{"control-char", "a control character converted as it is"},
};

}  // namespace

// The span points into the constant table and copies nothing; it stays valid for the whole run, as
// do the string literals its views refer to.
std::span<const FindingKind> finding_kinds() { return kKinds; }

bool known_finding(std::string_view name) {
  // The whole name must match, byte for byte: "nbsp" is found, while "NBSP", "nbsp-" and an empty
  // name are not. The search stops at the first match, so "lf-line-end", the sixth entry, takes
  // six comparisons.
  return std::any_of(kKinds.begin(), kKinds.end(),
                     [&](const FindingKind& k) { return k.name == name; });
}

}  // namespace loridex::hlp
