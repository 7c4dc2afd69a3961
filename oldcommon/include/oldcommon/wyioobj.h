// Unbuffered byte access over a file descriptor or an input stream.
#pragma once

#include <cstdint>
#include <istream>

namespace QelCommon {

// Keeps the state flags and a size, and leaves opening and closing to the derived classes. Read,
// Write, Seek and Tell report failure by default, so a derived class overrides just the operations
// it supports.
class WYIOobj {
 public:
  WYIOobj() = default;
  // The opened bit is copied along with the other flags.
  WYIOobj(const WYIOobj& other) : m_flags(other.m_flags), m_size(other.m_size) {}
  WYIOobj& operator=(const WYIOobj&) = delete;
  virtual ~WYIOobj() = default;

  virtual bool Open() = 0;
  virtual bool Close() = 0;
  virtual int Read(char* buffer, int count) { (void)buffer, (void)count; return -1; }
  virtual int Write(const char* buffer, int count) { (void)buffer, (void)count; return -1; }
  virtual bool Seek(long offset, int origin) { (void)offset, (void)origin; return false; }
  virtual long Tell() { return -1; }

  // Forwards to the virtual char version, so an override serves both. Overriding Read hides this
  // overload, hence the using declarations in the derived classes.
  int Read(unsigned char* buffer, int count) { return Read(reinterpret_cast<char*>(buffer), count); }
  int Write(const unsigned char* buffer, int count) { return Write(reinterpret_cast<const char*>(buffer), count); }

  bool IsOpened() const { return m_flags & kOpened; }
  bool IsMACBinary() const { return m_flags & kMacBinary; }
  bool IsBinary() const { return m_flags & kBinary; }
  bool IsWritable() const { return m_flags & kWritable; }
  // The setters add bits and clear none: opened (1) and then binary (4) gives 5.
  void SetOpened() { m_flags |= kOpened; }
  void SetMACBinary() { m_flags |= kMacBinary; }
  void SetBinary() { m_flags |= kBinary; }
  void SetWritable() { m_flags |= kWritable; }
  long getSize() const { return m_size; }

 protected:
  static constexpr uint32_t kOpened = 1, kMacBinary = 2, kBinary = 4, kWritable = 8;
  static constexpr long kMacBinaryHeader = 128;
  uint32_t m_flags = 0;
  long m_size = 0;
};

class WYFileIOobj : public WYIOobj {
 public:
  WYFileIOobj(const char* path, const char* mode);
  WYFileIOobj(int descriptor, char* mode);
  // An unopened object for the same path and mode.
  WYFileIOobj(const WYFileIOobj& other);
  ~WYFileIOobj() override;

  // A writable file is emptied when opened ("w" replaces, as the C library's "w" does).
  bool Open() override;
  bool Close() override;
  int Read(char* buffer, int count) override;
  int Write(const char* buffer, int count) override;
  bool Seek(long offset, int origin) override;
  long Tell() override;
  using WYIOobj::Read;
  using WYIOobj::Write;

 protected:
  WYFileIOobj() = default;

 private:
  void takeMode(const char* mode);
  char* m_path = nullptr;
  // -1 stands for no descriptor, since 0 is a valid one.
  int m_descriptor = -1;
};

// Does not override Write, so writing returns the base's -1.
class WYStreamIOobj : public WYIOobj {
 public:
  explicit WYStreamIOobj(std::istream* stream);
  // The copy points at the same stream, so reading through one moves the position of the other.
  WYStreamIOobj(const WYStreamIOobj& other) = default;
  ~WYStreamIOobj() override = default;

  bool Open() override;
  // Leaves both the stream and the opened flag untouched.
  bool Close() override { return true; }
  int Read(char* buffer, int count) override;
  bool Seek(long offset, int origin) override;
  long Tell() override;
  using WYIOobj::Read;
  using WYIOobj::Write;

 protected:
  WYStreamIOobj() = default;

 private:
  // Not deleted by the defaulted destructor, so the stream must outlive this object's use of it.
  std::istream* m_stream = nullptr;
};

}  // namespace QelCommon
