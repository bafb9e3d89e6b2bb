// Runs a command-line program of tools/ as a shell would, in a folder of
// the test's, and keeps its exit status and what it printed.
#ifndef TESTS_TOOLS_TOOL_RUN_H
#define TESTS_TOOLS_TOOL_RUN_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

struct ToolRun {
    int status = -1; // the exit status, or 128 + the signal that ended it; -1 when it never ran
    std::string out;
    std::string err;
};

inline std::string TextOfFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program, then its arguments.
inline std::vector<std::string> CommandWords(const std::string &program,
                                             const std::vector<std::string> &args)
{
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// The argv of words: pointers into them, ending in a null pointer.
inline std::vector<char *> ArgvOf(std::vector<std::string> &words)
{
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// Starts program with args in folder ("" for the current one), standard
// output and standard error written to the files outPath and errPath.
// Returns the child's pid, or -1 when it cannot be started.
inline pid_t StartTool(const std::string &program, const std::vector<std::string> &args,
                       const std::string &folder, const std::string &outPath,
                       const std::string &errPath)
{
    std::vector<std::string> words = CommandWords(program, args);
    std::vector<char *> argv = ArgvOf(words);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Waits for a child StartTool started: its exit status, 128 + the signal
// that ended it, or -1.
inline int WaitTool(pid_t child)
{
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Runs program with args in folder ("" for the current one); what it
// prints goes through files in capture (a folder of the test's own,
// outside the one the program writes to).
inline ToolRun RunTool(const std::string &program, const std::vector<std::string> &args,
                       const std::string &capture, const std::string &folder = "")
{
    const std::string out = capture + "/stdout.txt";
    const std::string err = capture + "/stderr.txt";
    ToolRun run;
    run.status = WaitTool(StartTool(program, args, folder, out, err));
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
