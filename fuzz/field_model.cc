#include "fuzz/field_model.h"

namespace loridex::fuzzing {

namespace {

constexpr int kEnd = -1;

// The byte source of one channel: the end of data is the end of the file or
// the first 0x1A, and once met it stays.
class Source {
 public:
  explicit Source(std::string_view file) : file_(file) {}

  int take() {
    if (ended_ || at_ == file_.size()) {
      ended_ = true;
      return kEnd;
    }
    const auto b = static_cast<unsigned char>(file_[at_]);
    if (b == 0x1A) {
      ended_ = true;
      return kEnd;
    }
    ++at_;
    return b;
  }
  void put_back() { --at_; }

  bool at_end() {
    if (take() == kEnd) return true;
    put_back();
    return false;
  }

 private:
  std::string_view file_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

// Stage 1 of read_field: the raw text; false when only spaces were left.
bool collect(Source& in, std::string& raw) {
  int b = in.take();
  while (b == ' ') b = in.take();
  if (b == kEnd) return false;
  bool after_cr = false;
  if (b == '"') {
    raw += '"';
    for (b = in.take(); b != kEnd && b != '"'; b = in.take()) {
      if (b != 0) raw += static_cast<char>(b);
    }
    if (b == kEnd) return true;
    b = in.take();
    while (b == ' ') b = in.take();
    if (b == kEnd || b == ',') return true;
    if (b != '\r') {
      in.put_back();
      return true;
    }
    after_cr = true;
  } else {
    while (!after_cr) {
      switch (b) {
        case kEnd:
        case ',':
          return true;
        case '\r':
          after_cr = true;
          continue;
        case '\n':
          // Every LF of the run is dropped, and one CR right behind them.
          do b = in.take();
          while (b == '\n');
          if (b == '\r') b = in.take();
          continue;  // the byte after them is handled as it comes
        case 0:
          break;
        default:
          raw += static_cast<char>(b);
      }
      b = in.take();
    }
  }
  b = in.take();
  if (b != kEnd && b != '\n') in.put_back();
  return true;
}

// Stage 2: the value cut out of the raw text.
std::string cut(const std::string& raw) {
  std::size_t start = raw.find_first_not_of(" \t\n");
  if (start == std::string::npos) return {};
  if (raw[start] == '"') {
    const std::size_t close = raw.find('"', start + 1);
    return raw.substr(start + 1,
                      close == std::string::npos ? std::string::npos : close - start - 1);
  }
  const std::size_t last = raw.find_last_not_of(' ');
  return raw.substr(start, last + 1 - start);
}

bool read_one(Source& in, ModelField& field) {
  std::string raw;
  if (!collect(in, raw)) return false;
  field = {cut(raw), raw.size()};
  return true;
}

}  // namespace

ModelReading model_read_all(std::string_view file) {
  ModelReading reading;
  Source in(file);
  while (!in.at_end()) {
    ModelField field;
    if (!read_one(in, field)) {
      reading.past_end = true;
      break;
    }
    reading.fields.push_back(std::move(field));
  }
  return reading;
}

bool model_first_field(std::string_view file, ModelField& field) {
  Source in(file);
  return read_one(in, field);
}

std::string model_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return upper;
}

}  // namespace loridex::fuzzing
