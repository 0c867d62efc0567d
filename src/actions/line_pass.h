// RunLinePass: the line loop of the actions that treat every line on its own
// (dedupe's and exclude's write pass, make poor, correct, filter), on one
// thread or spread over the job's workers with the same result.
//
// The action gives `decide(worker, line, position, sink)`: it looks at one
// line of the source (its text as read and the byte position where it
// begins), writes its result lines and detail lines through `sink`, and
// returns the line's kind (0 to kLineKinds - 1), which the pass counts in
// `counts`. `worker` (0 to job.worker_count() - 1) picks the caller's
// per-worker state; lines of different workers are decided at the same time,
// so `decide` may share only read-only data otherwise.
//
// An action may also give `glance(worker, bytes, bytes_are_text, position)`,
// a first look at a line before it is decoded, so that lines whose fate does
// not need their text cost no decoding. `bytes` are the line's bytes without
// its LF (in a UTF-16 list a CR before it stays; in any other list it goes);
// `bytes_are_text` tells that they are plain ASCII in a UTF-8 list, i.e. each
// byte is one unit of the text and is written back as itself.
// It returns LineGlance::Decode() to have the line decoded and decided as
// usual, or the line's kind, with write_as_read set when the line is to be
// written as its bytes followed by the source's line end. It must decide
// exactly as `decide` would (nothing else is written or reported for the
// line): the one-worker pass never calls it.
//
// An action may also give `hooks`, an object with three functions:
//   bool Read(const LineChunk& chunk): called for each chunk of a pass on
//     several workers as it is read, in chunk order, one call at a time (on
//     whichever worker reads it), so that the action can attach what it
//     reads in line order alongside; false ends the chunks there;
//   void Begin(unsigned worker, const LineChunk& chunk): called on worker
//     `worker` before it decides the lines of `chunk`;
//   bool EndsPass(std::uint8_t kind): true for a kind of line after which the
//     pass ends, as SourcePass::End ends it (nothing is committed); the lines
//     after it are neither reported nor counted, on one worker or several.
// The one-worker pass calls only EndsPass.
//
// With one worker the pass is the plain loop: SourcePass::Next, decide,
// SourcePass::AfterLine. With more, the source is read in chunks of whole
// lines (LineChunkSource) that the workers decide in parallel into buffers
// (the result lines already encoded for the temporary file; consecutive
// lines written as read, whose line ends are the result's, are copied as one
// range of the chunk); the job's thread takes the chunks back in order and,
// line by line, sends the detail lines and notes with their line numbers,
// counts the kinds, and runs AfterLine (rate status, progress, pause, stop)
// exactly as the plain loop does - a run of lines with nothing to send is
// counted at once (SourcePass::CountQuietLines), the rate status and each
// change of the progress still sent after the same line. A stop
// (or SourcePass::End) ends the pass after the line at which it is seen; the
// counts then cover the lines up to that one, as in the plain loop. The
// workers look at both before every line and leave their chunks at once, so
// that a stop never waits for the rest of a chunk. A source that cannot be read to its end is
// logged ("Unable to read file '%s'") and makes the pass unsound, so that
// nothing is committed. Memory running out on a worker ends the pass the
// same way and tells the job (Job::NoteOutOfMemory); on the job's own thread
// it leaves the pass as std::bad_alloc, which the job catches.
//
// On the job's worker thread; call between SourcePass::StartClock and the
// summary.
#ifndef PLK_ACTIONS_LINE_PASS_H_
#define PLK_ACTIONS_LINE_PASS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "actions/source_pass.h"
#include "app/text.h"
#include "lists/line_chunk_source.h"
#include "lists/line_end.h"
#include "lists/ordered_chunk_pipeline.h"

