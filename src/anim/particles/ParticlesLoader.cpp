#include "anim/particles/ParticlesLoader.h"

#include "anim/particles/ParticleSystem.h"
#include "core/files/FileMapping.h"
#include "core/files/Files.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/math/HeldNumbers.h"
#include "core/resources/CacheString.h"
#include "core/text/NumberText.h"
#include "core/xml/XmlParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace ko::graphics
{

namespace
{

constexpr const char* kChannel = "particle";
constexpr const char* kBindump = "properties/particles.bindump";

// ---- Attributes -------------------------------------------------------------------------------------

enum class Kind
{
    Float,
    Floats, // "%f %f ..." of count values
    Int,
    Color,
    Text
};

// What the engine honours of a count, time or size, so that no declaration holds a frame.
using Range = core::HeldRange;
const Range kCount{0, float(CParticleSystem::kMaxCapacity)};
const Range kEmission{0, CParticleSystem::kMaxEmission};
const Range kLife{0, CParticleSystem::kMaxLifeMs};
const Range kSystemLife{0, float(CParticleSystem::kMaxPreRunMs)};
// An emitter box of negative extent emits as its mirror does.
const Range kReach[2] = {{-CParticleSystem::kMaxReach, CParticleSystem::kMaxReach},
                         {-CParticleSystem::kMaxReach, CParticleSystem::kMaxReach}};
// At birth, half life and death; the variation is a fraction; the random addition may shrink.
const Range kSizes[5] = {{0, CParticleSystem::kMaxSize},
                         {0, CParticleSystem::kMaxSize},
                         {0, CParticleSystem::kMaxSize},
                         {0, 1},
                         {-CParticleSystem::kMaxSize, CParticleSystem::kMaxSize}};

struct Attribute
{
    const char* name;
    Kind kind;
    size_t offset;
    int count;
    const Range* ranges = nullptr; // one a value; none for values that are not held
};

#define KO_FIELD(f) offsetof(ParticleTemplate, f)
const Attribute kAttributes[] = {
    {"id", Kind::Text, KO_FIELD(id), 1},
    {"pos", Kind::Floats, KO_FIELD(position), 2},
    {"direction", Kind::Float, KO_FIELD(direction), 1},
    {"spread", Kind::Float, KO_FIELD(spread), 1},
    {"start_speed_max", Kind::Float, KO_FIELD(speedMax), 1},
    {"start_speed_min", Kind::Float, KO_FIELD(speedMin), 1},
    {"rad_acc_max", Kind::Float, KO_FIELD(radialMax), 1},
    {"rad_acc_min", Kind::Float, KO_FIELD(radialMin), 1},
    {"tang_acc_max", Kind::Float, KO_FIELD(tangentialMax), 1},
    {"tang_acc_min", Kind::Float, KO_FIELD(tangentialMin), 1},
    {"grav_max", Kind::Float, KO_FIELD(gravityMax), 1},
    {"grav_min", Kind::Float, KO_FIELD(gravityMin), 1},
    {"wind_max", Kind::Float, KO_FIELD(windMax), 1},
    {"wind_min", Kind::Float, KO_FIELD(windMin), 1},
    {"life_time_max", Kind::Float, KO_FIELD(lifeMax), 1, &kLife},
    {"life_time_min", Kind::Float, KO_FIELD(lifeMin), 1, &kLife},
    {"max_life_particles", Kind::Int, KO_FIELD(maxParticles), 1, &kCount},
    {"emission", Kind::Float, KO_FIELD(emission), 1, &kEmission},
    {"system_life_time", Kind::Float, KO_FIELD(systemLife), 1, &kSystemLife},
    {"flags", Kind::Int, KO_FIELD(flags), 1},
    {"wind_direction", Kind::Float, KO_FIELD(windDirection), 1},
    {"emiter_type", Kind::Int, KO_FIELD(emitterType), 1},
    {"emiter_size", Kind::Floats, KO_FIELD(emitterSize), 2, kReach},
    {"emiter_angle", Kind::Float, KO_FIELD(emitterAngle), 1},
    {"spin", Kind::Floats, KO_FIELD(spin), 5},
    {"size", Kind::Floats, KO_FIELD(size), 5, kSizes},
    {"start_color", Kind::Color, KO_FIELD(startColor), 1},
    {"mid_color", Kind::Color, KO_FIELD(midColor), 1},
    {"end_color", Kind::Color, KO_FIELD(endColor), 1},
    {"var_color", Kind::Color, KO_FIELD(colorVariation), 1},
    {"base_var_color", Kind::Color, KO_FIELD(baseColorVariation), 1},
    {"tex_id", Kind::Text, KO_FIELD(textureId), 1},
};
#undef KO_FIELD

// An integer text that holds no finite number ("NaN"), kept until the value is held and said.
constexpr int32_t kNoInt = std::numeric_limits<int32_t>::min();

// The texts of the held values of one template, as written, for the warnings.
using HeldTexts = std::vector<std::pair<const Attribute*, std::string>>;

void SetAttribute(ParticleTemplate& t, misc::XmlSlice name, misc::XmlSlice value, HeldTexts& texts)
{
    const std::string_view text = value.View();
    for (const Attribute& a : kAttributes)
    {
        // Names match whole and exactly.
        if (name.View() != a.name) continue;
        uint8_t* field = reinterpret_cast<uint8_t*>(&t) + a.offset;
        // A held value that is not finite stays NaN until it is held, and so said; others give 0.
        const float notFinite = a.ranges ? std::numeric_limits<float>::quiet_NaN() : 0.0f;
        if (a.ranges) texts.emplace_back(&a, std::string(text));
        // Whether the text starts with a finite number (a vector: its first value); one that starts with no
        // number at all was damaged to text.
        float probe = 0;
        bool number = core::StartsWithNumber(text) && core::ReadLeadingFloat(text, probe);
        switch (a.kind)
        {
        case Kind::Float:
        {
            const float v = number ? probe : notFinite;
            std::memcpy(field, &v, sizeof v);
            break;
        }
        case Kind::Floats:
        {
            float v[5], was[5];
            std::memcpy(was, field, sizeof(float) * a.count);
            std::fill(v, v + 5, notFinite);
            const int n = core::ReadLeadingFloats(text, v, a.count);
            number = n > 0;
            // Values past the last number read keep their defaults; one that was not finite keeps its
            // default unless it is held.
            for (int i = 0; i < a.count; ++i)
                if (i >= n || (!a.ranges && std::isnan(v[i]))) v[i] = was[i];
            std::memcpy(field, v, sizeof(float) * a.count);
            break;
        }
        case Kind::Int:
        {
            const int32_t v = a.ranges && !number ? kNoInt : core::ReadLeadingInt32(text);
            std::memcpy(field, &v, sizeof v);
            break;
        }
        case Kind::Color:
        {
            // The packed 0xAARRGGBB value in decimal, so -1 is opaque white.
            Color c;
            c.InitFromARGB(static_cast<uint32_t>(core::ReadLeadingInt32(text)));
            std::memcpy(field, &c, sizeof c);
            break;
        }
        case Kind::Text:
        {
            // Cut at a zero byte, as a String takes a text: the cache then reads back as written.
            const std::string_view cut = text.substr(0, text.find('\0'));
            reinterpret_cast<StringA88*>(field)->assign(cut.data(), cut.size());
            break;
        }
        }
        // A value the engine does not hold in a range, damaged to text, is said when its template is held.
        if (!number && !a.ranges && a.kind != Kind::Text) texts.emplace_back(&a, std::string(text));
        return;
    }
}

// What a value no range holds reads as, for the line that says its text was no number.
std::string UsedText(const Attribute& a, const uint8_t* field)
{
    if (a.kind == Kind::Color) return "0";
    std::string used;
    for (int i = 0; i < a.count; ++i)
    {
        const uint8_t* at = field + sizeof(float) * size_t(i);
        int32_t n;
        float f;
        std::memcpy(&n, at, sizeof n);
        std::memcpy(&f, at, sizeof f);
        used += (i ? " " : "") + (a.kind == Kind::Int ? FormatA("%d", n) : FormatA("%g", double(f)));
    }
    return used;
}

// Every count, time and size of t held to what the engine honours, each value moved said once (texts as
// written when given, else the values themselves). False when t was already within.
bool HoldTemplate(ParticleTemplate& t, const std::string& file, const HeldTexts* texts)
{
    bool held = false;
    for (const Attribute& a : kAttributes)
    {
        uint8_t* field = reinterpret_cast<uint8_t*>(&t) + a.offset;
        std::string written;
        bool given = false;
        if (texts)
            for (const auto& [attribute, text] : *texts)
                if (attribute == &a)
                {
                    written = text;
                    given = true;
                }
        if (!a.ranges)
        {
            // Only texts that were no number are kept for these.
            if (given)
                core::SayNoNumber(core::DataPlace{kChannel, file,
                                                  std::string("particle \"") + t.id.c_str() + "\" " + a.name,
                                                  written},
                                  UsedText(a, field));
            continue;
        }
        for (int i = 0; i < a.count; ++i)
        {
            uint8_t* at = field + sizeof(float) * size_t(i);
            float value;
            if (a.kind == Kind::Int)
            {
                int32_t v;
                std::memcpy(&v, at, sizeof v);
                value = v == kNoInt ? std::numeric_limits<float>::quiet_NaN() : float(v);
            }
            else
                std::memcpy(&value, at, sizeof value);
            const Range& r = a.ranges[i];
            if (r.Holds(value)) continue;
            held = true;
            const float used = core::HeldFromData(
                value, r, 0,
                [&]
                {
                    return core::DataPlace{kChannel, file,
                                           std::string("particle \"") + t.id.c_str() + "\" " + a.name,
                                           texts ? written : FormatA("%g", double(value))};
                });
            if (a.kind == Kind::Int)
            {
                const int32_t v = int32_t(used);
                std::memcpy(at, &v, sizeof v);
            }
            else
                std::memcpy(at, &used, sizeof used);
        }
    }
    return held;
}

struct XmlContext
{
    std::vector<ParticleTemplate>* list = nullptr;
    std::string file;
    bool inTemplate = false;
    HeldTexts texts;
};

void OnElementStart(void* context, misc::XmlRecord* records, int level)
{
    XmlContext* ctx = static_cast<XmlContext*>(context);
    const misc::XmlSlice name = records[level].name;
    // A "particle" at any depth starts a template; any other element ends the current one.
    ctx->inTemplate = name.View() == "particle";
    ctx->texts.clear();
    if (ctx->inTemplate) ctx->list->emplace_back();
}

void OnAttribute(void* context, misc::XmlRecord*, int, misc::XmlSlice name, misc::XmlSlice value, int)
{
    XmlContext* ctx = static_cast<XmlContext*>(context);
    if (ctx->inTemplate) SetAttribute(ctx->list->back(), name, value, ctx->texts);
}

// Held once its id is known.
void OnAttributesDone(void* context, misc::XmlRecord*, int)
{
    XmlContext* ctx = static_cast<XmlContext*>(context);
    if (ctx->inTemplate) HoldTemplate(ctx->list->back(), ctx->file, &ctx->texts);
    ctx->texts.clear();
}

// False, said naming the file, when the file cannot be read whole: its templates before the damage stay.
bool ParseFile(const std::u16string& path, std::vector<ParticleTemplate>& list)
{
    XmlContext ctx;
    ctx.list = &list;
    ctx.file = WideToUtf8(path);
    uint32_t size = 0;
    const void* data = core::MapFileW(path, &size);
    if (!data)
    {
        CLog::Instance().Print(kChannel, LogError, "%s cannot be read: it is empty or no file",
                               ctx.file.c_str());
        return false;
    }
    // A document cut between two templates walks without a fault, the later ones missing.
    misc::XmlWalk walk;
    misc::ParseXml(static_cast<const char*>(data), size, &ctx, OnElementStart, OnAttribute, OnAttributesDone,
                   nullptr, nullptr, &walk);
    if (!walk.whole)
    {
        CLog::Instance().Print(kChannel, LogError, "%s cannot be read to its end: %s", ctx.file.c_str(),
                               walk.Describe().c_str());
        // A declaration cut inside its start tag never had its attributes done: it is held as a whole one
        // is, with the values it has.
        OnAttributesDone(&ctx, nullptr, 0);
    }
    core::UnmapFile(data);
    return walk.whole;
}

} // namespace

CParticlesLoader& CParticlesLoader::Instance()
{
    static CParticlesLoader* instance = new CParticlesLoader;
    return *instance;
}

void CParticlesLoader::ResetForTests()
{
    Instance().Release();
}

CParticlesLoader::~CParticlesLoader()
{
    Release();
}

void CParticlesLoader::Release()
{
    if (m_PackFile) core::CGamePack::Instance().FreeFile(m_PackFile);
    m_PackFile = nullptr;
    m_Buffer.clear();
    m_Buffer.shrink_to_fit();
    m_Records = nullptr;
    m_Count = 0;
    m_Owned = false;
    m_MissReason = "no particle is loaded";
}

bool CParticlesLoader::ValidateBindump(const ParticleTemplate* records, uint32_t count, std::string& why)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const ParticleTemplate& r = records[i];
        if (!core::IsWellFormedCacheString(r.id) || !core::IsWellFormedCacheString(r.textureId))
        {
            why = "record " + std::to_string(i) + " holds a broken string or a wrong hash";
            return false;
        }
        if (i > 0 && records[i - 1].id.compare(r.id) > 0)
        {
            why = "record " + std::to_string(i) + " is out of order";
            return false;
        }
    }
    return true;
}

