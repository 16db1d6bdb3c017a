/*
 * Turns a control-file path into the full name of the file to install, or throws. The text is
 * checked first, then the folder is asked for through folderOf, and last the result is checked on
 * disk with links resolved; the later steps rely on the earlier ones. Nothing is created here.
 */
#include "updater/TargetPath.h"

#include <algorithm>

namespace LiveUpdate {

namespace fs = std::filesystem;

namespace {

bool Inside(const fs::path& file, const fs::path& root)
{
    // Compares whole path parts, so "/opt/app2/x" is not inside "/opt/app". The root itself does
    // not count as inside either.
    const auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    return r == root.end() && f != file.end();
}

} // namespace

TTarget ResolveTarget(const std::string& path, const TFolderOf& folderOf)
{
    const auto refuse = [&path](const std::string& why) { return EUpdateError("the path \"" + path + "\" " + why); };
    const size_t close = path.find(']');
    // A closing bracket at position 1 means "[]", a folder without a name.
    if (path.empty() || path[0] != '[' || close == std::string::npos || close < 2)
        throw refuse("does not begin with a product folder \"[N]\"");
    TTarget t;
    t.Prefix = path.substr(1, close - 1);
    if (t.Prefix.find_first_of("[/\\") != std::string::npos)
        throw refuse("does not begin with a product folder \"[N]\"");

    // Backslashes are separators too, so "..\" is caught like "../".
    std::string rest = path.substr(close + 1);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    if (!rest.empty() && rest[0] == '/')
        rest.erase(0, 1);
    if (rest.empty())
        throw refuse("names no file");
    size_t start = 0;
    // The "<=" gives a trailing slash its turn: "a/" ends in an empty part and is refused.
    while (start <= rest.size()) {
        const size_t slash = std::min(rest.find('/', start), rest.size());
        const std::string part = rest.substr(start, slash - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos)
            throw refuse("leaves its product folder");
        start = slash + 1;
    }
    t.Relative = rest;

    const std::string bracketed = "[" + t.Prefix + "]";
    std::string folder;
    try {
        folder = folderOf(bracketed);
    } catch (...) {
        folder.clear();
    }
    if (folder.empty() || folder == bracketed)
        throw refuse("names the folder " + bracketed + ", which the product does not know");
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    // The folder is tested as it was given, because canonical would have made a relative one
    // absolute.
    if (ec || !fs::path(folder).is_absolute() || !fs::is_directory(root, ec))
        throw refuse("goes to the folder " + bracketed + " = \"" + folder + "\", which does not exist");
    // Links on the way (a linked subfolder, a linked file) are followed: the
    // place written to must still be inside the product's folder.
    t.File = fs::weakly_canonical(root / rest, ec);
    if (ec || !Inside(t.File, root))
        throw refuse("leaves its product folder");
    if (fs::is_directory(t.File, ec))
        throw refuse("names a folder, not a file");
    return t;
}

} // namespace LiveUpdate
