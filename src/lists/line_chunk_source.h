// LineChunkSource: reads a list file in large pieces that end at a line end,
// so that the pieces can be handed to several threads and their lines taken
// apart independently. LineChunkLines walks the lines of one piece exactly as
// CStdioFileEx::ReadLine reads them: the same encoding (UTF-16LE when the
// file begins with FF FE, else the byte codec), the byte-order mark skipped
// at offset 0, lines ending at LF with one CR before it removed (at CR in a
// CR list, line_end.h), a last line without LF returned like any other; the
// position of a line is the byte offset where it begins (0 for the first
// line, mark or not).
//
// A chunk holds whole lines only: it ends just after an LF (CR in a CR list;
// in UTF-16 mode such a unit at an even offset), or at the end of the file. A line longer than
// the chunk size makes its chunk longer; nothing is ever cut inside a line.
//
// LineChunkSource reads through the FileSystem, sequentially; Next() is not
// thread-safe (the ordered pipeline calls it under its lock). A failed read
// ends the chunks and is reported by failed(). LineChunkLines belongs to one
// thread; chunks and codecs may be shared read-only.
#ifndef PLK_LISTS_LINE_CHUNK_SOURCE_H_
#define PLK_LISTS_LINE_CHUNK_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/file_system.h"
#include "lists/code_page.h"
#include "lists/line_end.h"
#include "lists/list_file.h"

namespace plk {

// One piece of a list: whole lines, and where they begin in the file.
struct LineChunk {
  std::int64_t begin = 0;  // file offset of bytes[0]
  std::string bytes;
};

class LineChunkSource {
 public:
  static constexpr std::size_t kDefaultChunkBytes = std::size_t{1} << 20;

  explicit LineChunkSource(FileSystem& fs, std::size_t chunk_bytes = kDefaultChunkBytes)
      : fs_(fs), chunk_bytes_(chunk_bytes == 0 ? 1 : chunk_bytes) {}

  // Opens the file and tells its encoding; false (error() set) when it cannot
  // be opened.
  bool Open(const std::u16string& path);
  // The same for a handle opened elsewhere, read from where it stands, which
  // must be the list's first byte. The handle must return fewer bytes than
  // asked only at the end (as a file does; StreamedCopy gathers a pipe's
  // pieces): every read asks for at least 64 KiB, so the encoding and the
  // line ends are then told from the same bytes as for a file.
  bool Open(std::unique_ptr<FileHandle> file);
  // Fills `chunk` with the next lines (reusing its buffer). False at the end
  // of the file and after a failed read.
  bool Next(LineChunk& chunk);

  bool utf16() const { return utf16_; }
  // Whether the file is a CR list (told by its first bytes).
  bool cr_list() const { return cr_list_; }
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

 private:
  // Reads more bytes after `have` bytes of `buffer`; false at the end or on
  // failure.
  bool ReadMore(std::string& buffer);

  FileSystem& fs_;
  std::size_t chunk_bytes_;
  std::unique_ptr<FileHandle> file_;
  std::string carry_;  // the start of the next chunk, already read
  std::int64_t offset_ = 0;
  bool utf16_ = false;
  bool cr_list_ = false;
  bool at_end_ = false;
  int error_ = 0;
};

// The lines of one chunk.
class LineChunkLines {
 public:
  // `cr_list`: the lines end at CR (LineChunkSource::cr_list()).
  LineChunkLines(const LineChunk& chunk, bool utf16, const TextCodec& codec, bool cr_list = false)
      : chunk_(chunk), utf16_(utf16), codec_(codec), line_break_(LineBreakByte(cr_list)) {}

  // Decodes the next line into `text`; false after the last one.
  bool Next(std::u16string& text);
  // Finds the next line without decoding it: `bytes` are its bytes without
  // the LF (a CR before it stays) or, in a CR list, without its CR; false
  // after the last one.
  bool NextBytes(std::string_view& bytes);
  // Decodes the bytes NextBytes gave, as Next would.
  void Decode(std::string_view bytes, std::u16string& text) const {
    DecodeListLine(bytes.data(), bytes.size(), utf16_, codec_, text);
  }
  // The file position at which the line last returned begins.
  std::int64_t position() const { return position_; }
  // The offset of that line's first byte within the chunk.
  std::size_t offset() const { return line_start_; }

 private:
  const LineChunk& chunk_;
  bool utf16_;
  const TextCodec& codec_;
  char line_break_;
  std::size_t next_ = 0;
  std::size_t line_start_ = 0;
  std::int64_t position_ = 0;
};

}  // namespace plk

#endif  // PLK_LISTS_LINE_CHUNK_SOURCE_H_
