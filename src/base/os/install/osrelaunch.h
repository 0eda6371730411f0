// The arguments a relaunched program gets: this run's own, without the
// switches that carry secrets.
//
// The program starts itself again after a patch, from the installer and
// elevated. A command line can be read by every user of the machine while
// the program runs, so the password and the security character name given
// on this run's command line do not travel to the next: the new run asks
// for them as if they had not been given.
#pragma once

#include <string>
#include <vector>

// Switch names whose values are secrets, as the command-line parser takes
// them (any case, after "-" or "/").
extern const char* const OS_RELAUNCH_SECRET_SWITCHES[];
extern const unsigned OS_RELAUNCH_SECRET_SWITCH_COUNT;

// Appends to kept the arguments of argv (the program's arguments, without
// the program's name) that carry no secret. An argument that is a switch
// word ("-" or "/" first) naming a secret switch anywhere in it is left out,
// and so is the next argument when the switch's value would come from it
// (the word ends with the name).
void OsFilterRelaunchArguments(int argc, const char* const* argv, std::vector<std::string>* kept);

// This run's arguments after the program's name, filtered as above.
void OsGetRelaunchArguments(std::vector<std::string>* kept);
