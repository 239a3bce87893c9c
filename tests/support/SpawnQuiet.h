// A program started as a child with its standard output thrown away and its standard error in a
// file: the tests and benchmarks that start the built game and watch it from outside.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace fyqtest {

// Starts args[0] with args and exactly the variables of env, its standard error in errPath. The
// child's id, or 0 with error set to posix_spawn's.
inline pid_t SpawnQuiet(std::vector<std::string> args, std::vector<std::string> env, const std::string& errPath,
                        int& error) {
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : 0;
}

}  // namespace fyqtest
