#include "formats/ims_actions_json.h"

#include "formats/writers.h"

namespace taxmirlon::formats {
namespace {

constexpr std::string_view kKeys[kImsSections] = {"b2b", "b2ba", "cn", "cna", "dn", "dna"};

bool is_note(ImsSection section) { return section >= ImsSection::Cn; }

// ISO "2026-10-05" as the portal writes it, "05-10-2026"; any other text as it is.
std::string portal_date(std::string_view iso) {
  if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-') return std::string(iso);
  std::string text;
  text.append(iso.substr(8, 2)).append("-").append(iso.substr(5, 2)).append("-");
  text.append(iso.substr(0, 4));
  return text;
}

}  // namespace

std::string_view ims_section_key(ImsSection section) {
  return kKeys[static_cast<std::size_t>(section)];
}

void write_ims_save_request(std::ostream& out, std::string_view recipient_gstin,
                            std::span<const ImsRecord> records) {
  JsonWriter json(out);
  json.begin_object();
  json.key("rtin").string(recipient_gstin);
  json.key("reqtyp").string("SAVE");
  json.key("invdata").begin_object();
  for (std::size_t section = 0; section < kImsSections; ++section) {
    json.key(kKeys[section]).begin_array();
    for (const ImsRecord& record : records) {
      if (static_cast<std::size_t>(record.section) != section) continue;
      const bool note = is_note(record.section);
      json.begin_object();
      json.key("stin").string(record.supplier_gstin);
      json.key(note ? "nt_num" : "inum").string(record.number);
      json.key(note ? "nt_dt" : "idt").string(portal_date(record.date));
      json.key("rtnprd").string(record.return_period);
      json.key("val").money(record.value);
      json.key("txval").money(record.taxable_value);
      json.key("iamt").money(record.igst);
      json.key("camt").money(record.cgst);
      json.key("samt").money(record.sgst);
      json.key("cess").money(record.cess);
      json.key("action").string(std::string_view(&record.action, 1));
      json.key("prev_status").string(record.prev_status);
      json.end_object();
    }
    json.end_array();
  }
  json.end_object();
  json.end_object();
  json.finish();
}

}  // namespace taxmirlon::formats
