// The GSTR-2B statement as the GST portal's JSON download gives it: the documents of every
// section as the reconciler's entries, the recipient and period the file names, and the
// totals the file declares of itself, so that a caller can check the file before trusting it.
//
// A download looks like
//
//   {"chksum": "...", "data": {"gstin": "07AAAAA0000A1Z5", "rtnprd": "102026",
//     "itcsumm": {...totals per section...},
//     "docdata": {"b2b": [{"ctin": "...", "trdnm": "...", "inv": [{"inum", "dt", ...}]}],
//                 "cdnr": [{"ctin", "trdnm", "nt": [...]}], "isd": [{..., "doclist": [...]}],
//                 "impg": [{"boenum", "boedt", ...}], "impgsez": [{..., "boe": [...]}], ...}}}
//
// Keys come in any order. Each document carries its amounts (txval, igst, cgst, sgst, cess)
// either on itself or in `items`, whose amounts are then added up (both at once must agree
// to the paisa); a head that is absent is zero. Amounts are JSON numbers or strings holding
// an amount; a blank string and a null are the same as an absent key. Dates are read in the
// portal's DD-MM-YYYY and the other forms parse_date knows. The flags are read in any
// letter case: itcavl Y or T (ITC available) or N, itcelg of ISD documents Y or N, both
// taken as Y when absent; note types C or D; ISD document types ISDI or ISDC. A document
// without its number or date, a supplier without its GSTIN, and a key given twice are
// problems. An amendment without the number it amends is kept as a document that amends
// nothing, with a warning naming its path. Keys the reader has no use for are ignored,
// whatever their value, except an unknown section of `docdata`, which gives a warning: its
// documents would otherwise be lost without a word. The keys the portal writes beside the
// sections since the Invoice Management System (`itcrev`, `cpsumm`, `cpSummRej`,
// `isITCRevAmd`, `docRejdata`) are no unknown sections. The documents rejected in IMS
// (`data.docRejdata`) and those whose ITC is to be reversed (`docdata.itcrev`, sections
// b2b, b2ba, cdnr and cdnra) are read as the month's documents are, each into a list of
// their own, and summed up against their own summaries (`itcsumm.itcRejected`,
// `itcsumm.itcrev`). A document's `imsStatus` (A, R, P or N in any letter case) and `rsn`
// are kept; an IMS status of another value is left out with a warning.
//
// The reader never stops at the first problem: it reports each one to `Problems`, as
//
//   gstr2b.json: docdata.b2b[12].inv[3].dt: '31-02-2026' is not a date
//
// (the place as a path below `data`, array positions counted from 0), or with a line and
// byte column for text that is not JSON or not UTF-8:
//
//   gstr2b.json:3: column 17: not valid JSON: Missing a comma or '}' after an object member.
//
// The reader owns nothing of the text it is given: the statement holds copies. The portal's
// Excel download gives the same statement through portal_workbook.h.
#ifndef TAXMIRLON_FORMATS_GSTR2B_JSON_H_
#define TAXMIRLON_FORMATS_GSTR2B_JSON_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/files.h"
#include "formats/problems.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"

