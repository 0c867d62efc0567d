/*
 * Cuts a sequential byte stream into pieces that end at a line end, then walks the lines of one
 * piece. Open() reads ahead into carry_ to tell the encoding and line break; each Next() starts
 * from carry_ and puts the bytes behind its last line end back there. LineChunkLines refers to the
 * chunk's own bytes, so the chunk must stay alive and unchanged while its lines are in use.
 */
#include "lists/line_chunk_source.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/text.h"
#include "lists/line_end.h"
#include "lists/list_file.h"

namespace plk {
namespace {

// The offset just after the last line end in bytes [from, size) of `data`,
// or 0 when there is none. In UTF-16 mode only LF units at even offsets
// count (a chunk always begins at a line start, which is even).
std::size_t EndOfLastLine(const std::string& data, std::size_t from, bool utf16, char line_break) {
  if (!utf16) {
    for (std::size_t i = data.size(); i > from; --i) {
      if (data[i - 1] == line_break) return i;
    }
    return 0;
  }
  if (data.size() < 2) return 0;
  // Start of the last whole unit: 7 bytes give 4, leaving the odd last byte unexamined.
  std::size_t i = (data.size() - 2) & ~std::size_t{1};
  // An odd `from` means a unit was only half read last time; rounding down looks at it again.
  const std::size_t first = from & ~std::size_t{1};
  for (;;) {
    if (data[i] == line_break && data[i + 1] == '\0') return i + 2;
    // Stops before the unsigned i could wrap below 0.
    if (i < first + 2) return 0;
    i -= 2;
  }
}

}  // namespace

bool LineChunkSource::Open(const std::u16string& path) {
  error_ = 0;
  std::unique_ptr<FileHandle> file = fs_.Open(PathFromUtf16(path), O_RDONLY, 0, &error_);
  if (!file) {
    if (error_ == 0) error_ = EIO;
    return false;
  }
  return Open(std::move(file));
}

bool LineChunkSource::Open(std::unique_ptr<FileHandle> file) {
  error_ = 0;
  file_ = std::move(file);
  carry_.clear();
  offset_ = 0;
  at_end_ = false;
  // UTF-16LE is recognised by its byte-order mark alone, as CStdioFileEx does.
  while (carry_.size() < 2 && ReadMore(carry_)) {
  }
  if (error_ != 0) return false;
  utf16_ = carry_.size() >= 2 && static_cast<unsigned char>(carry_[0]) == 0xFF &&
           static_cast<unsigned char>(carry_[1]) == 0xFE;
  // As CStdioFileEx: what the first read brought tells a CR list.
  cr_list_ = IsCrList(carry_, utf16_);
  return true;
}

bool LineChunkSource::ReadMore(std::string& buffer) {
  if (at_end_ || error_ != 0) return false;
  const std::size_t have = buffer.size();
  const std::size_t want = std::max<std::size_t>(chunk_bytes_, 64 * 1024);
  buffer.resize(have + want);
  const long n = file_->Read(buffer.data() + have, want, &error_);
  if (n < 0) {
    if (error_ == 0) error_ = EIO;
    buffer.resize(have);
    return false;
  }
  buffer.resize(have + static_cast<std::size_t>(n));
  if (n == 0) at_end_ = true;
  return n > 0;
}

// With a chunk size of 1 and "ab\ncd" carried over, the chunk becomes "ab\n", carry_ "cd" and
// offset_ 3; the following call reads on, meets the end and returns "cd".
bool LineChunkSource::Next(LineChunk& chunk) {
  if (!file_ || error_ != 0) return false;
  chunk.begin = offset_;
  chunk.bytes.swap(carry_);
  carry_.clear();
  std::size_t scanned = 0;
  for (;;) {
    if (chunk.bytes.size() >= chunk_bytes_ || at_end_) {
      // Bytes before `scanned` held no line end, so a very long line is not searched afresh after
      // each read.
      const std::size_t end = EndOfLastLine(chunk.bytes, scanned, utf16_, LineBreakByte(cr_list_));
      if (end != 0) {
        carry_.assign(chunk.bytes, end, std::string::npos);
        chunk.bytes.resize(end);
        break;
      }
      scanned = chunk.bytes.size();
      if (at_end_) break;  // the last line, without a line end
    }
    // False without an error means the end was reached; the loop then goes round once more to take
    // what is left.
    if (!ReadMore(chunk.bytes) && error_ != 0) return false;
  }
  if (chunk.bytes.empty()) return false;
  offset_ += static_cast<std::int64_t>(chunk.bytes.size());
  return true;
}

bool LineChunkLines::Next(std::u16string& text) {
  std::string_view line;
  if (!NextBytes(line)) return false;
  Decode(line, text);
  return true;
}

bool LineChunkLines::NextBytes(std::string_view& line) {
  const std::string& bytes = chunk_.bytes;
  std::size_t start = next_;
  if (start == 0 && chunk_.begin == 0) {
    start = ByteOrderMarkLength(reinterpret_cast<const unsigned char*>(bytes.data()),
                                std::min<std::size_t>(3, bytes.size()), utf16_, codec_);
  }
  if (start >= bytes.size()) return false;
  std::size_t end = bytes.size();
  // Without a line end, `after` stays at the chunk's size, so the next call returns false.
  std::size_t after = end;
  if (!utf16_) {
    const void* hit = std::memchr(bytes.data() + start, line_break_, bytes.size() - start);
    if (hit != nullptr) {
      end = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
      after = end + 1;
    }
  } else {
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
      if (bytes[i] == line_break_ && bytes[i + 1] == '\0') {
        end = i;
        after = i + 2;
        break;
      }
    }
  }
  line = std::string_view(bytes.data() + start, end - start);
  // Taken from next_, not `start`: for FF FE 41 00 0A 00 the line's view begins at byte 2, yet its
  // offset and position are 0.
  line_start_ = next_;
  position_ = chunk_.begin + static_cast<std::int64_t>(next_);
  next_ = after;
  return true;
}

}  // namespace plk
