// The GL side of the device's resources: textures and render targets,
// depth surfaces, buffers and the framebuffers that bind them. The core's
// memory stays the truth for what the program locks; GL is brought up to
// date lazily, and render targets flow back only when the core reads them.
#include "sys/d3d9/gl/d3d9_gl_renderer.h"

#include <algorithm>

namespace d3d9gl {

namespace {

// Size of one mip level: halved per level but held at 1, so a 256x4 texture at level 3 is 32x1,
// not 32x0.
uint32_t LevelSize(uint32_t size, uint32_t level) { return std::max(1u, size >> level); }

}   // namespace

// Walks each face and level and redefines the stale ones whole from the core's memory, by one of
// three paths: compressed blocks, pixels expanded on the CPU, or the core's rows as they are. The
// context must already be current.
void Renderer::Upload(Texture& t, SysD3d9Resource* resource) {
    // A unit draws never use, so the bindings they keep stay as they are.
    glActiveTexture(GL_TEXTURE15);
    glBindTexture(t.target, t.name);
    // GL's default alignment of 4 would assume padding the rows here may lack: three 2-byte pixels
    // take 6 bytes, not 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> tight;
    for (uint32_t face = 0; face < t.faces; ++face)
        for (uint32_t level = 0; level < t.levels; ++level) {
            const uint32_t index = t.Index(face, level);
            if (!t.stale[index])
                continue;
            // Cleared before the image is fetched, so a level the core has no image for is not
            // tried again until ResourceChanged marks it.
            t.stale[index] = 0;
            t.gpuNewer[index] = 0;
            SysD3d9Image image;
            if (!SysD3d9GetImage(resource, face, level, &image))
                continue;
            const GLenum target = t.target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)
                                                                   : t.target;
            const uint32_t w = image.width, h = image.height;
            if (t.fmt.compressed) {
                // Compressed sizes count 4x4 blocks, and fmt.bytes is the size of one block. A
                // width of 10 takes (10 + 3) / 4 = 3 blocks, and a 2x2 level still takes one whole
                // block.
                const uint32_t rowBytes = std::max(1u, (w + 3) / 4) * t.fmt.bytes;
                const uint32_t rows = std::max(1u, (h + 3) / 4);
                const uint8_t* bits = image.bits;
                // The upload below passes rowBytes * rows bytes as one packed run, so any padding
                // between block rows has to be squeezed out first.
                if (image.pitch != rowBytes) {
                    tight.resize(size_t(rowBytes) * rows);
                    for (uint32_t y = 0; y < rows; ++y)
                        std::memcpy(&tight[size_t(y) * rowBytes], image.bits + size_t(y) * image.pitch, rowBytes);
                    bits = tight.data();
                }
                glCompressedTexImage2D(target, GLint(level), t.fmt.internal, GLsizei(w), GLsizei(h), 0,
                                       GLsizei(rowBytes * rows), bits);
            } else if (t.fmt.expand) {
                // Expanded pixels take four bytes each, whatever the source size, and are written
                // without padding.
                tight.resize(size_t(w) * h * 4);
                for (uint32_t y = 0; y < h; ++y)
                    ExpandRow(t.format, image.bits + size_t(y) * image.pitch, w, &tight[size_t(y) * w * 4]);
                // An earlier texture level must not leave its own row length in force for these
                // packed rows.
                glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                glTexImage2D(target, GLint(level), GLint(t.fmt.internal), GLsizei(w), GLsizei(h), 0, t.fmt.format,
                             t.fmt.type, tight.data());
            } else {
                const uint8_t* bits = image.bits;
                // GL counts the row length in pixels, so it can express a pitch only when that is
                // a whole number of them: 512 bytes at 4 per pixel is 128. At 3 per pixel nothing
                // fits, and the rows are packed by hand instead.
                if (image.pitch % t.fmt.bytes == 0) {
                    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.pitch / t.fmt.bytes));
                } else {
                    const uint32_t rowBytes = w * t.fmt.bytes;
                    tight.resize(size_t(rowBytes) * h);
                    for (uint32_t y = 0; y < h; ++y)
                        std::memcpy(&tight[size_t(y) * rowBytes], image.bits + size_t(y) * image.pitch, rowBytes);
                    bits = tight.data();
                    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                }
                glTexImage2D(target, GLint(level), GLint(t.fmt.internal), GLsizei(w), GLsizei(h), 0, t.fmt.format,
                             t.fmt.type, bits);
            }
        }
    // Unpack state belongs to the context, not the texture, so a row length left here would skew
    // later uploads.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    t.anyStale = false;
}

