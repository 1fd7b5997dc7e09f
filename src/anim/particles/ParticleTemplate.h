// One particle-system declaration: the same 384 bytes in memory, in the buffer built from the XML and in
// "properties/particles.bindump" (little-endian, strings stored raw).
#pragma once

#include "core/math/Color.h"
#include "core/math/Vector.h"
#include "core/text/String.h"

#include <cstddef>
#include <cstdint>

namespace ko::graphics
{

// System flags (the "flags" value).
enum ParticleFlags : int32_t
{
    ParticleAdditive = 0x200,
    ParticleContinuous = 0x800,
    ParticleBurst = 0x1000,
    ParticleOrient = 0x2000,
    ParticleStopEmit = 0x8000,
    ParticleRandomSpin = 0x20000,
    ParticleGravityBySize = 0x40000,
    ParticleGravityDivided = 0x80000,
    ParticleWind = 0x100000,
    ParticleWindBySize = 0x200000,
    ParticleWindDivided = 0x400000,
    ParticleDrag = 0x800000,
    ParticleOutline = 0x1000000,
    ParticleCentred = 0x2000000
};

// Angles in radians, times in ms, speeds per second, accelerations per second squared, spin and size
// rates per ms of life.
struct ParticleTemplate
{
    StringA88 id;
    misc::FloatVector position;
    float direction = 0; // 0 points up (negative y), growing clockwise
    float spread = 0;
    float speedMax = 0;
    float speedMin = 0;
    float radialMax = 0;
    float radialMin = 0;
    float tangentialMax = 0;
    float tangentialMin = 0;
    float gravityMax = 0;
    float gravityMin = 0;
    float windMax = 0;
    float windMin = 0;
    float lifeMax = 0;
    float lifeMin = 0;
    int32_t maxParticles = 0; // the capacity once a system has loaded the template
    float emission = 0;       // per second, or per burst
    float reserved = 0.0001f;
    float systemLife = 0;
    int32_t flags = 0;
    float windDirection = 0;
    int32_t emitterType = 0; // 0 rectangle, 1 ellipse, else a point
    misc::FloatVector emitterSize;
    float emitterAngle = 0;
    float spin[5] = {}; // at birth, half life, death; variation fraction; random addition
    float size[5] = {};
    Color startColor;
    Color midColor;
    Color endColor;
    Color colorVariation;
    Color baseColorVariation;
    misc::FloatVector windVector; // set when a system loads the template; 0 in the file
    StringA88 textureId;
};

static_assert(sizeof(ParticleTemplate) == 384, "the cache record size");
static_assert(
    offsetof(ParticleTemplate, position) == 96 && offsetof(ParticleTemplate, direction) == 104 &&
        offsetof(ParticleTemplate, speedMax) == 112 && offsetof(ParticleTemplate, radialMax) == 120 &&
        offsetof(ParticleTemplate, tangentialMax) == 128 && offsetof(ParticleTemplate, gravityMax) == 136 &&
        offsetof(ParticleTemplate, windMax) == 144 && offsetof(ParticleTemplate, lifeMax) == 152 &&
        offsetof(ParticleTemplate, maxParticles) == 160 && offsetof(ParticleTemplate, emission) == 164 &&
        offsetof(ParticleTemplate, reserved) == 168 && offsetof(ParticleTemplate, systemLife) == 172 &&
        offsetof(ParticleTemplate, flags) == 176 && offsetof(ParticleTemplate, windDirection) == 180 &&
        offsetof(ParticleTemplate, emitterType) == 184 && offsetof(ParticleTemplate, emitterSize) == 188 &&
        offsetof(ParticleTemplate, emitterAngle) == 196 && offsetof(ParticleTemplate, spin) == 200 &&
        offsetof(ParticleTemplate, size) == 220 && offsetof(ParticleTemplate, startColor) == 240 &&
        offsetof(ParticleTemplate, midColor) == 248 && offsetof(ParticleTemplate, endColor) == 256 &&
        offsetof(ParticleTemplate, colorVariation) == 264 &&
        offsetof(ParticleTemplate, baseColorVariation) == 272 &&
        offsetof(ParticleTemplate, windVector) == 280 && offsetof(ParticleTemplate, textureId) == 288,
    "the cache record layout");

} // namespace ko::graphics
