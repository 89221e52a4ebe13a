#include "formats/gstr1_json.h"

#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cmath>
#include <string>

#include "formats/values.h"
#include "formats/writers.h"
#include "pos_invoicing_engine/money.h"

namespace taxmirlon::formats {
namespace {

namespace returns = pos_invoicing_engine::returns;
using pos_invoicing_engine::Money;
using pos_invoicing_engine::to_paise_saturating;
using returns::PaiseAmounts;

// Which tax an item lists: every head, or (b2cl, cdnur: inter-state supplies to consumers
// and exports) IGST and cess alone, as the tool's schema has no CGST or SGST there.
enum class ItemHeads : std::uint8_t { kAll, kIntegrated };

void write_items(JsonWriter& json, const std::vector<returns::Item>& items,
                 ItemHeads heads = ItemHeads::kAll) {
  json.key("itms").begin_array();
  for (const auto& item : items) {
    const auto& d = item.itm_det;
    json.begin_object().key("num").number(item.num).key("itm_det").begin_object();
    json.key("rt").money(d.rt).key("txval").money(d.txval).key("iamt").money(d.iamt);
    if (heads == ItemHeads::kAll) json.key("camt").money(d.camt).key("samt").money(d.samt);
    json.key("csamt").money(d.csamt);
    json.end_object().end_object();
  }
  json.end_array();
}

// The items of an export, flat: no number and no itm_det, as the tool writes them.
void write_export_items(JsonWriter& json, const std::vector<returns::Item>& items) {
  json.key("itms").begin_array();
  for (const auto& item : items) {
    const auto& d = item.itm_det;
    json.begin_object().key("txval").money(d.txval).key("rt").money(d.rt);
    json.key("iamt").money(d.iamt).key("csamt").money(d.csamt).end_object();
  }
  json.end_array();
}

void write_hsn_rows(JsonWriter& json, std::string_view name,
                    const std::vector<returns::HsnRow>& rows) {
  if (rows.empty()) return;
  json.key(name).begin_array();
  for (const auto& row : rows) {
    json.begin_object().key("num").number(row.num).key("hsn_sc").string(row.hsn_sc);
    if (!row.desc.empty()) json.key("desc").string(row.desc);
    json.key("uqc").string(row.uqc).key("qty").money(row.qty).key("rt").money(row.rt);
    json.key("txval").money(row.txval).key("iamt").money(row.iamt).key("camt").money(row.camt);
    json.key("samt").money(row.samt).key("csamt").money(row.csamt).end_object();
  }
  json.end_array();
}

returns::PaiseAmounts item_paise(const returns::ItemDetail& d) {
  return {to_paise_saturating(d.txval), to_paise_saturating(d.iamt), to_paise_saturating(d.camt),
          to_paise_saturating(d.samt), to_paise_saturating(d.csamt)};
}

void add_items(returns::PaiseAmounts& sum, const std::vector<returns::Item>& items, bool credit,
               ItemHeads heads) {
  for (const auto& item : items) {
    returns::PaiseAmounts amounts = item_paise(item.itm_det);
    if (heads == ItemHeads::kIntegrated) amounts.cgst = amounts.sgst = 0;  // not written
    sum += credit ? amounts.negated() : amounts;
  }
}

void add_document(Gstr1Sums& sums, Money value, const std::vector<returns::Item>& items,
                  bool credit, ItemHeads heads = ItemHeads::kAll) {
  ++sums.documents;
  const std::int64_t paise = to_paise_saturating(value);
  sums.document_value = returns::add_paise(sums.document_value, credit ? -paise : paise);
  add_items(sums.items, items, credit, heads);
}

// Walks a file in the writer's shape, adding it up; the first thing out of shape is
// reported and stops the walk.
class SumReader {
 public:
  SumReader(std::string_view file, Problems& problems) : file_(file), problems_(problems) {}

  bool ok() const { return ok_; }

  void fail(const std::string& path, std::string_view what) {
    if (ok_) problems_.add(file_, 0, fmt::format("{}: {}", path, what));
    ok_ = false;
  }

