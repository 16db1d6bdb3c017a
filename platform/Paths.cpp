/*
 * Works out the process's folders from environment variables and creates them on demand. For the
 * user's folders an override variable comes first, then the XDG or TMPDIR setting, then a fixed
 * fallback. UserConfigPath only builds the text; configuration and data folders are created when
 * missing, while the runtime and temporary folders must also belong to the user and have mode
 * 0700. Failures to create or protect a folder are raised to the caller.
 */
#include "platform/Paths.h"

#include "platform/Exception.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    // A variable set to an empty string counts as unset, so callers need only test for an empty
    // result.
    return v && *v ? std::string(v) : std::string();
}

std::string Home()
{
    std::string h = Env("HOME");
    return h.empty() ? std::string("/tmp") : h;
}

std::string Ensure(const std::string& dir)
{
    const std::string d = IncludeTrailingPathDelimiter(dir);
    ForceDirectories(d);
    return d;
}

// Creates the folder when missing and makes sure it is ours and closed to
// others: what other users could plant or read there would be trusted.
std::string EnsurePrivateDir(const std::string& dir)
{
    ForceDirectories(dir);
    struct stat st;
    // Uses lstat so that a symbolic link in the last position is refused, not followed. This
    // depends on dir having no trailing '/', which would make the system resolve the link; the
    // delimiter is therefore added only on return.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw EOSError(EACCES, "Folder \"" + dir + "\" is not owned by this user");
    // Comes after the ownership check. An existing folder with mode 0755 is tightened to 0700
    // here, because creating it again would not change its mode.
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
        RaiseLastOSError("Cannot protect \"" + dir + "\"");
    return IncludeTrailingPathDelimiter(dir);
}

} // namespace

std::string IncludeTrailingPathDelimiter(const std::string& path)
{
    if (!path.empty() && path.back() == '/')
        return path;
    // An empty path becomes "/", the root, so callers must replace an empty base before they get
    // here.
    return path + '/';
}

std::string ExtractFileDir(const std::string& path)
{
    const auto p = path.rfind('/');
    if (p == std::string::npos)
        return std::string();
    // "/usr/app" gives "/usr", but "/app" gives "/", since cutting at position 0 would leave
    // nothing. A bare "app" has given an empty string above.
    return p == 0 ? std::string("/") : path.substr(0, p);
}

std::string ExtractFileName(const std::string& path)
{
    const auto p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

bool FileExists(const std::string& path)
{
    struct stat st;
    // Follows symbolic links: a link to a regular file counts, while a dangling link or a folder
    // does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ForceDirectories(const std::string& dir)
{
    std::string path;
    size_t pos = 0;
    // Creates one prefix per round. For "/a/b/" the prefixes are "", which is skipped, "/a",
    // "/a/b" and finally "/a/b/", which already exists. An empty dir creates nothing.
    while (pos <= dir.size()) {
        const size_t next = dir.find('/', pos);
        path = dir.substr(0, next == std::string::npos ? dir.size() : next);
        // An existing name is accepted, so repeated calls work and another process may create the
        // same folder at the same moment.
        if (!path.empty() && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            RaiseLastOSError("Cannot create folder \"" + path + "\"");
        if (next == std::string::npos)
            break;
        pos = next + 1;
    }
}

std::string ProgramDir()
{
    char buf[PATH_MAX];
    // readlink adds no terminator, so one byte is kept back for the zero written below.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    buf[n] = 0;
    return IncludeTrailingPathDelimiter(ExtractFileDir(buf));
}

std::string UserConfigPath()
{
    const std::string home = Env("HALVERN_HOME");
    if (!home.empty())
        return IncludeTrailingPathDelimiter(home) + "config/";
    std::string base = Env("XDG_CONFIG_HOME");
    if (base.empty())
        base = Home() + "/.config";
    return IncludeTrailingPathDelimiter(base) + "Orvel/Halvern/";
}

std::string UserConfigDir()
{
    return Ensure(UserConfigPath());
}

std::string DataDir()
{
    const std::string home = Env("HALVERN_HOME");
    if (!home.empty())
        return Ensure(IncludeTrailingPathDelimiter(home) + "data");
    std::string base = Env("XDG_DATA_HOME");
    if (base.empty())
        base = Home() + "/.local/share";
    return Ensure(IncludeTrailingPathDelimiter(base) + "Orvel/Halvern");
}

std::string RuntimeDir()
{
    std::string dir;
    const std::string home = Env("HALVERN_HOME");
    if (!home.empty())
        dir = IncludeTrailingPathDelimiter(home) + "run";
    else {
        std::string base = Env("XDG_RUNTIME_DIR");
        // The shared fallback carries the user id, so that users do not compete for one name; the
        // XDG folder is already per user.
        dir = base.empty() ? "/tmp/halvern-" + std::to_string(::getuid()) : base + "/halvern";
    }
    return EnsurePrivateDir(dir);
}

std::string TempDir()
{
    std::string dir;
    const std::string home = Env("HALVERN_HOME");
    if (!home.empty())
        dir = IncludeTrailingPathDelimiter(home) + "tmp";
    else {
        std::string base = Env("TMPDIR");
        if (base.empty())
            base = "/tmp";
        dir = IncludeTrailingPathDelimiter(base) + "halvern-tmp-" + std::to_string(::getuid());
    }
    return EnsurePrivateDir(dir);
}
