/*
 * Prepares the folders where device sockets are published and checks the files found there.
 * SharedDeviceFolder picks the runtime folder or a per-user /tmp fallback. PrepareDeviceFolder
 * creates each missing level of a path, and it accepts the fallback base only if it is private to
 * this user. IsOwnSocket accepts only socket files owned by the caller.
 */
#include "transport/TDeviceFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FallbackBase() {
    // For uid 1000 this gives "/tmp/zr8-1000".
    return "/tmp/zr8-" + std::to_string(getuid());
}

bool MakeFolder(const std::string& path, std::string& error) {
    // An existing entry is accepted only when lstat shows a directory, so a symlink, even one
    // pointing at a directory, is rejected. The 0700 mode applies only to folders created here.
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat st{};
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
        error = path + ": not a folder";
        return false;
    }
    error = path + ": " + std::strerror(errno);
    return false;
}

} // namespace

std::string SharedDeviceFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return std::string(runtime) + "/zr8/devices";
    return FallbackBase() + "/devices";
}

bool PrepareDeviceFolder(const std::string& Folder, std::string& Error) {
    Error.clear();
    if (Folder.empty() || Folder[0] != '/') {
        Error = "not an absolute path: " + Folder;
        return false;
    }
    const std::string base = FallbackBase();
    // Walks every prefix of the path. For "/a/b/c" it checks "/a", then "/a/b", then, once find
    // returns npos, the whole path, and then it returns.
    for (size_t slash = Folder.find('/', 1);; slash = Folder.find('/', slash + 1)) {
        const std::string part = Folder.substr(0, slash);
        if (!MakeFolder(part, Error)) return false;
        if (part == base) {
            // Anyone can create a folder of that name in /tmp before us.
            struct stat st{};
            // Rejects the folder unless it is owned by this user and has no group or other
            // permission bits.
            if (lstat(part.c_str(), &st) != 0 || st.st_uid != getuid() ||
                (st.st_mode & 077) != 0) {
                Error = part + ": not a private folder of this user";
                return false;
            }
        }
        if (slash == std::string::npos) return true;
    }
}

bool IsOwnSocket(const std::string& Path, int& Error) {
    struct stat st{};
    // lstat does not follow links, so a symlink to a socket fails the S_ISSOCK test.
    if (lstat(Path.c_str(), &st) != 0) {
        Error = errno;
        return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
        Error = ENOTSOCK;
        return false;
    }
    if (st.st_uid != getuid()) {
        Error = EPERM;
        return false;
    }
    Error = 0;
    return true;
}
