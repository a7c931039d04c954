#include <clocale>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "InspectCommand.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_CTYPE, "");
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Every failure of a file is part of the listing; only running out of memory
    // outside a file's reading escapes here.
    try {
        int status = runInspectCommand(arguments, std::cout, std::cerr);
        // The streams write through the C runtime's: what it failed to write after
        // the command's own flush still fails the command.
        bool outFailed = std::fflush(stdout) != 0 || std::ferror(stdout);
        bool errFailed = std::fflush(stderr) != 0 || std::ferror(stderr);
        return (outFailed || errFailed) && status == 0 ? 1 : status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "wextil-inspect: %s\n", error.what());
        return 1;
    } catch (...) {
        std::fputs("wextil-inspect: unknown error\n", stderr);
        return 1;
    }
}
