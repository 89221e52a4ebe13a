// The download through RapidJSON's SAX reader as the library ships it: no specialisation of
// its internals, only its public configuration (its SSE2 paths for whitespace and string
// copies, which the x86-64 baseline has) and parse flags (numbers handed over as text, to be
// read as read_gstr2b reads them; parsing a copy in place). The handler follows the file with
// a stack of the containers it walks into, as read_gstr2b's does, and checks the UTF-8 of the
// strings that are not ASCII, which RapidJSON does not without kParseValidateEncodingFlag.
#ifndef RAPIDJSON_SSE2
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/reader.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "bench/gstr2b_candidate_statement.h"
#include "bench/gstr2b_candidates.h"

namespace taxmirlon::bench {
namespace {

using candidate::Builder;
using candidate::is_head;
// The handler has a member named Key, after RapidJSON's event.
using K = candidate::Key;
using candidate::kNoSection;
using candidate::kSections;

constexpr std::size_t kMaxNesting = 64;

enum class Role : std::uint8_t {
  Root,
  Data,
  Docdata,
  Section,
  Supplier,
  DocumentList,
  Document,
  Items,
  Item,
  Summary,
};

struct Frame {
  Role role = Role::Root;
  bool array = false;
  std::uint8_t section = kNoSection;
  std::uint32_t seen = 0;
};

template <class Stream>
class Handler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler<Stream>> {
 public:
  Handler(Stream& stream, std::size_t size, formats::Gstr2bStatement& out, std::uint64_t& problems)
      : stream_(stream), b_(out, problems, size) {
    frames_.reserve(kMaxNesting);
  }

  bool StartObject() {
    if (frames_.size() + skip_depth_ >= kMaxNesting) return too_deep();
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    if (frames_.empty()) {
      push(Role::Root, false, kNoSection);
      return true;
    }
    const Frame& top = frames_.back();
    if (top.array) {
      switch (top.role) {
        case Role::Section:
          if (kSections[top.section].has_suppliers) {
            b_.start_supplier();
            push(Role::Supplier, false, top.section);
          } else {
            start_document(top.section);
          }
          return true;
        case Role::DocumentList:
          start_document(top.section);
          return true;
        case Role::Items:
          push(Role::Item, false, top.section);
          return true;
        case Role::Summary:
          push(Role::Summary, false, kNoSection);
          return true;
        case Role::Root:
        case Role::Data:
        case Role::Docdata:
        case Role::Supplier:
        case Role::Document:
        case Role::Item:
          return true;
      }
    }
    if (key_ == K::Data) {
      push(Role::Data, false, kNoSection);
    } else if (key_ == K::Documents) {
      push(Role::Docdata, false, kNoSection);
    } else if (key_ == K::Summary) {
      b_.out().has_summary = true;
      push(Role::Summary, false, kNoSection);
    } else if (key_ == K::Unknown) {
      if (top.role == Role::Summary) {
        push(Role::Summary, false, key_section_);
      } else {
        skip_depth_ = 1;
      }
    } else {
      wrong_type_container();
    }
    return true;
  }

  bool StartArray() {
    if (frames_.size() + skip_depth_ >= kMaxNesting) return too_deep();
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    if (frames_.empty()) {
      wrong_type_container();
      return true;
    }
    const Frame& top = frames_.back();
    if (top.array) {
      if (top.role == Role::Summary) {
        push(Role::Summary, true, kNoSection);
      } else {
        wrong_type_container();
      }
      return true;
    }
    if (key_ == K::List) {
      if (top.role == Role::Docdata) {
        push(Role::Section, true, key_section_);
      } else {
        push(Role::DocumentList, true, top.section);
      }
    } else if (key_ == K::Items) {
      b_.start_items();
      push(Role::Items, true, top.section);
    } else if (key_ == K::Unknown) {
      if (top.role == Role::Summary) {
        push(Role::Summary, true, kNoSection);
      } else {
        skip_depth_ = 1;
      }
    } else {
      wrong_type_container();
    }
    return true;
  }

