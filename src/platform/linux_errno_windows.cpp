#include "platform/linux_errno.h"

#include <cerrno>

namespace tessaly::platform {

namespace {

// 1 to 34 (EPERM to ERANGE) agree on both systems; these are the others a USB library or the
// virtual splicer may return.
struct Pair {
    int windowsNumber;
    int linuxNumber;
};
constexpr Pair kPairs[] = {
    {EDEADLK, 35},      {ENAMETOOLONG, 36}, {ENOLCK, 37},    {ENOSYS, 38},      {ENOTEMPTY, 39},
    {EILSEQ, 84},       {EOVERFLOW, 75},    {EPROTO, 71},    {EMSGSIZE, 90},    {ENOTSUP, 95},
    {ECONNRESET, 104},  {ENOBUFS, 105},     {ENOTCONN, 107}, {ETIMEDOUT, 110},  {ECONNREFUSED, 111},
    {EALREADY, 114},    {EINPROGRESS, 115}, {ECANCELED, 125},
};

}  // namespace

int ToLinuxErrno(int error) {
    for (const Pair& p : kPairs)
        if (p.windowsNumber == error) return p.linuxNumber;
    return error;
}

int FromLinuxErrno(int error) {
    for (const Pair& p : kPairs)
        if (p.linuxNumber == error) return p.windowsNumber;
    return error;
}

}  // namespace tessaly::platform
