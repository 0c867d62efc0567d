// CStdioFileEx: the class through which every list, result, log and domain
// file is read and written, line by line, as UTF-16 text.
//
// Encodings: UTF-16LE when a file opened for reading begins with FF FE (and
// when writing with modeWriteUnicode); otherwise bytes in a code page: the
// program's code page (see code_page.h) unless SetCodePage chose another one.
// Reading skips a leading byte-order mark: FF FE in UTF-16 mode, EF BB BF when
// the effective code page is UTF-8 and the file begins with exactly those
// bytes. Lines end at LF; one CR before it is removed; a last line without LF
// is returned like any other. A CR list (line_end.h: no LF but several CRs in
// its first 64 KB) has its lines end at CR instead. Reading the first line of
// a file notes how it ended (line_end()); WriteLine ends lines with the line end chosen by
// SetLineEnd (CR LF unless set). Writing converts to the code page ("#" for what
// it cannot represent, counted in encoded()) and writes FF FE (UTF-16) or EF BB
// BF (when SetCodePage asked for 65001) before the first text written at
// offset 0.
//
// Reads go through a buffer that grows to hold the longest line; writes are
// buffered and reach the file at Flush/Seek/Close, and every 8 MiB written
// are handed on to the device at once (FileHandle::StartWriteback), so that
// a later sync of the file waits for little. A failed read or write makes
// the object "failed": reading stops, writes are refused, and Close() returns
// false; error() tells the errno. Nothing throws.
//
// One object is used by one thread at a time.
#ifndef PLK_LISTS_LIST_FILE_H_
#define PLK_LISTS_LIST_FILE_H_

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_system.h"
#include "lists/code_page.h"
#include "lists/line_end.h"

namespace plk {

// Decodes the bytes of one line (without its LF, or CR in a CR list) as
// CStdioFileEx reads them:
// UTF-16LE units when `utf16` (a dangling odd byte kept as one unit), else the
// code page; one trailing CR is removed. Replaces `text`.
void DecodeListLine(const char* data, std::size_t size, bool utf16, const TextCodec& codec,
                    std::u16string& text);

// Whether a file read with `codec` begins with a byte-order mark that reading
// skips at offset 0, and how long it is: 2 for UTF-16 (FF FE), 3 for UTF-8
// (EF BB BF, only with a UTF-8 codec and only when present), else 0.
std::size_t ByteOrderMarkLength(const unsigned char* data, std::size_t size, bool utf16,
                                const TextCodec& codec);

// What writing some lines in a code page cost: how many lines were written,
// how many characters of them were written as "#" (see TextCodec::Encode),
// and which of those lines had the first such character (1-based; 0: none).
struct EncodedLines {
  std::uint64_t lines = 0;
  std::uint64_t replaced = 0;
  std::uint64_t first_replaced = 0;

  // One more line, with `replaced` characters written as "#".
  void Add(std::size_t replaced_here) {
    ++lines;
    if (replaced_here == 0) return;
    if (replaced == 0) first_replaced = lines;
    replaced += replaced_here;
  }
};

class CStdioFileEx {
 public:
  // Open flags, with the values of the original file class.
  enum : std::uint32_t {
    modeRead = 0,
    modeWrite = 0x0001,
    shareDenyWrite = 0x0020,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
    modeWriteUnicode = 0x200000,
    // This program's own: create a new file that must not exist yet, mode
    // 0600, never following a symbolic link (temporary files).
    modeCreateExclusive = 0x400000,
  };
  enum SeekFrom { begin = 0, current = 1, end = 2 };

  // `codec` is the program's byte encoding (null: LocaleCodec()); `fs` the
  // file system (null: RealFileSystem()). Neither is owned beyond the shared
  // pointer; `fs` must outlive the object.
  explicit CStdioFileEx(std::shared_ptr<const TextCodec> codec = nullptr, FileSystem* fs = nullptr);
  ~CStdioFileEx();
  CStdioFileEx(const CStdioFileEx&) = delete;
  CStdioFileEx& operator=(const CStdioFileEx&) = delete;

  // True when the file is open. Opening for reading refuses directories. After
  // a failed open, error() tells why. Opening to write an existing or new file
  // (modeWrite, modeCreate) follows a symbolic link only where the kernel's
  // protected-symlinks rule would (app/write_path.h): another user's link in
  // a shared folder fails with EACCES and refused_link() names it.
  bool Open(std::u16string_view path, std::uint32_t flags);
  // The same over a file the caller has already opened (`handle`, taken
  // over), with `flags` as they would have opened it: nothing is resolved
  // or opened by path, and path() tells `path`. False (error() EBADF) for a
  // null handle.
  bool OpenHandle(std::unique_ptr<FileHandle> handle, std::u16string_view path,
                  std::uint32_t flags);
  // The permission bits a file created by modeCreate gets (before the
  // umask); 0666 unless set. Kept across openings.
  void SetCreateMode(mode_t mode) { create_mode_ = mode; }
  // After an open refused for a link: that link; empty otherwise.
  const std::filesystem::path& refused_link() const { return refused_link_; }
  // Flushes and closes; false when any read or write of this opening failed.
  bool Close();
  bool is_open() const { return handle_ != nullptr; }

