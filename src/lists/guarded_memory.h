// Reads from a memory-mapped file that survive the file shrinking underneath.
//
// Touching a mapped page that lies past the current end of its file raises
// SIGBUS; when another program truncates a list while a job reads it through
// a mapping, that would end the process. These helpers catch that signal for
// the duration of one read and report failure instead. Outside of them a
// SIGBUS behaves as before (the previous handler runs).
//
// Thread-safe: each thread has its own guard.
#ifndef PLK_LISTS_GUARDED_MEMORY_H_
#define PLK_LISTS_GUARDED_MEMORY_H_

#include <cstddef>

namespace plk {

// Copies `size` bytes; false when the source could not be read.
bool GuardedCopy(void* destination, const void* source, std::size_t size);

// Finds the first `line_break` byte (LF, or CR in a CR list) in [begin, end)
// - the byte itself, or in UTF-16 mode the unit of that value at an even
// offset from `begin`. `*found` is its offset, or end - begin when there is
// none. False when the memory could not be read.
bool GuardedFindLineEnd(const char* begin, const char* end, bool utf16, std::size_t* found,
                        char line_break = '\n');

// Runs `body(context)` with the guard armed: one guard around a whole pass
// over mapped memory instead of one per read. False when the pass touched
// memory that could not be read; it then ended where it was, so `body` must
// be a plain loop over plain data that owns nothing needing destruction.
bool GuardedRun(void (*body)(void*), void* context);

}  // namespace plk

#endif  // PLK_LISTS_GUARDED_MEMORY_H_
