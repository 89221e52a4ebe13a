// The walk of a GSTR-2B download (see gstr2b_walk.h): each SAX event is taken by the innermost
// container the handler stands in, so that one switch on its role says what a value means
// there. The walk never stops at a problem of the file's content: it reports it with its path,
// passes over the value, and goes on, so that one read reports every problem; only values
// nested beyond kMaxNesting (which keeps RapidJSON's recursion bounded) and, in the quick
// parse, a string of ill-formed UTF-8 end the parse. Entries are filled in place in the
// statement, whose vector is reserved from the density of the text read so far, so that a
// large file's entries are seldom moved and never held twice. Amounts are kept as read until
// the document ends, when the amounts on the document and those of its items are compared,
// to the paisa, and the section's sums are added up, saturating.
#include "formats/gstr2b_walk.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "formats/values.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/huge_pages.h"
#include "pos_invoicing_engine/money.h"
#include "pos_invoicing_engine/returns/itc_time_limit.h"
#include "pos_invoicing_engine/returns/return_period.h"

namespace taxmirlon::formats::gstr2b_detail {

using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::DocumentType;
using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::kStatementReasonSize;
using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::detail::advise_huge_pages;

bool Gstr2bHandler::start_object() {
  if (frames_.size() + skip_depth_ >= kMaxNesting) return too_deep();
  if (skip_depth_ > 0) {
    ++skip_depth_;
    return true;
  }
  if (frames_.empty()) {
    frames_.push_back(Frame{Role::Root, false, kNoSection, 0, 0, {}});
    return true;
  }
  const Step step = begin_value();
  const Frame& top = frames_.back();
  if (top.array) {
    switch (top.role) {
      case Role::Section:
        if (kSections[top.section].list_key.empty()) {
          start_document(step, top.section);
        } else {
          start_supplier(step, top.section);
        }
        return true;
      case Role::DocumentList:
        start_document(step, top.section);
        return true;
      case Role::Items:
        push(Role::Item, false, top.section, step);
        return true;
      case Role::Summary:
        push_summary(false, kNoSection, step);
        return true;
      case Role::Root:
      case Role::Data:
      case Role::Docdata:
      case Role::Supplier:
      case Role::Document:
      case Role::Item:
        break;
    }
    return true;
  }
  open_member(step, JsonType::Object);
  return true;
}

bool Gstr2bHandler::start_array() {
  if (frames_.size() + skip_depth_ >= kMaxNesting) return too_deep();
  if (skip_depth_ > 0) {
    ++skip_depth_;
    return true;
  }
  if (frames_.empty()) {
    not_a_download(JsonType::Array);
    skip_depth_ = 1;
    return true;
  }
  const Step step = begin_value();
  const Frame& top = frames_.back();
  if (top.array) {
    if (top.role == Role::Summary) {
      push_summary(true, kNoSection, step);
    } else {
      wrong_type(step, "an object", JsonType::Array);
    }
    return true;
  }
  open_member(step, JsonType::Array);
  return true;
}

void Gstr2bHandler::open_member(const Step& step, JsonType found) {
  const Shape shape = shape_of(field_);
  if (shape == Shape::Any) {
    // Below itcsumm every container is walked into, for the figures named after sections.
    if (frames_.back().role == Role::Summary) {
      push_summary(found == JsonType::Array, found == JsonType::Array ? kNoSection : field_section_,
                   step);
    } else {
      skip_depth_ = 1;
    }
    return;
  }
  if (type_of(shape) != found) {
    field_of_wrong_type(step, found);
    return;
  }
  const std::uint8_t section = frames_.back().section;
  switch (shape) {
    case Shape::DataObject:
      push(Role::Data, false, kNoSection, step);
      break;
    case Shape::DocumentsObject:
      push_documents(DocumentSet::Month, step);
      break;
    case Shape::RejectedDocumentsObject:
      out_.has_rejected = true;
      push_documents(DocumentSet::Rejected, step);
      break;
    case Shape::ReversalsObject:
      out_.has_reversals = true;
      push_documents(DocumentSet::Reversal, step);
      break;
    case Shape::SummaryObject:
      out_.has_summary = true;
      field_set_ = DocumentSet::Month;
      push_summary(false, kNoSection, step);
      break;
    case Shape::SectionArray:
      push(Role::Section, true, field_section_, step);
      break;
    case Shape::DocumentListArray:
      push(Role::DocumentList, true, section, step);
      break;
    case Shape::ItemsArray:
      document_.has_items = true;
      push(Role::Items, true, section, step);
      break;
    case Shape::Any:
    case Shape::String:
    case Shape::Number:
      break;
  }
}

bool Gstr2bHandler::well_formed(std::string_view text) {
  return !check_strings_ || is_ascii(text) || is_valid_utf8(text);
}

bool Gstr2bHandler::key(std::string_view key) {
  if (!well_formed(key)) return false;
  if (skip_depth_ > 0) return true;
  Frame& top = frames_.back();
  field_ = Field::Unknown;
  key_ = key;
  switch (top.role) {
    case Role::Root:
      take_key(find_key(kRootKeys, key));
      break;
    case Role::Data:
      take_key(find_key(kDataKeys, key));
      if (field_ == Field::Unknown && key == kRejectedDocumentsKey) {
        field_ = Field::RejectedDocuments;
        key_ = kRejectedDocumentsKey;
      }
      break;
    case Role::Docdata:
      field_section_ = section_of_key(key);
      if (field_section_ != kNoSection &&
          (top.set != DocumentSet::Reversal || is_reversal_section(field_section_))) {
        field_ = Field::Section;
        key_ = kSections[field_section_].key;
      } else if (top.set == DocumentSet::Month && key == kReversalsKey) {
        field_ = Field::Reversals;
        key_ = kReversalsKey;
      } else if (!is_known_docdata_key(key)) {
        const Step step{key, 0, false};
        out_.warnings.push_back(fmt::format("{}: {}: unknown section; its documents were not read",
                                            file_, path_to(&step)));
      }
      break;
    case Role::Supplier:
      take_key(find_key(kSupplierKeys[top.section], key));
      break;
    case Role::Document:
      take_key(find_key(kDocumentKeys[top.section], key));
      if (field_ == Field::Unknown && key.size() == kImsStatusKey.size() && key == kImsStatusKey) {
        const Kind kind = kSections[top.section].kind;
        if (kind == Kind::Invoice || kind == Kind::Note) {
          field_ = Field::ImsStatus;
          key_ = kImsStatusKey;
        }
      }
      break;
    case Role::Item:
      take_key(find_key(kItemKeys, key));
      break;
    case Role::Summary:
      // Keys below itcsumm are the file's own; the path needs a copy that outlives the
      // parser's buffer.
      summary_key_.assign(key);
      key_ = summary_key_;
      field_section_ = kNoSection;
      field_set_ = top.set;
      if (top.section != kNoSection) {
        if (const KeyEntry* head = find_key(kItemKeys, key)) {
          field_ = Field::Head;
          field_head_ = head->head;
        }
      } else if (key == kRejectedSummaryKey) {
        field_set_ = DocumentSet::Rejected;
      } else if (key == kReversalSummaryKey) {
        field_set_ = DocumentSet::Reversal;
      } else {
        field_section_ = summary_section_of_key(key);
      }
      break;
    case Role::Section:
    case Role::DocumentList:
    case Role::Items:
      break;
  }
  if (field_ != Field::Unknown && top.role != Role::Summary) {
    const std::uint64_t bit = seen_bit();
    if ((top.seen & bit) != 0) {
      problem(path_here(), fmt::format("'{}' appears twice", key_));
      field_ = Field::Unknown;
    }
    top.seen |= bit;
  }
  return true;
}

bool Gstr2bHandler::string(std::string_view value) {
  if (!well_formed(value)) return false;
  if (skip_depth_ > 0) return true;
  if (frames_.empty()) {
    not_a_download(JsonType::String);
    return true;
  }
  const Step step = begin_value();
  Frame& top = frames_.back();
  if (top.array) {
    if (top.role != Role::Summary) wrong_type(step, "an object", JsonType::String);
    return true;
  }
  switch (field_) {
    case Field::Gstin:
      if (kept_text(step, value, out_.gstin)) blank_check(value);
      return true;
    case Field::Period:
      if (!pos_invoicing_engine::returns::is_return_period(value)) {
        value_problem(step, value, "is not a return period (MMYYYY)");
      } else {
        out_.period.assign(value);
      }
      return true;
    case Field::Ctin:
      if (kept_text(step, value, supplier_.gstin)) blank_check(value);
      return true;
    case Field::TradeName:
      kept_text(step, value, supplier_.name);
      return true;
    case Field::Number:
      if (kept_text(step, value, entry().invoice_number)) blank_check(value);
      return true;
    case Field::Original:
      if (kept_text(step, value, entry().original_number)) blank_check(value);
      return true;
    case Field::Date:
      if (const auto date = parse_date(value)) {
        entry().invoice_date = to_iso(*date);
      } else {
        value_problem(step, value, "is not a date");
      }
      return true;
    case Field::Availability:
      availability(step, value, kSections[top.section].kind);
      return true;
    case Field::Type:
      document_type(step, value, kSections[top.section].kind);
      return true;
    case Field::Head:
      if (is_blank(value)) {
        forget_key(top);
      } else if (const auto amount = parse_amount(value)) {
        readable_amount(top, step, value, *amount);
      } else {
        value_problem(step, value, "is not an amount");
      }
      return true;
    case Field::PlaceOfSupply:
      entry().place_of_supply.assign(value);
      return true;
    case Field::ReverseCharge:
      if (equals_ignoring_case(value, "Y")) entry().reverse_charge = true;
      if (equals_ignoring_case(value, "N")) entry().reverse_charge = false;
      return true;
    case Field::InvoiceValue:
      if (const auto amount = parse_amount(value); amount && is_readable_amount(*amount)) {
        entry().invoice_value = *amount;
      }
      return true;
    case Field::ImsStatus:
      ims_status(step, value);
      return true;
    case Field::StatementReason:
      statement_reason(step, value);
      return true;
    case Field::SupplierFilingDate:
      if (const auto date = parse_date(value)) {
        const auto day = pos_invoicing_engine::returns::day_number(to_iso(*date));
        supplier_.filed_day = day ? static_cast<std::int32_t>(*day) : 0;
      }
      return true;
    case Field::SupplierFilingPeriod:
      if (const auto ordinal = pos_invoicing_engine::returns::period_ordinal(value)) {
        supplier_.filed_period = static_cast<std::int32_t>(*ordinal);
      }
      return true;
    case Field::Data:
    case Field::Documents:
    case Field::RejectedDocuments:
    case Field::Reversals:
    case Field::Summary:
    case Field::Section:
    case Field::DocumentList:
    case Field::Items:
    case Field::Unknown:
      field_of_wrong_type(step, JsonType::String);
      return true;
  }
  return true;
}

bool Gstr2bHandler::raw_number(std::string_view value) {
  if (skip_depth_ > 0) return true;
  if (frames_.empty()) {
    not_a_download(JsonType::Number);
    return true;
  }
  const Step step = begin_value();
  Frame& top = frames_.back();
  if (top.array) {
    if (top.role != Role::Summary) wrong_type(step, "an object", JsonType::Number);
    return true;
  }
  if (field_ == Field::Head) {
    if (double plain = 0.0; parse_plain_decimal(value, plain) && is_readable_amount(plain)) {
      add_amount(top, plain);
      return true;
    }
    // The grammar of JSON numbers is a subset of what from_chars reads; only a value
    // beyond the range of a double fails.
    double amount = 0.0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), amount);
    if (error != std::errc() || end != value.data() + value.size()) {
      value_problem(step, value, "is not an amount");
    } else {
      readable_amount(top, step, value, amount);
    }
    return true;
  }
  if (field_ == Field::PlaceOfSupply) {
    entry().place_of_supply.assign(value);
    return true;
  }
  if (field_ == Field::InvoiceValue) {
    if (double plain = 0.0; parse_plain_decimal(value, plain) && is_readable_amount(plain)) {
      entry().invoice_value = plain;
    }
    return true;
  }
  field_of_wrong_type(step, JsonType::Number);
  return true;
}

