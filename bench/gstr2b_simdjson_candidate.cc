// The download through simdjson's On-Demand API: stage one indexes the whole text (and checks
// its UTF-8), then the reader walks it in the order of the file, asking each value for the
// type its key needs. On-Demand checks only the values it is asked for; so that the text is
// checked as read_gstr2b checks it (all of it JSON), the values the reader has no use for are
// walked too (`validate`), unless `lax` says to pass over them, which the benchmark measures
// apart to show what the check costs.
#include <simdjson.h>

#include <string_view>
#include <utility>

#include "bench/gstr2b_candidate_statement.h"
#include "bench/gstr2b_candidates.h"

namespace taxmirlon::bench {
namespace {

namespace od = simdjson::ondemand;
using candidate::bit;
using candidate::Builder;
using candidate::is_head;
using candidate::Key;
using candidate::kNoSection;
using candidate::kSections;

constexpr int kMaxNesting = 64;

class SimdjsonReader {
 public:
  SimdjsonReader(std::string_view text, bool lax, formats::Gstr2bStatement& out,
                 std::uint64_t& problems)
      : text_(text), lax_(lax), b_(out, problems, text.size()) {}

  // False when the text is not JSON.
  bool read(od::document& doc) {
    od::json_type type{};
    if (doc.type().get(type)) return false;
    if (type != od::json_type::object) {
      b_.problem();
      return true;
    }
    od::object root;
    if (doc.get_object().get(root)) return false;
    std::uint32_t seen = 0;
    for (auto member : root) {
      od::field f;
      std::string_view key;
      if (std::move(member).get(f) || !key_of(f, key)) return false;
      if (key == "data" && b_.first_time(seen, Key::Data)) {
        if (!data(f.value())) return false;
      } else if (!skip(f.value(), 1)) {
        return false;
      }
    }
    b_.require(seen, Key::Data);
    // Anything after the root object is not JSON.
    const char* after = nullptr;
    return doc.current_location().get(after) == simdjson::OUT_OF_BOUNDS;
  }

 private:
  // The key's text: in place unless it has an escape.
  static bool key_of(od::field& f, std::string_view& key) {
    const char* const begin = f.key().raw();
    const char* end = begin;
    while (*end != '"' && *end != '\\') ++end;
    if (*end == '"') {
      key = std::string_view(begin, static_cast<std::size_t>(end - begin));
      return true;
    }
    return !f.unescaped_key().get(key);
  }

  // Passes over a value the reader has no use for, checking it is JSON unless lax.
  bool skip(od::value v, int depth) { return lax_ || validate(v, depth); }

  bool validate(od::value& v, int depth) {
    if (depth > kMaxNesting) {
      b_.problem();
      return false;
    }
    od::json_type type{};
    if (v.type().get(type)) return false;
    switch (type) {
      case od::json_type::object: {
        od::object object;
        if (v.get_object().get(object)) return false;
        for (auto member : object) {
          od::field f;
          std::string_view key;
          if (std::move(member).get(f) || !key_of(f, key) || !validate(f.value(), depth + 1))
            return false;
        }
        return true;
      }
      case od::json_type::array: {
        od::array array;
        if (v.get_array().get(array)) return false;
        for (auto element : array) {
          od::value e;
          if (std::move(element).get(e) || !validate(e, depth + 1)) return false;
        }
        return true;
      }
      case od::json_type::string: {
        std::string_view text;
        return !v.get_string().get(text);
      }
      case od::json_type::number: {
        double number = 0;
        return !v.get_double().get(number);
      }
      case od::json_type::boolean: {
        bool flag = false;
        return !v.get_bool().get(flag);
      }
      case od::json_type::null: {
        bool null = false;
        return !v.is_null().get(null) && null;
      }
    }
    return false;
  }

  // The value of a known key that must be a string: gives it, or counts a problem (passing
  // over the value) or forgets the key for a null.
  bool string_of(od::value& v, Key key, std::uint32_t& seen, std::string_view& text, bool& got,
                 int depth) {
    got = false;
    od::json_type type{};
    if (v.type().get(type)) return false;
    if (type == od::json_type::string) {
      got = true;
      return !v.get_string().get(text);
    }
    if (type == od::json_type::null) {
      Builder::forget(seen, key);
    } else {
      b_.problem();
    }
    return skip(v, depth);
  }

  bool data(od::value v) {
    od::json_type type{};
    if (v.type().get(type)) return false;
    if (type != od::json_type::object) {
      b_.problem();
      return skip(v, 2);
    }
    od::object object;
    if (v.get_object().get(object)) return false;
    std::uint32_t seen = 0;
    for (auto member : object) {
      od::field f;
      std::string_view key_text;
      if (std::move(member).get(f) || !key_of(f, key_text)) return false;
      Key key = candidate::data_key(key_text);
      if (!b_.first_time(seen, key)) key = Key::Unknown;
      od::value& value = f.value();
      bool ok = true;
      if (key == Key::Gstin || key == Key::Period) {
        std::string_view text;
        bool got = false;
        ok = string_of(value, key, seen, text, got, 3);
        if (ok && got) b_.data_string(key, text);
      } else if (key == Key::Summary || key == Key::Documents) {
        if (value.type().get(type)) return false;
        if (type == od::json_type::object) {
          if (key == Key::Summary) {
            b_.out().has_summary = true;
            ok = summary(value, kNoSection, 3);
          } else {
            ok = docdata(value);
          }
        } else {
          if (type == od::json_type::null) {
            Builder::forget(seen, key);
          } else {
            b_.problem();
          }
          ok = skip(value, 3);
        }
      } else {
        ok = skip(value, 3);
      }
      if (!ok) return false;
    }
    b_.end_data(seen);
    return true;
  }

