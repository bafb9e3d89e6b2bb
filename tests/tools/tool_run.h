// Runs a command-line program of tools/ as a shell would, in the current
// folder, and keeps its exit status and what it printed.
#ifndef TESTS_TOOLS_TOOL_RUN_H
#define TESTS_TOOLS_TOOL_RUN_H

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

struct ToolRun {
    int status = -1; // the exit status, -1 when the program did not exit
    std::string out;
    std::string err;
};

inline std::string QuotedForShell(const std::string &word)
{
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string TextOfFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs program with args; what it prints goes through files in capture
// (a folder of the test's own, outside the one the program writes to).
inline ToolRun RunTool(const std::string &program, const std::vector<std::string> &args,
                       const std::string &capture)
{
    std::string command = QuotedForShell(program);
    for (const std::string &arg : args)
        command += " " + QuotedForShell(arg);
    const std::string out = capture + "/stdout.txt";
    const std::string err = capture + "/stderr.txt";
    command += " >" + QuotedForShell(out) + " 2>" + QuotedForShell(err);
    const int raw = std::system(command.c_str());
    ToolRun run;
    if (raw != -1 && WIFEXITED(raw))
        run.status = WEXITSTATUS(raw);
    run.out = TextOfFile(out);
    run.err = TextOfFile(err);
    return run;
}

// The names in folder (hidden ones too).
inline std::set<std::string> NamesIn(const std::string &folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// The lines of text.
inline std::vector<std::string> LinesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

#endif