bool Gstr2bHandler::boolean() {
  if (skip_depth_ > 0) return true;
  if (frames_.empty()) {
    not_a_download(JsonType::Boolean);
    return true;
  }
  const Step step = begin_value();
  const Frame& top = frames_.back();
  if (top.array) {
    if (top.role != Role::Summary) wrong_type(step, "an object", JsonType::Boolean);
    return true;
  }
  field_of_wrong_type(step, JsonType::Boolean);
  return true;
}

bool Gstr2bHandler::null() {
  if (skip_depth_ > 0) return true;
  if (frames_.empty()) {
    not_a_download(JsonType::Null);
    return true;
  }
  const Step step = begin_value();
  Frame& top = frames_.back();
  if (top.array) {
    if (top.role != Role::Summary) wrong_type(step, "an object", JsonType::Null);
    return true;
  }
  // A null stands for an absent value.
  if (field_ != Field::Unknown && top.role != Role::Summary) forget_key(top);
  return true;
}

void Gstr2bHandler::start_supplier(const Step& step, std::uint8_t section) {
  supplier_.list = &entries_of(frames_.back().set);
  supplier_.first_entry = supplier_.list->size();
  supplier_.gstin.clear();
  supplier_.name.clear();
  supplier_.filed_day = 0;
  supplier_.filed_period = 0;
  push(Role::Supplier, false, section, step);
}

