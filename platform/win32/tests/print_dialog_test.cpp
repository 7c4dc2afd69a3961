// The print dialog: the default printer's blocks in its return-default mode,
// the window side's handler otherwise, and the DEVNAMES layout.
#include <gtest/gtest.h>

#include <cstring>

#include "win32/commdlg.h"

namespace print_dialog_test {

struct Two : fpwin32::PrinterSource {
  bool withDefault = true;
  std::vector<fpwin32::PrinterDestination> destinations() const override {
    fpwin32::PrinterDestination a, b;
    a.name = u"Front";
    b.name = u"Back Office";
    b.driver = u"Laser 9";
    b.port = u"ipp://back/ipp";
    b.isDefault = withDefault;
    b.copies = 2;
    b.paperSize = DMPAPER_A3;
    return {a, b};
  }
};

struct PrintDialog : ::testing::Test {
  void SetUp() override { fpwin32::SetPrinterSource(&printers); }
  void TearDown() override {
    fpwin32::SetPrinterSource(nullptr);
    fpwin32::SetPrintDialogHandler(nullptr);
  }
  Two printers;
};

std::u16string stringAt(HGLOBAL names, WORD offset) {
  const auto* p = static_cast<const char16_t*>(GlobalLock(names));
  std::u16string s(p + offset);
  GlobalUnlock(names);
  return s;
}

TEST_F(PrintDialog, ReturnDefault) {
  PRINTDLGW pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
  ASSERT_TRUE(PrintDlgW(&pd));
  EXPECT_EQ(pd.hDC, nullptr);
  EXPECT_EQ(fpwin32::DevNamesDevice(pd.hDevNames), u"Back Office");
  DEVNAMES names;
  std::memcpy(&names, GlobalLock(pd.hDevNames), sizeof names);
  GlobalUnlock(pd.hDevNames);
  EXPECT_EQ(names.wDeviceOffset, 4);
  EXPECT_EQ(stringAt(pd.hDevNames, names.wDriverOffset), u"Laser 9");
  EXPECT_EQ(stringAt(pd.hDevNames, names.wOutputOffset), u"ipp://back/ipp");
  const auto* dm = static_cast<const DEVMODEW*>(GlobalLock(pd.hDevMode));
  EXPECT_EQ(std::u16string(dm->dmDeviceName), u"Back Office");
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_A3);
  GlobalUnlock(pd.hDevMode);
  EXPECT_EQ(pd.nCopies, 2);
  // Blocks given in this mode are refused, and so is a wrong record size.
  EXPECT_FALSE(PrintDlgW(&pd));
  EXPECT_EQ(CommDlgExtendedError(), PDERR_RETDEFFAILURE);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
  PRINTDLGW small{};
  small.lStructSize = sizeof small - 1;
  small.Flags = PD_RETURNDEFAULT;
  EXPECT_FALSE(PrintDlgW(&small));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
  // No default printer.
  printers.withDefault = false;
  PRINTDLGW none{};
  none.lStructSize = sizeof none;
  none.Flags = PD_RETURNDEFAULT;
  EXPECT_FALSE(PrintDlgW(&none));
  EXPECT_EQ(CommDlgExtendedError(), PDERR_NODEFAULTPRN);
  EXPECT_EQ(none.hDevMode, nullptr);
}

TEST_F(PrintDialog, HandlerOrCancel) {
  PRINTDLGW pd{};
  pd.lStructSize = sizeof pd;
  pd.hDevNames = fpwin32::MakeDevNames(u"Front");
  EXPECT_FALSE(PrintDlgW(&pd));  // no dialog here: cancelled
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  fpwin32::SetPrintDialogHandler([](PRINTDLGW* record) -> BOOL {
    if (fpwin32::DevNamesDevice(record->hDevNames) != u"Front") return 0;
    GlobalFree(record->hDevNames);
    record->hDevNames = fpwin32::MakeDevNames(u"Back Office");
    record->nCopies = 4;
    return 1;
  });
  ASSERT_TRUE(PrintDlgW(&pd));
  EXPECT_EQ(fpwin32::DevNamesDevice(pd.hDevNames), u"Back Office");
  EXPECT_EQ(pd.nCopies, 4);
  GlobalFree(pd.hDevNames);
  // A block too small for its offsets holds no name.
  HGLOBAL bad = GlobalAlloc(GHND, 10);
  auto* p = static_cast<WORD*>(GlobalLock(bad));
  p[1] = 40;
  GlobalUnlock(bad);
  EXPECT_EQ(fpwin32::DevNamesDevice(bad), u"");
  GlobalFree(bad);
  EXPECT_EQ(fpwin32::DevNamesDevice(nullptr), u"");
}

}  // namespace print_dialog_test
