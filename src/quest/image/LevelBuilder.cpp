// Levels built from the checked quest image: records read in place, strings taken up to their zero,
// whole blocks skipped by their stored sizes.
#include "quest/image/QuestData.h"

#include "core/log/Log.h"
#include "quest/image/QuestImageFormat.h"
#include "quest/model/Area.h"
#include "quest/model/ClipObject.h"
#include "quest/model/ImageObject.h"
#include "quest/model/Level.h"
#include "quest/model/Scene.h"
#include "quest/model/SceneGroup.h"

#include <cstring>

namespace qe
{

using ko::core::ReadF32;
using ko::core::ReadU16;
using ko::core::ReadU32;

namespace
{

using namespace qe::image;

// The text of a stored string of the given size at at (at moves past it); empty for size 0.
std::string TakeText(const uint8_t*& at, uint32_t stored)
{
    if (stored == 0) return std::string();
    const char* text = reinterpret_cast<const char*>(at);
    at += stored;
    return std::string(text, strnlen(text, stored));
}

FloatVector ReadPoint(const uint8_t* p)
{
    return FloatVector(ReadF32(p), ReadF32(p + 4));
}

// The common record and its strings into object; returns where the kind record starts.
const uint8_t* BuildCommon(CBaseSceneObject& object, const uint8_t* p)
{
    object.SetId(ReadId(p + common::kId));
    object.SetObjectFlags(int(ReadU32(p + common::kFlags)));
    const uint8_t* at = p + common::kSize;
    object.SetHint(ko::AnsiToWide(TakeText(at, ReadU16(p + common::kHint))));
    for (int s = 0; s < common::kScriptCount; ++s)
        object.SetLuaScript(TakeText(at, ReadU16(p + common::kScripts + 2 * s)), s);
    return at;
}

// An image or clip block at p; p moves past it.
CBaseSceneObjectPtrT BuildPicture(const uint8_t*& p)
{
    const uint16_t kind = ReadU16(p + common::kKind);
    CObjectPtrT object;
    const uint8_t* record;
    if (kind == KindImage)
    {
        boost::intrusive_ptr<CImageObject> picture(new CImageObject());
        record = BuildCommon(*picture, p);
        const ko::StringA88 texture = ReadId(record + picture::kResourceId);
        picture->SetTextureId(texture);
        // The engine's own line names the texture only: the file that asks for it is said too, once.
        if (!texture.empty() && !picture->GetTexture() &&
            CLog::Instance().IsFirstReport("quest texture", texture.c_str()))
            CLog::Instance().Print("quest", LogWarning,
                                   "properties/quest.xml: object \"%s\" image_id \"%s\" names no texture",
                                   picture->GetId().c_str(), texture.c_str());
        object = picture;
        p = record + picture::kSize;
    }
    else
    {
        boost::intrusive_ptr<CClipObject> clip(new CClipObject());
        record = BuildCommon(*clip, p);
        clip->SetClipId(ReadId(record + picture::kResourceId));
        clip->UseAlpha(record[picture::kClipUseAlpha] != 0);
        object = clip;
        p = record + picture::kClipSize;
    }
    object->SetColor(ko::graphics::Color(
        int16_t(ReadU16(record + picture::kColor)), int16_t(ReadU16(record + picture::kColor + 2)),
        int16_t(ReadU16(record + picture::kColor + 4)), int16_t(ReadU16(record + picture::kColor + 6))));
    object->SetPos(ReadPoint(record + picture::kPos));
    object->SetSize(ReadPoint(record + picture::kSizeXY));
    object->SetAngle(ReadF32(record + picture::kAngle));
    return object;
}

CScenePtrT BuildScene(const uint8_t* p)
{
    CScenePtrT scene(new CScene());
    scene->SetId(ReadId(p + scene::kId));
    scene->SetFlags(int(ReadU32(p + scene::kFlags)));
    scene->SetSize(ReadPoint(p + scene::kSizeXY));
    scene->SetOffset(ReadPoint(p + scene::kOffsetXY));
    const uint8_t* at = p + scene::kSize;
    scene->SetScript(TakeText(at, ReadU32(p + scene::kScript)));

    const CBaseSceneObject* previous = nullptr;
    const uint16_t objects = ReadU16(p + scene::kObjectCount);
    for (uint16_t i = 0; i < objects; ++i)
    {
        if (ReadU16(at + common::kKind) != KindGroup)
        {
            CBaseSceneObjectPtrT object = BuildPicture(at);
            scene->InsertObject(object, previous);
            previous = object.get();
            continue;
        }
        CSceneGroupPtrT group(new CSceneGroup());
        const uint8_t* record = BuildCommon(*group, at);
        const uint8_t* child = record + group::kSize;
        const CBaseSceneObject* previousChild = nullptr;
        const uint32_t children = ReadU32(record + group::kChildCount);
        for (uint32_t c = 0; c < children; ++c)
        {
            CBaseSceneObjectPtrT object = BuildPicture(child);
            group->InsertChild(object, previousChild);
            object->SetParentGroup(group.get());
            previousChild = object.get();
        }
        scene->InsertObject(group, previous);
        previous = group.get();
        at = record + ReadU32(record + group::kBlockSize);
    }

    const CArea* previousArea = nullptr;
    const uint16_t areas = ReadU16(p + scene::kAreaCount);
    for (uint16_t i = 0; i < areas; ++i)
    {
        CAreaPtrT area(new CArea());
        const uint8_t* record = BuildCommon(*area, at);
        // Carried in the image, but an area has no such properties.
        area->SetPos(ReadPoint(record + area::kOffsetXY));
        area->SetSize(ReadPoint(record + area::kSizeXY));
        area->SetAngle(ReadF32(record + area::kAngle));
        const uint32_t points = ReadU32(record + area::kPointCount);
        const CAreaPoint* previousPoint = nullptr;
        for (uint32_t k = 0; k < points; ++k)
        {
            CAreaPointPtrT point(new CAreaPoint(ReadPoint(record + area::kSize + k * area::kPointSize)));
            area->InsertPoint(point, previousPoint);
            previousPoint = point.get();
        }
        scene->InsertArea(area, previousArea);
        previousArea = area.get();
        at = record + area::kSize + points * area::kPointSize;
    }
    scene->UpdateTotalChildList();
    return scene;
}

} // namespace

CLevel* CQuestData::CreateLevel(const char* id) const
{
    if (!m_Data || !id) return nullptr;
    const std::size_t length = std::strlen(id);
    // The image was checked when loaded: every block size leads to the next block inside it.
    for (uint32_t at = kMagicSize; at < m_Size; at += ReadU32(m_Data + at + level::kBlockSize))
    {
        const uint8_t* p = m_Data + at;
        if (IdLength(p) != length || std::memcmp(IdText(p), id, length) != 0) continue;
        CLevel* level = new CLevel();
        level->SetId(ReadId(p + level::kId));
        const uint8_t* q = p + level::kSize;
        level->SetLuaScript(TakeText(q, ReadU16(p + level::kScriptLevel)), CLevel::ScriptLevel);
        level->SetLuaScript(TakeText(q, ReadU16(p + level::kScriptStart)), CLevel::ScriptStart);
        const uint32_t scenes = ReadU32(p + level::kSceneCount);
        for (uint32_t s = 0; s < scenes; ++s)
        {
            // Each at the front: a built level's scenes stand in reverse order of the image.
            level->InsertScene(BuildScene(q), nullptr);
            q += ReadU32(q + scene::kBlockSize);
        }
        return level;
    }
    return nullptr;
}

} // namespace qe
