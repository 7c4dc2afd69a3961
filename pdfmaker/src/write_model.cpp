#include "write_model.h"

namespace {

struct ItemWriter {
  C_Pdf& pdf;
  int32_t operator()(const PDFType<0>& v) const { return pdf.putInt(v.value); }
  int32_t operator()(const PDFType<2>& v) const { return pdf.putReal(v.value); }
  int32_t operator()(const PDFType<3>& v) const { return pdf.putRef(v.value); }
  int32_t operator()(const PDFType<4>& v) const { return pdf.putName(v.value); }
  int32_t operator()(const PDFType<5>& v) const { return pdf.putEncryptedLiteral(v.value); }
  int32_t operator()(const PDFType<8>& v) const { return pdf.putBool(v.value); }
  int32_t operator()(const PDFType<10>& v) const {
    if (v.value.empty()) return 0;
    if (int32_t e = pdf.putName("Next")) return e;
    if (v.value.size() == 1) return pdf.putRef(v.value.front());
    return pdf.putRefArray(v.value);
  }
  int32_t operator()(const PDFType<11>& v) const {
    return pdf.putTextEntry(v.value, v.key.c_str(), 'r');
  }
  int32_t operator()(const PF_DestTD& d) const { return pdf.writeDestArray(d); }
};

}  // namespace

int32_t WriteModel::write() const {
  int32_t first = writeOpening();
  for (const Item& item : items_) {
    int32_t e = std::visit(ItemWriter{pdf_}, item);
    if (!first) first = e;
  }
  int32_t e = writeClosing();
  return first ? first : e;
}