// Finds or creates the GL texture, then uploads whatever is stale. Null means the core gave no
// information or the format has no GL match; nothing is stored then, so the next call tries again.
// The pointer holds until ResourceReleased, because growing an unordered_map does not move its
// elements; Copy relies on this when it looks up two textures in a row.
Texture* Renderer::TextureFor(SysD3d9Resource* resource) {
    auto it = m_textures.find(resource);
    if (it == m_textures.end()) {
        SysD3d9ResourceInfo info;
        if (!SysD3d9GetResourceInfo(resource, &info))
            return nullptr;
        Texture t;
        t.renderTarget = (info.usage & SYS_D3DUSAGE_RENDERTARGET) != 0;
        if (!FormatOf(info.format, t.renderTarget, &t.fmt))
            return nullptr;
        t.format = info.format;
        t.width = info.width;
        t.height = info.height;
        t.levels = info.levels;
        t.faces = info.faces;
        t.target = info.type == SYS_D3DRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        // Each level starts out stale, as the core may have been filling it long before GL first
        // needs it.
        t.stale.assign(size_t(t.levels) * t.faces, 1);
        t.gpuNewer.assign(size_t(t.levels) * t.faces, 0);
        glGenTextures(1, &t.name);
        // Unit 15 is still the active one on return, so code that binds textures for a draw must
        // select its unit afterwards.
        glActiveTexture(GL_TEXTURE15);
        glBindTexture(t.target, t.name);
        glTexParameteri(t.target, GL_TEXTURE_BASE_LEVEL, 0);
        // GL otherwise expects a chain down to 1x1 and treats a texture with fewer levels as
        // incomplete when a mipmap filter samples it.
        glTexParameteri(t.target, GL_TEXTURE_MAX_LEVEL, GLint(t.levels - 1));
        glTexParameteriv(t.target, GL_TEXTURE_SWIZZLE_RGBA, t.fmt.swizzle);
        if (t.renderTarget) {
            // Storage first: a target is drawn into before anything uploads.
            for (uint32_t face = 0; face < t.faces; ++face)
                for (uint32_t level = 0; level < t.levels; ++level) {
                    const GLenum target = t.target == GL_TEXTURE_CUBE_MAP
                                              ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)
                                              : t.target;
                    glTexImage2D(target, GLint(level), GLint(t.fmt.internal), GLsizei(LevelSize(t.width, level)),
                                 GLsizei(LevelSize(t.height, level)), 0, t.fmt.format, t.fmt.type, nullptr);
                }
        }
        it = m_textures.emplace(resource, std::move(t)).first;
    }
    Texture& t = it->second;
    if (t.anyStale)
        Upload(t, resource);
    return &t;
}

// Turns a surface into a texture plus a position in it. The surface for face 3, level 2 of a cube
// texture gives the cube as key with 3 and 2; a surface without an owner is its own key. The
// outputs are left untouched when the surface is null, unknown or a depth format.
Texture* Renderer::ImageOf(SysD3d9Surface* surface, uint32_t* face, uint32_t* level, SysD3d9Resource** key) {
    if (!surface)
        return nullptr;
    // Every draw asks for its target: which image a surface is stays the
    // same for its life, so the last answer is kept until a release.
    if (surface != m_lastImage.surface) {
        SysD3d9ResourceInfo info;
        if (!SysD3d9GetResourceInfo(surface, &info) || SysD3d9FormatIsDepth(info.format))
            return nullptr;
        m_lastImage = {surface, info.owner ? info.owner : surface, info.face, info.level};
    }
    *face = m_lastImage.face;
    *level = m_lastImage.level;
    *key = m_lastImage.key;
    // Runs on a remembered answer too, so that levels changed since the last call are uploaded
    // before anything draws over them.
    return TextureFor(*key);
}

