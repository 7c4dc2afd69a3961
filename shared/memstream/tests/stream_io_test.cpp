#include "memstream/memstream.h"
#include "memstream/stream_io.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

TEST(StreamFunctions, ReadWriteSeekAndTell) {
  std::unique_ptr<memstream::QXMemStream> s(QXMemStream_Create(16));
  const char text[] = "abcdefghijklmnopqrstuvwxyz";
  EXPECT_EQ(Pdf_WriteBlock(text, 2, 13, s.get()), 26u);
  EXPECT_EQ(Pdf_TellOutputStream(s.get()), 26);
  EXPECT_EQ(Pdf_FlushStream(s.get()), 0);

  char buf[32] = {};
  EXPECT_EQ(Pdf_ReadInputStream(buf, 1, 4, s.get()), 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(Pdf_TellInputStream(s.get()), 4);
  EXPECT_EQ(Pdf_SeekInputStream(s.get(), -3, 2), 0);
  EXPECT_EQ(Pdf_ReadInputStream(buf, 1, 10, s.get()), 3u);  // short read at the end
  EXPECT_EQ(std::string(buf, 3), "xyz");
  EXPECT_EQ(Pdf_ReadInputStream(buf, 1, 10, s.get()), 0u);  // end of file already set
  EXPECT_EQ(Pdf_TellInputStream(s.get()), -1);

  // A seek clears the end-of-file state and reading goes on.
  EXPECT_EQ(Pdf_SeekInputStream(s.get(), 5, 0), 0);
  EXPECT_EQ(Pdf_SeekInputStream(s.get(), 2, 1), 0);
  EXPECT_EQ(Pdf_ReadInputStream(buf, 2, 1, s.get()), 2u);
  EXPECT_EQ(std::string(buf, 2), "hi");

  EXPECT_EQ(Pdf_SeekOutputStream(s.get(), 1, 0), 0);
  EXPECT_EQ(Pdf_WriteBlock("B", 1, 1, s.get()), 1u);
  EXPECT_EQ(Pdf_SeekInputStream(s.get(), 0, 0), 0);
  EXPECT_EQ(Pdf_ReadInputStream(buf, 1, 3, s.get()), 3u);
  EXPECT_EQ(std::string(buf, 3), "aBc");
  EXPECT_EQ(Pdf_IsStreamBad(s.get()), 0);
}

TEST(StreamFunctions, BadOriginAndFailedSeeksAreReported) {
  std::unique_ptr<memstream::QXMemStream> s(QXMemStream_CreateDefault());
  Pdf_WriteBlock("0123456789", 1, 10, s.get());
  Pdf_SeekInputStream(s.get(), 6, 0);
  EXPECT_EQ(Pdf_SeekInputStream(s.get(), 1, 3), 1);
  EXPECT_EQ(Pdf_TellInputStream(s.get()), 6);  // untouched
  EXPECT_EQ(Pdf_SeekOutputStream(s.get(), 1, -1), 1);
  EXPECT_EQ(Pdf_SeekInputStream(s.get(), 11, 0), 1);  // beyond the size
  EXPECT_EQ(Pdf_SeekInputStream(s.get(), -1, 0), 1);
}

TEST(StreamFunctions, FailedWriteIsNotReportedAsWritten) {
  std::ostringstream os;
  os.setstate(std::ios_base::badbit);
  EXPECT_EQ(Pdf_WriteBlock("abc", 1, 3, &os), 0u);
  EXPECT_EQ(Pdf_IsStreamBad(&os), 1);
  EXPECT_EQ(Pdf_WriteBlock("abc", SIZE_MAX, 2, &os), 0u);  // size overflow
}

TEST(StreamFunctions, DeleteAcceptsAnyHeapStreamAndNull) {
  EXPECT_EQ(Pdf_DeleteStream(nullptr), 0);
  EXPECT_EQ(Pdf_DeleteStream(QXMemStream_CreateDefault()), 0);
  EXPECT_EQ(Pdf_DeleteStream(new std::istringstream("x")), 0);
}
