/*
 * Tests the PVR loader through files written to a scratch folder. MakePvr builds the 52-byte
 * little-endian header plus a counting pattern of pixel data, Compress wraps a file in the LZO
 * form, and Upload records what LoadPVR hands to its callback. The tests cover the table from
 * pixel type to format, upload sizes for raw and PVRTC data, and the LZO path, where a second open
 * CPVRFile does not reuse the shared static buffer. A table of damaged files must fail without any
 * upload.
 */
#include "graphics/images/PVRLoader.h"

#include "graphics/ImageWriters.h"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <functional>
#include <string>
#include <vector>

using ko::graphics::CPVRFile;
using ko::graphics::LoadPVR;
using ko::graphics::LoadPVRInfo;
using ko::test::Bytes;

namespace
{

void Put32(Bytes& b, std::size_t at, uint32_t v)
{
    // Little-endian, unlike the PNG helpers.
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A PVR file: the 52-byte header, then `data` bytes of pixel data (a counting pattern).
Bytes MakePvr(uint32_t flags, uint32_t width, uint32_t height, uint32_t dataSize)
{
    Bytes b(CPVRFile::kHeaderSize + dataSize, 0);
    // Fields written: header size at 0, height at 4, width at 8, flags at 16 (pixel type in the
    // low byte here), data size at 20 and the tag at 44. The words at 12 and 48 are set to 1, and
    // the rest stay 0.
    Put32(b, 0, CPVRFile::kHeaderSize);
    Put32(b, 4, height);
    Put32(b, 8, width);
    Put32(b, 12, 1);
    Put32(b, 16, flags);
    Put32(b, 20, dataSize);
    std::memcpy(&b[44], "PVR!", 4);
    Put32(b, 48, 1);
    // i*7+1 gives neighbouring bytes distinct values, so a read from a shifted offset shows.
    for (uint32_t i = 0; i < dataSize; ++i) b[CPVRFile::kHeaderSize + i] = uint8_t(i * 7 + 1);
    return b;
}

// The LZO form: the compressed stream, a word we leave 0, then the declared uncompressed size.
Bytes Compress(const Bytes& plain, uint32_t declaredSize)
{
    EXPECT_EQ(lzo_init(), LZO_E_OK);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    // size + size/16 + 64 + 3 is LZO1X's worst-case growth, plus room for the 8 trailing bytes.
    Bytes out(plain.size() + plain.size() / 16 + 64 + 3 + 8);
    lzo_uint length = 0;
    EXPECT_EQ(lzo1x_1_compress(plain.data(), plain.size(), out.data(), &length, work.data()), LZO_E_OK);
    out.resize(length + 8);
    // The declared size is the last word, so a test can declare a size other than the real one.
    Put32(out, length + 4, declaredSize);
    return out;
}

Bytes Compress(const Bytes& plain)
{
    return Compress(plain, uint32_t(plain.size()));
}

struct Upload
{
    // Keeps the last call's arguments and a copy of its data; result is what the callback returns,
    // so a test can make the upload fail.
    int calls = 0;
    Bytes data;
    uint32_t size = 0, width = 0, height = 0;
    uint8_t format = 0;
    bool result = true;

    ko::graphics::PVRUploadFunction Function()
    {
        // Captures this, so the Upload must outlive the returned function.
        return [this](const void* p, uint32_t bytes, uint32_t w, uint32_t h, uint8_t f)
        {
            ++calls;
            data.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + bytes);
            size = bytes;
            width = w;
            height = h;
            format = f;
            return result;
        };
    }
};

class PVRLoaderTest : public ::testing::Test
{
protected:
    ko::test::ScratchFolder m_Folder{"pvr"};
};

struct TypeCase
{
    uint32_t pixelType;
    uint8_t format;
};

TEST_F(PVRLoaderTest, EveryTakenPixelTypeMapsToItsFormat)
{
    // Pairs of stored pixel type and the format number LoadPVRInfo must report. The 0x8000 ORed
    // into the flags must not change the type that is read.
    const TypeCase cases[] = {{0, 3},  {1, 6},  {2, 5},  {5, 1},   {16, 4},  {17, 7},  {18, 2},
                              {19, 5}, {24, 9}, {25, 8}, {32, 11}, {34, 13}, {36, 15}, {54, 10}};
    for (const TypeCase& c : cases)
    {
        m_Folder.Write("t.pvr", MakePvr(c.pixelType | 0x8000, 8, 8, 8 * 8 * 4));
        uint32_t width = 0, height = 0;
        uint8_t format = 0;
        ASSERT_TRUE(LoadPVRInfo("t.pvr", &width, &height, &format)) << c.pixelType;
        EXPECT_EQ(format, c.format) << c.pixelType;
        EXPECT_EQ(width, 8u);
        EXPECT_EQ(height, 8u);
        // Every output pointer is optional; passing null for all of them still succeeds.
        EXPECT_TRUE(LoadPVRInfo("t.pvr", nullptr, nullptr, nullptr));
    }
    // Types that are not in the table are refused.
    for (uint32_t refused : {3u, 4u, 6u, 20u, 33u, 35u, 53u, 55u, 255u})
    {
        m_Folder.Write("t.pvr", MakePvr(refused, 8, 8, 8 * 8 * 4));
        EXPECT_FALSE(LoadPVRInfo("t.pvr", nullptr, nullptr, nullptr)) << refused;
    }
}

TEST_F(PVRLoaderTest, UploadsLevelZeroAsStored)
{
    // The data block is 2*3*4 bytes for level 0 plus 16 more, 40 in all.
    const Bytes file = MakePvr(5, 2, 3, 2 * 3 * 4 + 16); // level 0 and a smaller level after it
    m_Folder.Write("argb.pvr", file);
    Upload upload;
    ASSERT_TRUE(LoadPVR("argb.pvr", upload.Function()));
    EXPECT_EQ(upload.calls, 1);
    EXPECT_EQ(upload.width, 2u);
    EXPECT_EQ(upload.height, 3u);
    // Pixel type 5 maps to format 1.
    EXPECT_EQ(upload.format, 1);
    EXPECT_EQ(upload.size, 2u * 3 * 4 + 16);
    // The callback gets exactly the bytes after the header.
    EXPECT_EQ(upload.data, Bytes(file.begin() + CPVRFile::kHeaderSize, file.end()));

    upload.result = false;
    // The callback's return value becomes LoadPVR's result.
    EXPECT_FALSE(LoadPVR("argb.pvr", upload.Function())) << "the upload's answer is the result";
}

// PVRTC data is uploaded in whole 8-byte blocks, at least two across and two down.
TEST_F(PVRLoaderTest, CompressedPvrtcUploadsItsBlockSize)
{
    struct
    {
        uint32_t type, width, height, bytes;
    } cases[] = {
        {25, 16, 16, 4 * 4 * 8}, {24, 16, 16, 2 * 4 * 8}, {25, 4, 4, 2 * 2 * 8}, {24, 32, 4, 4 * 2 * 8}};
    for (const auto& c : cases)
    {
        // 512 data bytes exceed every case, so only the computed size limits the upload.
        m_Folder.Write("c.pvr", MakePvr(c.type, c.width, c.height, 512));
        Upload upload;
        ASSERT_TRUE(LoadPVR("c.pvr", upload.Function())) << c.type;
        EXPECT_EQ(upload.size, c.bytes) << c.type << " " << c.width << "x" << c.height;
    }
}

TEST_F(PVRLoaderTest, NoPathNoUploadOrMissingFileFails)
{
    m_Folder.Write("ok.pvr", MakePvr(5, 1, 1, 4));
    Upload upload;
    // A null or empty path, a null callback or an absent file each fail without calling the
    // callback.
    EXPECT_FALSE(LoadPVR(nullptr, upload.Function()));
    EXPECT_FALSE(LoadPVR("", upload.Function()));
    EXPECT_FALSE(LoadPVR("ok.pvr", nullptr));
    EXPECT_FALSE(LoadPVR("absent.pvr", upload.Function()));
    EXPECT_FALSE(LoadPVRInfo("absent.pvr", nullptr, nullptr, nullptr));
    EXPECT_EQ(upload.calls, 0);
}

TEST_F(PVRLoaderTest, LzoFileDecompressesToTheSamePixels)
{
    // Pixel type 0 is format 3, with 16-bit data.
    const Bytes plain = MakePvr(0, 4, 4, 4 * 4 * 2);
    m_Folder.Write("packed.pvrlzo", Compress(plain));
    m_Folder.Write("dir.pvrlzo/named.pvr", Compress(plain)); // ".pvrlzo" anywhere in the path
    for (const char* path : {"packed.pvrlzo", "dir.pvrlzo/named.pvr"})
    {
        uint8_t format = 0;
        ASSERT_TRUE(LoadPVRInfo(path, nullptr, nullptr, &format)) << path;
        EXPECT_EQ(format, 3);
        Upload upload;
        ASSERT_TRUE(LoadPVR(path, upload.Function())) << path;
        EXPECT_EQ(upload.data, Bytes(plain.begin() + CPVRFile::kHeaderSize, plain.end()));
    }
}

// Up to 256 KiB decompress into the shared buffer; anything larger gets a buffer of its own.
TEST_F(PVRLoaderTest, LargeLzoFilesGetTheirOwnBuffer)
{
    const uint32_t limit = CPVRFile::kStaticBufferSize;
    // The small file decompresses to exactly the limit, header included; the large one is one byte
    // over.
    m_Folder.Write("small.pvrlzo", Compress(MakePvr(5, 1, 1, limit - CPVRFile::kHeaderSize)));
    m_Folder.Write("large.pvrlzo", Compress(MakePvr(5, 1, 1, limit + 1 - CPVRFile::kHeaderSize)));
    {
        CPVRFile file;
        ASSERT_TRUE(file.Open("small.pvrlzo"));
        EXPECT_TRUE(file.IsInStaticBuffer());
        EXPECT_EQ(file.GetUploadSize(), limit - CPVRFile::kHeaderSize);
    }
    {
        CPVRFile file;
        ASSERT_TRUE(file.Open("large.pvrlzo"));
        EXPECT_FALSE(file.IsInStaticBuffer());
        EXPECT_EQ(file.GetUploadSize(), limit + 1 - CPVRFile::kHeaderSize);
        // The last data byte holds the pattern value of its index, showing the whole output
        // reached the separate buffer.
        EXPECT_EQ(file.GetPixels()[limit - CPVRFile::kHeaderSize],
                  uint8_t((limit - CPVRFile::kHeaderSize) * 7 + 1));
    }
}

// A second small file opened while the first holds the shared buffer must not overwrite it.
TEST_F(PVRLoaderTest, TwoOpenLzoFilesKeepTheirOwnPixels)
{
    const Bytes first = MakePvr(5, 2, 2, 16), second = MakePvr(2, 4, 2, 16);
    m_Folder.Write("first.pvrlzo", Compress(first));
    m_Folder.Write("second.pvrlzo", Compress(second));
    CPVRFile a, b;
    ASSERT_TRUE(a.Open("first.pvrlzo"));
    ASSERT_TRUE(b.Open("second.pvrlzo"));
    // a holds the shared buffer, so b must decompress into one of its own.
    EXPECT_TRUE(a.IsInStaticBuffer());
    EXPECT_FALSE(b.IsInStaticBuffer());
    EXPECT_EQ(a.GetFormat(), 1);
    EXPECT_EQ(Bytes(a.GetPixels(), a.GetPixels() + 16),
              Bytes(first.begin() + CPVRFile::kHeaderSize, first.end()));
    EXPECT_EQ(b.GetFormat(), 5);
    // The expectation is that reopening a, which already holds the shared buffer, lets it keep
    // that buffer rather than taking one of its own.
    ASSERT_TRUE(a.Open("second.pvrlzo")) << "reopening gives the shared buffer back first";
    EXPECT_TRUE(a.IsInStaticBuffer());
}

struct DamageCase
{
    const char* name;
    const char* path;
    // make builds the file's bytes; path picks plain or LZO handling by its name.
    std::function<Bytes()> make;
};

class PVRDamageTable : public ::testing::TestWithParam<DamageCase>
{
protected:
    ko::test::ScratchFolder m_Folder{"pvr_damage"};
};

TEST_P(PVRDamageTable, IsRejectedWithoutUpload)
{
    const DamageCase& c = GetParam();
    m_Folder.Write(c.path, c.make());
    Upload upload;
    // Both calls must fail, and the callback must never run.
    EXPECT_FALSE(LoadPVRInfo(c.path, nullptr, nullptr, nullptr));
    EXPECT_FALSE(LoadPVR(c.path, upload.Function()));
    EXPECT_EQ(upload.calls, 0);
}

Bytes Cut(Bytes b, std::size_t size)
{
    b.resize(size);
    return b;
}

Bytes SmallPlain()
{
    return MakePvr(5, 8, 8, 8 * 8 * 4);
}

// Most cases are one byte short of what the header implies: an 8x8 type-5 file needs 8*8*4 = 256
// data bytes and gets 255.
const DamageCase kDamageCases[] = {
    {"Empty", "e.pvr", [] { return Bytes(); }},
    {"ShortHeader", "h.pvr", [] { return Cut(SmallPlain(), CPVRFile::kHeaderSize - 1); }},
    {"WrongTag", "t.pvr",
     []
     {
         Bytes b = SmallPlain();
         b[47] = '?';
         return b;
     }},
    {"DataSizeBeyondFile", "d.pvr", [] { return Cut(SmallPlain(), CPVRFile::kHeaderSize + 8 * 8 * 4 - 1); }},
    {"LevelLargerThanData", "l.pvr", [] { return MakePvr(5, 8, 8, 8 * 8 * 4 - 1); }},
    {"SixteenBitLevelLargerThanData", "s.pvr", [] { return MakePvr(2, 8, 8, 8 * 8 * 2 - 1); }},
    {"BlocksLargerThanData", "b.pvr", [] { return MakePvr(32, 16, 16, 16 * 16 / 2 - 1); }},
    {"PvrtcLargerThanData", "p.pvr", [] { return MakePvr(25, 16, 16, 4 * 4 * 8 - 1); }},
    {"HugeSize", "w.pvr", [] { return MakePvr(5, 0x10000, 0x10000, 64); }},
    {"DataSizeWraps", "z.pvr",
     []
     {
         // 52 + 0xFFFFFFF0 wraps to 36 in 32 bits, which is less than the file's 56 bytes.
         Bytes b = MakePvr(5, 1, 1, 4);
         Put32(b, 20, 0xFFFFFFF0u);
         return b;
     }},
    {"LzoTooShort", "a.pvrlzo", [] { return Bytes{1, 2, 3, 4, 5, 6, 7}; }},
    {"LzoSizeZero", "b.pvrlzo", [] { return Compress(SmallPlain(), 0); }},
    {"LzoSizeHuge", "c.pvrlzo", [] { return Compress(SmallPlain(), 0xFFFFFFF0u); }},
    {"LzoOutputLargerThanDeclared", "d.pvrlzo",
     [] { return Compress(SmallPlain(), uint32_t(SmallPlain().size() - 1)); }},
    {"LzoLargeOutputLargerThanDeclared", "e.pvrlzo",
     []
     {
         const Bytes plain = MakePvr(5, 1, 1, CPVRFile::kStaticBufferSize + 4096);
         return Compress(plain, uint32_t(plain.size() - 100));
     }},
    {"LzoStreamCut", "f.pvrlzo",
     []
     {
         Bytes b = Compress(SmallPlain());
         // Removes the last 12 bytes of the compressed stream and keeps the 8-byte trailer.
         b.erase(b.end() - 8 - 12, b.end() - 8);
         return b;
     }},
    {"LzoStreamGarbage", "g.pvrlzo",
     []
     {
         Bytes b = Compress(SmallPlain());
         // Overwrites every third stream byte and leaves the trailer intact.
         for (std::size_t i = 0; i + 8 < b.size(); i += 3) b[i] = uint8_t(0xF0 + i);
         return b;
     }},
    {"LzoHoldsBrokenPvr", "h.pvrlzo", [] { return Compress(Cut(SmallPlain(), 60)); }},
};

INSTANTIATE_TEST_SUITE_P(Damaged, PVRDamageTable, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info)
                         { return std::string(info.param.name); });

} // namespace
