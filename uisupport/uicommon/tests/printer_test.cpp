#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "uicommon/qxm_geometry.h"

using namespace QXMFCCommon;

namespace {

class FakePrinters : public fpwin32::PrinterSource {
public:
  std::vector<fpwin32::PrinterDestination> destinations() const override {
    fpwin32::PrinterDestination pdf;
    pdf.name = u"PDF";
    pdf.driver = u"Generic CUPS-PDF Printer";
    pdf.port = u"cups-pdf:/";
    pdf.isDefault = true;
    fpwin32::PrinterDestination office;
    office.name = u"事務所のプリンタ";
    office.driver = u"Laser";
    office.port = u"ipp://printer.local/ipp/print";
    office.paperSize = DMPAPER_B5;
    office.orientation = DMORIENT_LANDSCAPE;
    office.copies = 2;
    return {pdf, office};
  }
};

class Printers : public ::testing::Test {
protected:
  void SetUp() override { fpwin32::SetPrinterSource(&fake_); }
  void TearDown() override { fpwin32::SetPrinterSource(nullptr); }
  FakePrinters fake_;
};

std::u16string at(const char16_t* block, WORD offset) { return std::u16string(block + offset); }

}  // namespace

TEST_F(Printers, GetDevmode) {
  DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(0x1);
  EXPECT_EQ(qxm_GetDevmode(nullptr, &dm), -9422);
  EXPECT_EQ(dm, reinterpret_cast<DEVMODEW*>(0x1));  // untouched
  EXPECT_EQ(qxm_GetDevmode(u"PDF", nullptr), -9422);
  EXPECT_EQ(qxm_GetDevmode(u"No such printer", &dm), -9423);
  EXPECT_EQ(dm, nullptr);
  ASSERT_EQ(qxm_GetDevmode(u"事務所のプリンタ", &dm), 0);
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(std::u16string(dm->dmDeviceName), u"事務所のプリンタ");
  EXPECT_EQ(dm->dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_B5);
  EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(dm->dmCopies, 2);
  std::free(dm);
}

TEST_F(Printers, GetPrinterDeviceLaysOutDevnames) {
  HGLOBAL names = nullptr, mode = nullptr;
  EXPECT_EQ(qxm_GetPrinterDevice(u"PDF", nullptr, &mode), 0);
  EXPECT_EQ(qxm_GetPrinterDevice(u"PDF", &names, nullptr), 0);
  EXPECT_EQ(qxm_GetPrinterDevice(u"Missing", &names, &mode), 0);
  EXPECT_EQ(names, nullptr);
  ASSERT_EQ(qxm_GetPrinterDevice(u"pdf", &names, &mode), 1);  // names compare without case
  const std::u16string driver = u"Generic CUPS-PDF Printer", device = u"PDF", port = u"cups-pdf:/";
  EXPECT_EQ(GlobalSize(names), 8 + 2 * (driver.size() + device.size() + port.size() + 3));
  const auto* dn = static_cast<const DEVNAMES*>(GlobalLock(names));
  const auto* text = reinterpret_cast<const char16_t*>(dn);
  EXPECT_EQ(dn->wDriverOffset, 4);
  EXPECT_EQ(dn->wDeviceOffset, 4 + driver.size() + 1);
  EXPECT_EQ(dn->wOutputOffset, dn->wDeviceOffset + device.size() + 1);
  EXPECT_EQ(dn->wDefault, 0);
  EXPECT_EQ(at(text, dn->wDriverOffset), driver);
  EXPECT_EQ(at(text, dn->wDeviceOffset), device);
  EXPECT_EQ(at(text, dn->wOutputOffset), port);
  EXPECT_EQ(text[GlobalSize(names) / 2 - 1], 0);
  GlobalUnlock(names);
  const auto* dm = static_cast<const DEVMODEW*>(GlobalLock(mode));
  EXPECT_EQ(GlobalSize(mode), size_t(dm->dmSize) + dm->dmDriverExtra);
  EXPECT_EQ(std::u16string(dm->dmDeviceName), u"PDF");
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_A4);
  GlobalUnlock(mode);
  EXPECT_EQ(GlobalFree(names), nullptr);
  EXPECT_EQ(GlobalFree(mode), nullptr);
}

TEST_F(Printers, SpoolerCalls) {
  HANDLE h = nullptr;
  std::u16string name = u"PDF";
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_GT(needed, sizeof(PRINTER_INFO_2W) + sizeof(DEVMODEW));
  EXPECT_FALSE(GetPrinterW(h, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0), LONG(sizeof(DEVMODEW)));
  DEVMODEW in{}, out{};
  in.dmSize = sizeof in;
  in.dmFields = DM_COPIES;
  in.dmCopies = 7;
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, name.data(), &out, &in, DM_OUT_BUFFER | DM_IN_BUFFER), 1);
  EXPECT_EQ(out.dmCopies, 7);
  EXPECT_TRUE(ClosePrinter(h));
  name = u"none";
  EXPECT_FALSE(OpenPrinterW(name.data(), &h, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
}