// Makes a renderbuffer on first use and keeps it under the surface. Null, for no surface or one
// that is not a depth format, makes BindTarget use a framebuffer without depth.
Depth* Renderer::DepthFor(SysD3d9Surface* surface) {
    if (!surface)
        return nullptr;
    auto it = m_depths.find(surface);
    if (it != m_depths.end())
        return &it->second;
    SysD3d9ResourceInfo info;
    if (!SysD3d9GetResourceInfo(surface, &info) || !SysD3d9FormatIsDepth(info.format))
        return nullptr;
    Depth d;
    d.format = info.format;
    d.width = info.width;
    d.height = info.height;
    // The two 16-bit formats get no stencil; any other depth format gets 24 bits with 8 of
    // stencil. The flag must match the storage, since it also picks the attachment point here and
    // in FramebufferFor.
    const bool sixteen = info.format == SYS_D3DFMT_D16 || info.format == SYS_D3DFMT_D16_LOCKABLE;
    d.stencil = !sixteen;
    glGenRenderbuffers(1, &d.renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, d.renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, sixteen ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8, GLsizei(d.width),
                          GLsizei(d.height));
    // A new depth surface starts far with stencil 0, not undefined.
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, d.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, d.renderbuffer);
    // glClear obeys the scissor, depth mask and stencil mask, so what the last draw left could
    // keep parts of the new surface undefined. ForgetRaster then makes the next draw set its own
    // state again.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_DEPTH_BUFFER_BIT | (d.stencil ? GL_STENCIL_BUFFER_BIT : 0));
    ForgetRaster();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Must follow the real binding: BindTarget compares against this right after calling DepthFor,
    // and a stale value would make it skip the bind and draw into framebuffer 0.
    m_drawFramebufferBound = 0;
    glDeleteFramebuffers(1, &fbo);
    return &m_depths.emplace(surface, d).first->second;
}

// Creates the GL buffer with all its bytes on first use; later calls send just the range
// ResourceChanged collected. A range with dirtyHi <= dirtyLo is empty and means there is nothing
// to send.
Buffer* Renderer::BufferFor(SysD3d9Resource* resource) {
    if (!resource)
        return nullptr;
    auto it = m_buffers.find(resource);
    // A buffer the GL copy of which is whole needs nothing from the core.
    if (it != m_buffers.end() && it->second.dirtyHi <= it->second.dirtyLo)
        return &it->second;
    uint32_t size = 0;
    const uint8_t* bytes = SysD3d9GetBufferBytes(resource, &size);
    if (!bytes)
        return nullptr;
    if (it == m_buffers.end()) {
        SysD3d9ResourceInfo info;
        const bool known = SysD3d9GetResourceInfo(resource, &info);
        Buffer b;
        b.size = size;
        // GL places buffers by their use: static ones are drawn from as
        // they are, dynamic ones are refilled often.
        b.usage = known && (info.usage & SYS_D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW;
        b.wideIndices = known && info.format == SYS_D3DFMT_INDEX32;
        glGenBuffers(1, &b.name);
        // Index buffers are filled through this target as well: binding to GL_ELEMENT_ARRAY_BUFFER
        // would change the current vertex array's index buffer behind m_elementsBound.
        glBindBuffer(GL_ARRAY_BUFFER, b.name);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size), bytes, b.usage);
        return &m_buffers.emplace(resource, b).first->second;
    }
    Buffer& b = it->second;
    if (b.dirtyHi > b.dirtyLo) {
        glBindBuffer(GL_ARRAY_BUFFER, b.name);
        // With 1000 bytes, a range of 0 to 1000 replaces the storage, so GL need not wait for
        // draws still using the old one. A range of 200 to 300 sends 100 bytes into the existing
        // storage.
        if (b.dirtyLo == 0 && b.dirtyHi >= b.size)
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.size), bytes, b.usage);   // a fresh copy: no wait
        else
            glBufferSubData(GL_ARRAY_BUFFER, GLintptr(b.dirtyLo), GLsizeiptr(b.dirtyHi - b.dirtyLo),
                            bytes + b.dirtyLo);
        b.dirtyLo = b.dirtyHi = 0;
    }
    return &b;
}

