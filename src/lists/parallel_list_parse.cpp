#include "lists/parallel_list_parse.h"

#include <algorithm>
#include <vector>

#include "address/parser.h"
#include "lists/line_chunk_source.h"
#include "lists/ordered_chunk_pipeline.h"
#include "lists/parallel_duplicate_merge.h"
#include "lists/rate_status.h"

namespace plk {
namespace {

// What a worker learnt about the lines of one chunk: per line, in order,
// its record or, for a line without a valid address, where it is (and its
// text when the job logs it). The records' addresses are not kept: the
// merge reads them again from the list.
struct ParsedChunk {
  struct Invalid {
    std::size_t offset;  // of the line's first byte in the chunk
    std::size_t text;    // start of its text in `texts` (with detail logging)
    std::size_t length;
  };
  // Per line: an index into `records`, or kInvalidBit and an index into
  // `invalid`.
  static constexpr std::uint32_t kInvalidBit = 0x80000000u;

  std::vector<std::uint32_t> lines;
  std::vector<PackedAddressLine> records;
  std::vector<Invalid> invalid;
  std::u16string texts;

  void Clear() {
    lines.clear();
    records.clear();
    invalid.clear();
    texts.clear();
  }
};

// Chunks in flight beyond one per worker: enough that no worker waits for a
// free chunk while the calling thread takes one back, few enough that their
// buffers stay small beside the records.
constexpr unsigned kSpareChunks = 2;

}  // namespace

ListParseResult ParseListInParallel(ListJob& job, FileSystem& fs, const TextCodec& codec,
                                    unsigned worker_count, const std::u16string& path,
                                    std::int64_t length, ListParseTarget& target,
                                    std::uint32_t start) {
  LineChunkSource source(fs);
  if (!source.Open(path)) {
    ListParseResult result;
    result.read_ok = false;
    return result;
  }
  return ParseListInParallel(job, codec, worker_count, source, length, target, start);
}

ListParseResult ParseListInParallel(ListJob& job, const TextCodec& codec, unsigned worker_count,
                                    LineChunkSource& source, std::int64_t length,
                                    ListParseTarget& target, std::uint32_t start) {
  ListParseResult result;
  const bool utf16 = source.utf16();
  const bool cr_list = source.cr_list();
  const bool keep_invalid_text = job.detail_logging();
  const AddressSyntax syntax = target.syntax();
  RecordList& records = target.records();

  // Per worker: the line buffer, reused for every line.
  std::vector<std::u16string> line_buffers(worker_count);

  auto work = [&](unsigned worker, const LineChunk& chunk, ParsedChunk& parsed) {
    parsed.Clear();
    std::u16string& text = line_buffers[worker];
    LineChunkLines lines(chunk, utf16, codec, cr_list);
    while (lines.Next(text)) {
      AddressLine record;
      record.position = lines.position();
      // A line that no record can describe is invalid (ListParseTarget::AddLine
      // decides so too); deciding it here keeps its whole text for the log.
      if (plk::ParseLine(text, record, nullptr, syntax) && PackedAddressLine::Fits(record)) {
        parsed.lines.push_back(static_cast<std::uint32_t>(parsed.records.size()));
        parsed.records.push_back(record);
      } else {
        parsed.lines.push_back(ParsedChunk::kInvalidBit |
                               static_cast<std::uint32_t>(parsed.invalid.size()));
        parsed.invalid.push_back({lines.offset(), parsed.texts.size(), 0});
        if (keep_invalid_text) {
          parsed.invalid.back().length = text.size();
          parsed.texts.append(text);
        }
      }
    }
  };

  RateStatus rate(job, ids::kCachingFileRate, start);
  std::uint32_t line_number = 0;
  int last = -1;
  bool reserved = false;
  bool text_mapped = true;
  auto deliver = [&](const LineChunk& chunk, ParsedChunk& parsed) {
    // A list still arriving has more bytes in its file now than when its
    // mapping was made: its lines up to this chunk's end must be readable
    // for the comparisons.
    if (!target.MapTextTo(chunk.begin + static_cast<std::int64_t>(chunk.bytes.size()))) {
      text_mapped = false;
      return false;
    }
    if (!reserved) {
      // Room for the whole list, judged by the lines of the first chunk (a
      // little more, so that the records rarely have to grow).
      reserved = true;
      const double per_byte = static_cast<double>(parsed.lines.size()) /
                              static_cast<double>(std::max<std::size_t>(1, chunk.bytes.size()));
      const auto expected =
          static_cast<std::size_t>(per_byte * static_cast<double>(length) * 1.05) + 16;
      records.reserve(expected);
    }
    for (const std::uint32_t line : parsed.lines) {
      ++line_number;
      std::int64_t position;
      if ((line & ParsedChunk::kInvalidBit) != 0) {
        const ParsedChunk::Invalid& invalid = parsed.invalid[line & ~ParsedChunk::kInvalidBit];
        position = chunk.begin + static_cast<std::int64_t>(invalid.offset);
        target.CountInvalid();
        if (keep_invalid_text) {
          job.LogDetail(ids::kDetailInvalid, static_cast<int>(line_number),
                        std::u16string_view(parsed.texts.data() + invalid.text, invalid.length));
        }
      } else {
        const PackedAddressLine& record = parsed.records[line];
        position = record.position();
        target.AddUndecided(record);
      }
      rate.AfterLine(line_number);
      if (length > 0) {
        job.StepProgress(static_cast<std::uint64_t>(position), static_cast<std::uint64_t>(length),
                         last);
      } else {
        job.WaitWhilePaused();  // a list whose length is not known yet
      }
      if (job.stop_requested()) return false;
    }
    return true;
  };

  {
    OrderedChunkPipeline<ParsedChunk> pipeline(worker_count, worker_count + kSpareChunks);
    result.out_of_memory =
        !pipeline.Run([&](LineChunk& chunk) { return source.Next(chunk); }, work, deliver);
  }
  // The chunks' buffers are gone; the address table is made only now, for
  // the records there are. It is filled also after a stop or a failed read,
  // so that the counts logged are those of the lines taken.
  if (!result.out_of_memory) {
    result.out_of_memory = !MarkDuplicatesInParallel(target.records(), target.map(), target.text(),
                                                     syntax, worker_count);
  }
  result.read_ok = !source.failed() && text_mapped;
  return result;
}

}  // namespace plk
