// References as banks write them. A bank files a UPI credit under "UPI/123456", a transfer
// under "NEFT/789012", a cheque under "CHQ 000452" and an IMPS payment under
// "IMPS-P2A-123456", while the books carry the number alone ("123456", "452"), or the
// other way round. `channel_reference` says what such a reference stands for, so that the
// two can be paired.
//
// Pure functions over text: nothing is printed, counted or rejected.
#ifndef POS_INVOICING_ENGINE_BOOKS_BANK_REFERENCE_H_
#define POS_INVOICING_ENGINE_BOOKS_BANK_REFERENCE_H_

#include <string_view>

namespace pos_invoicing_engine::books {

// A reference without the zeros banks pad numbers with: a reference made only of the
// digits 0-9 loses its leading zeros ("000123" is "123", "000" is "0"); any other is as
// given. The result views `reference`.
std::string_view unpadded_reference(std::string_view reference);

struct ChannelReference {
  std::string_view key;   // what the reference stands for; views the text given
  bool prefixed = false;  // it began with a channel's prefix
};

// What a reference stands for once a payment channel's prefix is dropped.
//
// A channel's prefix is one of the words UPI, NEFT, RTGS, IMPS, CHQ, CHEQUE, CLG, NACH,
// ACH and ECS, in any ASCII letter case, followed by one or more separators ('/', '-',
// ':', blank). What follows falls into parts at the separators; the key is the last part
// made only of digits, without its zero padding ("IMPS-P2A-123456" is "123456",
// "UPI/000123/ACME" is "123"), or, with no such part, all that follows the separators
// ("NEFT/HDFCN5202610" is "HDFCN5202610"). A reference with no such prefix, or with
// nothing after it, is its `unpadded_reference`, not prefixed: "ACH0042" and "CHQ" are
// references of their own.
ChannelReference channel_reference(std::string_view reference);

}  // namespace pos_invoicing_engine::books

#endif  // POS_INVOICING_ENGINE_BOOKS_BANK_REFERENCE_H_