  // A container below itcsumm; `section` is the one it is named after, or kNoSection.
  bool summary(od::value& v, std::uint8_t section, int depth) {
    if (depth > kMaxNesting) {
      b_.problem();
      return false;
    }
    od::json_type type{};
    if (v.type().get(type)) return false;
    if (type == od::json_type::array) {
      od::array array;
      if (v.get_array().get(array)) return false;
      for (auto element : array) {
        od::value e;
        if (std::move(element).get(e) || e.type().get(type)) return false;
        const bool container = type == od::json_type::object || type == od::json_type::array;
        if (!(container ? summary(e, kNoSection, depth + 1) : skip(e, depth + 1))) return false;
      }
      return true;
    }
    od::object object;
    if (v.get_object().get(object)) return false;
    for (auto member : object) {
      od::field f;
      std::string_view key_text;
      if (std::move(member).get(f) || !key_of(f, key_text)) return false;
      od::value& value = f.value();
      if (value.type().get(type)) return false;
      const bool container = type == od::json_type::object || type == od::json_type::array;
      const Key head = section == kNoSection ? Key::Unknown : candidate::head_key(key_text);
      bool ok = true;
      if (head != Key::Unknown) {
        if (type == od::json_type::number) {
          double amount = 0;
          ok = !value.get_double().get(amount);
          if (ok) b_.declared(section, head, amount);
        } else if (type == od::json_type::string) {
          std::string_view text;
          ok = !value.get_string().get(text);
          if (ok) b_.declared_string(section, head, text);
        } else {
          if (type != od::json_type::null) b_.problem();
          ok = skip(value, depth + 1);
        }
      } else if (container) {
        const std::uint8_t named =
            section == kNoSection ? candidate::summary_section_of_key(key_text) : kNoSection;
        ok = summary(value, named, depth + 1);
      } else {
        ok = skip(value, depth + 1);
      }
      if (!ok) return false;
    }
    return true;
  }

  bool docdata(od::value& v) {
    od::object object;
    if (v.get_object().get(object)) return false;
    std::uint32_t sections_seen = 0;
    for (auto member : object) {
      od::field f;
      std::string_view key_text;
      if (std::move(member).get(f) || !key_of(f, key_text)) return false;
      const std::uint8_t section = candidate::section_of_key(key_text);
      od::value& value = f.value();
      bool ok = true;
      if (section == kNoSection) {
        b_.unknown_section(key_text);
        ok = skip(value, 4);
      } else if ((sections_seen & (1U << section)) != 0) {
        b_.problem();
        ok = skip(value, 4);
      } else {
        sections_seen |= 1U << section;
        ok = section_array(value, section);
      }
      if (!ok) return false;
    }
    return true;
  }

  bool section_array(od::value& v, std::uint8_t section) {
    od::json_type type{};
    if (v.type().get(type)) return false;
    if (type != od::json_type::array) {
      if (type != od::json_type::null) b_.problem();
      return skip(v, 4);
    }
    od::array array;
    if (v.get_array().get(array)) return false;
    const bool suppliers = kSections[section].has_suppliers;
    for (auto element : array) {
      od::value e;
      if (std::move(element).get(e) || e.type().get(type)) return false;
      bool ok = true;
      if (type != od::json_type::object) {
        b_.problem();
        ok = skip(e, 5);
      } else {
        ok = suppliers ? supplier(e, section) : document(e, section, 5);
      }
      if (!ok) return false;
    }
    return true;
  }

  bool supplier(od::value& v, std::uint8_t section) {
    od::object object;
    if (v.get_object().get(object)) return false;
    b_.start_supplier();
    std::uint32_t seen = 0;
    od::json_type type{};
    for (auto member : object) {
      od::field f;
      std::string_view key_text;
      if (std::move(member).get(f) || !key_of(f, key_text)) return false;
      Key key = candidate::supplier_key(kSections[section], key_text);
      if (!b_.first_time(seen, key)) key = Key::Unknown;
      od::value& value = f.value();
      bool ok = true;
      if (key == Key::Ctin || key == Key::TradeName) {
        std::string_view text;
        bool got = false;
        ok = string_of(value, key, seen, text, got, 6);
        if (ok && got) b_.supplier_string(key, text);
      } else if (key == Key::List) {
        if (value.type().get(type)) return false;
        if (type == od::json_type::array) {
          ok = document_list(value, section);
        } else {
          if (type == od::json_type::null) {
            Builder::forget(seen, key);
          } else {
            b_.problem();
          }
          ok = skip(value, 6);
        }
      } else {
        ok = skip(value, 6);
      }
      if (!ok) return false;
    }
    b_.end_supplier(seen);
    return true;
  }

