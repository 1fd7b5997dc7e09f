// packbuilder <folder> <out.pack>: packs every file below the folder into a game.pack.
#include "core/files/GamePackWriter.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: packbuilder <folder> <out.pack>\n");
        return 2;
    }
    std::string error;
    if (!ko::core::WriteGamePack(argv[1], argv[2], &error))
    {
        std::fprintf(stderr, "packbuilder: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
