/*
 * Picks the staging folder in this order: TMPDIR, then a runtime folder owned by the effective
 * user, then a per-uid name under /tmp. PrepareStagingFolder creates the folder with mode 0700
 * only when asked. It accepts a folder only when lstat shows a real directory owned by the
 * effective user, with no group or other write bit.
 */
#include "platform/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tessaly::platform {

std::string StagingFolder(std::string_view name) {
    std::string base;
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
        base = tmp;
    } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        // Only the user's own: after sudo it may still name the invoking user's folder.
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) base = runtime;
    }
    if (base.empty()) {
        // The effective uid keeps users apart: name "app" and uid 1000 give "/tmp/app-1000/".
        return "/tmp/" + std::string(name) + "-" + std::to_string(::geteuid()) + "/";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // A base of "/" or "///" ends as "/", so the result is "/name/" rather than "//name/".
    if (base != "/") base += '/';
    return base + std::string(name) + "/";
}

bool PrepareStagingFolder(const std::string& folder, std::string* why, bool create) {
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // An existing folder is kept as it is, and only used when it is unmistakably this user's.
    if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat, not stat: a link standing where the folder should be is seen as a link rather than
    // followed.
    if (::lstat(dir.c_str(), &st) != 0) {
        if (!create && errno == ENOENT) return true;
        *why = std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        *why = "it is a symbolic link.";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = "it is not a folder.";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = "it belongs to another user.";
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = "other users can write into it.";
        return false;
    }
    return true;
}

}  // namespace tessaly::platform
