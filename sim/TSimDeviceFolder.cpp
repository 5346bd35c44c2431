/*
 * Finds or creates the folder for driver-device sockets. It prefers $XDG_RUNTIME_DIR/zr8;
 * otherwise it uses a per-user base under /tmp that must pass the owner and mode check before
 * devices/ is made inside it. It returns the path with a trailing slash, or empty with error set.
 */
#include "sim/TSimDeviceFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool MakeDir(const std::string& path, std::string& error) {
    // EEXIST counts as success, so an existing base or devices path is reused as it is.
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
}

// The private fallback folder must be ours and closed to everyone else.
bool Trusted(const std::string& path, std::string& error) {
    struct stat st;
    // lstat does not follow a symbolic link, so a link at the path fails the S_ISDIR test.
    if (lstat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0777) != 0700) {
        error = path + " is not a folder of mode 0700 owned by this user";
        return false;
    }
    return true;
}

} // namespace

std::string SimDeviceFolder(std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base;
    if (runtime && *runtime) {
        base = std::string(runtime) + "/zr8";
        if (!MakeDir(base, error)) return {};
    } else {
        base = "/tmp/zr8-" + std::to_string(getuid());
        // The check runs after the create, so a base that was already there with another owner or
        // mode is refused.
        if (!MakeDir(base, error) || !Trusted(base, error)) return {};
    }
    const std::string folder = base + "/devices";
    if (!MakeDir(folder, error)) return {};
    return folder + "/";
}