void Gstr2bHandler::start_document(const Step& step, std::uint8_t section) {
  std::vector<Gstr2bEntry>& list = entries_of(frames_.back().set);
  // The month's documents are most of a file; the other sets are reserved as vectors grow.
  if (&list == &out_.entries && list.size() == list.capacity()) reserve_entries(list.size());
  if (input_ != nullptr && stream_.Tell() >= next_release_) {
    input_->release_range(release_from_, start_ + stream_.Tell());
    next_release_ = stream_.Tell() + kReleaseWindow;
  }
  document_ = PendingDocument{};
  document_.list = &list;
  document_.entry = list.size();
  Gstr2bEntry& e = list.emplace_back();
  e.section = static_cast<Gstr2bSection>(section);
  push(Role::Document, false, section, step);
}

void Gstr2bHandler::reserve_entries(std::size_t count) {
  // The smallest document a file can hold without a problem, {"inum":"1","dt":"1/1/26"}
  // and a comma, bounds the count.
  constexpr std::size_t kSmallestDocument = 27;
  if (tail_ != nullptr) {
    out_.entries.reserve(std::max(kTailBlock, count + count / 2));
    advise_huge_pages(out_.entries.data(), out_.entries.capacity() * sizeof(Gstr2bEntry));
    return;
  }
  // The density of the first few thousand documents, not of the file's head and first
  // document, makes the estimate.
  constexpr std::size_t kFirstCapacity = 4096;
  if (count < kFirstCapacity) {
    out_.entries.reserve(std::max(count, kFirstCapacity));
    return;
  }
  const std::size_t read = std::max<std::size_t>(stream_.Tell(), 1);
  const double per_document = static_cast<double>(read) / static_cast<double>(count + 1);
  const double rest = static_cast<double>(size_ - std::min(read, size_)) / per_document;
  std::size_t target = count + static_cast<std::size_t>(rest * 1.25) + 16;
  target = std::min(target, size_ / kSmallestDocument + 16);
  // Documents with problems may be smaller still: grow in any case.
  target = std::max(target, count + count / 2 + 16);
  out_.entries.reserve(target);
  advise_huge_pages(out_.entries.data(), out_.entries.capacity() * sizeof(Gstr2bEntry));
}