  const rapidjson::Value* member(const rapidjson::Value& object, const std::string& path,
                                 const char* name) {
    if (!ok_) return nullptr;
    if (!object.IsObject()) {
      fail(path, "is not an object");
      return nullptr;
    }
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd()) {
      fail(path + "." + name, "is missing");
      return nullptr;
    }
    return &it->value;
  }

  // The elements of the array `name` of `object`, or none when the member is absent.
  const rapidjson::Value* optional_array(const rapidjson::Value& object, const std::string& path,
                                         const char* name) {
    if (!ok_ || !object.IsObject()) return nullptr;
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd()) return nullptr;
    if (!it->value.IsArray()) {
      fail(path + "." + name, "is not an array");
      return nullptr;
    }
    return &it->value;
  }

  const rapidjson::Value* array(const rapidjson::Value& object, const std::string& path,
                                const char* name) {
    const rapidjson::Value* value = member(object, path, name);
    if (value != nullptr && !value->IsArray()) {
      fail(path + "." + name, "is not an array");
      return nullptr;
    }
    return value;
  }

  std::int64_t paise(const rapidjson::Value& object, const std::string& path, const char* name) {
    const rapidjson::Value* value = member(object, path, name);
    if (value == nullptr) return 0;
    if (!value->IsNumber()) {
      fail(path + "." + name, "is not a number");
      return 0;
    }
    if (!is_readable_amount(value->GetDouble())) {
      fail(path + "." + name, fmt::format("'{}' {}", value->GetDouble(), kAmountTooLarge));
      return 0;
    }
    return to_paise_saturating(value->GetDouble());
  }

  std::string text(const rapidjson::Value& object, const std::string& path, const char* name) {
    const rapidjson::Value* value = member(object, path, name);
    if (value == nullptr) return {};
    if (!value->IsString()) {
      fail(path + "." + name, "is not a string");
      return {};
    }
    return std::string(value->GetString(), value->GetStringLength());
  }

  // An amount that the tool's schema leaves out of some sections (camt and samt of b2cl,
  // cdnur and exp items): 0 when absent.
  std::int64_t optional_paise(const rapidjson::Value& object, const std::string& path,
                              const char* name) {
    if (!ok_ || !object.IsObject() || !object.HasMember(name)) return 0;
    return paise(object, path, name);
  }

  returns::PaiseAmounts amounts(const rapidjson::Value& object, const std::string& path) {
    return {paise(object, path, "txval"), paise(object, path, "iamt"),
            optional_paise(object, path, "camt"), optional_paise(object, path, "samt"),
            paise(object, path, "csamt")};
  }

  // A listed document: its value and items, a credit note negative. `flat`: the items hold
  // their amounts themselves (exp), not under itm_det.
  void document(Gstr1Sums& sums, const rapidjson::Value& doc, const std::string& path, bool credit,
                bool flat = false) {
    ++sums.documents;
    const std::int64_t value = paise(doc, path, "val");
    sums.document_value = returns::add_paise(sums.document_value, credit ? -value : value);
    const rapidjson::Value* items = array(doc, path, "itms");
    if (items == nullptr) return;
    for (rapidjson::SizeType i = 0; i < items->Size() && ok_; ++i) {
      const std::string item_path = fmt::format("{}.itms[{}]", path, i);
      const rapidjson::Value* detail =
          flat ? &(*items)[i] : member((*items)[i], item_path, "itm_det");
      if (detail == nullptr) return;
      const returns::PaiseAmounts amounts =
          this->amounts(*detail, flat ? item_path : item_path + ".itm_det");
      sums.items += credit ? amounts.negated() : amounts;
    }
  }