bool CParticlesLoader::LoadBindump()
{
    core::CGamePack& pack = core::CGamePack::Instance();
    uint32_t size = 0;
    const void* data = pack.LoadFile(kBindump, &size);
    if (!data) return false;

    std::string why;
    if (size % kRecordSize != 0)
        why = "its size " + std::to_string(size) + " is no multiple of " + std::to_string(kRecordSize);
    const uint32_t count = size / kRecordSize;
    const bool aligned = reinterpret_cast<uintptr_t>(data) % alignof(ParticleTemplate) == 0;
    if (why.empty() && !aligned)
    {
        // Records are read through their fields, so a cache the pack placed unaligned is copied.
        m_Buffer.resize(count);
        std::memcpy(static_cast<void*>(m_Buffer.data()), data, size_t(count) * kRecordSize);
    }
    const ParticleTemplate* records = aligned ? static_cast<const ParticleTemplate*>(data) : m_Buffer.data();
    if (why.empty()) ValidateBindump(records, count, why);
    if (!why.empty())
    {
        CLog::Instance().Print(kChannel, LogError, "%s is damaged (%s); the particle XML is read instead",
                               kBindump, why.c_str());
        pack.FreeFile(data);
        m_Buffer.clear();
        return false;
    }
    // Values past what the engine honours are held in a copy of the records.
    for (uint32_t i = 0; i < count; ++i)
    {
        ParticleTemplate record = records[i];
        if (!HoldTemplate(record, kBindump, nullptr)) continue;
        if (aligned && m_Buffer.empty()) m_Buffer.assign(records, records + count);
        m_Buffer[i] = record;
    }
    const bool copied = !m_Buffer.empty();
    if (copied) records = m_Buffer.data();
    if (aligned && !copied)
        m_PackFile = data;
    else
        pack.FreeFile(data);
    m_Records = records;
    m_Count = count;
    m_Owned = false;
    m_MissReason = std::string(kBindump) + " does not declare it";
    return true;
}

