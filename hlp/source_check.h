// A help file checked as loridex will read it: a code page 850 file as it
// stands; a UTF-8, UTF-16, Windows-1252 or Latin-1 source as
// `loridex-hlp convert --to-cp850` would write it, said once, with every
// finding at the source's line and column (columns count characters, and
// the converted text has one byte a character, so the two agree).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "hlp/help_scan.h"
#include "hlp/source_encoding.h"

namespace loridex::hlp {

// Closes a file of the C library.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// What a check found the source to be.
struct SourceFacts {
  Encoding encoding = Encoding::cp850;
  OwnedFile converted;  // the code page 850 text that was checked, when converted
};

// Checks `file`, which must be seekable, from its start. False, with
// `problem` set, when it cannot be read.
bool check_source(std::FILE* file, const ScanSettings& settings, ScanSink& sink,
                  std::string& problem, SourceFacts* facts = nullptr);

}  // namespace loridex::hlp
