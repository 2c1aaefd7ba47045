#include "hlp/header_advice.h"

#include <cstdint>

#include "hlp/finding_words.h"
#include "runtime/topic_header.h"

namespace loridex::hlp {

namespace {

constexpr std::uint8_t kNoBreakSpace = 0xFF;  // in code page 850

// A byte of a name written as commands are: a capital, a digit, a byte of
// the code page's upper half (accented capitals), or one of - _ . /
bool command_byte(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c >= 0x80 && c != kNoBreakSpace) ||
         c == '-' || c == '_' || c == '.' || c == '/';
}

// The length of the command-like word at the start of `text`; 0 when it is
// shorter than two bytes or holds another byte.
std::size_t command_word(std::string_view text) {
  if (text.empty() || text[0] == '-' || text[0] == '_' || text[0] == '.' || text[0] == '/') {
    return 0;
  }
  std::size_t n = 0;
  while (n < text.size() && command_byte(static_cast<std::uint8_t>(text[n]))) ++n;
  if (n < 2 || (n < text.size() && text[n] != ' ' && text[n] != '\t' &&
                static_cast<std::uint8_t>(text[n]) != kNoBreakSpace)) {
    return 0;
  }
  return n;
}

}  // namespace

std::optional<HeaderAdvice> header_advice(std::string_view value) {
  const std::string_view name = topic_name(value);
  // Most headers are '* ' and a name of one word without a no-break space.
  if (value[1] == ' ' && value.back() != '*') {
    bool plain = true;
    for (const char c : name) {
      plain = plain && c != ' ' && c != '\t' && c != '\xFF';
    }
    if (plain) return std::nullopt;
  }
  if (value.starts_with("**")) {
    return HeaderAdvice{"end-marker-bytes", 2,
                        "delete the bytes after the end marker '**': with them the line is the "
                        "header of a topic " +
                            quoted(name) + ", and the file has no end marker",
                        true, true};
  }
  if (value.size() >= 3 && value.back() == '*' && value[1] != ' ') {
    return HeaderAdvice{"end-marker-spelling", 0,
                        "the end marker is '**' on a line of its own: " + quoted(value) +
                            " begins a topic " + quoted(name),
                        true, true};
  }
  if (value[1] != ' ') return std::nullopt;
  // A no-break space anywhere in the name.
  if (const std::size_t nbsp = name.find(static_cast<char>(kNoBreakSpace));
      nbsp != std::string_view::npos) {
    return HeaderAdvice{"nbsp-in-header", kTopicNameStart + nbsp,
                        "a no-break space (byte 0xFF) in the header: the topic is named " +
                            quoted(name) +
                            ", which a command typed with a space or none misses; "
                            "delete it",
                        false, false};
  }
  // Extra spaces ahead of a command-like name.
  std::size_t spaces = 0;
  while (spaces < name.size() && (name[spaces] == ' ' || name[spaces] == '\t')) ++spaces;
  const std::string_view word_on = name.substr(spaces);
  const std::size_t word = command_word(word_on);
  if (word == 0) return std::nullopt;
  if (spaces > 0) {
    return HeaderAdvice{"header-extra-space", kTopicNameStart,
                        "delete the extra space after '* ': the topic is named " + quoted(name) +
                            ", which only a command in double quotes finds",
                        false, false};
  }
  std::size_t rest = word;
  while (rest < word_on.size() && (word_on[rest] == ' ' || word_on[rest] == '\t')) ++rest;
  if (rest == word_on.size()) return std::nullopt;
  const std::string_view after = word_on.substr(rest);
  if (after.starts_with("#") || after.starts_with("-") || after.starts_with("(")) {
    const bool comment = after.starts_with("#");
    return HeaderAdvice{comment ? "header-comment" : "header-description", kTopicNameStart + word,
                        std::string(comment ? "a header holds no comment"
                                            : "a header holds only "
                                              "the name") +
                            ": the topic is named " + quoted(name) + ", not " +
                            quoted(word_on.substr(0, word)) + "; delete from here" +
                            (comment ? "" : " and put the description on the next line"),
                        false, false};
  }
  return std::nullopt;
}

}  // namespace loridex::hlp
