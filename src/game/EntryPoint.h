// The game's run: the application built, started and run in the mode the command line chooses, then
// shut down. The process entry (main.cpp) prepares the process and calls it.
#pragma once

#include "core/settings/SettingsGroup.h"

#include <string>
#include <vector>

namespace ko::core
{
class CSettings;
} // namespace ko::core

namespace game
{

enum class RunMode
{
    CreateDumps,  // every binary cache written, no window
    DumpTextures, // the texture cache written, no window
    Game          // the loading window and the message loop
};

// The options are found anywhere in the arguments after the program's name joined by blanks, also
// inside a longer word; "--create-dumps" wins over "--dump-textures".
RunMode ChooseRunMode(const std::vector<std::string>& arguments);

// The first element "window" whose "id" is "loading" in the whole settings tree; when there is none, an
// error is logged and an empty group given. Held: the window's load runs scripts.
ko::core::HeldGroupPtrT FindLoadingWindow(const ko::core::CSettings& settings);

// arguments: the program's name first. The result is 0 when the game started and ended as it asked, or
// found itself running already and asked that one to the front; 1 when the start failed (refused, ended
// with its problem said, or the loop stopped by it) or a dumps run could not write a cache.
int RunApplication(const std::vector<std::string>& arguments);

} // namespace game