  bool Key(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    const std::string_view key(text, length);
    if (!well_formed(key)) return false;
    if (skip_depth_ > 0) return true;
    Frame& top = frames_.back();
    key_ = K::Unknown;
    switch (top.role) {
      case Role::Root:
        if (key == "data") key_ = K::Data;
        break;
      case Role::Data:
        key_ = candidate::data_key(key);
        break;
      case Role::Docdata:
        key_section_ = candidate::section_of_key(key);
        if (key_section_ == kNoSection) {
          b_.unknown_section(key);
        } else if ((top.seen & (1U << key_section_)) != 0) {
          b_.problem();
        } else {
          top.seen |= 1U << key_section_;
          key_ = K::List;
        }
        return true;
      case Role::Supplier:
        key_ = candidate::supplier_key(kSections[top.section], key);
        break;
      case Role::Document:
        key_ = candidate::document_key(kSections[top.section], key);
        break;
      case Role::Item:
        key_ = candidate::head_key(key);
        break;
      case Role::Summary:
        key_section_ = kNoSection;
        if (top.section != kNoSection) {
          key_ = candidate::head_key(key);
        } else {
          key_section_ = candidate::summary_section_of_key(key);
        }
        return true;
      case Role::Section:
      case Role::DocumentList:
      case Role::Items:
        break;
    }
    if (!b_.first_time(top.seen, key_)) key_ = K::Unknown;
    return true;
  }

  bool String(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    const std::string_view value(text, length);
    if (!well_formed(value)) return false;
    if (skip_depth_ > 0) return true;
    if (!scalar_in_place()) return true;
    Frame& top = frames_.back();
    switch (top.role) {
      case Role::Data:
        if (key_ == K::Gstin || key_ == K::Period) {
          b_.data_string(key_, value);
        } else if (key_ != K::Unknown) {
          b_.problem();
        }
        break;
      case Role::Supplier:
        if (key_ == K::Ctin || key_ == K::TradeName) {
          b_.supplier_string(key_, value);
        } else if (key_ != K::Unknown) {
          b_.problem();
        }
        break;
      case Role::Document:
        b_.document_string(key_, value, top.seen);
        break;
      case Role::Item:
        if (key_ != K::Unknown) b_.string_amount(key_, value, top.seen, true);
        break;
      case Role::Summary:
        if (key_ != K::Unknown) b_.declared_string(top.section, key_, value);
        break;
      case Role::Root:
      case Role::Docdata:
        if (key_ != K::Unknown) b_.problem();
        break;
      case Role::Section:
      case Role::DocumentList:
      case Role::Items:
        break;
    }
    return true;
  }

  bool RawNumber(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    if (skip_depth_ > 0) return true;
    if (!scalar_in_place()) return true;
    const Frame& top = frames_.back();
    if (!is_head(key_)) {
      if (key_ != K::Unknown) b_.problem();
      return true;
    }
    double amount = 0;
    if (!candidate::number_amount(std::string_view(text, length), amount)) {
      b_.problem();
      return true;
    }
    if (top.role == Role::Summary) {
      b_.declared(top.section, key_, amount);
    } else {
      b_.amount(key_, amount, top.role == Role::Item);
    }
    return true;
  }

  bool Bool(bool /*value*/) {
    if (skip_depth_ > 0) return true;
    if (scalar_in_place() && key_ != K::Unknown) b_.problem();
    return true;
  }

  bool Null() {
    if (skip_depth_ > 0) return true;
    if (!scalar_in_place() || key_ == K::Unknown) return true;
    Frame& top = frames_.back();
    if (top.role == Role::Docdata) {
      top.seen &= ~(1U << key_section_);
    } else if (top.role != Role::Summary) {
      Builder::forget(top.seen, key_);
    }
    return true;
  }