  // Documents under `group_member` of each element of the section `section`.
  template <typename Each>
  void groups(const rapidjson::Value& root, const char* section, const char* group_member,
              Each each) {
    const rapidjson::Value* groups = optional_array(root, "", section);
    if (groups == nullptr) return;
    for (rapidjson::SizeType g = 0; g < groups->Size() && ok_; ++g) {
      const std::string path = fmt::format("{}[{}]", section, g);
      const rapidjson::Value* docs = array((*groups)[g], path, group_member);
      if (docs == nullptr) return;
      for (rapidjson::SizeType d = 0; d < docs->Size() && ok_; ++d) {
        each((*docs)[d], fmt::format("{}.{}[{}]", path, group_member, d));
      }
    }
  }

 private:
  std::string_view file_;
  Problems& problems_;
  bool ok_ = true;
};

}  // namespace

namespace {

// A section written as an array, one element per item: only when it has items, as the
// offline tool writes no empty section.
template <typename List, typename WriteOne>
void write_section(JsonWriter& json, std::string_view key, const List& items, WriteOne write_one) {
  if (items.empty()) return;
  json.key(key).begin_array();
  for (const auto& item : items) write_one(item);
  json.end_array();
}

// An element of a grouped section: the group's key and value, then its documents under
// `documents`, one object each.
template <typename Group, typename WriteOne>
void write_group(JsonWriter& json, std::string_view key, std::string_view value,
                 std::string_view documents, const Group& group, WriteOne write_one) {
  json.begin_object().key(key).string(value).key(documents).begin_array();
  for (const auto& document : group) {
    json.begin_object();
    write_one(document);
    json.end_object();
  }
  json.end_array().end_object();
}

}  // namespace

void write_gstr1_json(std::ostream& out, const returns::Gstr1File& file) {
  JsonWriter json(out);
  json.begin_object();
  json.key("gstin").string(file.gstin).key("fp").string(file.fp);
  json.key("version").string(kGstr1JsonVersion).key("hash").string("hash");

  write_section(json, "b2b", file.b2b, [&](const auto& customer) {
    write_group(json, "ctin", customer.ctin, "inv", customer.inv, [&](const auto& inv) {
      json.key("inum").string(inv.inum).key("idt").string(inv.idt);
      json.key("val").money(inv.val).key("pos").string(inv.pos);
      json.key("rchrg").string(inv.rchrg);
      if (!inv.etin.empty()) json.key("etin").string(inv.etin);
      json.key("inv_typ").string(inv.inv_typ);
      write_items(json, inv.itms);
    });
  });
  write_section(json, "b2cl", file.b2cl, [&](const auto& place) {
    write_group(json, "pos", place.pos, "inv", place.inv, [&](const auto& inv) {
      json.key("inum").string(inv.inum).key("idt").string(inv.idt);
      json.key("val").money(inv.val);
      if (!inv.etin.empty()) json.key("etin").string(inv.etin);
      write_items(json, inv.itms, ItemHeads::kIntegrated);
    });
  });
  write_section(json, "b2cs", file.b2cs, [&](const auto& row) {
    json.begin_object().key("sply_ty").string(row.sply_ty).key("pos").string(row.pos);
    json.key("typ").string(row.typ);
    if (!row.etin.empty()) json.key("etin").string(row.etin);
    json.key("rt").money(row.rt).key("txval").money(row.txval);
    json.key("iamt").money(row.iamt).key("camt").money(row.camt).key("samt").money(row.samt);
    json.key("csamt").money(row.csamt).end_object();
  });
  write_section(json, "cdnr", file.cdnr, [&](const auto& customer) {
    write_group(json, "ctin", customer.ctin, "nt", customer.nt, [&](const auto& note) {
      json.key("ntty").string(note.ntty).key("nt_num").string(note.nt_num);
      json.key("nt_dt").string(note.nt_dt).key("val").money(note.val).key("pos").string(note.pos);
      json.key("rchrg").string(note.rchrg).key("inv_typ").string(note.inv_typ);
      write_items(json, note.itms);
    });
  });
  write_section(json, "cdnur", file.cdnur, [&](const auto& note) {
    json.begin_object().key("typ").string(note.typ).key("ntty").string(note.ntty);
    json.key("nt_num").string(note.nt_num).key("nt_dt").string(note.nt_dt);
    json.key("val").money(note.val).key("pos").string(note.pos);
    write_items(json, note.itms, ItemHeads::kIntegrated);
    json.end_object();
  });
  write_section(json, "exp", file.exp, [&](const auto& group) {
    write_group(json, "exp_typ", group.exp_typ, "inv", group.inv, [&](const auto& inv) {
      json.key("inum").string(inv.inum).key("idt").string(inv.idt);
      json.key("val").money(inv.val);
      // The shipping bill, when the register gives it; the tool takes it later otherwise.
      if (!inv.sbpcode.empty()) json.key("sbpcode").string(inv.sbpcode);
      if (!inv.sbnum.empty()) json.key("sbnum").string(inv.sbnum);
      if (!inv.sbdt.empty()) json.key("sbdt").string(inv.sbdt);
      write_export_items(json, inv.itms);
    });
  });
  if (!file.nil.empty()) {
    json.key("nil").begin_object().key("inv").begin_array();
    for (const auto& row : file.nil) {
      json.begin_object().key("sply_ty").string(row.sply_ty).key("nil_amt").money(row.nil_amt);
      json.key("expt_amt").money(row.expt_amt).key("ngsup_amt").money(row.ngsup_amt);
      json.end_object();
    }
    json.end_array().end_object();
  }
  if (!file.hsn.hsn_b2b.empty() || !file.hsn.hsn_b2c.empty() || !file.hsn.data.empty()) {
    json.key("hsn").begin_object();
    write_hsn_rows(json, "hsn_b2b", file.hsn.hsn_b2b);
    write_hsn_rows(json, "hsn_b2c", file.hsn.hsn_b2c);
    write_hsn_rows(json, "data", file.hsn.data);
    json.end_object();
  }
  if (!file.doc_issue.empty()) {
    json.key("doc_issue").begin_object().key("doc_det").begin_array();
    for (const auto& issue : file.doc_issue) {
      json.begin_object().key("doc_num").number(issue.doc_num);
      json.key("doc_typ").string(issue.doc_typ).key("docs").begin_array();
      for (const auto& range : issue.docs) {
        json.begin_object().key("num").number(range.num).key("from").string(range.from);
        json.key("to").string(range.to).key("totnum").number(range.totnum);
        json.key("cancel").number(range.cancel).key("net_issue").number(range.net_issue);
        json.end_object();
      }
      json.end_array().end_object();
    }
    json.end_array().end_object();
  }
  json.end_object();
  json.finish();
}

