// The invoice laid out for a receipt printer (32, 42 or 48 columns): the job's
// bytes, from the printer's set-up to the cut.
#pragma once

#include <cstdint>
#include <string>

#include "records/sale.h"

namespace kv {

// The shop's texts a receipt carries: the three heading lines and the
// invoice message.
struct ReceiptShopTexts {
  std::string shopLine1;
  std::string shopLine2;
  std::string shopLine3;
  std::string invoiceMessage;
};

// The start column of a text centred on a line of `width`: (width - length)
// / 2 + 1, an exact half going to the even neighbour, never below 1.
int receiptCentredColumn(int length, int width);

// The receipt of a sale as one print job of `width` columns: ESC @ and
// ESC t 0; the shop's lines centred (the first in double height); the
// invoice number and the sale date; the customer's name and home phone,
// address and city line; a rule; the column heading; each item (its
// description, under it the quantity, the unit price and the line total); a
// rule; the totals with their labels; the invoice message; the signature
// line; the feed past the cutter and the cut. Lines end in CR LF and none is
// longer than the width: a text is cut to it, and an amount (laid out by the
// invoice's masks, so it never loses a digit) that does not fit beside its
// label goes on the next line, one wider than the paper across lines.
std::string receiptJob(const Sale& sale,
                       std::int16_t invoiceNumber,
                       int width,
                       const ReceiptShopTexts& shop);

}  // namespace kv