void Gstr2bHandler::take_key(const KeyEntry* entry) {
  if (entry == nullptr) return;
  field_ = entry->field;
  field_head_ = entry->head;
  key_ = entry->name;
}

bool Gstr2bHandler::end_container() {
  if (skip_depth_ > 0) {
    --skip_depth_;
    return true;
  }
  const Frame frame = frames_.back();
  switch (frame.role) {
    case Role::Root:
      if (!has(frame, Field::Data)) not_a_download_without_data();
      break;
    case Role::Data:
      require(frame, Field::Gstin, "gstin");
      require(frame, Field::Period, "rtnprd");
      break;
    case Role::Supplier:
      end_supplier(frame);
      break;
    case Role::Document:
      end_document(frame);
      break;
    case Role::Summary:
      if (!frame.step.is_index) summary_keys_.pop_back();
      break;
    case Role::Section:
      if (tail_ != nullptr) tail_->suppliers = frame.next_index;
      break;
    case Role::Docdata:
    case Role::DocumentList:
    case Role::Items:
    case Role::Item:
      break;
  }
  frames_.pop_back();
  if ((head_cut_ != 0 || tail_stop_ != 0) && frame.set == DocumentSet::Month &&
      frame.section == static_cast<std::uint8_t>(Gstr2bSection::B2b)) {
    // Root, data, docdata and the section stand below a supplier of docdata.b2b.
    constexpr std::size_t kSectionDepth = 4;
    if (frame.role == Role::Supplier && frames_.size() == kSectionDepth) {
      if (head_cut_ != 0) {
        at_supplier_end();
      } else {
        at_tail_supplier_end();
      }
    } else if (head_cut_ != 0 && frame.role == Role::Section &&
               frames_.size() == kSectionDepth - 1) {
      head_cut_ = 0;  // past b2b: the tail parts were guessed wrong
    }
  }
  return true;
}

