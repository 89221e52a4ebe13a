#include "formats/writers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace taxmirlon::formats {

using pos_invoicing_engine::format_money;
using pos_invoicing_engine::Money;

void CsvWriter::separator() {
  if (!first_) text_->push_back(',');
  first_ = false;
}

CsvWriter& CsvWriter::field(std::string_view text) {
  separator();
  // One pass over the text (find_first_of would search the four characters for each of its
  // characters in turn): a large report writes millions of fields.
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
  });
  if (plain) {
    text_->append(text);
    return *this;
  }
  return quoted(text);
}

CsvWriter& CsvWriter::plain(std::string_view text) {
  separator();
  text_->append(text);
  return *this;
}

CsvWriter& CsvWriter::text(std::string_view text) {
  separator();
  return quoted(text);
}

CsvWriter& CsvWriter::quoted(std::string_view text) {
  std::string& out = *text_;
  out.push_back('"');
  // Identifiers are short and seldom hold a quote: a plain loop finds one sooner than a call.
  for (auto quote = std::find(text.begin(), text.end(), '"'); quote != text.end();
       quote = std::find(text.begin(), text.end(), '"')) {
    const auto through = static_cast<std::size_t>(quote - text.begin()) + 1;
    out.append(text.substr(0, through)).push_back('"');
    text.remove_prefix(through);
  }
  out.append(text).push_back('"');
  return *this;
}

CsvWriter& CsvWriter::money(std::optional<Money> amount) {
  separator();
  if (amount) pos_invoicing_engine::append_money(*text_, *amount);
  return *this;
}

CsvWriter& CsvWriter::paise(std::optional<std::int64_t> paise) {
  separator();
  if (paise) pos_invoicing_engine::append_paise(*text_, *paise);
  return *this;
}

CsvWriter& CsvWriter::number(std::int64_t value) {
  separator();
  fmt::format_to(std::back_inserter(*text_), "{}", value);
  return *this;
}

CsvWriter& CsvWriter::number(std::uint64_t value) {
  separator();
  fmt::format_to(std::back_inserter(*text_), "{}", value);
  return *this;
}

void CsvWriter::end_row() {
  text_->append("\r\n");
  if (out_ != nullptr) {
    out_->write(row_.data(), static_cast<std::streamsize>(row_.size()));
    row_.clear();
  }
  first_ = true;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  writer_.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  writer_.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return *this;
}

JsonWriter& JsonWriter::money(std::optional<Money> amount) {
  if (!amount || !std::isfinite(*amount)) {
    writer_.Null();
    return *this;
  }
  const std::string text = format_money(*amount);
  writer_.RawValue(text.data(), text.size(), rapidjson::kNumberType);
  return *this;
}

JsonWriter& JsonWriter::number(std::int64_t value) {
  writer_.Int64(value);
  return *this;
}

JsonWriter& JsonWriter::number(std::uint64_t value) {
  writer_.Uint64(value);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  writer_.Bool(value);
  return *this;
}

JsonWriter& JsonWriter::null() {
  writer_.Null();
  return *this;
}

JsonWriter& JsonWriter::begin_object() {
  writer_.StartObject();
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  writer_.EndObject();
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  writer_.StartArray();
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  writer_.EndArray();
  return *this;
}

void JsonWriter::finish() {
  stream_.Put('\n');
  stream_.Flush();
}

}  // namespace taxmirlon::formats