// Works on whatever framebuffer is bound to the given target, so bind that first. A texture whose
// name is 0 detaches the image there.
void Renderer::Attach(GLenum target, const Texture& texture, uint32_t face, uint32_t level) {
    const GLenum image = texture.target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)
                                                               : GLenum(GL_TEXTURE_2D);
    glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, image, texture.name, GLint(level));
}

// Keeps one framebuffer per combination of image and depth buffer, with 0 standing for no depth. A
// new one is left bound for drawing but a remembered one is not, so callers bind the result
// themselves.
GLuint Renderer::FramebufferFor(const Texture& color, uint32_t face, uint32_t level, const Depth* depth) {
    const std::array<GLuint, 4> key = {color.name, face, level, depth ? depth->renderbuffer : 0};
    auto it = m_framebuffers.find(key);
    if (it != m_framebuffers.end())
        return it->second;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    m_drawFramebufferBound = fbo;
    Attach(GL_DRAW_FRAMEBUFFER, color, face, level);
    if (depth)
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER,
                                  depth->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  depth->renderbuffer);
    // The key is made of GL names, which GL hands out again after deletion, so ForgetFramebuffers
    // has to run whenever a texture or renderbuffer goes.
    m_framebuffers.emplace(key, fbo);
    return fbo;
}

// Width and height are those of the bound level: level 1 of a 640x480 target reports 320x240. They
// stay unset on false.
bool Renderer::BindTarget(const SysD3d9State& state, uint32_t* width, uint32_t* height) {
    uint32_t face = 0, level = 0;
    SysD3d9Resource* key = nullptr;
    Texture* color = ImageOf(state.renderTarget, &face, &level, &key);
    // Stored before the null test, so that after a failed bind MarkDrawn marks nothing instead of
    // the previous target.
    m_boundImage = color;
    if (!color)
        return false;
    m_boundImageIndex = color->Index(face, level);
    Depth* depth = DepthFor(state.depthStencil);
    const GLuint fbo = FramebufferFor(*color, face, level, depth);
    if (fbo != m_drawFramebufferBound) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        m_drawFramebufferBound = fbo;
    }
    *width = LevelSize(color->width, level);
    *height = LevelSize(color->height, level);
    return true;
}

// Setting the flag is what makes a later ReadBack fetch the level; without it the core would go on
// reading its old memory.
void Renderer::MarkDrawn() {
    if (m_boundImage)
        m_boundImage->gpuNewer[m_boundImageIndex] = 1;
}

// Either name may be 0 for "not this kind". The test for 0 matters: framebuffers without depth
// carry 0 in the key and would otherwise all go whenever a texture is released.
void Renderer::ForgetFramebuffers(GLuint texture, GLuint renderbuffer) {
    for (auto it = m_framebuffers.begin(); it != m_framebuffers.end();) {
        if ((texture && it->first[0] == texture) || (renderbuffer && it->first[3] == renderbuffer)) {
            // Deleting the bound framebuffer makes GL fall back to 0, and the record has to say
            // the same.
            if (it->second == m_drawFramebufferBound)
                m_drawFramebufferBound = 0;
            glDeleteFramebuffers(1, &it->second);
            it = m_framebuffers.erase(it);
        } else {
            ++it;
        }
    }
}