void Gstr2bHandler::end_supplier(const Frame& frame) {
  require(frame, Field::Ctin, "ctin");
  std::vector<Gstr2bEntry>& list = *supplier_.list;
  for (std::size_t i = supplier_.first_entry; i < list.size(); ++i) {
    list[i].supplier_gstin = supplier_.gstin;
    list[i].supplier_name = supplier_.name;
    list[i].supplier_filed_day = supplier_.filed_day;
    list[i].supplier_filed_period = supplier_.filed_period;
  }
  // A block of the tail part ends with a supplier, when it is nearly full.
  if (tail_ != nullptr && out_.entries.size() >= kTailBlock - kTailBlock / 8) {
    tail_->blocks.push_back(std::move(out_.entries));
    out_.entries = {};
  }
}

void Gstr2bHandler::end_document(const Frame& frame) {
  const SectionInfo& section = kSections[frame.section];
  const KindKeys& keys = kKindKeys[static_cast<std::size_t>(section.kind)];
  require(frame, Field::Number, keys.number);
  require(frame, Field::Date, keys.date);
  // An amendment that does not say what it amends is still a document of the month: kept as
  // one that supersedes nothing, and pointed out.
  if (section.amendment && !has(frame, Field::Original)) {
    out_.warnings.push_back(
        fmt::format("{}: {}: '{}' is missing; kept as a document that amends nothing", file_,
                    path_here(), keys.original));
  }
  if (!keys.type.empty()) require(frame, Field::Type, keys.type);

  std::array<double, kGstr2bHeads> amounts{};
  for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
    const bool on_document = (document_.on_document_mask & (1U << h)) != 0;
    if (on_document && document_.has_items &&
        pos_invoicing_engine::to_paise_saturating(document_.on_document[h]) !=
            pos_invoicing_engine::to_paise_saturating(document_.in_items[h])) {
      problem(path_here(), fmt::format("{} is {} on the document but {} in its items", kHeadKeys[h],
                                       pos_invoicing_engine::format_money(document_.on_document[h]),
                                       pos_invoicing_engine::format_money(document_.in_items[h])));
    }
    amounts[h] = on_document ? document_.on_document[h] : document_.in_items[h];
  }
  Gstr2bEntry& e = entry();
  e.taxable_value = amounts[0];
  e.igst = amounts[1];
  e.cgst = amounts[2];
  e.sgst = amounts[3];
  e.cess = amounts[4];

  Gstr2bSectionSums& sums = read_of(frame.set)[frame.section];
  ++sums.documents;
  for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
    sums.paise[h] =
        add_saturating(sums.paise[h], pos_invoicing_engine::to_paise_saturating(amounts[h]));
  }
  if (tail_ != nullptr) {
    for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
      tail_->lowest[h] = std::min(tail_->lowest[h], sums.paise[h]);
      tail_->highest[h] = std::max(tail_->highest[h], sums.paise[h]);
      tail_->saturated |= sums.paise[h] == std::numeric_limits<std::int64_t>::max() ||
                          sums.paise[h] == std::numeric_limits<std::int64_t>::min();
    }
  }
}

void Gstr2bHandler::readable_amount(const Frame& top, const Step& step, std::string_view value,
                                    double amount) {
  if (is_readable_amount(amount)) {
    add_amount(top, amount);
  } else {
    value_problem(step, value, kAmountTooLarge);
  }
}

