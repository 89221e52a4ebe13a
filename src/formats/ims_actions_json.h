// The IMS actions of a return period as the body of the GSTN Invoice Management System's save
// request:
//
//   {"rtin": "07AAAAA0000A1Z5", "reqtyp": "SAVE",
//    "invdata": {"b2b": [...], "b2ba": [...], "cn": [...], "cna": [...], "dn": [...],
//                "dna": [...]}}
//
// each record {"stin", "inum", "idt" (notes: "nt_num", "nt_dt"), "rtnprd", "val", "txval",
// "iamt", "camt", "samt", "cess", "action", "prev_status"}, dates DD-MM-YYYY, amounts numbers
// with two decimals. Every section is written, empty ones as []. The place of supply ("pos")
// is not written: the statements as read do not carry it.
#ifndef TAXMIRLON_FORMATS_IMS_ACTIONS_JSON_H_
#define TAXMIRLON_FORMATS_IMS_ACTIONS_JSON_H_

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "pos_invoicing_engine/money.h"

namespace taxmirlon::formats {

enum class ImsSection : std::uint8_t { B2b = 0, B2ba, Cn, Cna, Dn, Dna };
inline constexpr std::size_t kImsSections = 6;

// "b2b", "b2ba", "cn", "cna", "dn", "dna".
std::string_view ims_section_key(ImsSection section);

struct ImsRecord {
  ImsSection section = ImsSection::B2b;
  std::string supplier_gstin;               // stin
  std::string number;                       // inum, or nt_num of a note
  std::string date;                         // ISO; written DD-MM-YYYY
  std::string return_period;                // rtnprd, MMYYYY
  pos_invoicing_engine::Money value = 0.0;  // val
  pos_invoicing_engine::Money taxable_value = 0.0;
  pos_invoicing_engine::Money igst = 0.0;
  pos_invoicing_engine::Money cgst = 0.0;
  pos_invoicing_engine::Money sgst = 0.0;
  pos_invoicing_engine::Money cess = 0.0;
  char action = 'P';        // A (accept), R (reject) or P (pending)
  std::string prev_status;  // the document's IMS status before: N (no action), A, R or P
};

// Writes the request body, the records of each section in the order given, and a line feed.
void write_ims_save_request(std::ostream& out, std::string_view recipient_gstin,
                            std::span<const ImsRecord> records);

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_IMS_ACTIONS_JSON_H_
