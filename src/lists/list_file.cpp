/*
 * Reads and writes list files line by line over a FileHandle, turning UTF-16LE or code-page bytes
 * into UTF-16 text and back. Both ways of opening go through Reset, which closes the earlier file
 * and clears its state, and then Begin, which detects UTF-16 when reading or takes the handle's
 * offset when writing. Reads pass through a buffer that Fill slides and grows so that the current
 * line stays contiguous. Writes collect in another buffer that Flush empties. The first error is
 * kept in error_ and stops further reading and writing until the next open, so a late write
 * failure still shows in Close.
 */
#include "lists/list_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/text.h"
#include "app/write_path.h"

namespace plk {
namespace {

constexpr std::size_t kReadChunk = 256 * 1024;
constexpr std::size_t kWriteFlushAt = 256 * 1024;
// A file being written is handed to the device every this many bytes, so
// that the flush before a result replaces its target (ReplaceFile) finds
// little left to write.
constexpr std::int64_t kWritebackEvery = 8 << 20;

}  // namespace

// Takes the bytes of one line without its line break. One trailing CR is dropped, so the line of a
// CR LF file comes out clean: 61 00 0D 00 in UTF-16 gives "a". A CR elsewhere in the line stays.
void DecodeListLine(const char* data, std::size_t size, bool utf16, const TextCodec& codec,
                    std::u16string& text) {
  text.clear();
  if (utf16) {
    const std::size_t units = size / 2;
    text.resize(units + (size & 1));
    for (std::size_t i = 0; i < units; ++i) {
      // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended into the
      // other half of the unit where char is signed.
      text[i] = static_cast<char16_t>(static_cast<unsigned char>(data[2 * i]) |
                                      (static_cast<unsigned char>(data[2 * i + 1]) << 8));
    }
    // A dangling odd byte at the end of a broken file is kept as a unit.
    if (size & 1) text[units] = static_cast<unsigned char>(data[size - 1]);
    if (!text.empty() && text.back() == u'\r') text.pop_back();
    return;
  }
  if (size > 0 && data[size - 1] == '\r') --size;
  codec.Decode(std::string_view(data, size), text);
}

// For UTF-16 the mark is not compared here: the caller must already know it is there, as Begin
// does when it sets unicode_. The minimum only guards data shorter than the mark.
std::size_t ByteOrderMarkLength(const unsigned char* data, std::size_t size, bool utf16,
                                const TextCodec& codec) {
  if (utf16) return std::min<std::size_t>(2, size);
  if (codec.code_page() == kCodePageUtf8 && size >= 3 && data[0] == 0xEF && data[1] == 0xBB &&
      data[2] == 0xBF) {
    return 3;
  }
  return 0;
}

// codec_ copies program_codec_ and not the parameter, which has been moved from by then. Members
// are initialised in declaration order, so program_codec_ must stay declared before codec_.
CStdioFileEx::CStdioFileEx(std::shared_ptr<const TextCodec> codec, FileSystem* fs)
    : program_codec_(codec ? std::move(codec) : LocaleCodec()),
      codec_(program_codec_),
      fs_(fs != nullptr ? fs : &RealFileSystem()) {}

CStdioFileEx::~CStdioFileEx() { Close(); }

void CStdioFileEx::ResetBuffers() {
  rpos_ = rend_ = 0;
  read_base_ = 0;
  write_.clear();
  write_base_ = 0;
  writeback_from_ = writeback_to_ = 0;
}

// Close must come first: it flushes the old file's pending bytes, which needs the old writing_ and
// buffers, and any error it leaves must not carry over into the new file.
void CStdioFileEx::Reset(std::u16string_view path, std::uint32_t flags) {
  Close();
  error_ = 0;
  path_.assign(path);
  unicode_ = (flags & modeWriteUnicode) != 0;
  open_flags_ = (flags & ~typeText) | typeBinary;
  code_page_ = -1;
  codec_ = program_codec_;
  write_bom_ = true;
  line_end_ = LineEnd::kCrLf;
  cr_list_ = false;
  sniffed_ = false;
  encoded_ = EncodedLines();
  replaced_in_line_ = 0;
  ResetBuffers();
  refused_link_.clear();
  writing_ = (flags & (modeWrite | modeCreate | modeCreateExclusive)) != 0;
}

bool CStdioFileEx::Open(std::u16string_view path, std::uint32_t flags) {
  Reset(path, flags);
  int posix_flags = O_RDONLY;
  mode_t mode = create_mode_;
  if (flags & modeCreateExclusive) {
    // O_EXCL makes the open fail if anything already has this name, a link included, so this case
    // needs no link resolution below. The mode is 0600 whatever create_mode_ says.
    posix_flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    mode = 0600;
  } else if (flags & modeCreate) {
    posix_flags = O_WRONLY | O_CREAT | ((flags & modeNoTruncate) ? 0 : O_TRUNC);
  } else if (flags & modeWrite) {
    posix_flags = O_WRONLY;
  }
  int error = 0;
  std::filesystem::path open_path = PathFromUtf16(path);
  if (writing_ && (flags & modeCreateExclusive) == 0) {
    // Resolve the links ourselves, under the rule of the kernel's protected
    // symlinks, and open what they lead to without following another link.
    std::filesystem::path resolved;
    error = ResolveForWriting(*fs_, open_path, &resolved, &refused_link_);
    if (error != 0) {
      error_ = error;
      return false;
    }
    open_path = resolved;
    posix_flags |= O_NOFOLLOW;
  }
  handle_ = fs_->Open(open_path, posix_flags, mode, &error);
  if (!handle_) {
    error_ = error;
    return false;
  }
  return Begin();
}

bool CStdioFileEx::OpenHandle(std::unique_ptr<FileHandle> handle, std::u16string_view path,
                              std::uint32_t flags) {
  Reset(path, flags);
  handle_ = std::move(handle);
  if (!handle_) {
    error_ = EBADF;
    return false;
  }
  return Begin();
}

bool CStdioFileEx::Begin() {
  int error = 0;
  if (!writing_) {
    if (handle_->Stat().is_directory) {
      handle_.reset();
      error_ = EISDIR;
      return false;
    }
    // UTF-16LE is recognised by its byte-order mark alone.
    unsigned char mark[2];
    long got = 0;
    // A read may bring fewer bytes than asked for, so one short read must not make a UTF-16 file
    // look like a byte-encoded one.
    while (got < 2) {
      const long n = handle_->Read(mark + got, 2 - static_cast<std::size_t>(got), &error);
      if (n <= 0) break;
      got += n;
    }
    unicode_ = got == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
    // Back to the start: a file read from where the look left it would lose
    // its first bytes without a word.
    if (handle_->Seek(0, SEEK_SET, &error) != 0) {
      handle_.reset();
      error_ = error != 0 ? error : EIO;
      return false;
    }
  } else {
    // The handle may already stand past the start. Counting from its real offset keeps GetPosition
    // right and keeps a byte-order mark out of the middle of a file.
    const std::int64_t pos = handle_->Seek(0, SEEK_CUR, &error);
    write_base_ = pos > 0 ? pos : 0;
  }
  at_start_ = true;
  return true;
}

bool CStdioFileEx::Close() {
  if (!handle_) return true;
  // The result can be ignored because Flush records a failure in error_. A later failure of the
  // handle's own Close does not overwrite it.
  Flush();
  const int rc = handle_->Close();
  if (rc != 0 && error_ == 0) error_ = rc;
  handle_.reset();
  ResetBuffers();
  return error_ == 0;
}

// An unknown code page returns false and leaves the current codec in place. Call this before the
// first read or write, since the code page also decides whether a UTF-8 mark is skipped or
// written.
bool CStdioFileEx::SetCodePage(int code_page) {
  if (code_page == -1) {
    codec_ = program_codec_;
    code_page_ = -1;
    return true;
  }
  auto codec = CodecForCodePage(code_page);
  if (!codec) return false;
  codec_ = std::move(codec);
  code_page_ = code_page;
  return true;
}

std::int64_t CStdioFileEx::GetPosition() const {
  if (writing_) return write_base_ + static_cast<std::int64_t>(write_.size());
  return read_base_ + static_cast<std::int64_t>(rpos_);
}

std::int64_t CStdioFileEx::GetLength() {
  if (!handle_) return 0;
  const FileStatus status = handle_->Stat();
  std::int64_t length = status.size;
  // Bytes still in the buffer are not in the file's size yet: with 100 bytes on disk and 30
  // pending after them, the length is 130.
  if (writing_) length = std::max(length, GetPosition());
  return length;
}

bool CStdioFileEx::Seek(std::int64_t offset, SeekFrom from) {
  if (!handle_) return false;
  if (writing_ && !Flush()) return false;
  at_start_ = true;
  // The end of the buffer counts as inside it: the handle already stands there, so the next Fill
  // carries on from the right place.
  if (!writing_ && from == begin && offset >= read_base_ &&
      offset <= read_base_ + static_cast<std::int64_t>(rend_)) {
    rpos_ = static_cast<std::size_t>(offset - read_base_);  // inside the buffer
    return true;
  }
  int error = 0;
  // The handle's own offset is ahead of the reader by the unread bytes in the buffer, so a
  // relative move is worked out from GetPosition instead of SEEK_CUR.
  if (from == current) offset += GetPosition(), from = begin;
  const std::int64_t pos = handle_->Seek(offset, from == begin ? SEEK_SET : SEEK_END, &error);
  if (pos < 0) return false;
  rpos_ = rend_ = 0;
  read_base_ = pos;
  write_base_ = pos;
  return true;
}

// Moves the unread bytes to the front and reads more behind them, so indexes into read_ taken
// before the call are stale afterwards. The buffer doubles when less than 128 KB is free: 200 KB
// unread in 256 KB grows it to 512 KB, which lets a line of any length fit. False means end of
// file or an error; error_ tells which.
bool CStdioFileEx::Fill() {
  if (rpos_ > 0) {
    std::memmove(read_.data(), read_.data() + rpos_, rend_ - rpos_);
    read_base_ += static_cast<std::int64_t>(rpos_);
    rend_ -= rpos_;
    rpos_ = 0;
  }
  if (read_.size() - rend_ < kReadChunk / 2) read_.resize(std::max(kReadChunk, read_.size() * 2));
  int error = 0;
  const long n = handle_->Read(read_.data() + rend_, read_.size() - rend_, &error);
  if (n < 0) {
    error_ = error != 0 ? error : EIO;
    return false;
  }
  rend_ += static_cast<std::size_t>(n);
  return n > 0;
}

void CStdioFileEx::ReadFileStart() {
  if (rend_ - rpos_ < 3) Fill();
  // The bytes the first read brought (the whole file, or its first 256 KB)
  // tell whether it is a CR list.
  cr_list_ = IsCrList(std::string_view(read_.data() + rpos_, rend_ - rpos_), unicode_);
  sniffed_ = true;
  rpos_ += ByteOrderMarkLength(reinterpret_cast<const unsigned char*>(read_.data() + rpos_),
                               rend_ - rpos_, unicode_, *codec_);
}

// False at the end of the file or on an error. A final line without a line break is still
// returned, but a break at the very end adds no empty line: "a\nb" gives two lines, "a\n" one.
bool CStdioFileEx::ReadLine(std::u16string& text) {
  if (!handle_ || writing_ || error_ != 0) return false;
  const bool first_line = at_start_ && GetPosition() == 0;
  if (first_line) {
    ReadFileStart();
  } else if (!sniffed_) {
    // Read from the middle first: the start of the file still tells how its
    // lines end.
    const std::int64_t position = GetPosition();
    if (!Seek(0, begin)) return false;
    ReadFileStart();
    if (!Seek(position, begin)) return false;
  }
  std::size_t scan = rpos_;
  const char line_break = LineBreakByte(cr_list_);
  for (;;) {
    std::size_t found = std::string::npos;
    if (unicode_) {
      std::size_t i = scan;
      // Steps by whole units from the line's start, so the bytes 41 0A 00 41 (two units) are not
      // mistaken for a line feed. A lone last byte is left for the scan after the next Fill.
      for (; i + 1 < rend_; i += 2) {
        if (read_[i] == line_break && read_[i + 1] == '\0') {
          found = i;
          break;
        }
      }
      scan = i;
    } else {
      const void* hit = std::memchr(read_.data() + scan, line_break, rend_ - scan);
      if (hit != nullptr) {
        found = static_cast<std::size_t>(static_cast<const char*>(hit) - read_.data());
      }
      scan = rend_;
    }
    if (found != std::string::npos) {
      if (first_line) line_end_ = EndOfLineAt(found);
      DecodeListLine(read_.data() + rpos_, found - rpos_, unicode_, *codec_, text);
      rpos_ = found + (unicode_ ? 2 : 1);
      break;
    }
    // Kept as a distance because Fill moves the line to the buffer's front: with rpos_ 1000 and
    // scan 5000, the search resumes at 4000 and no part of a long line is searched twice.
    const std::size_t scanned = scan - rpos_;
    if (!Fill()) {
      if (error_ != 0 || rpos_ == rend_) return false;
      if (first_line) line_end_ = cr_list_ ? LineEnd::kCr : LineEnd::kLf;  // no line end at all
      DecodeListLine(read_.data() + rpos_, rend_ - rpos_, unicode_, *codec_,
                     text);  // last line without LF
      rpos_ = rend_;
      break;
    }
    scan = rpos_ + scanned;
  }
  at_start_ = false;
  return true;
}

LineEnd CStdioFileEx::EndOfLineAt(std::size_t lf) const {
  if (cr_list_) return LineEnd::kCr;
  // The unit before the LF at read_[lf], within the current line.
  const std::size_t unit = unicode_ ? 2 : 1;
  // An empty first line has no unit before its line break; looking back would reach the byte-order
  // mark or lie before the buffer.
  if (lf < rpos_ + unit) return LineEnd::kLf;
  const bool cr = read_[lf - unit] == '\r' && (!unicode_ || read_[lf - 1] == '\0');
  return cr ? LineEnd::kCrLf : LineEnd::kLf;
}

// Only an explicitly set UTF-8 code page gets a mark; with the program's codec code_page_ is -1
// and none is written.
bool CStdioFileEx::MaybeWriteByteOrderMark() {
  if (!write_bom_ || GetPosition() != 0) return true;
  write_bom_ = false;
  if (unicode_) {
    write_.append("\xFF\xFE", 2);
  } else if (code_page_ == kCodePageUtf8) {
    write_.append("\xEF\xBB\xBF", 3);
  }
  return true;
}

bool CStdioFileEx::WriteText(std::u16string_view text) {
  if (!handle_ || !writing_ || error_ != 0) return false;
  MaybeWriteByteOrderMark();
  if (unicode_) {
    const std::size_t start = write_.size();
    write_.resize(start + 2 * text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      write_[start + 2 * i] = static_cast<char>(text[i] & 0xFF);
      write_[start + 2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
  } else {
    // Adds up over several calls until WriteLine books the sum as one line's count.
    replaced_in_line_ += codec_->Encode(text, write_);
  }
  return write_.size() < kWriteFlushAt || Flush();
}

// Skips the codec. In a UTF-16 file each byte is widened with a zero high byte, which suits ASCII
// such as line ends.
bool CStdioFileEx::WriteRaw(std::string_view bytes) {
  if (!handle_ || !writing_ || error_ != 0) return false;
  MaybeWriteByteOrderMark();
  if (unicode_) {
    for (char c : bytes) {
      write_.push_back(c);
      write_.push_back('\0');
    }
  } else {
    write_.append(bytes);
  }
  return write_.size() < kWriteFlushAt || Flush();
}

bool CStdioFileEx::WriteLine(std::u16string_view text) {
  const bool written = WriteText(text) && WriteRaw(LineEndBytes(line_end_));
  encoded_.Add(replaced_in_line_);
  replaced_in_line_ = 0;
  return written;
}

bool CStdioFileEx::WriteEncoded(std::string_view bytes, const EncodedLines& encoded) {
  const bool written = WriteRaw(bytes);
  // Must run before the line count grows: with 100 lines already counted and first_replaced 3 in
  // the new block, the result is 103.
  if (encoded.replaced > 0 && encoded_.replaced == 0) {
    encoded_.first_replaced = encoded_.lines + encoded.first_replaced;
  }
  encoded_.lines += encoded.lines;
  encoded_.replaced += encoded.replaced;
  return written;
}

bool CStdioFileEx::Flush() {
  if (!handle_ || !writing_) return error_ == 0;
  if (error_ != 0) {
    // After a failure the pending bytes are dropped, so nothing is written behind a gap.
    write_.clear();
    return false;
  }
  if (write_.empty()) return true;
  const int rc = handle_->WriteAll(write_.data(), write_.size());
  if (rc != 0) {
    error_ = rc;
    write_.clear();
    return false;
  }
  const std::int64_t end = write_base_ + static_cast<std::int64_t>(write_.size());
  // Equal ends mean that no range is pending. Otherwise the range grows to span both the old and
  // the new bytes, even if a Seek lay between them; full buffers of 256 KB reach the 8 MB limit
  // after about 32 flushes.
  if (writeback_to_ == writeback_from_) {
    writeback_from_ = write_base_;
    writeback_to_ = end;
  } else {
    writeback_from_ = std::min(writeback_from_, write_base_);
    writeback_to_ = std::max(writeback_to_, end);
  }
  if (writeback_to_ - writeback_from_ >= kWritebackEvery) {
    handle_->StartWriteback(writeback_from_, writeback_to_ - writeback_from_);
    writeback_from_ = writeback_to_ = 0;
  }
  write_base_ = end;
  write_.clear();
  return true;
}

}  // namespace plk