// Brings one level from GL into the core's memory if GL drew it since the last exchange. It looks
// in m_textures directly rather than through TextureFor: a resource GL has no copy of has nothing
// to fetch and should not be created for this.
void Renderer::ReadBack(SysD3d9Surface* surface) {
    MakeCurrent(m_context);
    SysD3d9ResourceInfo info;
    if (!surface || !SysD3d9GetResourceInfo(surface, &info))
        return;
    auto it = m_textures.find(info.owner ? info.owner : surface);
    if (it == m_textures.end())
        return;
    Texture& t = it->second;
    const uint32_t index = t.Index(info.face, info.level);
    if (!t.gpuNewer[index])
        return;
    t.gpuNewer[index] = 0;
    SysD3d9Image image;
    if (!SysD3d9GetSurfaceImage(surface, &image))
        return;
    // Reading has its own binding point, so the draw target and its record stay as they are.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    Attach(GL_READ_FRAMEBUFFER, t, info.face, info.level);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // A row of 100 pixels at 4 bytes is 400; with a pitch of 512 the rows go through m_readRows,
    // and the 112 padding bytes of each are left alone.
    const uint32_t rowBytes = image.width * t.fmt.bytes;
    if (image.pitch == rowBytes) {
        // Rows without padding: straight into the surface's memory.
        glReadPixels(0, 0, GLsizei(image.width), GLsizei(image.height), t.fmt.format, t.fmt.type, image.bits);
    } else {
        // Kept between frames: a frame's worth of fresh pages each Present
        // cost more than the copy.
        m_readRows.resize(size_t(rowBytes) * image.height);
        glReadPixels(0, 0, GLsizei(image.width), GLsizei(image.height), t.fmt.format, t.fmt.type, m_readRows.data());
        for (uint32_t y = 0; y < image.height; ++y)
            std::memcpy(image.bits + size_t(y) * image.pitch, &m_readRows[size_t(y) * rowBytes], rowBytes);
    }
    Attach(GL_READ_FRAMEBUFFER, Texture{}, 0, 0);
}

// Copies on the GPU when the source is a render target and both images share an internal format.
// False hands the copy to the core. ImageOf uploads stale levels of the destination first, so what
// lies outside toRect survives a partial copy.
bool Renderer::Copy(SysD3d9Surface* from, const SysD3d9Rect& fromRect, SysD3d9Surface* to, const SysD3d9Rect& toRect,
                    uint32_t filter) {
    MakeCurrent(m_context);
    uint32_t fromFace = 0, fromLevel = 0, toFace = 0, toLevel = 0;
    SysD3d9Resource *fromKey = nullptr, *toKey = nullptr;
    SysD3d9ResourceInfo info;
    Texture* source = SysD3d9GetResourceInfo(from, &info) && (info.usage & SYS_D3DUSAGE_RENDERTARGET)
                          ? ImageOf(from, &fromFace, &fromLevel, &fromKey)
                          : nullptr;
    Texture* dest = source ? ImageOf(to, &toFace, &toLevel, &toKey) : nullptr;
    if (!source || !dest || source->fmt.internal != dest->fmt.internal) {
        // The core copies in memory: what GL drew into the destination
        // must be there first, or the upload that follows would lose it.
        ReadBack(to);
        return false;
    }
    const GLuint fbo = FramebufferFor(*dest, toFace, toLevel, nullptr);
    // Bound here in any case, since FramebufferFor does not bind one it already had.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    m_drawFramebufferBound = fbo;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    Attach(GL_READ_FRAMEBUFFER, *source, fromFace, fromLevel);
    // Blits are clipped by the scissor test, so a rectangle left from a draw would cut the copy
    // short.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    ForgetRaster();
    // Linear filtering is used only when the size changes: 64x64 to 64x64 stays an exact nearest
    // copy, while 64x64 to 128x128 may be smoothed.
    const bool same = fromRect.right - fromRect.left == toRect.right - toRect.left &&
                      fromRect.bottom - fromRect.top == toRect.bottom - toRect.top;
    glBlitFramebuffer(fromRect.left, fromRect.top, fromRect.right, fromRect.bottom, toRect.left, toRect.top,
                      toRect.right, toRect.bottom, GL_COLOR_BUFFER_BIT,
                      filter == SYS_D3DTEXF_LINEAR && !same ? GL_LINEAR : GL_NEAREST);
    Attach(GL_READ_FRAMEBUFFER, Texture{}, 0, 0);
    // The destination's core memory is now behind, and this lets ReadBack catch it up.
    dest->gpuNewer[dest->Index(toFace, toLevel)] = 1;
    return true;
}

