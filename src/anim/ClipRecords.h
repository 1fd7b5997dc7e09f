// The byte layouts of the clip data: the registry's index, the clip block's header, the object records
// with their payloads, key points, sound points and path points. Blocks are read in place, so every
// size and offset here is part of the "properties/clips.bindump" format.
#pragma once

#include "core/math/Color.h"
#include "core/math/Poly4.h"
#include "core/math/Vector.h"
#include "core/text/String.h"

#include <cstddef>
#include <cstdint>

namespace ko::misc::anim
{

enum ClipObjectKind : uint32_t
{
    KindPath = 1,
    KindImage = 2,
    KindParticle = 3,
    KindClip = 4,
    KindText = 5
};

struct ClipIndexEntry
{
    StringA88 id;
    uint32_t offset; // of the clip block, from the start of the registry
};

struct ClipHeader
{
    uint32_t size; // the whole block, terminator included
    StringA88 id;
    FloatRect rect;
};

// Children "p" of a "path": a segment runs from one point's anchor, leaving along its first control
// point, to the next point's anchor, arriving along that one's second control point.
struct PathPoint
{
    FloatVector p1;
    FloatVector p2;
    FloatVector a;
};

struct ClipObjectBase
{
    struct KeyPoint
    {
        int32_t time;
        FloatVector pos;
        float pathDistance;
        Poly4 poly;
        float angle;
        graphics::Color color;
        int32_t flipFlags;
        int32_t customFlags;
        uint8_t interpolate;
        uint8_t pad[3];

        // The object's interpolation target: at the origin, zero polygon, white.
        KeyPoint()
            : time(0), pathDistance(0), angle(0), flipFlags(0), customFlags(0), interpolate(0), pad{0, 0, 0}
        {
        }
    };

    struct SoundPoint
    {
        int32_t time; // of the key point at which the sound starts
        StringA88 id;
    };

    uint32_t size; // 276 + payload + 72 per key point + 100 per sound point
    uint32_t kind;
    StringA88 id;
    FloatVector pos;
    Poly4 poly;
    float angle;
    graphics::Color color;
    int32_t flipFlags;
    int32_t userFlags;
    int32_t animationType;
    int32_t animationDirection;
    StringA88 path;
    uint8_t snap;
    uint8_t additive;
    uint8_t visible;
    uint8_t keyPointCount;
    uint8_t soundPointCount;
    uint8_t pad[3];

    ClipObjectBase()
        : size(0), kind(0), angle(0), flipFlags(0), userFlags(0), animationType(0), animationDirection(0),
          snap(0), additive(0), visible(0), keyPointCount(0), soundPointCount(0), pad{0, 0, 0}
    {
    }

    // The kind's payload follows the base; its size comes from the kind (0 for an unknown kind).
    const uint8_t* Payload() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(ClipObjectBase); }
    uint32_t PayloadSize() const;
    const KeyPoint* KeyPoints() const { return reinterpret_cast<const KeyPoint*>(Payload() + PayloadSize()); }
    const SoundPoint* SoundPoints() const
    {
        return reinterpret_cast<const SoundPoint*>(KeyPoints() + keyPointCount);
    }
    template <class T> const T& PayloadAs() const { return *reinterpret_cast<const T*>(Payload()); }
};

struct PathPayload
{
    uint8_t closed;
    uint8_t count;
    uint8_t pad[2];
    // count PathPoint records follow
    const PathPoint* Points() const { return reinterpret_cast<const PathPoint*>(this + 1); }
};

struct ImagePayload
{
    StringA88 imageId;
};

struct ParticlePayload
{
    StringA88 templateId;
    int32_t advanceTime;
    uint8_t fixedEmitter;
    uint8_t scale;
    uint8_t pad[2];
};

struct ClipViewPayload
{
    StringA88 clipId;
};

struct TextPayload
{
    StringA88 fontId;
    int32_t textFlags;
    FloatRect bounds;
    StringA88 backgroundId;
    graphics::Color backgroundColor;
    float insets[4]; // left, top, right, bottom
    StringA56 text;
};

