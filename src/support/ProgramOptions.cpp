/*
 * Scans the arguments for the two standard options and writes their answer; the version string
 * comes from TRAFFIC_VERSION, which the build must define or compilation stops.
 */
#include "support/ProgramOptions.h"

#include <cstring>

#ifndef TRAFFIC_VERSION
#error "TRAFFIC_VERSION is set by the build from the project's version"
#endif

StandardOption standardOption(int argc, const char* const* argv)
{
    // Starts at 1 to skip the program name; whichever of --help or --version comes first wins, so
    // "prog --version --help" gives Version.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--help") == 0)
            return StandardOption::Help;
        if (std::strcmp(argv[i], "--version") == 0)
            return StandardOption::Version;
    }
    return StandardOption::None;
}

const char* packageVersion()
{
    return TRAFFIC_VERSION;
}

const char* packageLicence()
{
    // The program links Qt Charts, which is offered under the GPL version 3
    // only; COPYING holds the licence's text.
    return "GPL-3.0-or-later";
}

std::string licenceText()
{
    return std::string("Лицензия: GNU GPL версии 3 или более поздней (") + packageLicence() +
           "), <https://www.gnu.org/licenses/gpl-3.0.html>.\n"
           "Это свободная программа: её можно изменять и распространять.\n"
           "Гарантий нет в той мере, в какой это допускает закон.\n";
}

std::string versionText(const char* program)
{
    return std::string(program) + ' ' + packageVersion() + '\n' + licenceText();
}

bool answerStandardOption(int argc, const char* const* argv, const char* program, const char* usage,
                          std::FILE* out)
{
    switch (standardOption(argc, argv)) {
    case StandardOption::None:
        return false;
    case StandardOption::Help:
        std::fputs(usage, out);
        break;
    case StandardOption::Version:
        std::fputs(versionText(program).c_str(), out);
        break;
    }
    // Flushed before returning true, since the caller then ends the program and the answer must
    // reach out first.
    std::fflush(out);
    return true;
}
