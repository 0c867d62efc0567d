// The system's reason for a failed call, for the messages that report it:
// "Unable to ..." messages that follow a failed system call say why.
//
// SystemReason(error) is strerror's text for an errno value, in UTF-16.
// WithSystemReason(message, error) puts that reason at the end of the
// message's first line with string 430 ("%s: %s"), so that a two-line message
// ("Unable to move ...\r\nSaved results ...") keeps its second line; an error
// of 0 leaves the message as it is.
//
// Pure functions; thread-safe (strerror_r).
#ifndef PLK_APP_SYSTEM_REASON_H_
#define PLK_APP_SYSTEM_REASON_H_

#include <string>
#include <string_view>

namespace plk {

std::u16string SystemReason(int error);
std::u16string WithSystemReason(std::u16string_view message, int error);

}  // namespace plk

#endif  // PLK_APP_SYSTEM_REASON_H_