// Only takes notes and makes no GL call, so it needs no current context; TextureFor and BufferFor
// do the transfer at the next use. A resource without a GL copy is ignored, as creating one takes
// its contents anyway.
void Renderer::ResourceChanged(SysD3d9Resource* resource, uint32_t face, uint32_t level) {
    auto t = m_textures.find(resource);
    if (t != m_textures.end()) {
        if (face < t->second.faces && level < t->second.levels) {
            const uint32_t index = t->second.Index(face, level);
            t->second.stale[index] = 1;
            // The core's write wins: a read back after it would overwrite the new contents with
            // the older GL image.
            t->second.gpuNewer[index] = 0;
            t->second.anyStale = true;
        }
        return;
    }
    auto b = m_buffers.find(resource);
    if (b != m_buffers.end()) {
        SysD3d9ResourceInfo info;
        if (!SysD3d9GetResourceInfo(resource, &info))
            return;
        Buffer& buffer = b->second;
        const uint32_t lo = std::min(info.lockOffset, buffer.size);
        const uint32_t hi = std::min(info.lockOffset + info.lockSize, buffer.size);
        // An empty range is replaced, not merged: joining 0 to 0 with 200 to 300 would give 0 to
        // 300. Two real ranges become one that spans both, so 0 to 100 and 300 to 400 send 0 to
        // 400; the gap costs bytes but comes from the same core memory.
        if (buffer.dirtyHi <= buffer.dirtyLo) {
            buffer.dirtyLo = lo;
            buffer.dirtyHi = hi;
        } else {
            buffer.dirtyLo = std::min(buffer.dirtyLo, lo);
            buffer.dirtyHi = std::max(buffer.dirtyHi, hi);
        }
    }
}

// Drops each GL object made for the resource along with the records that name it. Both the core's
// addresses and GL's names can be used again, so a record left behind would match an unrelated
// object.
void Renderer::ResourceReleased(SysD3d9Resource* resource) {
    MakeCurrent(m_context);
    // A new object may come at the same address.
    m_lastImage = {};
    m_boundImage = nullptr;
    auto t = m_textures.find(resource);
    if (t != m_textures.end()) {
        ForgetFramebuffers(t->second.name, 0);
        // A new texture given the same name would otherwise look bound already, and its bind would
        // be skipped.
        for (GLuint& bound : m_bound)
            if (bound == t->second.name)
                bound = 0;
        glDeleteTextures(1, &t->second.name);
        m_textures.erase(t);
    }
    auto d = m_depths.find(resource);
    if (d != m_depths.end()) {
        ForgetFramebuffers(0, d->second.renderbuffer);
        glDeleteRenderbuffers(1, &d->second.renderbuffer);
        m_depths.erase(d);
    }
    auto b = m_buffers.find(resource);
    if (b != m_buffers.end()) {
        // The remembered vertex inputs may refer to this buffer, so they are dropped whole and set
        // up again by the next draw.
        m_inputs.clear();
        if (m_elementsBound == b->second.name)
            m_elementsBound = 0;
        glDeleteBuffers(1, &b->second.name);
        m_buffers.erase(b);
    }
}

}   // namespace d3d9gl
