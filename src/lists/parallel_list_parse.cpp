#include "lists/parallel_list_parse.h"

#include <algorithm>
#include <vector>

#include "address/parser.h"
#include "lists/line_chunk_source.h"
#include "lists/ordered_chunk_pipeline.h"
#include "lists/rate_status.h"

namespace plk {
namespace {

// What a worker learnt about the lines of one chunk.
struct ParsedChunk {
  struct Line {
    std::size_t offset;  // of the line's first byte in the chunk
    std::size_t text;    // start of its text in `texts`: the address of a
                         // valid line, the whole line of an invalid one
    std::size_t length;
    std::uint32_t record;  // index in `records`, or kInvalid
  };
  static constexpr std::uint32_t kInvalid = 0xFFFFFFFFu;

  std::vector<Line> lines;
  std::vector<AddressLine> records;
  std::u16string texts;

  void Clear() {
    lines.clear();
    records.clear();
    texts.clear();
  }
};

// The merge takes the lines of a chunk in batches: the map slots, earlier
// records and earlier lines a batch will compare against are fetched from
// memory together instead of one after another.
constexpr std::size_t kBatch = 32;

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
  RecordList& records = target.records();
  AddressMap& map = target.map();

  // Per worker: the line buffer, reused for every line.
  std::vector<std::u16string> line_buffers(worker_count);

  auto work = [&](unsigned worker, const LineChunk& chunk, ParsedChunk& parsed) {
    parsed.Clear();
    std::u16string& text = line_buffers[worker];
    LineChunkLines lines(chunk, utf16, codec, cr_list);
    while (lines.Next(text)) {
      AddressLine record;
      record.position = lines.position();
      ParsedChunk::Line line{lines.offset(), parsed.texts.size(), 0, ParsedChunk::kInvalid};
      // A line that no record can describe is invalid (ListParseTarget::AddLine
      // decides so too); deciding it here keeps its whole text for the log.
      if (plk::ParseLine(text, record, nullptr) && PackedAddressLine::Fits(record)) {
        const std::u16string_view address = AddressText(record, text);
        line.length = address.size();
        line.record = static_cast<std::uint32_t>(parsed.records.size());
        parsed.texts.append(address);
        parsed.records.push_back(record);
      } else if (keep_invalid_text) {
        line.length = text.size();
        parsed.texts.append(text);
      }
      parsed.lines.push_back(line);
    }
  };

  RateStatus rate(job, ids::kCachingFileRate, start);
  std::uint32_t line_number = 0;
  int last = -1;
  bool reserved = false;
  std::uint32_t earlier[kBatch];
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
      // little more, so that the tables rarely have to grow).
      reserved = true;
      const double per_byte = static_cast<double>(parsed.lines.size()) /
                              static_cast<double>(std::max<std::size_t>(1, chunk.bytes.size()));
      const auto expected =
          static_cast<std::size_t>(per_byte * static_cast<double>(length) * 1.05) + 16;
      records.reserve(expected);
      map.Reserve(expected);
    }
    const std::size_t count = parsed.lines.size();
    for (std::size_t b0 = 0; b0 < count; b0 += kBatch) {
      const std::size_t b1 = std::min(count, b0 + kBatch);
      for (std::size_t b = b0; b < b1; ++b) {
        const ParsedChunk::Line& line = parsed.lines[b];
        if (line.record != ParsedChunk::kInvalid) map.Prefetch(parsed.records[line.record].key);
      }
      for (std::size_t b = b0; b < b1; ++b) {
        const ParsedChunk::Line& line = parsed.lines[b];
        earlier[b - b0] = line.record == ParsedChunk::kInvalid
                              ? AddressMap::kNotFound
                              : map.PeekFirst(parsed.records[line.record].key);
        if (earlier[b - b0] != AddressMap::kNotFound) __builtin_prefetch(&records[earlier[b - b0]]);
      }
      for (std::size_t b = b0; b < b1; ++b) {
        if (earlier[b - b0] == AddressMap::kNotFound) continue;
        const AddressLine other = records[earlier[b - b0]];
        target.text().Prefetch(other.position + other.address_offset);
      }
      for (std::size_t b = b0; b < b1; ++b) {
        const ParsedChunk::Line& line = parsed.lines[b];
        ++line_number;
        const std::u16string_view text(parsed.texts.data() + line.text, line.length);
        const std::int64_t position = chunk.begin + static_cast<std::int64_t>(line.offset);
        // A valid line's text is its address alone.
        const bool valid = line.record != ParsedChunk::kInvalid;
        const ListParseTarget::LineKind kind =
            target.AddLine(valid, valid ? parsed.records[line.record] : AddressLine(), text);
        if (kind == ListParseTarget::LineKind::kInvalid && keep_invalid_text) {
          job.LogDetail(ids::kDetailInvalid, static_cast<int>(line_number), text);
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
    }
    return true;
  };

  OrderedChunkPipeline<ParsedChunk> pipeline(worker_count);
  result.out_of_memory =
      !pipeline.Run([&](LineChunk& chunk) { return source.Next(chunk); }, work, deliver);
  result.read_ok = !source.failed() && text_mapped;
  return result;
}

}  // namespace plk