namespace plk {

inline constexpr std::size_t kLineKinds = 8;
using LineCounts = std::array<std::uint32_t, kLineKinds>;

// Where `decide` puts what it makes of a line.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // A result line; the source's line end follows it.
  virtual void Write(std::u16string_view text) = 0;
  // A detail line (message `id` with the line number and `text`).
  virtual void Detail(int id, std::u16string_view text) = 0;
  // A detail line with two texts (message `id` with the line number, `first`
  // and `second`).
  virtual void Detail(int id, std::u16string_view first, std::u16string_view second) = 0;
  // A log message (message `id` with the line number), sent for the first
  // line of the pass that notes `id` and dropped for every later one.
  virtual void Note(int id) = 0;
  // A log message (message `id` with the line number), sent for every line
  // that logs it.
  virtual void Log(int id) = 0;
};

// What a glance at a line's bytes decided (see above).
struct LineGlance {
  static constexpr LineGlance Decode() { return {-1, false}; }
  int kind;            // the line's kind, or -1: decode the line and decide
  bool write_as_read;  // write the line's bytes unchanged, then the line end
};

// The glance of an action that gives none.
struct NoGlance {};

// The hooks of an action that gives none.
struct NoChunkHooks {};

namespace line_pass_internal {

// The ids a pass has noted already, so that each is logged once.
class NotedIds {
 public:
  // True the first time `id` is asked for.
  bool First(int id) {
    for (int noted : ids_) {
      if (noted == id) return false;
    }
    ids_.push_back(id);
    return true;
  }

 private:
  std::vector<int> ids_;
};

// The sink of the plain loop: straight to the temporary file and the log.
class DirectSink final : public LineSink {
 public:
  DirectSink(JobContext& job, SourcePass& pass) : job_(job), pass_(pass) {}
  void Write(std::u16string_view text) override { pass_.Write(text); }
  void Detail(int id, std::u16string_view text) override {
    job_.LogDetail(id, static_cast<int>(pass_.number()), text);
  }
  void Detail(int id, std::u16string_view first, std::u16string_view second) override {
    job_.LogDetail(id, static_cast<int>(pass_.number()), first, second);
  }
  void Note(int id) override {
    if (noted_.First(id)) job_.Log(id, static_cast<int>(pass_.number()));
  }
  void Log(int id) override { job_.Log(id, static_cast<int>(pass_.number())); }

 private:
  JobContext& job_;
  SourcePass& pass_;
  NotedIds noted_;
};

// What the workers made of the lines of one chunk.
struct ChunkOutcome {
  struct Line {
    std::size_t offset;  // of the line in its chunk
    std::uint32_t details_end;
    std::uint8_t kind;
  };
  struct DetailLine {
    int id;
    std::size_t text;
    std::size_t length;
    bool note;  // a Note or Log: a log message, sent even without details
    bool once;  // a Note: sent once a pass
    // A detail line with two texts: the second follows the first in `texts`.
    std::size_t second_length = 0;
    bool pair = false;
  };
  std::string output;    // encoded result lines
  EncodedLines encoded;  // what encoding them cost
  std::vector<Line> lines;
  std::vector<DetailLine> details;
  std::u16string texts;
};

class ChunkSink final : public LineSink {
 public:
  ChunkSink(ChunkOutcome& outcome, const TextCodec& codec, std::string_view line_end,
            bool keep_details)
      : outcome_(outcome), codec_(codec), line_end_(line_end), keep_details_(keep_details) {}
  void Write(std::u16string_view text) override {
    outcome_.encoded.Add(codec_.Encode(text, outcome_.output));
    outcome_.output.append(line_end_);
  }
  void Detail(int id, std::u16string_view text) override {
    if (!keep_details_) return;
    outcome_.details.push_back({id, outcome_.texts.size(), text.size(), false, false});
    outcome_.texts.append(text);
  }
  void Detail(int id, std::u16string_view first, std::u16string_view second) override {
    if (!keep_details_) return;
    outcome_.details.push_back(
        {id, outcome_.texts.size(), first.size(), false, false, second.size(), true});
    outcome_.texts.append(first);
    outcome_.texts.append(second);
  }
  void Note(int id) override {
    outcome_.details.push_back({id, outcome_.texts.size(), 0, true, true});
  }
  void Log(int id) override {
    outcome_.details.push_back({id, outcome_.texts.size(), 0, true, false});
  }

