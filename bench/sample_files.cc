#include "bench/sample_files.h"

#include <fmt/format.h>

#include <iterator>
#include <string_view>

#include "pos_invoicing_engine/returns/gstin.h"

namespace taxmirlon::bench {
namespace {

namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;

// `text` as a JSON string: the generator's numbers and GSTINs carry the odd characters of
// real registers.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// `text` as a CSV field, quoted.
void append_csv_text(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string rupees(long paise) {
  return std::to_string(paise / 100) + "." + std::to_string(paise % 100 / 10) +
         std::to_string(paise % 10);
}

}  // namespace

std::string gstr2b_download_of(std::span<const reconciler::Gstr2bEntry> lines, bool items) {
  std::string text =
      R"({"chksum":"0","data":{"gstin":"07AAAAA0000A1Z5","rtnprd":"102026","version":"1.0",)"
      R"("itcsumm":{},"docdata":{"b2b":[)";
  auto out = std::back_inserter(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const reconciler::Gstr2bEntry& e = lines[i];
    const bool first_of_supplier = i == 0 || lines[i - 1].supplier_gstin != e.supplier_gstin;
    if (first_of_supplier) {
      if (i > 0) text += "]},";
      fmt::format_to(out, R"({{"ctin":{},"trdnm":"SUPPLIER","supprd":"102026","inv":[)",
                     json_string(e.supplier_gstin));
    } else {
      text += ',';
    }
    // The generator's dates are ISO; the portal writes DD-MM-YYYY.
    const std::string& d = e.invoice_date;
    fmt::format_to(out,
                   R"({{"inum":{},"dt":"{}-{}-{}","val":{:.2f},"typ":"R","pos":"07","rev":"N",)"
                   R"("itcavl":"Y","rsn":"","diffprcnt":1,)",
                   json_string(e.invoice_number), d.substr(8, 2), d.substr(5, 2), d.substr(0, 4),
                   e.taxable_value + e.igst + e.cgst + e.sgst);
    if (items) text += R"("items":[{"num":1801,"rt":18,)";
    fmt::format_to(out, R"("txval":{:.2f})", e.taxable_value);
    if (e.igst != 0) fmt::format_to(out, R"(,"igst":{:.2f})", e.igst);
    if (e.cgst != 0) fmt::format_to(out, R"(,"cgst":{:.2f})", e.cgst);
    if (e.sgst != 0) fmt::format_to(out, R"(,"sgst":{:.2f})", e.sgst);
    text += R"(,"cess":0})";
    if (items) text += "]}";
  }
  if (!lines.empty()) text += "]}";
  text += "]}}}";
  return text;
}

std::string gstr2a_download_of(std::span<const reconciler::Gstr2bEntry> lines) {
  std::string text = R"({"gstin":"07AAAAA0000A1Z5","fp":"102026","b2b":[)";
  auto out = std::back_inserter(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const reconciler::Gstr2bEntry& e = lines[i];
    const bool first_of_supplier = i == 0 || lines[i - 1].supplier_gstin != e.supplier_gstin;
    if (first_of_supplier) {
      if (i > 0) text += "]},";
      fmt::format_to(out,
                     R"({{"ctin":{},"cfs":"Y","cfs3b":"Y","flprdr1":"Oct-26",)"
                     R"("fldtr1":"11-11-2026","dtcancel":"","inv":[)",
                     json_string(e.supplier_gstin));
    } else {
      text += ',';
    }
    const std::string& d = e.invoice_date;
    fmt::format_to(out,
                   R"({{"chksum":"0","inum":{},"idt":"{}-{}-{}","val":{:.2f},"pos":"07",)"
                   R"("rchrg":"N","inv_typ":"R","itms":[{{"num":1801,"itm_det":{{"rt":18,)"
                   R"("txval":{:.2f},"iamt":{:.2f},"camt":{:.2f},"samt":{:.2f},"csamt":0}}}}]}})",
                   json_string(e.invoice_number), d.substr(8, 2), d.substr(5, 2), d.substr(0, 4),
                   e.taxable_value + e.igst + e.cgst + e.sgst, e.taxable_value, e.igst, e.cgst,
                   e.sgst);
  }
  if (!lines.empty()) text += "]}";
  text += "]}";
  return text;
}

std::string purchase_register_csv_of(std::span<const reconciler::PurchaseRegisterEntry> entries) {
  std::string text =
      "supplier_gstin,invoice_number,invoice_date,voucher_number,taxable_value,igst,cgst,sgst\n";
  auto out = std::back_inserter(text);
  for (const reconciler::PurchaseRegisterEntry& e : entries) {
    append_csv_text(text, e.supplier_gstin);
    text += ',';
    append_csv_text(text, e.invoice_number);
    fmt::format_to(out, ",{},", e.invoice_date);
    append_csv_text(text, e.voucher_number);
    fmt::format_to(out, ",{:.2f},{:.2f},{:.2f},{:.2f}\n", e.taxable_value, e.igst, e.cgst, e.sgst);
  }
  return text;
}

BankBooks bank_books_of(long n) {
  BankBooks books;
  std::string& statement = books.statement;
  std::string& book = books.cash_book;
  statement = "Date,Narration,Chq./Ref.No.,Value Dt,Withdrawal Amt.,Deposit Amt.,Closing Balance\n";
  book = "date,description,reference,voucher_number,payment,receipt,balance\n";
  // Opening balances large enough that no running balance turns negative.
  long bank_paise = 100000000000;
  long book_paise = 100000000000;
  for (long i = 0; i < n; ++i) {
    const std::string day = std::to_string(10 + (i * 18) / n);
    const long amount = 1000 + (i * 7919) % 500000;
    const long kind = i % 50;
    const bool receipt = kind == 1 || i % 3 == 0;
    const std::string ref = (kind == 0   ? "CHQ"
                             : kind == 1 ? "DEP"
                                         : "REF") +
                            std::to_string(1000000 + i);
    book_paise += receipt ? amount : -amount;
    book += day + "/10/2026,Booking " + std::to_string(i) + "," + ref + ",V-" + std::to_string(i) +
            "," + (receipt ? "" : rupees(amount)) + "," + (receipt ? rupees(amount) : "") + "," +
            rupees(book_paise) + "\n";

    std::string narration = receipt ? "NEFT CR PARTY" : "NEFT DR PARTY";
    std::string bank_ref = ref;
    long bank_amount = amount;
    if (kind == 0) {
      narration = "SMS CHARGES";
      bank_ref.clear();
      bank_amount = 1770;
    } else if (kind == 1) {
      narration = "NEFT CR UNKNOWN";
      bank_ref = std::string("N").append(std::to_string(i));
    } else if (i % 5 == 2) {
      narration = (receipt ? "NEFT CR " : "NEFT DR ") + ref;
      bank_ref.clear();
    }
    const bool deposit = kind == 0 ? false : receipt;
    bank_paise += deposit ? bank_amount : -bank_amount;
    statement += day + "/10/26," + narration + "," + bank_ref + "," + day + "/10/26," +
                 (deposit ? "" : rupees(bank_amount)) + "," + (deposit ? rupees(bank_amount) : "") +
                 "," + rupees(bank_paise) + "\n";
  }
  return books;
}

std::string sales_register_csv(std::int64_t size) {
  namespace returns = pos_invoicing_engine::returns;
  static constexpr const char* kPlaces[] = {"07", "09", "27", "29"};
  static constexpr double kRates[] = {5, 12, 18, 28, 18, 18};
  std::string text =
      "customer_gstin,place_of_supply,invoice_number,invoice_date,document_type,hsn,uqc,"
      "quantity,rate,taxable_value,igst,cgst,sgst,cess\n";
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  const auto next = [&state](std::uint64_t bound) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % bound;
  };
  std::int64_t lines = 0;
  for (std::int64_t document = 1; lines < size; ++document) {
    const std::string place = kPlaces[next(4)];
    std::string gstin;
    if (next(5) < 2) {
      const std::string first = fmt::format("{}AABCT{:04}K1Z", place, next(500));
      gstin = first + *returns::gstin_check_character(first);
    }
    const bool note = next(20) == 0;
    const std::string number = fmt::format("{}-{}", note ? "CN" : "INV", document);
    const std::uint64_t count = 1 + next(4);
    for (std::uint64_t i = 0; i < count && lines < size; ++i, ++lines) {
      const double rate = kRates[next(6)];
      const double taxable = static_cast<double>(100 + next(500000)) / 100.0 * 10.0;
      const double tax = static_cast<double>(static_cast<std::int64_t>(taxable * rate)) / 100.0;
      const bool inter = place != "07";
      fmt::format_to(std::back_inserter(text), "{},{},{},{}-10-2026,{},8471,NOS,1,{},{:.2f},",
                     gstin, place, number, 1 + document % 28, note ? "credit_note" : "", rate,
                     taxable);
      if (inter) {
        fmt::format_to(std::back_inserter(text), "{:.2f},,,\n", tax);
      } else {
        fmt::format_to(std::back_inserter(text), ",{:.2f},{:.2f},\n", tax / 2, tax / 2);
      }
    }
  }
  return text;
}

}  // namespace taxmirlon::bench