  bool document_list(od::value& v, std::uint8_t section) {
    od::array array;
    if (v.get_array().get(array)) return false;
    od::json_type type{};
    for (auto element : array) {
      od::value e;
      if (std::move(element).get(e) || e.type().get(type)) return false;
      bool ok = true;
      if (type != od::json_type::object) {
        b_.problem();
        ok = skip(e, 7);
      } else {
        ok = document(e, section, 7);
      }
      if (!ok) return false;
    }
    return true;
  }

  bool document(od::value& v, std::uint8_t section, int depth) {
    if (b_.full()) {
      const char* at = nullptr;
      if (v.current_location().get(at)) return false;
      b_.reserve(static_cast<std::size_t>(at - text_.data()));
    }
    od::object object;
    if (v.get_object().get(object)) return false;
    b_.start_document(section);
    const candidate::SectionInfo& info = kSections[section];
    std::uint32_t seen = 0;
    od::json_type type{};
    for (auto member : object) {
      od::field f;
      std::string_view key_text;
      if (std::move(member).get(f) || !key_of(f, key_text)) return false;
      Key key = candidate::document_key(info, key_text);
      if (!b_.first_time(seen, key)) key = Key::Unknown;
      od::value& value = f.value();
      bool ok = true;
      if (key == Key::Unknown) {
        ok = skip(value, depth + 1);
      } else if (value.type().get(type)) {
        return false;
      } else if (type == od::json_type::number && is_head(key)) {
        double amount = 0;
        ok = !value.get_double().get(amount);
        if (ok) b_.amount(key, amount, false);
      } else if (type == od::json_type::string) {
        std::string_view text;
        ok = !value.get_string().get(text);
        if (ok) b_.document_string(key, text, seen);
      } else if (type == od::json_type::array && key == Key::Items) {
        ok = items(value, depth + 1);
      } else {
        if (type == od::json_type::null) {
          Builder::forget(seen, key);
        } else {
          b_.problem();
        }
        ok = skip(value, depth + 1);
      }
      if (!ok) return false;
    }
    b_.end_document(seen);
    return true;
  }

  bool items(od::value& v, int depth) {
    b_.start_items();
    od::array array;
    if (v.get_array().get(array)) return false;
    od::json_type type{};
    for (auto element : array) {
      od::value e;
      if (std::move(element).get(e) || e.type().get(type)) return false;
      if (type != od::json_type::object) {
        b_.problem();
        if (!skip(e, depth + 1)) return false;
        continue;
      }
      od::object object;
      if (e.get_object().get(object)) return false;
      std::uint32_t seen = 0;
      for (auto member : object) {
        od::field f;
        std::string_view key_text;
        if (std::move(member).get(f) || !key_of(f, key_text)) return false;
        Key key = candidate::head_key(key_text);
        if (!b_.first_time(seen, key)) key = Key::Unknown;
        od::value& value = f.value();
        bool ok = true;
        if (key == Key::Unknown) {
          ok = skip(value, depth + 2);
        } else if (value.type().get(type)) {
          return false;
        } else if (type == od::json_type::number) {
          double amount = 0;
          ok = !value.get_double().get(amount);
          if (ok) b_.amount(key, amount, true);
        } else if (type == od::json_type::string) {
          std::string_view text;
          ok = !value.get_string().get(text);
          if (ok) b_.string_amount(key, text, seen, true);
        } else {
          if (type == od::json_type::null) {
            Builder::forget(seen, key);
          } else {
            b_.problem();
          }
          ok = skip(value, depth + 2);
        }
        if (!ok) return false;
      }
    }
    return true;
  }

  std::string_view text_;
  bool lax_;
  Builder b_;
};

std::optional<formats::Gstr2bStatement> read(std::string_view text, bool lax,
                                             std::uint64_t& problems) {
  const std::uint64_t before = problems;
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const std::size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  const std::string_view body = text.substr(start);
  formats::Gstr2bStatement statement;
  od::parser parser;
  od::document doc;
  const simdjson::padded_string_view padded(body.data(), body.size(),
                                            body.size() + kCandidatePadding);
  SimdjsonReader reader(body, lax, statement, problems);
  if (parser.iterate(padded).get(doc) || !reader.read(doc)) ++problems;
  if (problems != before) return std::nullopt;
  return statement;
}

}  // namespace

std::optional<formats::Gstr2bStatement> read_gstr2b_simdjson(std::string_view text,
                                                             std::uint64_t& problems) {
  return read(text, false, problems);
}

std::optional<formats::Gstr2bStatement> read_gstr2b_simdjson_lax(std::string_view text,
                                                                 std::uint64_t& problems) {
  return read(text, true, problems);
}

}  // namespace taxmirlon::bench