 private:
  ChunkOutcome& outcome_;
  const TextCodec& codec_;
  std::string_view line_end_;
  bool keep_details_;
};

}  // namespace line_pass_internal

template <typename Decide, typename Glance = NoGlance, typename Hooks = NoChunkHooks>
void RunLinePass(JobContext& job, SourcePass& pass, Decide&& decide, LineCounts& counts,
                 Glance&& glance = {}, Hooks&& hooks = {}) {
  constexpr bool kGlances = !std::is_same_v<std::decay_t<Glance>, NoGlance>;
  constexpr bool kHooks = !std::is_same_v<std::decay_t<Hooks>, NoChunkHooks>;
  using line_pass_internal::ChunkOutcome;
  counts.fill(0);
  if (job.worker_count() <= 1) {
    line_pass_internal::DirectSink sink(job, pass);
    while (pass.Next()) {
      const auto kind = static_cast<std::uint8_t>(
          decide(0u, std::u16string_view(pass.line()), pass.position(), sink) % kLineKinds);
      ++counts[kind];
      if constexpr (kHooks) {
        if (hooks.EndsPass(kind)) pass.End();
      }
      pass.AfterLine();
    }
    return;
  }

  LineChunkSource source(job.fs());
  if (!source.Open(job.source_path())) {
    pass.MarkReadFailed();
    return;
  }
  const bool utf16 = source.utf16();
  const bool cr_list = source.cr_list();
  const TextCodec& codec = *job.codec();
  // ASCII bytes of a UTF-8 list are their own text and are written back as
  // themselves.
  [[maybe_unused]] const bool utf8 = !utf16 && codec.code_page() == kCodePageUtf8;
  const bool keep_details = job.detail_logging();
  // The result keeps the source's line ends, as SourcePass::Write does.
  const std::string_view line_end = LineEndBytes(pass.line_end());
  std::vector<std::u16string> line_buffers(job.worker_count());
  line_pass_internal::NotedIds noted;

  auto work = [&](unsigned worker, const LineChunk& chunk, ChunkOutcome& outcome) {
    outcome.output.clear();
    outcome.encoded = EncodedLines();
    outcome.lines.clear();
    outcome.details.clear();
    outcome.texts.clear();
    line_pass_internal::ChunkSink sink(outcome, codec, line_end, keep_details);
    std::u16string& text = line_buffers[worker];
    LineChunkLines lines(chunk, utf16, codec, cr_list);
    if constexpr (kHooks) hooks.Begin(worker, chunk);
    // Consecutive lines written as read whose own line ends are the
    // result's stand in the result as they stand in the chunk: the run
    // [run_begin, run_end) of the chunk's bytes is copied once, before
    // anything else is written and at the end of the chunk.
    std::size_t run_begin = 0;
    std::size_t run_end = 0;
    auto flush_run = [&] {
      if (run_end > run_begin) outcome.output.append(chunk.bytes, run_begin, run_end - run_begin);
      run_begin = run_end = 0;
    };
    std::string_view bytes;
    while (lines.NextBytes(bytes)) {
      // A stop (or an ended pass) leaves the rest of the chunk: the lines
      // decided so far are delivered, and the delivery stops at the first.
      if (job.stop_requested() || pass.ended()) break;
      if constexpr (kGlances) {
        std::string_view content = bytes;
        if (!utf16 && !content.empty() && content.back() == '\r') content.remove_suffix(1);
        const LineGlance look =
            glance(worker, content, utf8 && IsPlainAscii(content), lines.position());
        if (look.kind >= 0) {
          if (look.write_as_read) {
            const auto start = static_cast<std::size_t>(content.data() - chunk.bytes.data());
            const std::size_t after = start + content.size();
            if (chunk.bytes.compare(after, line_end.size(), line_end) == 0) {
              if (run_end == run_begin || start != run_end) {
                flush_run();
                run_begin = start;
              }
              run_end = after + line_end.size();
            } else {
              // Its line end differs from the result's (or it has none).
              flush_run();
              outcome.output.append(content);
              outcome.output.append(line_end);
            }
            outcome.encoded.Add(0);
          }
          outcome.lines.push_back({lines.offset(),
                                   static_cast<std::uint32_t>(outcome.details.size()),
                                   static_cast<std::uint8_t>(look.kind % kLineKinds)});
          continue;
        }
      }
      flush_run();
      lines.Decode(bytes, text);
      const auto kind = static_cast<std::uint8_t>(
          decide(worker, std::u16string_view(text), lines.position(), sink) % kLineKinds);
      outcome.lines.push_back(
          {lines.offset(), static_cast<std::uint32_t>(outcome.details.size()), kind});
      if constexpr (kHooks) {
        if (hooks.EndsPass(kind)) break;  // the delivery ends at this line
      }
    }
    flush_run();
  };
  auto deliver = [&](const LineChunk& chunk, ChunkOutcome& outcome) {
    pass.WriteBytes(outcome.output, outcome.encoded);
    const std::vector<ChunkOutcome::Line>& lines = outcome.lines;
    std::size_t detail = 0;
    for (std::size_t i = 0; i < lines.size();) {
      // Lines with nothing to send (and none that ends the pass) are counted
      // a run at a time.
      auto quiet = [&](const ChunkOutcome::Line& line) {
        if (line.details_end != detail) return false;
        if constexpr (kHooks) {
          if (hooks.EndsPass(line.kind)) return false;
        }
        return true;
      };
      std::size_t quiet_end = i;
      while (quiet_end < lines.size() && quiet(lines[quiet_end])) ++quiet_end;
      if (quiet_end > i) {
        const std::size_t taken = pass.CountQuietLines(quiet_end - i, [&](std::size_t k) {
          return chunk.begin + static_cast<std::int64_t>(lines[i + k].offset);
        });
        for (std::size_t k = i; k < i + taken; ++k) ++counts[lines[k].kind];
        if (pass.stopped()) return false;
        i = quiet_end;
        continue;
      }
      const ChunkOutcome::Line& line = lines[i++];
      pass.CountLine(chunk.begin + static_cast<std::int64_t>(line.offset));
      for (; detail < line.details_end; ++detail) {
        const ChunkOutcome::DetailLine& d = outcome.details[detail];
        if (d.note) {
          if (!d.once || noted.First(d.id)) job.Log(d.id, static_cast<int>(pass.number()));
        } else if (d.pair) {
          job.LogDetail(
              d.id, static_cast<int>(pass.number()),
              std::u16string_view(outcome.texts.data() + d.text, d.length),
              std::u16string_view(outcome.texts.data() + d.text + d.length, d.second_length));
        } else {
          job.LogDetail(d.id, static_cast<int>(pass.number()),
                        std::u16string_view(outcome.texts.data() + d.text, d.length));
        }
      }
      ++counts[line.kind];
      if constexpr (kHooks) {
        if (hooks.EndsPass(line.kind)) pass.End();
      }
      pass.AfterLine();
      if (pass.stopped()) return false;
    }
    // A chunk that its worker left at once on a stop may hold no line at all.
    return !pass.CheckStop();
  };
  OrderedChunkPipeline<ChunkOutcome> pipeline(job.worker_count());
  auto read = [&](LineChunk& chunk) {
    if (!source.Next(chunk)) return false;
    if constexpr (kHooks) return hooks.Read(chunk);
    return true;
  };
  if (!pipeline.Run(read, work, deliver)) {
    job.job().NoteOutOfMemory();  // nothing is committed (SourcePass::Close)
    pass.End();
    return;
  }
  if (source.failed()) pass.MarkReadFailed();
}

}  // namespace plk

#endif  // PLK_ACTIONS_LINE_PASS_H_