  // Chooses the byte encoding by Windows code-page number (65001 = UTF-8);
  // -1 returns to the program's code page. Call between Open and the first
  // read or write. False when the number is unknown (nothing changes).
  bool SetCodePage(int code_page);
  int code_page() const { return code_page_; }
  // The byte encoding in use (the program's unless SetCodePage chose one).
  const TextCodec& codec() const { return *codec_; }
  bool unicode() const { return unicode_; }

  // Reads the next line without its line end into `text`. False at the end of
  // the file (or after a read error: see failed()).
  bool ReadLine(std::u16string& text);

  // Write wide text / raw bytes (CR LF); false when the write failed.
  bool WriteText(std::u16string_view text);
  bool WriteRaw(std::string_view bytes);
  // WriteText(text) followed by the line end (see SetLineEnd).
  bool WriteLine(std::u16string_view text);
  // Writes lines already encoded for this file (with their line ends), which
  // `encoded` describes, as WriteRaw does.
  bool WriteEncoded(std::string_view bytes, const EncodedLines& encoded);

  // Writing: the lines written since Open (WriteLine and WriteEncoded), the
  // characters written as "#" because the code page lacks them, and the line
  // (1-based) where the first was.
  const EncodedLines& encoded() const { return encoded_; }

  // Reading: how the file's first line ended, once that line was read (CR LF
  // before; LF for a first line without any line end, CR in a CR list). Writing: the line end
  // WriteLine puts after each line. Open resets it to CR LF.
  LineEnd line_end() const { return line_end_; }
  void SetLineEnd(LineEnd end) { line_end_ = end; }
  bool Flush();

  // Moves to a byte offset; the next read at offset 0 skips the byte-order
  // mark again. False on failure.
  bool Seek(std::int64_t offset, SeekFrom from);
  std::int64_t GetPosition() const;
  std::int64_t GetLength();

  bool failed() const { return error_ != 0; }
  int error() const { return error_; }
  const std::u16string& path() const { return path_; }

 private:
  bool Fill();
  // At offset 0: tells whether the file is a CR list and skips the mark.
  void ReadFileStart();
  bool Reserve(std::size_t bytes);
  bool MaybeWriteByteOrderMark();
  // The line end of the line whose LF is at read_[lf].
  LineEnd EndOfLineAt(std::size_t lf) const;
  void ResetBuffers();
  // Open's first half: closes, takes `path` and `flags`, resets the state.
  void Reset(std::u16string_view path, std::uint32_t flags);
  // Open's second half, once handle_ is open.
  bool Begin();

  std::shared_ptr<const TextCodec> program_codec_;
  std::shared_ptr<const TextCodec> codec_;
  FileSystem* fs_;
  std::unique_ptr<FileHandle> handle_;
  std::u16string path_;
  std::uint32_t open_flags_ = 0;
  int code_page_ = -1;
  bool unicode_ = false;
  bool write_bom_ = true;
  bool at_start_ = true;
  bool writing_ = false;
  LineEnd line_end_ = LineEnd::kCrLf;
  bool cr_list_ = false;  // reading a CR list: lines end at CR
  bool sniffed_ = false;  // cr_list_ was found out
  int error_ = 0;
  EncodedLines encoded_;
  std::size_t replaced_in_line_ = 0;  // by WriteText since the last line end
  mode_t create_mode_ = 0666;
  std::filesystem::path refused_link_;

  // Read buffer: bytes [rpos_, rend_) of read_ are unread; read_[0] is at
  // file offset read_base_.
  std::vector<char> read_;
  std::size_t rpos_ = 0;
  std::size_t rend_ = 0;
  std::int64_t read_base_ = 0;

  // Write buffer: write_ goes to the file at offset write_base_.
  std::string write_;
  std::int64_t write_base_ = 0;
  // The bytes written since the device was last asked to take them
  // (FileHandle::StartWriteback): [writeback_from_, writeback_to_).
  std::int64_t writeback_from_ = 0;
  std::int64_t writeback_to_ = 0;
};

}  // namespace plk

#endif  // PLK_LISTS_LIST_FILE_H_