void Gstr2bHandler::add_amount(const Frame& top, double amount) {
  switch (top.role) {
    case Role::Document:
      document_.on_document[field_head_] = amount;
      document_.on_document_mask =
          static_cast<std::uint8_t>(document_.on_document_mask | (1U << field_head_));
      break;
    case Role::Item:
      document_.in_items[field_head_] += amount;
      break;
    case Role::Summary: {
      std::optional<std::int64_t>& declared = declared_of(top.set)[top.section].paise[field_head_];
      declared = add_saturating(declared.value_or(0),
                                magnitude(pos_invoicing_engine::to_paise_saturating(amount)));
      break;
    }
    case Role::Root:
    case Role::Data:
    case Role::Docdata:
    case Role::Section:
    case Role::Supplier:
    case Role::DocumentList:
    case Role::Items:
      break;
  }
}

void Gstr2bHandler::availability(const Step& step, std::string_view value, Kind kind) {
  if (kind == Kind::Isd) {
    if (equals_ignoring_case(value, "Y") || equals_ignoring_case(value, "N")) {
      entry().itc_available = equals_ignoring_case(value, "Y");
    } else {
      value_problem(step, value, "is not an ITC eligibility (Y or N)");
    }
    return;
  }
  if (equals_ignoring_case(value, "Y") || equals_ignoring_case(value, "T")) {
    entry().itc_available = true;
  } else if (equals_ignoring_case(value, "N")) {
    entry().itc_available = false;
  } else {
    value_problem(step, value, "is not an ITC availability (Y, N or T)");
  }
}

void Gstr2bHandler::document_type(const Step& step, std::string_view value, Kind kind) {
  if (kind == Kind::Isd) {
    if (equals_ignoring_case(value, "ISDI")) {
      entry().document_type = DocumentType::Invoice;
    } else if (equals_ignoring_case(value, "ISDC")) {
      entry().document_type = DocumentType::CreditNote;
    } else {
      value_problem(step, value, "is not an ISD document type (ISDI or ISDC)");
    }
    return;
  }
  if (equals_ignoring_case(value, "C")) {
    entry().document_type = DocumentType::CreditNote;
  } else if (equals_ignoring_case(value, "D")) {
    entry().document_type = DocumentType::DebitNote;
  } else {
    value_problem(step, value, "is not a note type (C or D)");
  }
}

void Gstr2bHandler::ims_status(const Step& step, std::string_view value) {
  for (const char status : {'A', 'R', 'P', 'N'}) {
    if (value.size() == 1 && equals_ignoring_case(value, std::string_view(&status, 1))) {
      entry().ims_status = status;
      return;
    }
  }
  if (is_blank(value)) return;
  // Read leniently, as the key was passed over before: the document stays, without it.
  out_.warnings.push_back(fmt::format("{}: {}: {} is not an IMS status (A, R, P or N); left out",
                                      file_, path_to(&step), quote_text(value)));
}

void Gstr2bHandler::statement_reason(const Step& step, std::string_view value) {
  const bool fits =
      value.size() <= kStatementReasonSize &&
      std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c <= '~'; });
  if (fits) {
    std::copy(value.begin(), value.end(), entry().statement_reason.begin());
    return;
  }
  if (is_blank(value)) return;
  // Read leniently, as the key was passed over before: the document stays, without it.
  out_.warnings.push_back(
      fmt::format("{}: {}: {} is not a reason code (up to {} letters and digits); left out", file_,
                  path_to(&step), quote_text(value), kStatementReasonSize));
}

bool Gstr2bHandler::kept_text(const Step& step, std::string_view value, std::string& into) {
  if (!is_well_formed(value)) {
    value_problem(step, value, "is not UTF-8 text (an escape names half a surrogate pair)");
    return false;
  }
  into.assign(value);
  return true;
}

std::string_view Gstr2bHandler::expected_type(Field field) {
  const Shape shape = shape_of(field);
  return shape == Shape::Any ? std::string_view() : name_of(type_of(shape));
}

void Gstr2bHandler::not_a_download(JsonType found) {
  stop_if_part();
  problems_.add(
      file_, 0,
      fmt::format("not a GSTR-2B download: the file holds {}, not an object", name_of(found)));
}

std::string Gstr2bHandler::path_to(const Step* step) const {
  std::string path;
  for (std::size_t i = 2; i < frames_.size(); ++i) append_step(path, frames_[i].step);
  if (step != nullptr) append_step(path, *step);
  if (path.empty()) path = "data";
  return path;
}
}  // namespace taxmirlon::formats::gstr2b_detail