Gstr1Sums gstr1_sums(const returns::Gstr1File& file) {
  Gstr1Sums sums;
  for (const auto& customer : file.b2b) {
    for (const auto& inv : customer.inv) add_document(sums, inv.val, inv.itms, false);
  }
  for (const auto& place : file.b2cl) {
    for (const auto& inv : place.inv) {
      add_document(sums, inv.val, inv.itms, false, ItemHeads::kIntegrated);
    }
  }
  for (const auto& row : file.b2cs) {
    sums.items += {to_paise_saturating(row.txval), to_paise_saturating(row.iamt),
                   to_paise_saturating(row.camt), to_paise_saturating(row.samt),
                   to_paise_saturating(row.csamt)};
  }
  for (const auto& customer : file.cdnr) {
    for (const auto& note : customer.nt) add_document(sums, note.val, note.itms, note.ntty == "C");
  }
  for (const auto& note : file.cdnur) {
    add_document(sums, note.val, note.itms, note.ntty == "C", ItemHeads::kIntegrated);
  }
  for (const auto& group : file.exp) {
    for (const auto& inv : group.inv) {
      add_document(sums, inv.val, inv.itms, false, ItemHeads::kIntegrated);
    }
  }
  for (const auto& row : file.nil) {
    for (const Money amount : {row.nil_amt, row.expt_amt, row.ngsup_amt}) {
      sums.nil_value = returns::add_paise(sums.nil_value, to_paise_saturating(amount));
    }
  }
  for (const auto* rows : {&file.hsn.hsn_b2b, &file.hsn.hsn_b2c, &file.hsn.data}) {
    for (const auto& row : *rows) {
      sums.hsn += {to_paise_saturating(row.txval), to_paise_saturating(row.iamt),
                   to_paise_saturating(row.camt), to_paise_saturating(row.samt),
                   to_paise_saturating(row.csamt)};
    }
  }
  for (const auto& issue : file.doc_issue) {
    for (const auto& range : issue.docs) sums.issued += range.totnum;
  }
  return sums;
}