namespace taxmirlon::formats {

using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::Gstr2bEntry;
using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::Gstr2bSection;

// The amounts a document carries, as the totals below index them.
enum class Gstr2bHead : std::uint8_t { TaxableValue = 0, Igst, Cgst, Sgst, Cess };
inline constexpr std::size_t kGstr2bHeads = 5;
inline constexpr std::size_t kGstr2bSections = 10;  // one per Gstr2bSection value

// The key of `section` in the file: "b2b", "cdnra", "impgsez", ...
std::string_view section_key(Gstr2bSection section);
// The key of `head` in the file: "txval", "igst", "cgst", "sgst", "cess".
std::string_view head_key(Gstr2bHead head);

// The documents of one section as read.
struct Gstr2bSectionSums {
  std::uint64_t documents = 0;
  // Per head, the sum of the documents' amounts as written (a credit note counts as a
  // positive amount, as the file writes it), each amount rounded to whole paise first.
  std::array<std::int64_t, kGstr2bHeads> paise{};
};

// What the file's own summary (`itcsumm`) declares for one section: per head, the sum over
// every summary object named after the section (wherever it stands below `itcsumm`: ITC
// available or not, reverse charge or not, ...), each figure taken without its sign, in
// whole paise; nothing when no such object names the head. Amended bills of entry ("impga",
// "impgasez") count with their sections, "impg" and "impgsez", since the documents do not
// tell them apart.
struct Gstr2bDeclaredSums {
  std::array<std::optional<std::int64_t>, kGstr2bHeads> paise{};
};

// Which return a statement comes from. A GSTR-2A (gstr2a_json.h) becomes the same statement
// as a GSTR-2B, so that everything after the reader takes either.
enum class StatementKind : std::uint8_t {
  Gstr2b = 0,
  Gstr2a = 1,
};

// "GSTR-2B" or "GSTR-2A".
std::string_view statement_name(StatementKind kind);

struct Gstr2bStatement {
  StatementKind kind = StatementKind::Gstr2b;
  std::string file;    // the path as given, for messages
  std::string gstin;   // data.gstin: the recipient's GSTIN, as written
  std::string period;  // data.rtnprd: the return period, MMYYYY
  // Every document of every section, in the order of the file. Dates are ISO
  // ("2026-10-05"); a supplier's GSTIN and trade name are copied onto each of its documents
  // (imports under `impg` have neither). Credit notes keep the positive amounts the file
  // gives them, with `document_type` saying what they are.
  std::vector<Gstr2bEntry> entries;
  std::array<Gstr2bSectionSums, kGstr2bSections> read{};  // indexed by Gstr2bSection
  bool has_summary = false;                               // whether the file has `itcsumm`
  std::array<Gstr2bDeclaredSums, kGstr2bSections> declared{};
  // The documents the recipient rejected in the Invoice Management System (`docRejdata`,
  // in the sections of docdata), read as `entries` are; they give no credit. Their sums,
  // and what the summary of rejected ITC (`itcsumm.itcRejected`) declares of them.
  bool has_rejected = false;  // whether the file has `docRejdata`
  std::vector<Gstr2bEntry> rejected;
  std::array<Gstr2bSectionSums, kGstr2bSections> rejected_read{};
  std::array<Gstr2bDeclaredSums, kGstr2bSections> rejected_declared{};
  // The documents whose ITC is to be reversed (`docdata.itcrev`: b2b, b2ba, cdnr, cdnra),
  // read as `entries` are and never matched; their sums, and what `itcsumm.itcrev`
  // declares of them.
  bool has_reversals = false;  // whether the file has `docdata.itcrev`
  std::vector<Gstr2bEntry> reversals;
  std::array<Gstr2bSectionSums, kGstr2bSections> reversal_read{};
  std::array<Gstr2bDeclaredSums, kGstr2bSections> reversal_declared{};
  // What the caller should tell the user although the file was read: texts such as
  // "gstr2b.json: docdata.b2bx: unknown section; its documents were not read", each to be
  // written as "Warning: TEXT".
  std::vector<std::string> warnings;
};

// Reads one GSTR-2B download. Returns the statement, or nothing when it reported at least
// one problem to `problems` (which may hold problems of other files already). A leading
// UTF-8 byte-order mark is skipped. `file` names the file in messages. The text is copied
// first (the parse needs NUL bytes after it); the InputFile form below reads in place.
std::optional<Gstr2bStatement> read_gstr2b(std::string_view text, std::string_view file,
                                           Problems& problems);

// The same for the download `input` holds, named by its path. Lets the pages of the file go
// once they are read (InputFile::release_before), so that a large download costs a window of
// its size in memory besides the statement, not all of it.
std::optional<Gstr2bStatement> read_gstr2b(const InputFile& input, Problems& problems);

namespace detail {

// `read_gstr2b` with RapidJSON checking the UTF-8 of every string itself, as a read does
// after a quick parse that did not go through cleanly. The statement and problems are always
// those of `read_gstr2b`; exposed so that tests can hold the two to that.
std::optional<Gstr2bStatement> read_gstr2b_checked(std::string_view text, std::string_view file,
                                                   Problems& problems);

}  // namespace detail

// Reads one download as `read_gstr2b` does, in parts at once: the text is cut at fixed places
// into about `parts` equal parts, each after the first beginning at a supplier of
// docdata.b2b where a guess at the text finds one. The thread that calls `read` reads the
// first part; any thread that calls `help` reads one of the others that no thread has taken
// yet; when the first part comes to where the second begins, its thread reads those still
// left itself, waits for those being read, and goes on after the last. The statement is
// put together from all the parts in the order of the text.
//
// The statement and problems are exactly those of `read_gstr2b`: a text smaller than
// `smallest_split`, a guess the parse does not confirm, and any problem in any part (the
// parts stop at their first) have the text read whole, or again as one, for the problems of a
// serial read in their order. Correctness never depends on the guess; a wrong one costs time.
class Gstr2bSplitRead {
 public:
  // Smaller texts are read whole: more threads would not pay for themselves.
  static constexpr std::size_t kSmallestSplit = std::size_t{8} << 20;

