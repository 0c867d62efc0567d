#include "engine/streamed_lists.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <variant>

#include "app/temp_file_name.h"
#include "app/text.h"
#include "engine/folders.h"
#include "engine/job.h"
#include "lists/list_loader.h"
#include "lists/streamed_copy.h"

namespace plk {
namespace {

bool InDeviceFolders(const std::filesystem::path& path) {
  const std::string text = path.lexically_normal().string();
  return text.rfind("/dev/", 0) == 0 || text.rfind("/proc/", 0) == 0;
}

}  // namespace

StreamedLists::~StreamedLists() {
  for (const std::u16string& copy : copies_) fs_.Remove(PathFromUtf16(copy));
}

bool StreamedLists::IsStreamed(FileSystem& fs, const std::u16string& path) {
  if (path.empty()) return false;
  const std::filesystem::path file = PathFromUtf16(path);
  const FileStatus status = fs.Stat(file, true);
  if (!status.exists || status.is_directory) return false;
  return !status.is_regular || InDeviceFolders(file);
}

bool StreamedLists::CopyJobLists(JobRequest& job_request, ListLoader& loader,
                                 bool result_replaces_source) {
  std::vector<std::u16string*> lists = {&job_request.source};
  if (auto* concat = std::get_if<ConcatOptions>(&job_request.options))
    lists.push_back(&concat->second);
  if (auto* exclude = std::get_if<ExcludeOptions>(&job_request.options)) {
    lists.push_back(&exclude->exclude);
  }
  if (auto* rich = std::get_if<RichOptions>(&job_request.options)) lists.push_back(&rich->donor);
  // The list that the action loads before it reads any other list (its
  // source, or the list it compares with): with several workers the loader
  // parses it while it is being copied. Every other list is copied whole
  // first, in the order above.
  const std::u16string* loaded_first = nullptr;
  if (std::holds_alternative<DedupeOptions>(job_request.options) ||
      std::holds_alternative<SortOptions>(job_request.options) ||
      std::holds_alternative<ReportOptions>(job_request.options)) {
    loaded_first = &job_request.source;
  } else if (auto* exclude = std::get_if<ExcludeOptions>(&job_request.options)) {
    loaded_first = &exclude->exclude;
  } else if (auto* rich = std::get_if<RichOptions>(&job_request.options)) {
    loaded_first = &rich->donor;
  }
  // A list named twice is read once: a pipe gives its bytes only once.
  std::map<std::u16string, std::u16string> copied;
  for (std::u16string* list : lists) {
    if (!IsStreamed(fs_, *list)) continue;
    if (list == &job_request.source && result_replaces_source) {
      // The result would replace the copy, which is then removed: it would
      // be lost.
      job_.Log(ids::kStreamedSourceInPlace, *list);
      return false;
    }
    auto it = copied.find(*list);
    if (it == copied.end()) {
      std::u16string copy;
      // A list named twice must be complete before anything reads it.
      const bool named_once = std::count_if(lists.begin(), lists.end(), [&](const auto* other) {
                                return *other == *list;
                              }) == 1;
      const bool parse_while_copying =
          list == loaded_first && named_once && loader.worker_count() > 1;
      if (!Copy(*list, copy, loader, parse_while_copying)) return false;
      loader.SkipCacheFor(copy);
      it = copied.emplace(*list, copy).first;
    }
    *list = it->second;
  }
  return true;
}

bool StreamedLists::Copy(const std::u16string& path, std::u16string& copy, ListLoader& loader,
                         bool parse_while_copying) {
  // The copy: a fresh name, created exclusively and private, never through a
  // planted link.
  const std::u16string folder = TempFolder();
  std::unique_ptr<FileHandle> out;
  int error = 0;
  for (int attempt = 0; attempt < 32 && !folder.empty(); ++attempt) {
    copy = folder + MakeTempFileName();
    out = fs_.Open(PathFromUtf16(copy), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, &error);
    if (out != nullptr || (error != EEXIST && error != ELOOP)) break;
  }
  if (out == nullptr) {
    job_.Log(ids::kCannotCreateTempFile, copy);
    return false;
  }
  copies_.push_back(copy);
  job_.Log(ids::kCopyingStreamedList, path, copy);

  // Not blocking: opening a FIFO would otherwise wait for a writer, and a
  // read for data, where no stop request can end the wait.
  const int fd = ::open(PathFromUtf16(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    job_.Log(ids::kCannotReadFile, path);
    return false;
  }
  auto reader = std::make_unique<StreamedCopy>(job_, path, fd, std::move(out), copy);
  if (parse_while_copying) {
    loader.StreamInto(copy, std::move(reader));
    return true;
  }
  return reader->CopyRest();
}

}  // namespace plk
