// OLE compound files against python3-olefile's and gsf's readings of files made by LibreOffice and
// python3-xlwt (data/ole/oracle.txt), the reader's edge cases on files built here, and damaged files.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fptest/failed_write.h"
#include "unicode_print.h"
#include "oldcommon/olecompfile.h"

namespace ole_test {

using namespace QelCommon;

std::string readFile(const std::string& rel) {
  // A file that cannot be opened gives an empty string and no error, so a wrong name shows up only
  // in the checks that follow.
  std::ifstream in(std::string(FORMPEN_TEST_DATA) + "/ole/" + rel, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// An I/O object over bytes in memory.
struct Bytes {
  // Members are set up in the order of their declaration: text, then in from text, then io from
  // the address of in. Reordering them would use a member before it exists. A Bytes has to outlive
  // the OleCompFile that reads through io, which is why the tests declare it first.
  explicit Bytes(std::string data) : text(std::move(data)), in(text), io(&in) {}
  std::string text;
  std::istringstream in;
  WYStreamIOobj io;
};

// The entry is a pointer into the OleCompFile that was listed, so a Listed is usable only while
// that file object lives.
struct Listed {
  std::vector<std::string> names;  // the storages from the root down, the entry last (UTF-8)
  const OleDirInfo* entry;
};

// Every entry below a storage, walking the sibling tree of its child.
void list(const OleCompFile& f, int32_t child, const std::vector<std::string>& parent, std::vector<Listed>& out) {
  // Siblings wait on this stack and only a storage's children cause a recursion. The depth of the
  // calls is thus the depth of the storages, however long a chain of siblings is.
  std::vector<int32_t> pending{child};
  while (!pending.empty()) {
    const OleDirInfo* e = f.getDirInfo(pending.back());
    pending.pop_back();
    // A missing sibling or child is a number without an entry, which gives null here and ends that
    // branch.
    if (!e) continue;
    std::string raw;
    e->getName().toUTF8String(raw);
    std::vector<std::string> names = parent;
    names.push_back(raw);
    out.push_back({names, e});
    // The child's entries get this storage's names as their parent path, so each entry ends up
    // with its full path from the root.
    if (e->isStorage()) list(f, e->getChildID(), names, out);
    pending.push_back(e->getLeftSiblingID());
    pending.push_back(e->getRightSiblingID());
  }
}

// Names as the oracle writes them: joined by "/", control characters as \xNN.
std::string shown(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += '/';
    for (unsigned char c : n) {
      char hex[8];
      // Stream names may begin with a control character, as "\x05SummaryInformation" does. It is
      // written as four visible characters to match the text of the oracle.
      if (c < 0x20) {
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out;
}

TEST(OleCompFile, StreamsAsOlefileAndGsfReadThem) {
  std::map<std::string, std::vector<std::string>> oracle;
  {
    std::istringstream lines(readFile("oracle.txt"));
    std::string line, file;
    while (std::getline(lines, line)) {
      // A line "# name" starts the section of one file; the lines after it belong to that file
      // until the next such line.
      if (line.rfind("# ", 0) == 0) file = line.substr(2);
      else oracle[file].push_back(line);
    }
  }
  ASSERT_EQ(oracle.size(), 3u);
  for (const auto& [file, expected] : oracle) {
    SCOPED_TRACE(file);
    OleCompFile f;
    const std::string path = std::string(FORMPEN_TEST_DATA) + "/ole/" + file;
    ASSERT_TRUE(f.OLEopen(path.c_str()));
    EXPECT_STREQ(f.getVersion(), "03 00");
    std::vector<Listed> entries;
    // Starts at the root's child, so the root entry itself is not in the listing.
    list(f, f.getDirInfo(0)->getChildID(), {}, entries);
    // The sibling tree is walked in an order of its own. Sorting by the names gives a fixed order
    // that can be compared with the oracle's lines.
    std::sort(entries.begin(), entries.end(), [](const Listed& a, const Listed& b) { return a.names < b.names; });
    std::vector<std::string> got;
    size_t streams = 0;
    for (const Listed& l : entries) {
      if (l.entry->isStorage()) {
        got.push_back("storage " + shown(l.names));
        continue;
      }
      ++streams;
      // The bytes through a stream opened by its path.
      OleDirPath dp;
      dp.count = static_cast<int32_t>(l.names.size());
      // The path holds only pointers to the names, and l.names keeps the characters alive while
      // the path is used.
      for (size_t i = 0; i < l.names.size(); ++i) dp.names[i] = l.names[i].c_str();
      OleStream* s = f.OLEopenStream(&dp);
      ASSERT_NE(s, nullptr) << shown(l.names);
      std::string bytes(static_cast<size_t>(s->GetStreamSize()), '\0');
      // Asks for ten bytes more than the stream has. The read must stop at the end of the stream,
      // which is also the end of the buffer.
      EXPECT_EQ(s->OLEread(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()) + 10),
                bytes.size());
      f.OLEcloseStream(s);
      char crc[16];
      std::snprintf(crc, sizeof crc, "%08lx",
                    crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
      // Name, size from the directory entry and checksum of the bytes read make one line, so a
      // wrong byte anywhere in a stream shows as a different line.
      got.push_back("stream " + shown(l.names) + " " + std::to_string(l.entry->getStreamSize()) + " " + crc);
    }
    std::vector<std::string> want;
    size_t gsf = 0;
    for (const std::string& l : expected) {
      if (l.rfind("storage ", 0) == 0 || l.rfind("stream ", 0) == 0) want.push_back(l);
      // Adds 1 for each line of a file in gsf's listing; other kinds of line add 0.
      gsf += l.rfind("gsf f ", 0) == 0;
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(gsf, streams);  // gsf lists the same streams
  }
}

TEST(OleCompFile, NamesSeeksAndReads) {
  OleCompFile f;
  const std::string path = std::string(FORMPEN_TEST_DATA) + "/ole/lo_doc.doc";
  ASSERT_TRUE(f.OLEopen(path.c_str()));
  OleDirPath p;
  p.count = 1;
  p.names[0] = "worddocument";  // names match in any case
  OleStream* word = f.OLEopenStream(&p);
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->GetStreamSize(), 11311);
  f.OLEcloseStream(word);
  // The literal is split because "D" is a hexadecimal digit: in one piece the escape would go on
  // and take it in as part of the number.
  p.names[0] = "\x05" "DocumentSummaryInformation";  // 116 bytes, in the mini stream
  OleStream* s = f.OLEopenStream(&p);
  ASSERT_NE(s, nullptr);
  // Origin 2 counts back from the end: 116 - 10 = 106. Positions are kept within the stream, so -5
  // from the start becomes 0 and 500 becomes 116.
  EXPECT_EQ(s->OLEseek(10, 2), 106);
  EXPECT_EQ(s->OLEseek(-5, 0), 0);
  EXPECT_EQ(s->OLEseek(500, 0), 116);
  unsigned char buf[16];
  EXPECT_EQ(s->OLEread(buf, 10), 0u);
  // Origin 1 counts from the current position, 116 after the seek past the end. Three bytes are
  // left from 113, so a read of ten gives three.
  EXPECT_EQ(s->OLEseek(-3, 1), 113);
  EXPECT_EQ(s->OLEread(buf, 10), 3u);
  EXPECT_EQ(s->OLEtell(), 116);
  // An origin other than 0, 1 and 2 is refused with -1.
  EXPECT_EQ(s->OLEseek(0, 7), -1);
  f.OLEcloseStream(s);
  // A path of two names whose storage is missing; one name looks only at the root's entries.
  OleDirPath two;
  two.count = 2;
  two.names[0] = "Nothing";
  two.names[1] = "WordDocument";
  // A failed search gives a negative index, and opening the same path gives null. The last name
  // alone does exist in the root, so the missing storage must not be passed over.
  EXPECT_LT(f.getDirIndex(&two), 0);
  EXPECT_EQ(f.OLEopenStream(&two), nullptr);

  // Limits of the input stream: 0 gives nothing, 5000 gives 4096 and then 904 bytes.
  OleCompFile x;
  const std::string xls = std::string(FORMPEN_TEST_DATA) + "/ole/lo_xls.xls";
  ASSERT_TRUE(x.OLEopen(xls.c_str()));
  p.names[0] = "Workbook";
  OleStream* wb = x.OLEopenStream(&p);
  ASSERT_NE(wb, nullptr);
  {
    QLOleStream none(wb, 0);
    EXPECT_EQ(none.get(), std::char_traits<char>::eof());
  }
  // The QLOleStream reads on from the stream's present position, so wb goes back to its start
  // before the second one is made.
  wb->OLEseek(0, 0);
  QLOleStream limited(wb, 5000);
  // The extra parentheses around the first argument make this a variable; without them it would
  // declare a function.
  std::string all((std::istreambuf_iterator<char>(limited)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all.size(), 5000u);
  x.OLEcloseStream(wb);
}

// A compound file of 512-byte sectors: FAT sectors first, then one directory sector, then the
// streams' sectors; the streams are right siblings in the root. With a cutoff of 0 no stream is
// a mini stream.
std::string build(const std::vector<std::pair<std::string, std::string>>& streams, int32_t fatSectors,
                  int32_t difatStart = -2, int32_t cutoff = 0) {
  std::vector<std::string> sectors;
  // A FAT sector holds 128 entries of 4 bytes, one for each sector of the file. -1 marks a free
  // sector, -3 a sector of the FAT itself and -2 the end of a chain. The directory and all stream
  // sectors must fit into these entries, as nothing below checks it.
  std::vector<int32_t> fat(static_cast<size_t>(fatSectors) * 128, -1);
  for (int32_t i = 0; i < fatSectors; ++i) fat[static_cast<size_t>(i)] = -3;
  const int32_t dir = fatSectors;
  fat[static_cast<size_t>(dir)] = -2;
  int32_t next = dir + 1;
  std::vector<int32_t> starts;
  for (const auto& [name, data] : streams) {
    // Rounded up to whole sectors: 3000 bytes take 6, and an empty stream takes none and starts at
    // -2.
    const int32_t n = static_cast<int32_t>((data.size() + 511) / 512);
    starts.push_back(n ? next : -2);
    // Each sector points to the next one and the last holds -2. A first stream of 3000 bytes after
    // one FAT sector takes the sectors 2 to 7.
    for (int32_t i = 0; i < n; ++i) fat[static_cast<size_t>(next + i)] = i + 1 < n ? next + i + 1 : -2;
    next += n;
  }
  // The header takes the first 512 bytes, so sector n begins at 512 * (n + 1). The offsets patched
  // by the tests below rest on this.
  std::string file(512, '\0');
  const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(file.data(), sig, 8);
  // Both helpers write the low byte first, as the format stores its numbers.
  auto put16 = [](std::string& s, size_t at, uint16_t v) { s[at] = char(v & 0xFF), s[at + 1] = char(v >> 8); };
  auto put32 = [](std::string& s, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xFF);
  };
  // The header fields: major version 3, the byte order mark, sector size 2^9 = 512 and mini sector
  // size 2^6 = 64.
  put16(file, 26, 3);
  put16(file, 28, 0xFFFE);
  put16(file, 30, 9);
  put16(file, 32, 6);
  put32(file, 44, fatSectors);
  put32(file, 48, dir);
  put32(file, 56, cutoff);
  // No mini FAT is written, so a stream that counts as a mini stream has nowhere to be read from.
  put32(file, 60, -2);
  put32(file, 68, difatStart);
  // The header has room for the numbers of 109 FAT sectors, and unused places hold -1. With 110
  // the last number would belong in a DIFAT sector, which is not written.
  for (int32_t i = 0; i < 109; ++i) put32(file, 76 + 4 * size_t(i), i < fatSectors ? i : -1);
  for (int32_t i = 0; i < fatSectors; ++i) {
    std::string s(512, '\0');
    for (int32_t j = 0; j < 128; ++j) put32(s, 4 * size_t(j), fat[size_t(i * 128 + j)]);
    file += s;
  }
  // The one directory sector has room for four entries of 128 bytes: the root and up to three
  // streams.
  std::string d(512, '\0');
  auto entry = [&](int index, const std::u16string& name, int type, int32_t right, int32_t child, int32_t start, int32_t size) {
    const size_t at = size_t(index) * 128;
    for (size_t i = 0; i < name.size(); ++i) put16(d, at + 2 * i, name[i]);
    // The length counts bytes and includes the closing null: the 10 characters of "Root Entry"
    // give 22.
    put16(d, at + 64, uint16_t((name.size() + 1) * 2));
    d[at + 66] = char(type);
    put32(d, at + 68, -1);
    put32(d, at + 72, right);
    put32(d, at + 76, child);
    put32(d, at + 116, start);
    put32(d, at + 120, size);
  };
  // Type 5 is the root and type 2, used below, a stream. The root's child is entry 1, the first
  // stream, or -1 when there is none.
  entry(0, u"Root Entry", 5, -1, streams.empty() ? -1 : 1, -2, 0);
  for (size_t i = 0; i < streams.size() && i < 3; ++i) {
    std::u16string name(streams[i].first.begin(), streams[i].first.end());
    // Stream i is entry i + 1 and names entry i + 2 as its right sibling; the last one has -1. No
    // left siblings are used, so the tree is a plain list.
    entry(int(i) + 1, name, 2, i + 1 < streams.size() ? int32_t(i) + 2 : -1, -1, starts[i], int32_t(streams[i].second.size()));
  }
  file += d;
  for (const auto& [name, data] : streams) {
    std::string padded = data;
    // Filled up to whole sectors so that the data of the next stream begins where the FAT says it
    // does.
    padded.resize((data.size() + 511) / 512 * 512, '\0');
    file += padded;
  }
  return file;
}

// Sectors read together only where the chain runs on in the file: a chain that goes back and
// forth (2, 3, 5, 4, 6, 7) reads in its own order, in one call and in pieces across sectors.
TEST(OleCompFile, ReadsFollowTheChainAcrossSectors) {
  std::string data(3000, '\0');
  // 512 is no multiple of 251, so neighbouring sectors hold different bytes and an exchange of two
  // sectors is seen.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i % 251);
  std::string file = build({{"Workbook", data}}, 1);
  auto put32 = [&](size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) file[at + size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xFF);
  };
  // The FAT is sector 0, so the entry of sector n is at 512 + 4 * n. Together with the links 2 to
  // 3 and 6 to 7, left as built, the changes give the chain 2, 3, 5, 4, 6, 7.
  put32(512 + 4 * 3, 5);
  put32(512 + 4 * 5, 4);
  put32(512 + 4 * 4, 6);
  // Sector 4 holds the bytes from 1024 and sector 5 those from 1536; the chain visits 5 first, so
  // these two pieces change places.
  const std::string want = data.substr(0, 1024) + data.substr(1536, 512) + data.substr(1024, 512) + data.substr(2048);
  // 4096 takes the whole stream in one call, 700 crosses sector borders at changing places, 512
  // stops at each border and 1 goes byte by byte.
  for (unsigned step : {4096u, 700u, 512u, 1u}) {
    SCOPED_TRACE(step);
    Bytes b(file);
    OleCompFile f;
    ASSERT_TRUE(f.OLEopen(&b.io));
    const OleDirPath workbook{1, {"Workbook"}};
    OleStream* s = f.OLEopenStream(&workbook);
    ASSERT_NE(s, nullptr);
    std::string got;
    std::vector<unsigned char> buf(step);
    for (unsigned n; (n = s->OLEread(buf.data(), step)) > 0;) got.append(reinterpret_cast<char*>(buf.data()), n);
    EXPECT_EQ(got, want);
    // Position 1100 is 76 bytes into the third sector of the chain, which is sector 5. A seek that
    // took the sectors in file order would land in sector 4 and read 96 instead of 106.
    ASSERT_EQ(s->OLEseek(1100, 0), 1100);
    unsigned char two[2];
    ASSERT_EQ(s->OLEread(two, 2), 2u);
    EXPECT_EQ(two[0], static_cast<unsigned char>(want[1100]));
    f.OLEcloseStream(s);
  }
}

int kind(const std::string& bytes) {
  std::istringstream in(bytes);
  // The tests below expect 1 for a WordDocument stream, 2 for Workbook, 3 for PowerPoint Document
  // with Current User, 4 for DocumentViewStyles and 0 for anything else.
  return OleCompFile::detectOLEDocument(in);
}

// A stream copied to a file: in place whole, after its 2-byte offset word; a copy that fails
// part-way (a size limit, an ending signal) is reported and leaves the older file.
TEST(OleCompFile, CopyToFileReplacesWholeOrNotAtAll) {
  const std::string dir = ::testing::TempDir() + "ole_copy_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string target = dir + "/word.bin";
  // Opens the source anew on every call, so a failed attempt leaves nothing behind for the next
  // one. It returns false when any step fails.
  auto copy = [&] {
    OleCompFile f;
    if (!f.OLEopen((std::string(FORMPEN_TEST_DATA) + "/ole/lo_xls.xls").c_str())) return false;
    OleDirPath p;
    p.count = 1;
    p.names[0] = "Workbook";
    OleStream* word = f.OLEopenStream(&p);
    if (!word) return false;
    const bool ok = word->CopyToFile(reinterpret_cast<const unsigned char*>(target.c_str()));
    f.OLEcloseStream(word);
    return ok;
  };
  ASSERT_TRUE(copy());
  // The workbook starts with a BOF record (0x0809): the copy is what follows its first 0x809 bytes.
  EXPECT_EQ(std::filesystem::file_size(target), 29874u - 0x809u);
  { std::ofstream(target, std::ios::binary) << "the user's older file"; }
  for (fptest::WriteCut cut : {fptest::WriteCut::kFileSizeLimit, fptest::WriteCut::kEndingSignal})
    fptest::ExpectFailedWriteKeepsFolder(dir, cut, 4096, [&] { return !copy(); });
  std::filesystem::remove_all(dir);
}

TEST(OleCompFile, DocumentKindsAndFatCounts) {
  EXPECT_EQ(kind(readFile("lo_doc.doc")), 1);
  EXPECT_EQ(kind(readFile("lo_xls.xls")), 2);
  EXPECT_EQ(kind(readFile("xlwt.xls")), 2);
  // With both streams present, WordDocument wins over Workbook.
  EXPECT_EQ(kind(build({{"Workbook", "x"}, {"WordDocument", "y"}}, 1)), 1);
  // Current User counts from 20 bytes on; with 19 the same file is of no known kind.
  EXPECT_EQ(kind(build({{"Current User", std::string(20, 'u')}, {"PowerPoint Document", "p"}}, 1)), 3);
  EXPECT_EQ(kind(build({{"Current User", std::string(19, 'u')}, {"PowerPoint Document", "p"}}, 1)), 0);
  EXPECT_EQ(kind(build({{"DocumentViewStyles", "v"}}, 1)), 4);
  EXPECT_EQ(kind("PK\x03\x04 a zip is no compound file"), 0);
  EXPECT_EQ(kind(std::string(2000, 't')), 0);
  std::istringstream text("plain text");
  EXPECT_FALSE(OleCompFile::isOLEUri(text));
  std::istringstream ole(readFile("xlwt.xls"));
  EXPECT_TRUE(OleCompFile::isOLEUri(ole));

  // 109 FAT sectors fit the header; 110 need a DIFAT sector, and its absence fails the open.
  for (int32_t count : {109, 110}) {
    Bytes b(build({{"Workbook", std::string(700, 'w')}}, count));
    OleCompFile f;
    // For 110 the header announces one FAT sector more than it lists and gives no DIFAT chain to
    // find it in.
    EXPECT_EQ(f.OLEopen(&b.io), count == 109) << count;
  }
  // The cutoff: a stream one byte below it lives in the mini stream, one of its size does not.
  for (int32_t size : {4095, 4096}) {
    Bytes b(build({{"s", std::string(size_t(size), 'z')}}, 1, -2, 4096));
    OleCompFile f;
    ASSERT_TRUE(f.OLEopen(&b.io));
    OleDirPath p;
    p.count = 1;
    p.names[0] = "s";
    OleStream* s = f.OLEopenStream(&p);
    EXPECT_EQ(s != nullptr, size == 4096) << size;  // the built file has no mini stream
    // For 4095 the open gave null, and that null is passed to OLEcloseStream as well.
    f.OLEcloseStream(s);
  }
}

// Damaged files: every open is false or reads what the tables allow; nothing hangs or crashes.
void readAll(const std::string& bytes) {
  Bytes b(bytes);
  OleCompFile f;
  if (!f.OLEopen(&b.io)) return;
  for (const OleDirInfo& e : f.getDirVec()) {
    if (!e.isStream()) continue;
    std::string name;
    e.getName().toUTF8String(name);
    OleDirPath p;
    // Looks each stream up in the root by its own name. One that lies in a storage is not found
    // there and is passed over.
    p.count = 1;
    p.names[0] = name.c_str();
    OleStream* s = f.OLEopenStream(&p);
    if (!s) continue;
    unsigned char buf[4096];
    // Ends at the first short read. A chain that runs in a circle therefore has to give a short
    // read at some point, or this loop would never end.
    while (s->OLEread(buf, sizeof buf) == sizeof buf) {
    }
    f.OLEcloseStream(s);
  }
}

TEST(OleCompFile, DamagedFilesFailSafely) {
  const std::string good = readFile("lo_xls.xls");
  // Cuts the file at each sector border, beginning with an empty file.
  for (size_t cut = 0; cut <= good.size(); cut += 512) readAll(good.substr(0, cut));
  // Takes the bytes by value and returns the changed copy, so calls can be nested to damage
  // several fields while the source stays intact.
  auto with32 = [](std::string s, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xFF);
    return s;
  };
  auto with16 = [](std::string s, size_t at, uint16_t v) {
    s[at] = char(v & 0xFF), s[at + 1] = char(v >> 8);
    return s;
  };
  // FAT in sector 0, directory in sector 1, Workbook in 2 to 7 and Other in 8 and 9. The offsets
  // of the cases depend on this layout.
  const std::string built = build({{"Workbook", std::string(3000, 'w')}, {"Other", std::string(600, 'o')}}, 1);
  struct Case {
    const char* what;
    std::string bytes;
    // Damage to the header, the FAT or the directory chain must fail the open. A broken chain of a
    // single stream does not: the file opens, and the damage is met when that stream is read.
    bool opens;
  };
  const Case cases[] = {
      {"sector shift 2", with16(built, 30, 2), false},
      {"sector shift 13", with16(built, 30, 13), false},
      {"sector shift 31", with16(built, 30, 31), false},
      {"mini shift above the sector shift", with16(built, 32, 10), false},
      {"negative FAT count", with32(built, 44, -1), false},
      {"FAT count 2^31 - 1", with32(built, 44, 0x7FFFFFFF), false},
      {"FAT count beyond the file", with32(built, 44, 1000), false},
      {"mini FAT count beyond the file", with32(with32(built, 60, 1), 64, 0x40000000), false},
      {"directory chain into itself", with32(built, 512 + 4 * 1, 1), false},
      {"a stream chain into itself", with32(built, 512 + 4 * 3, 2), true},
      {"a stream chain into free space", with32(built, 512 + 4 * 3, -1), true},
      {"a DIFAT chain into itself", with32(with32(with32(built, 44, 110), 68, 0), 512 + 508, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b(c.bytes);
    OleCompFile f;
    EXPECT_EQ(f.OLEopen(&b.io), c.opens);
    readAll(c.bytes);
  }
  // A mini FAT chain into itself: a 73-byte stream of the mini stream reads its first mini sector.
  {
    OleCompFile f;
    const std::string xlsPath = std::string(FORMPEN_TEST_DATA) + "/ole/lo_xls.xls";
    ASSERT_TRUE(f.OLEopen(xlsPath.c_str()));
    OleDirPath p;
    p.count = 1;
    p.names[0] = "\x01" "CompObj";
    const OleDirInfo* e = f.getDirInfo(f.getDirIndex(&p));
    ASSERT_NE(e, nullptr);
    // Makes sure that the stream really lies in the mini stream; otherwise the entry changed below
    // would not belong to it.
    ASSERT_LT(e->getStreamSize(), f.getMiniFatCutoff());
    const int32_t mini = e->getStartSect();
    // Sector n begins at (n + 1) * 512, and each mini sector has 4 bytes in the mini FAT. The
    // entry is made to point to itself.
    const size_t at = size_t(f.getMiniFatStartBlock() + 1) * 512 + 4 * size_t(mini);
    Bytes cyclic(with32(good, at, mini));
    OleCompFile g;
    ASSERT_TRUE(g.OLEopen(&cyclic.io));
    OleStream* s = g.OLEopenStream(&p);
    ASSERT_NE(s, nullptr);
    unsigned char buf[512];
    // 73 bytes need two mini sectors of 64. The second step leads back to the first, so the read
    // ends after 64 bytes.
    EXPECT_EQ(s->OLEread(buf, sizeof buf), 64u);
    g.OLEcloseStream(s);
  }
  // A sibling loop: the second stream's right sibling is the first.
  std::string loop = with32(built, 512 * 2 + 2 * 128 + 72, 1);
  Bytes b(loop);
  OleCompFile f;
  ASSERT_TRUE(f.OLEopen(&b.io));
  OleDirPath p;
  p.count = 1;
  p.names[0] = "Missing";
  // Only a name that is not there makes the search go all the way round; it must notice the circle
  // and give up.
  EXPECT_LT(f.getDirIndex(&p), 0);
  // The chain into itself stops a read where the cycle begins.
  Bytes cyc(with32(built, 512 + 4 * 3, 2));
  OleCompFile g;
  ASSERT_TRUE(g.OLEopen(&cyc.io));
  p.names[0] = "Workbook";
  OleStream* s = g.OLEopenStream(&p);
  ASSERT_NE(s, nullptr);
  unsigned char buf[4096];
  // The chain is now 2, 3, 2. Two sectors of 512 bytes are read before it returns to sector 2.
  EXPECT_EQ(s->OLEread(buf, sizeof buf), 1024u);
  g.OLEcloseStream(s);
}

}  // namespace ole_test

#include "oldcommon/olesummaryinfo.h"

namespace ole_test {

// A property-set stream of one section; each value is written after its type. A dictionary
// (property 0) is given as its raw entries.
struct Prop {
  uint32_t id;
  uint32_t type;
  // The bytes as they stand after the type, already in the byte order of the whole stream;
  // propertySet adds only the type and the padding.
  std::string value;
};

std::string dword(uint32_t v, bool reversed) {
  std::string s(4, '\0');
  // i counts from the lowest byte. In reversed order it goes to place 3 - i, so that the highest
  // byte comes first.
  for (int i = 0; i < 4; ++i) s[size_t(reversed ? 3 - i : i)] = char((v >> (8 * i)) & 0xFF);
  return s;
}

std::string propertySet(const std::vector<Prop>& props, bool reversed = false) {
  std::string values;
  std::string list;
  // Offsets count from the start of the section: 8 bytes for its size and property count, then 8
  // for each property's number and offset. With two properties the first value is at 24.
  const uint32_t head = 8 + 8 * uint32_t(props.size());
  for (const Prop& p : props) {
    list += dword(p.id, reversed) + dword(head + uint32_t(values.size()), reversed);
    std::string v = (p.id == 0 ? std::string() : dword(p.type, reversed)) + p.value;
    // Each value is filled up to a multiple of 4, so the next one starts on such a border.
    v.resize((v.size() + 3) / 4 * 4, '\0');
    values += v;
  }
  std::string s = reversed ? std::string("\xFF\xFE", 2) : std::string("\xFE\xFF", 2);
  // Together with the mark this is 28 bytes, the last four being the number of sections at 24. The
  // 16-byte identifier and the offset below bring it to 48, which is where the section begins and
  // what the offset says.
  s += std::string(2, '\0') + dword(0x20A, reversed) + std::string(16, 'c') + dword(1, reversed);
  s += std::string(16, 'f') + dword(48, reversed);
  s += dword(head + uint32_t(values.size()), reversed) + dword(uint32_t(props.size()), reversed) + list + values;
  return s;
}

std::string text8(const std::string& bytes, bool reversed = false) {
  // The length counts the closing null: "x" is written with length 2.
  return dword(uint32_t(bytes.size() + 1), reversed) + bytes + std::string(1, '\0');
}

std::string text16(const std::u16string& s) {
  // The length counts characters, without a closing null. An odd number leaves two bytes to fill
  // up to a multiple of 4.
  std::string out = dword(uint32_t(s.size()), false);
  for (char16_t c : s) out += std::string{char(c & 0xFF), char(c >> 8)};
  if (s.size() % 2) out += std::string(2, '\0');
  return out;
}

// Puts a property-set stream into a built compound file and reads it back. The members must stay
// in this order: file reads from bytes and info from file, and they are destroyed the other way
// round.
struct SummaryCase {
  Bytes bytes;
  OleCompFile file;
  OleSummaryInformation info;
  int result;
  SummaryCase(const std::string& stream, bool document = false)
      : bytes(build({{document ? "\x05" "DocumentSummaryInformation" : "\x05SummaryInformation", stream}}, 1)) {
    // EXPECT and not ASSERT, since an ASSERT returns from its function and cannot be used in a
    // constructor.
    EXPECT_TRUE(file.OLEopen(&bytes.io));
    result = document ? info.initDocumentSummaryInformation(&file) : info.initSummaryInformation(&file);
  }
  UnicodeString text(uint32_t id) {
    QLValue v;
    // A missing or unreadable property gives the mark "(none)", so that it cannot be mistaken for
    // an empty text.
    return info.getProperty(id, v) > 0 ? v.toString() : UnicodeString(u"(none)");
  }
};

TEST(OleSummaryInformation, CodePagesByteOrderAndIdentifiers) {
  const std::string sjis("\x8C\xA9\x90\xCF", 4);  // 見積 in cp932
  struct Case {
    const char* what;
    std::vector<Prop> props;
    bool reversed;
    const char* title;
  };
  const Case cases[] = {
      {"no code page: cp932", {{2, 30, text8(sjis)}}, false, "見積"},
      {"65001", {{1, 2, dword(65001, false)}, {2, 30, text8("見積")}}, false, "見積"},
      {"1252", {{1, 2, dword(1252, false)}, {2, 30, text8("caf\xE9")}}, false, "café"},
      {"byte order FF FE", {{1, 2, dword(65001, true)}, {2, 30, text8("見積", true)}}, true, "見積"},
      {"a UTF-16 title", {{2, 31, text16(u"見積")}}, false, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The code page, property 1, decides how the 8-bit texts of type 30 are read. A title of type
    // 31 is not given out, although the set itself is read with result 1.
    SummaryCase s(propertySet(c.props, c.reversed));
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.text(2), UnicodeString::fromUTF8(c.title));
  }
  // One property for each outcome: types 64 and 71 are not given out, type 3 comes back as an
  // integer, and type 30 with the vector bit 0x1000 holds a count of 2 and then two texts.
  SummaryCase ids(propertySet({{12, 64, std::string(8, 'T')}, {14, 3, dword(42, false)}, {17, 71, dword(0, false)},
                               {4, 30 | 0x1000, dword(2, false) + text8("first") + text8("last")}}));
  QLValue v;
  EXPECT_EQ(ids.info.getProperty(12, v), -1);
  EXPECT_EQ(ids.info.getProperty(17, v), -1);
  ASSERT_EQ(ids.info.getProperty(14, v), 1);
  EXPECT_TRUE(v.isInteger());
  EXPECT_EQ(v.getIntegerValue(), 42);
  EXPECT_EQ(ids.text(4), UnicodeString(u"last"));  // the last element of a vector wins
  // Number 10 is not in the set, which gives the same -1 as a type that is not given out.
  EXPECT_EQ(ids.info.getProperty(10, v), -1);
}

TEST(OleSummaryInformation, HyperlinksAndDocumentSets) {
  // One link is six typed values: four integers of type 3, then the address and the location as
  // UTF-16 texts of type 31.
  auto link = [](const std::u16string& address, const std::u16string& location) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += dword(3, false) + dword(uint32_t(i), false);
    return s + dword(31, false) + text16(address) + dword(31, false) + text16(location);
  };
  const std::string links = link(u"http://example.com/a", u"part") + link(u"file:///b.doc", u"");
  // One entry: property 2 is named "_PID_HLINKS". The length 12 includes the null, which is why
  // the string is built with an explicit size.
  const std::string dictionary = dword(1, false) + dword(2, false) + dword(12, false) + std::string("_PID_HLINKS\0", 12);
  // Type 65 is a block of bytes with its size in front. The size covers the count of values as
  // well, hence the 4; the count is 12, six for each of the two links.
  SummaryCase doc(propertySet({{0, 0, dictionary}, {2, 65, dword(uint32_t(links.size() + 4), false) + dword(12, false) + links}}),
                  true);
  EXPECT_EQ(doc.result, 1);
  std::vector<UnicodeString> got;
  EXPECT_EQ(doc.info.getHyperLinks(got), 1);
  // Address and location come out as separate strings, and the empty location of the second link
  // is left out: three strings and not four.
  EXPECT_EQ(got, (std::vector<UnicodeString>{u"http://example.com/a", u"part", u"file:///b.doc"}));
  QLValue v;
  EXPECT_EQ(doc.info.getProperty(2, v), -1);  // not a summary information

  // Counts beyond the stream: nothing is sized from them, reading stops.
  for (uint32_t huge : {0xFFFFFFFFu, 0x10000000u}) {
    std::string bad = propertySet({{2, 30, text8("x")}});
    // Byte 24 is the number of sections. The number of properties, changed below, is at 52, after
    // the section's start at 48 and its size.
    bad.replace(24, 4, dword(huge, false));  // sections
    SummaryCase a(bad);
    EXPECT_EQ(a.result, -1);
    std::string props = propertySet({{2, 30, text8("x")}});
    props.replace(52, 4, dword(huge, false));  // properties of the section
    SummaryCase b(props);
    EXPECT_EQ(b.result, -1);
    // Here the length of the title itself is far beyond the stream, so the text counts as missing
    // and is not cut short.
    SummaryCase c(propertySet({{2, 30, dword(huge, false) + "x"}}));
    EXPECT_EQ(c.text(2), UnicodeString(u"(none)"));
    // Damages the dictionary's count and the number of link values at once; neither the set nor
    // the links may then be reported as read.
    SummaryCase d(propertySet({{0, 0, dword(huge, false)}, {2, 65, dword(8, false) + dword(huge, false)}}), true);
    EXPECT_EQ(d.result, -1);
    std::vector<UnicodeString> none;
    EXPECT_EQ(d.info.getHyperLinks(none), -1);
  }
}

TEST(OleSummaryInformation, LibreOfficeMetadataAsOlefileReadsIt) {
  std::istringstream lines(readFile("oracle.txt"));
  std::string line, file;
  std::map<std::string, std::map<std::string, std::string>> meta;
  while (std::getline(lines, line)) {
    if (line.rfind("# ", 0) == 0) file = line.substr(2);
    if (line.rfind("meta ", 0) != 0) continue;
    std::istringstream f(line.substr(5));
    std::string field, hex;
    f >> field >> hex;
    std::string bytes;
    // Two hexadecimal digits make one byte, so texts with spaces or line breaks stay one word in
    // the oracle. "-" stands for a missing value.
    for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    // Uses the same mark that show gives for an empty text below, so missing values can be
    // compared directly.
    meta[file][field] = hex == "-" ? "(none)" : bytes;
  }
  for (const auto& [name, fields] : meta) {
    SCOPED_TRACE(name);
    OleCompFile f;
    const std::string path = std::string(FORMPEN_TEST_DATA) + "/ole/" + name;
    ASSERT_TRUE(f.OLEopen(path.c_str()));
    OlePropertySet set;
    set.init(&f);
    auto show = [](const UnicodeString& s) {
      std::string out;
      return s.isEmpty() ? std::string("(none)") : s.toUTF8String(out);
    };
    EXPECT_EQ(show(set.getTitle()), fields.at("title"));
    EXPECT_EQ(show(set.getSubject()), fields.at("subject"));
    EXPECT_EQ(show(set.getAuthor()), fields.at("author"));
    EXPECT_EQ(show(set.getKeywords()), fields.at("keywords"));
  }
}

}  // namespace ole_test
