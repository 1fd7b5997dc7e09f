// One damage done to one file of a game's folder, as a disk, a copy cut short or a careless hand leaves it.
#pragma once

#include "support/TempFolder.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace ko::test
{

enum class FileDamage
{
    Deleted,
    Emptied,
    Halved,
    BitsFlipped,
    NestedDeep, // a document nested far past what its reader takes; any other file: a deep folder in its
                // place
    LinkedAway, // a link in its place to a file of the system that is no data of the game
};

inline const char* DamageName(FileDamage damage)
{
    switch (damage)
    {
    case FileDamage::Deleted:
        return "deleted";
    case FileDamage::Emptied:
        return "emptied";
    case FileDamage::Halved:
        return "halved";
    case FileDamage::BitsFlipped:
        return "bits flipped";
    case FileDamage::NestedDeep:
        return "nested deep";
    case FileDamage::LinkedAway:
        return "linked away";
    }
    return "";
}

inline void Damage(const std::filesystem::path& file, FileDamage damage)
{
    namespace fs = std::filesystem;
    std::string bytes = ReadWholeFile(file.string());
    const std::string ext = file.extension().string();
    auto write = [&](const std::string& text)
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; };
    auto repeat = [](const std::string& s, int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    switch (damage)
    {
    case FileDamage::Deleted:
        fs::remove(file);
        break;
    case FileDamage::Emptied:
        write("");
        break;
    case FileDamage::Halved:
        write(bytes.substr(0, bytes.size() / 2));
        break;
    case FileDamage::BitsFlipped:
        // Every 97th byte from the middle of the first kilobyte on: headers, names and data alike.
        for (size_t i = std::min<size_t>(bytes.size() / 2, 512); i < bytes.size(); i += 97) bytes[i] ^= 0x24;
        write(bytes);
        break;
    case FileDamage::NestedDeep:
        if (ext == ".xml")
        {
            // Inside the root element: the first tag that opens with a letter.
            size_t open = bytes.find('<');
            while (open != std::string::npos && open + 1 < bytes.size() &&
                   !std::isalpha(uint8_t(bytes[open + 1])))
                open = bytes.find('<', open + 1);
            const size_t root = bytes.find('>', open);
            write(bytes.substr(0, root + 1) + repeat("<a>", 300) + repeat("</a>", 300) +
                  bytes.substr(root + 1));
        }
        else if (ext == ".lua")
            write(repeat("do ", 300) + bytes + repeat(" end", 300));
        else
        {
            fs::remove(file);
            fs::path deep = file;
            for (int i = 0; i < 100; ++i) deep /= "a";
            fs::create_directories(deep);
        }
        break;
    case FileDamage::LinkedAway:
        fs::remove(file);
        fs::create_symlink("/etc/passwd", file);
        break;
    }
}

} // namespace ko::test