void CParticlesLoader::LoadXml()
{
    std::vector<ParticleTemplate> list;
    if (core::FileAccessW(u"properties/particle.xml", 0) == 0)
        m_MissReason = ParseFile(u"properties/particle.xml", list)
                           ? "properties/particle.xml does not declare it"
                           : "properties/particle.xml cannot be read whole";
    else
    {
        std::vector<std::u16string> files;
        core::FindFiles(files, u"properties/particles/*.xml");
        m_MissReason = files.empty() ? "there is no properties/particle.xml, properties/particles.bindump or "
                                       "properties/particles/*.xml"
                                     : "no properties/particles/*.xml declares it";
        for (const std::u16string& file : files)
            if (!ParseFile(file, list)) m_MissReason = WideToUtf8(file) + " cannot be read whole";
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const ParticleTemplate& a, const ParticleTemplate& b)
                     { return a.id.compare(b.id) < 0; });
    // The hashes go into the cache computed, so it can be checked when read back.
    for (ParticleTemplate& t : list)
    {
        t.id.hash();
        t.textureId.hash();
    }
    m_Buffer = std::move(list);
    m_Records = m_Buffer.data();
    m_Count = uint32_t(m_Buffer.size());
    m_Owned = true;
}

bool CParticlesLoader::Load()
{
    Release();
    if (!LoadBindump()) LoadXml();
    return true;
}

bool CParticlesLoader::SaveBindump() const
{
    if (!m_Owned) return false;
    const bool ok =
        core::WriteFileAtomic(u"properties/particles.bindump", m_Records, size_t(m_Count) * kRecordSize);
    if (!ok) CLog::Instance().Print(kChannel, LogError, "cannot write %s", kBindump);
    return ok;
}

const ParticleTemplate* CParticlesLoader::FindParticle(const StringA88& id) const
{
    const ParticleTemplate* end = m_Records + m_Count;
    const ParticleTemplate* it = std::lower_bound(m_Records, end, id,
                                                  [](const ParticleTemplate& t, const StringA88& key)
                                                  { return t.id.compare(key) < 0; });
    if (it == end || it->id.compare(id) != 0) return nullptr;
    return it;
}

} // namespace ko::graphics
