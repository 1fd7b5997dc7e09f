#include "graphics/images/TextureRef.h"

#include "graphics/images/Texture.h"

#include <utility>

namespace ko::graphics
{

CTextureRef::CTextureRef(const CTexture* texture) : m_Texture(texture)
{
    if (m_Texture) m_Texture->AddRef();
}

CTextureRef::CTextureRef(const CTextureRef& other) : CTextureRef(other.m_Texture) {}

CTextureRef& CTextureRef::operator=(const CTextureRef& other)
{
    // The new one is held before the old one goes: they may be the same texture.
    CTextureRef held(other);
    std::swap(m_Texture, held.m_Texture);
    return *this;
}

CTextureRef::~CTextureRef()
{
    if (m_Texture) m_Texture->Release();
}

} // namespace ko::graphics
