/*
 * Path helpers that work on the text alone, except that AbsolutePath reads the process's current
 * folder and EnterFolderOf changes it, so a relative path still needed must be made absolute
 * before entering another folder.
 */
#include "editor/project/editor_paths.h"

#include <cctype>
#include <climits>

#include <unistd.h>

namespace {

char Lower(char c)
{
    // A negative char passed to tolower would be undefined behaviour.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

std::string WithLowerExtension(const std::string &path)
{
    std::string lowered = path;
    size_t dot = lowered.rfind('.');
    for (size_t i = dot; dot != std::string::npos && i < lowered.size(); ++i)
        lowered[i] = Lower(lowered[i]);
    return lowered;
}

std::string ExtensionOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A dot in a folder name does not count: "a.b/pano" gives "".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

std::string FolderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    // Keeping the slash makes "/pano" yield "/", which EnterFolderOf can tell from no folder.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string AbsolutePath(const std::string &path)
{
    char here[PATH_MAX];
    if (path.empty() || path[0] == '/' || getcwd(here, sizeof here) == nullptr)
        return path;
    return std::string(here) + "/" + path;
}

std::string EnterFolderOf(const std::string &path)
{
    const std::string folder = FolderOf(path);
    if (!folder.empty() && chdir(folder.c_str()) != 0)
        return {};
    return NameOf(path);
}
