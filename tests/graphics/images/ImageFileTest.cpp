/*
 * Tests CImageFile, which opens a data file by a name relative to the game folder and holds its
 * bytes. Backslashes act as separators, an empty file counts as not open, and absolute names, ".."
 * steps, empty names and missing files are refused.
 */
#include "graphics/images/ImageFile.h"

#include "graphics/ImageWriters.h"

#include <gtest/gtest.h>

#include <utility>

using ko::graphics::CImageFile;

namespace
{

TEST(ImageFile, ReadsALooseFileThroughThePack)
{
    ko::test::ScratchFolder folder("imagefile");
    folder.Write("data/one.bin", {1, 2, 3});
    folder.Write("empty.bin", {});

    CImageFile file("data/one.bin");
    ASSERT_TRUE(file.IsOpen());
    ASSERT_EQ(file.Size(), 3u);
    EXPECT_EQ(file.Data()[2], 3);

    // Names written with a backslash name the same file.
    EXPECT_TRUE(CImageFile("data\\one.bin").IsOpen());

    CImageFile empty("empty.bin");
    EXPECT_FALSE(empty.IsOpen());
    EXPECT_EQ(empty.Size(), 0u);

    // Moving hands the bytes to the new object and leaves the source closed.
    CImageFile moved(std::move(file));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(moved.Size(), 3u);
}

// Data names never leave the game's folder.
TEST(ImageFile, RefusesNamesOutsideTheGameFolder)
{
    ko::test::ScratchFolder folder("imagefile_names");
    folder.Write("inside/x.bin", {7});
    const std::string absolute = (folder.Path() / "inside/x.bin").string();
    for (const std::string& name :
         {absolute, std::string("../x.bin"), std::string("inside/../inside/x.bin"),
          std::string("inside\\..\\inside\\x.bin"), std::string(""), std::string("missing.bin")})
        EXPECT_FALSE(CImageFile(name).IsOpen()) << name;
}

} // namespace