  // REQUIRES: `input` outlives this object. With `parts` below 2, the text is read whole.
  Gstr2bSplitRead(const InputFile& input, std::size_t parts,
                  std::size_t smallest_split = kSmallestSplit);
  // The same for a copy of a text of the caller's, named `file` in messages, which outlives
  // this object.
  Gstr2bSplitRead(std::string_view text, std::string_view file, std::size_t parts,
                  std::size_t smallest_split = kSmallestSplit);
  Gstr2bSplitRead(const Gstr2bSplitRead&) = delete;
  Gstr2bSplitRead& operator=(const Gstr2bSplitRead&) = delete;
  ~Gstr2bSplitRead();

  // Reads one part that no thread has taken yet, the last in the text first; false, at once,
  // when there was none (all taken, or `read` has finished). Any thread, any number of times.
  // REQUIRES: this object outlives the call.
  bool help();

  // The statement, or nothing when it reported at least one problem to `problems`, as
  // `read_gstr2b`. Returns only when no thread is reading a part any more. Call once.
  std::optional<Gstr2bStatement> read(Problems& problems);

  // How many parts the text was cut into besides the first (0: it is read whole).
  std::size_t tail_parts() const;
  // How many parts the statement `read` gave was put together from: 1 for a read of the whole.
  std::size_t parts() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Compares each statement's own summary with the documents read, section by section and
// head by head, to the paisa, both sums taken without their sign. A summary may describe its file
// alone or, when a large return comes as several files, the whole return: it agrees when it matches
// either the documents of its file or those of all `statements` together. Returns one text per
// figure that agrees with neither, for the caller to write as "Warning: TEXT", e.g.
//   "gstr2b.json: the file's summary (itcsumm) gives b2b igst 1180.00 but its documents add
//    up to 1000.00"
// (one line; with several files, "(all 3 files: 2000.00)" follows). A statement without a
// summary gives none. Each set of documents is held to its own summary: the rejected
// documents to `itcRejected` ("the file's summary of rejected ITC (itcsumm.itcRejected) gives
// ... but its rejected documents (docRejdata) add up to ..."), those to reverse to `itcrev`
// ("the file's summary of ITC to reverse (itcsumm.itcrev) gives ... but its documents to
// reverse (docdata.itcrev) add up to ..."), each only when the file has that set's key: a
// file without its documents says nothing of them.
std::vector<std::string> check_declared_totals(std::span<const Gstr2bStatement> statements);

// Checks that the statements of one run are one return: the same recipient GSTIN (blanks at
// either end and ASCII letter case aside) and the same period as the first. Reports each one
// that differs, naming both files and both values (by the keys of the first's kind: gstin and
// rtnprd, or gstin and fp), and returns false if any did.
bool check_same_return(std::span<const Gstr2bStatement> statements, Problems& problems);

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_GSTR2B_JSON_H_