  bool EndObject(rapidjson::SizeType /*members*/) {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    const Frame& frame = frames_.back();
    switch (frame.role) {
      case Role::Root:
        b_.require(frame.seen, K::Data);
        break;
      case Role::Data:
        b_.end_data(frame.seen);
        break;
      case Role::Supplier:
        b_.end_supplier(frame.seen);
        break;
      case Role::Document:
        b_.end_document(frame.seen);
        break;
      case Role::Docdata:
      case Role::Section:
      case Role::DocumentList:
      case Role::Items:
      case Role::Item:
      case Role::Summary:
        break;
    }
    frames_.pop_back();
    return true;
  }

  bool EndArray(rapidjson::SizeType /*elements*/) {
    if (skip_depth_ > 0) {
      --skip_depth_;
    } else {
      frames_.pop_back();
    }
    return true;
  }

 private:
  void push(Role role, bool array, std::uint8_t section) {
    frames_.push_back(Frame{role, array, section, 0});
  }

  void start_document(std::uint8_t section) {
    if (b_.full()) b_.reserve(stream_.Tell());
    b_.start_document(section);
    push(Role::Document, false, section);
  }

  // Whether a scalar stands where a member's value is read: at the root, or as an element of
  // an array other than below itcsumm, it is a problem.
  bool scalar_in_place() {
    if (frames_.empty()) {
      b_.problem();
      return false;
    }
    const Frame& top = frames_.back();
    if (top.array) {
      if (top.role != Role::Summary) b_.problem();
      return false;
    }
    return true;
  }

  void wrong_type_container() {
    b_.problem();
    skip_depth_ = 1;
  }

  bool too_deep() {
    b_.problem();
    return false;
  }

  // False, ending the parse, for a string whose UTF-8 is ill-formed.
  static bool well_formed(std::string_view text) {
    return candidate::is_ascii(text) || formats::is_valid_utf8(text);
  }

  Stream& stream_;
  Builder b_;
  std::vector<Frame> frames_;
  std::uint64_t skip_depth_ = 0;
  K key_ = K::Unknown;  // of the member whose value comes next
  std::uint8_t key_section_ = kNoSection;
};

constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag;

std::string_view body_of(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  return text.substr(text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0);
}

}  // namespace

std::optional<formats::Gstr2bStatement> read_gstr2b_rapidjson_sax(std::string_view text,
                                                                  std::uint64_t& problems) {
  const std::uint64_t before = problems;
  const std::string_view body = body_of(text);
  formats::Gstr2bStatement statement;
  rapidjson::StringStream stream(body.data());
  Handler<rapidjson::StringStream> handler(stream, body.size(), statement, problems);
  rapidjson::Reader reader;
  // The stream ends at a NUL, which is no JSON text.
  if (reader.Parse<kFlags>(stream, handler).IsError() || stream.Tell() != body.size()) {
    ++problems;
  }
  if (problems != before) return std::nullopt;
  return statement;
}

std::optional<formats::Gstr2bStatement> read_gstr2b_rapidjson_insitu(std::string_view text,
                                                                     std::uint64_t& problems) {
  const std::uint64_t before = problems;
  const std::string_view body = body_of(text);
  const std::unique_ptr<char[]> copy(new char[body.size() + 1]);
  std::memcpy(copy.get(), body.data(), body.size());
  copy[body.size()] = '\0';
  formats::Gstr2bStatement statement;
  rapidjson::InsituStringStream stream(copy.get());
  Handler<rapidjson::InsituStringStream> handler(stream, body.size(), statement, problems);
  rapidjson::Reader reader;
  if (reader.Parse<kFlags | rapidjson::kParseInsituFlag>(stream, handler).IsError() ||
      stream.Tell() != body.size()) {
    ++problems;
  }
  if (problems != before) return std::nullopt;
  return statement;
}

}  // namespace taxmirlon::bench