constexpr uint32_t kClipHeaderSize = 116;
constexpr uint32_t kClipTerminatorSize = 4;
constexpr uint32_t kClipIndexEntrySize = 100;
constexpr uint32_t kObjectBaseSize = 276;
constexpr uint32_t kKeyPointSize = 72;
constexpr uint32_t kSoundPointSize = 100;
constexpr uint32_t kPathPointSize = 24;
constexpr uint32_t kPathPayloadSize = 4;
constexpr uint32_t kMaxClipBlockSize = 131072;

static_assert(sizeof(ClipIndexEntry) == kClipIndexEntrySize, "index entry layout");
static_assert(sizeof(ClipHeader) == kClipHeaderSize, "clip header layout");
static_assert(sizeof(PathPoint) == kPathPointSize, "path point layout");
static_assert(sizeof(ClipObjectBase::KeyPoint) == kKeyPointSize, "key point layout");
static_assert(sizeof(ClipObjectBase::SoundPoint) == kSoundPointSize, "sound point layout");
static_assert(sizeof(ClipObjectBase) == kObjectBaseSize, "object record layout");
static_assert(sizeof(PathPayload) == kPathPayloadSize, "path payload layout");
static_assert(sizeof(ImagePayload) == 96, "image payload layout");
static_assert(sizeof(ParticlePayload) == 104, "particle payload layout");
static_assert(sizeof(ClipViewPayload) == 96, "clip payload layout");
static_assert(sizeof(TextPayload) == 300, "text payload layout");

static_assert(offsetof(ClipHeader, rect) == 100, "clip rectangle offset");
static_assert(offsetof(ClipObjectBase, pos) == 104 && offsetof(ClipObjectBase, poly) == 112 &&
                  offsetof(ClipObjectBase, angle) == 144 && offsetof(ClipObjectBase, color) == 148 &&
                  offsetof(ClipObjectBase, flipFlags) == 156 && offsetof(ClipObjectBase, userFlags) == 160 &&
                  offsetof(ClipObjectBase, animationType) == 164 &&
                  offsetof(ClipObjectBase, animationDirection) == 168 &&
                  offsetof(ClipObjectBase, path) == 172 && offsetof(ClipObjectBase, snap) == 268 &&
                  offsetof(ClipObjectBase, keyPointCount) == 271 &&
                  offsetof(ClipObjectBase, soundPointCount) == 272,
              "object record field offsets");
static_assert(offsetof(ClipObjectBase::KeyPoint, pathDistance) == 12 &&
                  offsetof(ClipObjectBase::KeyPoint, poly) == 16 &&
                  offsetof(ClipObjectBase::KeyPoint, angle) == 48 &&
                  offsetof(ClipObjectBase::KeyPoint, color) == 52 &&
                  offsetof(ClipObjectBase::KeyPoint, flipFlags) == 60 &&
                  offsetof(ClipObjectBase::KeyPoint, customFlags) == 64 &&
                  offsetof(ClipObjectBase::KeyPoint, interpolate) == 68,
              "key point field offsets");
static_assert(offsetof(ParticlePayload, advanceTime) == 96 && offsetof(ParticlePayload, fixedEmitter) == 100,
              "particle payload field offsets");
static_assert(offsetof(TextPayload, textFlags) == 96 && offsetof(TextPayload, bounds) == 100 &&
                  offsetof(TextPayload, backgroundId) == 116 &&
                  offsetof(TextPayload, backgroundColor) == 212 && offsetof(TextPayload, insets) == 220 &&
                  offsetof(TextPayload, text) == 236,
              "text payload field offsets");

// The payload size of a kind; path payloads depend on their point count. 0 for an unknown kind.
uint32_t PayloadSizeOf(uint32_t kind, uint32_t pathPointCount);

inline uint32_t ClipObjectBase::PayloadSize() const
{
    return PayloadSizeOf(kind, kind == KindPath ? reinterpret_cast<const PathPayload*>(Payload())->count : 0);
}

} // namespace ko::misc::anim
