#include "register/receipt.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "numbers/format.h"
#include "shop/shop_printers.h"

namespace kv {

namespace {

// The fields of the invoice's masks that the amounts are laid out in: a
// line's cost (and its unit price), the total sales and the total in the
// dollar field of nine places, the taxes in that of eight, the quantity in
// three.
constexpr std::string_view kAmountMask = "$##,###.##";
constexpr std::string_view kTaxesMask = "$#,###.##";
constexpr std::string_view kQuantityMask = "###";
// Double height on (ESC ! 16) and back to the normal print mode (ESC ! 0).
constexpr std::string_view kDoubleHeight{"\x1b!\x10", 3};
constexpr std::string_view kNormalPrint{"\x1b!\x00", 3};
constexpr std::string_view kSignatureLine = "SIGNATURE:________________________________";

// An amount laid out by one of the masks, each read once.
std::string amountText(std::string_view mask, double value) {
  static const ParsedMask amount(kAmountMask), taxes(kTaxesMask), quantity(kQuantityMask);
  const ParsedMask& parsed = mask == kAmountMask ? amount : mask == kTaxesMask ? taxes : quantity;
  std::string text;
  parsed.appendTo(text, {value});
  return text;
}

// A text as it may go to the printer: a control character (which the
// printer would take for a command) goes out as a blank, as on every printout.
std::string printable(std::string_view text) {
  std::string out(text);
  blankControlCharacters(out);
  return out;
}

// The receipt's lines as they are made, each at most `width` columns.
class ReceiptLines {
 public:
  explicit ReceiptLines(int width) : width_(static_cast<std::size_t>(width)) {
    bytes_.reserve(2048);  // a receipt of nine items, made without growing
    bytes_.append(kReceiptJobStart);
  }

  std::size_t width() const { return width_; }
  // A text made printable and cut to the width.
  std::string fitted(std::string_view text) const {
    return printable(text.substr(0, std::min(text.size(), width_)));
  }
  // One line of a text no longer than the width.
  void line(std::string_view text) {
    bytes_.append(text);
    bytes_.append("\r\n");
  }
  void emptyLine() { line({}); }
  void rule() { line(std::string(width_, '-')); }
  // A text cut to the width and centred; in double height when asked.
  void centred(std::string_view text, bool doubleHeight = false) {
    std::string cut = fitted(text);
    if (cut.empty()) {
      emptyLine();
      return;
    }
    int column = receiptCentredColumn(static_cast<int>(cut.size()), static_cast<int>(width_));
    if (doubleHeight)
      bytes_.append(kDoubleHeight);
    bytes_.append(static_cast<std::size_t>(column - 1), ' ');
    bytes_.append(cut);
    if (doubleHeight)
      bytes_.append(kNormalPrint);
    bytes_.append("\r\n");
  }
  // A text (already printable) ending at the last column; one wider than
  // the paper is printed whole across lines, the last of them full.
  void rightAligned(std::string_view text) {
    if (text.empty()) {
      emptyLine();
      return;
    }
    std::size_t first = text.size() % width_;
    if (first == 0)
      first = width_;
    line(std::string(width_ - first, ' ') + std::string(text.substr(0, first)));
    for (std::size_t at = first; at < text.size(); at += width_)
      line(text.substr(at, width_));
  }
  // A text at the left (cut to the width) and another at the right of the
  // same line, a blank at least between them; the right one on the next
  // line when they do not fit together.
  void leftAndRight(std::string_view left, std::string_view right) {
    std::string start = fitted(left);
    if (right.empty()) {
      line(start);
      return;
    }
    if (start.size() + 1 + right.size() <= width_) {
      line(start + std::string(width_ - start.size() - right.size(), ' ') + std::string(right));
      return;
    }
    line(start);
    rightAligned(right);
  }
  // Texts right-aligned on as few lines as they fit, a blank between two on
  // a line, in their order; one wider than the paper across lines of its own.
  void rightAlignedRun(const std::vector<std::string>& texts) {
    std::string current;
    for (const std::string& text : texts) {
      if (!current.empty() && current.size() + 1 + text.size() <= width_) {
        current += ' ';
        current += text;
        continue;
      }
      if (!current.empty())
        rightAligned(current);
      current = text;
    }
    if (!current.empty())
      rightAligned(current);
  }
  // The bytes of the job, with the feed past the cutter and the cut.
  std::string finish() {
    bytes_.append(kReceiptJobEnd);
    return std::move(bytes_);
  }

 private:
  std::size_t width_;
  std::string bytes_;
};

// The customer's name and home phone, address, and city, state and zip.
void customerLines(ReceiptLines& out, const Customer& customer) {
  out.leftAndRight(customer.name, out.fitted(customer.homePhone));
  out.line(out.fitted(customer.address));
  if (customer.city.empty() && customer.state.empty() && customer.zip.empty()) {
    out.emptyLine();
    return;
  }
  std::string place = customer.city + ", " + customer.state;
  std::string whole = place + "   " + customer.zip;
  if (whole.size() <= out.width()) {
    out.line(printable(whole));
    return;
  }
  out.line(out.fitted(place));
  out.line(out.fitted(customer.zip));
}

// The heading of the item columns: the description's line, then the
// quantity, price and cost over the amounts of the line under it.
void itemHeading(ReceiptLines& out) {
  out.line(out.fitted("Description"));
  out.rightAlignedRun({"Qty  ", "     Price", "      Cost"});
}

void itemLines(ReceiptLines& out, const LineSlot& slot) {
  out.line(out.fitted(slot.description));
  out.rightAlignedRun({amountText(kQuantityMask, slot.quantity) + " x",
                       amountText(kAmountMask, slot.price), amountText(kAmountMask, slot.lineTotal)});
}

}  // namespace

int receiptCentredColumn(int length, int width) {
  int twice = width - length + 2;  // twice the exact column
  if (twice < 2)
    return 1;
  int column = twice / 2;
  if (twice % 2 != 0 && column % 2 != 0)
    ++column;
  return column;
}

std::string receiptJob(const Sale& sale,
                       std::int16_t invoiceNumber,
                       int width,
                       const ReceiptShopTexts& shop) {
  ReceiptLines out(width);
  out.centred(shop.shopLine1, true);
  out.centred(shop.shopLine2);
  out.centred(shop.shopLine3);
  out.emptyLine();
  out.leftAndRight("INVOICE: " + plainForm(invoiceNumber), out.fitted(sale.saleDate));
  customerLines(out, sale.customer);
  out.rule();
  itemHeading(out);
  for (int n = 1; n <= kLineSlotCount; ++n)
    if (sale.lineSlots[n].price != 0)
      itemLines(out, sale.lineSlots[n]);
  out.rule();
  out.leftAndRight("Total Sales:", amountText(kAmountMask, sale.totals.totalSales));
  out.leftAndRight("Taxes:", amountText(kTaxesMask, sale.totals.taxes));
  out.leftAndRight("Total:", amountText(kAmountMask, sale.totals.total));
  out.emptyLine();
  out.centred(shop.invoiceMessage);
  out.emptyLine();
  out.line(out.fitted(kSignatureLine));
  return out.finish();
}

}  // namespace kv