std::optional<Gstr1Sums> read_gstr1_sums(std::string_view text, std::string_view file,
                                         Problems& problems) {
  rapidjson::Document root;
  root.Parse(text.data(), text.size());
  if (root.HasParseError()) {
    problems.add(
        file, 0,
        fmt::format("not JSON: {} at byte {}", rapidjson::GetParseError_En(root.GetParseError()),
                    root.GetErrorOffset()));
    return std::nullopt;
  }
  SumReader reader(file, problems);
  Gstr1Sums sums;
  reader.text(root, "", "gstin");
  reader.text(root, "", "fp");
  reader.groups(root, "b2b", "inv", [&](const rapidjson::Value& doc, const std::string& path) {
    reader.document(sums, doc, path, false);
  });
  reader.groups(root, "b2cl", "inv", [&](const rapidjson::Value& doc, const std::string& path) {
    reader.document(sums, doc, path, false);
  });
  if (const auto* rows = reader.optional_array(root, "", "b2cs")) {
    for (rapidjson::SizeType i = 0; i < rows->Size() && reader.ok(); ++i) {
      sums.items += reader.amounts((*rows)[i], fmt::format("b2cs[{}]", i));
    }
  }
  reader.groups(root, "cdnr", "nt", [&](const rapidjson::Value& doc, const std::string& path) {
    reader.document(sums, doc, path, reader.text(doc, path, "ntty") == "C");
  });
  if (const auto* notes = reader.optional_array(root, "", "cdnur")) {
    for (rapidjson::SizeType i = 0; i < notes->Size() && reader.ok(); ++i) {
      const std::string path = fmt::format("cdnur[{}]", i);
      reader.document(sums, (*notes)[i], path, reader.text((*notes)[i], path, "ntty") == "C");
    }
  }
  reader.groups(root, "exp", "inv", [&](const rapidjson::Value& doc, const std::string& path) {
    reader.document(sums, doc, path, false, true);
  });
  if (root.IsObject() && root.HasMember("nil")) {
    if (const auto* rows = reader.array(root["nil"], "nil", "inv")) {
      for (rapidjson::SizeType i = 0; i < rows->Size() && reader.ok(); ++i) {
        const std::string path = fmt::format("nil.inv[{}]", i);
        for (const char* name : {"nil_amt", "expt_amt", "ngsup_amt"}) {
          sums.nil_value = returns::add_paise(sums.nil_value, reader.paise((*rows)[i], path, name));
        }
      }
    }
  }
  if (root.IsObject() && root.HasMember("hsn")) {
    for (const char* table : {"hsn_b2b", "hsn_b2c", "data"}) {
      if (const auto* rows = reader.optional_array(root["hsn"], "hsn", table)) {
        for (rapidjson::SizeType i = 0; i < rows->Size() && reader.ok(); ++i) {
          sums.hsn += reader.amounts((*rows)[i], fmt::format("hsn.{}[{}]", table, i));
        }
      }
    }
  }
  if (root.IsObject() && root.HasMember("doc_issue")) {
    reader.groups(root["doc_issue"], "doc_det", "docs",
                  [&](const rapidjson::Value& range, const std::string& path) {
                    const rapidjson::Value* total = reader.member(range, path, "totnum");
                    if (total != nullptr && total->IsUint64())
                      sums.issued += total->GetUint64();
                    else if (total != nullptr)
                      reader.fail(path + ".totnum", "is not a count");
                  });
  }
  if (!reader.ok()) return std::nullopt;
  return sums;
}

}  // namespace taxmirlon::formats
