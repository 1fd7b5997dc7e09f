#include "graphics/images/TextureRef.h"

#include "graphics/images/Texture.h"

#include <utility>

namespace ko::graphics
{

CTextureRef::CTextureRef(const CTexture* texture)
    : m_Texture(texture), m_Counted(texture && texture->IsCounted())
{
    if (m_Counted) m_Texture->AddRef();
}

CTextureRef::CTextureRef(const CTextureRef& other) : m_Texture(other.m_Texture), m_Counted(other.m_Counted)
{
    if (m_Counted) m_Texture->AddRef();
}

CTextureRef& CTextureRef::operator=(const CTextureRef& other)
{
    // The new one is held before the old one goes: they may be the same texture.
    CTextureRef held(other);
    std::swap(m_Texture, held.m_Texture);
    std::swap(m_Counted, held.m_Counted);
    return *this;
}

CTextureRef::~CTextureRef()
{
    if (m_Counted) m_Texture->Release();
}

} // namespace ko::graphics
