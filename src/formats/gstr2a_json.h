// The GSTR-2A as the GST portal's JSON download gives it, and as its API answers for one or
// more of its sections: the documents the suppliers reported, read into the same statement a
// GSTR-2B download gives (gstr2b_json.h), of kind StatementKind::Gstr2a, so that everything
// after the reader (the month loader, the reconciler, the reports) takes either.
//
// A download looks like
//
//   {"gstin": "07AAAAA0000A1Z5", "fp": "102026",
//    "b2b": [{"ctin": "...", "cfs": "Y", "cfs3b": "N", "flprdr1": "Oct-26",
//             "fldtr1": "11-11-2026", "dtcancel": "",
//             "inv": [{"inum": "...", "idt": "05-10-2026", "val": 1180, "pos": "07",
//                      "rchrg": "N", "inv_typ": "R",
//                      "itms": [{"num": 1, "itm_det": {"rt": 18, "txval": 1000,
//                                                      "iamt": 180, "camt": 0, "samt": 0,
//                                                      "csamt": 0}}]}]}],
//    "b2ba": [... as b2b, each invoice also with "oinum", "oidt"],
//    "cdn":  [{"ctin", "cfs", ..., "nt": [{"ntty": "C", "nt_num", "nt_dt", "val", "itms"}]}],
//    "cdna": [... as cdn, each note also with "ont_num", "ont_dt"],
//    "isd":  [{"ctin", "doclist": [{"isd_docty": "ISD", "docnum", "docdt", "itc_elg",
//                                   "iamt", "camt", "samt", "cess"}]}],
//    "isda": [... as isd, each document also with "odocnum", "odocdt"],
//    "impg": [{"benum", "bedt", "portcd", "txval", "iamt", "csamt"}],
//    "impgsez": [{"sgstin", "tdname", "boe": [... as impg]}]}
//
// An answer of the API holds some of the sections and neither `gstin` nor `fp`; a file that
// holds none of the three is no GSTR-2A. Keys come in any order. Sections become those of a
// GSTR-2B: cdn is cdnr and cdna cdnra. An invoice's and a note's amounts are the sums over its
// items (`itms`, each with its amounts in `itm_det`; a head that is absent is zero); an ISD
// document and a bill of entry carry theirs on themselves. Amounts are JSON numbers or strings
// holding an amount; a blank string and a null are the same as an absent key. Dates are read
// in the portal's DD-MM-YYYY and the other forms parse_date knows; `dtcancel` and `fldtr1`
// may be blank. The flags are read in any letter case: cfs, cfs3b, rchrg and itc_elg Y or N;
// ntty C or D; isd_docty ISD (or ISDI) and ISDCN (or ISDC). A GSTR-2A says nothing of ITC
// availability: every document counts as available (itc_elg of an ISD document aside), and
// the supplier's filing status goes on each of its documents (Gstr2bEntry::supplier_status),
// for the reports to show and the user to judge.
//
// A document without its number, date or items, a supplier without its GSTIN, a value of the
// wrong JSON type and a key given twice are problems; an amendment without the number it
// amends is kept as a document that amends nothing, with a warning naming its path. Keys the
// reader has no use for are ignored, whatever their value, except an array at the top that is
// no section the reader knows, which gives a warning: its documents would otherwise be lost
// without a word. (TDS and TCS credits, `tds`, `tdsa`, `tcs`, `tcsa`, are no purchases and
// pass without one.) Every problem is reported with its place as a path from the top,
// array positions counted from 0:
//
//   gstr2a.json: b2b[1].inv[0].idt: '31-02-2026' is not a date
//
// or with a line and byte column for text that is not JSON or not UTF-8. The file has no
// summary of its own: `has_summary` is false, and check_declared_totals finds nothing.
//
// The reader builds a RapidJSON document of the whole file, then walks it, on one thread: the
// document costs about three times the file's size while it is read (a GSTR-2A of a million
// invoices, 336 MB, takes the whole reconciliation to 1.8 GB where the GSTR-2B of the same
// documents, read as it is read, takes 0.8 GB), which the GSTR-2A sizes met in practice afford.
// Numbers are read from their text as every amount of a file is (to the nearest double), not
// by RapidJSON's own conversion. The reader owns nothing of the text it is given.
#ifndef TAXMIRLON_FORMATS_GSTR2A_JSON_H_
#define TAXMIRLON_FORMATS_GSTR2A_JSON_H_

#include <optional>
#include <string_view>

#include "formats/files.h"
#include "formats/gstr2b_json.h"
#include "formats/problems.h"

namespace taxmirlon::formats {

// Reads one GSTR-2A file. Returns the statement, or nothing when it reported at least one
// problem to `problems` (which may hold problems of other files already). A leading UTF-8
// byte-order mark is skipped. `file` names the file in messages.
std::optional<Gstr2bStatement> read_gstr2a(std::string_view text, std::string_view file,
                                           Problems& problems);

// The same for the file `input` holds, named by its path.
std::optional<Gstr2bStatement> read_gstr2a(const InputFile& input, Problems& problems);

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_GSTR2A_JSON_H_
