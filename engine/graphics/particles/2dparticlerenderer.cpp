#include "engine/graphics/particles/2dparticlerenderer.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/particles/particlefunction.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/color.h"
#include "engine/platform/settings.h"

namespace {

// Floats of the members the renderer reads.
constexpr int kPosition = 0;
constexpr int kUp = 2;
constexpr int kScale = 4;
constexpr int kColor = 5;
constexpr int kFrame = 9;

constexpr int kTriangleList = 4;

// A quad's corners: the factors along its right and down axes, and the
// texture corner.
struct TCorner {
  float fx, fy;
  float u, v;
};
constexpr TCorner kIndexedCorners[4] = {{-0.5f, -0.5f, 0, 0}, {0.5f, -0.5f, 1, 0}, {-0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 1, 1}};
constexpr TCorner kListCorners[6] = {{-0.5f, -0.5f, 0, 0}, {0.5f, -0.5f, 1, 0}, {-0.5f, 0.5f, 0, 1},
                                     {0.5f, -0.5f, 1, 0},  {0.5f, 0.5f, 1, 1},   {-0.5f, 0.5f, 0, 1}};

// The vertex and index arrays every instance draws from.
struct TSharedBuffers {
  int instances = 0;
  std::unique_ptr<TVertex[]> vertices;
  int capacity = 0;         // vertices
  int verticesPerQuad = 0;  // the corner layout the vertices were made for
  std::unique_ptr<uint16_t[]> indices;
};
TSharedBuffers gBuffers;

// Room for `quads` quads of q vertices, grown to twice the need so that a
// slightly larger system does not allocate again; the constant parts of
// every vertex are written once here. False when the memory is not there.
bool EnsureBuffers(int quads, bool indexed) {
  int q = indexed ? 4 : 6;
  if (gBuffers.verticesPerQuad == q && static_cast<int64_t>(gBuffers.capacity) >= static_cast<int64_t>(q) * quads) {
    return true;
  }
  int64_t capacity = static_cast<int64_t>(q) * 2 * quads;
  gBuffers.vertices.reset();
  gBuffers.indices.reset();
  gBuffers.capacity = 0;
  gBuffers.verticesPerQuad = 0;
  if (capacity > 0x7FFFFFFF) return false;
  std::unique_ptr<TVertex[]> vertices(new (std::nothrow) TVertex[static_cast<size_t>(capacity)]);
  if (!vertices) return false;
  const TCorner* corners = indexed ? kIndexedCorners : kListCorners;
  for (int64_t i = 0; i < capacity; ++i) {
    TVertex& vertex = vertices[i];
    vertex.w = 0.5f;
    vertex.specular = 0xFFFFFFFFu;
    vertex.u = corners[i % q].u;
    vertex.v = corners[i % q].v;
  }
  if (indexed) {
    // Every batch starts its vertices at its own first quad, so the indices
    // of one batch serve them all.
    int indexQuads = static_cast<int>(std::min<int64_t>(capacity / 4, T2dParticleRenderer::kMaxQuadsPerDraw));
    gBuffers.indices.reset(new (std::nothrow) uint16_t[static_cast<size_t>(indexQuads) * 6]);
    if (!gBuffers.indices) return false;
    for (int k = 0; k < indexQuads; ++k) {
      const uint16_t base = static_cast<uint16_t>(4 * k);
      const uint16_t quad[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 3),
                                static_cast<uint16_t>(base + 2)};
      std::copy(quad, quad + 6, gBuffers.indices.get() + 6 * k);
    }
  }
  gBuffers.vertices = std::move(vertices);
  gBuffers.capacity = static_cast<int>(capacity);
  gBuffers.verticesPerQuad = q;
  return true;
}

// What the frames of an animated texture give a particle's quad.
struct TFrameLookup {
  const TAnimatedTexture* animation = nullptr;
  bool sized = false;  // "animatedparticles": quads take their frame's size
  float width = 1, height = 1;  // the texture's padded size
  TRect first;
  TAnimatedTexture::Point firstRegistration;
};

void DrawBatches(TVertex* vertices, int quads, bool indexed) {
  TRenderer* renderer = TRenderer::Instance();
  int q = indexed ? 4 : 6;
  for (int start = 0; start < quads; start += T2dParticleRenderer::kMaxQuadsPerDraw) {
    int count = std::min(quads - start, T2dParticleRenderer::kMaxQuadsPerDraw);
    TVertexSet set = TVertexSet::InitKind2(vertices + static_cast<size_t>(start) * q, count * q);
    if (indexed) {
      renderer->DrawIndexedVertices(kTriangleList, set, gBuffers.indices.get(), count * 6);
    } else {
      renderer->DrawVertices(kTriangleList, set);
    }
  }
}

}  // namespace

T2dParticleRenderer::T2dParticleRenderer()
    : mNoIndexedVertices(GetConfig("brokenindexedverts", TStr()).ToInt() != 0) {
  ++gBuffers.instances;
}

T2dParticleRenderer::~T2dParticleRenderer() {
  if (--gBuffers.instances == 0) {
    gBuffers.vertices.reset();
    gBuffers.indices.reset();
    gBuffers.capacity = 0;
    gBuffers.verticesPerQuad = 0;
  }
}

void T2dParticleRenderer::SetTexture(const TTexturePtr& texture) {
  mTexture = texture;
  if (mTexture) mSize = TVec2(static_cast<float>(mTexture->GetWidth()), static_cast<float>(mTexture->GetHeight()));
}

void T2dParticleRenderer::SetOption(TStr name, const float* values) {
  if (name == TStr("blendmode")) mBlendMode = ParticleTrunc(values[0]);
}

void T2dParticleRenderer::GetInitScript(TStr& script) {
  script =
      "pPosition = Allocate(2);\n"
      "pUp = Allocate(2);\n"
      "pScale = Allocate(1);\n"
      "pColor = Allocate(4);\n"
      "pFrame = Allocate(1);\n";
}

void T2dParticleRenderer::Draw(const TVec3& offset, float alphaFactor, const TParticleList& live, int capacity) {
  if (capacity <= 0) return;
  bool indexed = !mNoIndexedVertices;
  if (!EnsureBuffers(capacity, indexed)) return;
  TRenderer* renderer = TRenderer::Instance();
  renderer->SetTexture(mTexture);
  renderer->SetBlendMode(mBlendMode);

  TFrameLookup frames;
  frames.animation = KindCast<TAnimatedTexture>(mTexture.get());
  if (frames.animation != nullptr) {
    TTexture::Size padded = frames.animation->GetPaddedSize();
    frames.width = static_cast<float>(padded.width);
    frames.height = static_cast<float>(padded.height);
    frames.sized = IsEnabled("animatedparticles");
    frames.first = frames.animation->GetFrameRect(0);
    frames.firstRegistration = frames.animation->GetFrameRegistration(0);
  }
  const int q = indexed ? 4 : 6;
  const TCorner* corners = indexed ? kIndexedCorners : kListCorners;
  const float originX = offset.x - 0.5f, originY = offset.y - 0.5f;

  TVertex* vertex = gBuffers.vertices.get();
  int quads = 0;
  for (const float* p : live) {
    // The pool never holds more live blocks than its capacity.
    if (quads == capacity) break;
    float scale = p[kScale];
    TVec2 size = mSize;
    TVec2 centre(p[kPosition] + originX, p[kPosition + 1] + originY);
    float u[2] = {0, 1}, v[2] = {0, 1};
    if (frames.animation != nullptr) {
      int frame = ParticleTrunc(p[kFrame]);
      TRect rect = frames.animation->GetFrameRect(frame);
      u[0] = rect.left / frames.width;
      u[1] = rect.right / frames.width;
      v[0] = rect.top / frames.height;
      v[1] = rect.bottom / frames.height;
      if (frames.sized) {
        // Every frame stays registered where frame 0 would be.
        TAnimatedTexture::Point reg = frames.animation->GetFrameRegistration(frame);
        size = TVec2(static_cast<float>(rect.Width()), static_cast<float>(rect.Height()));
        int shiftX = (frames.firstRegistration.x - reg.x) + (rect.Width() - frames.first.Width()) / 2;
        int shiftY = (frames.firstRegistration.y - reg.y) + (rect.Height() - frames.first.Height()) / 2;
        centre += TVec2(static_cast<float>(shiftX), static_cast<float>(shiftY)) * scale;
      }
    }
    TVec2 extent = size * scale;
    TVec2 right(-p[kUp + 1], p[kUp]);
    TVec2 down(-p[kUp], -p[kUp + 1]);
    TColor32 colour(TColor{p[kColor], p[kColor + 1], p[kColor + 2], p[kColor + 3]});
    colour.SetAlpha(static_cast<int>(static_cast<float>(colour.GetAlpha()) * alphaFactor));
    for (int c = 0; c < q; ++c, ++vertex) {
      const TCorner& corner = corners[c];
      TVec2 at = centre + right * (corner.fx * extent.x) + down * (corner.fy * extent.y);
      vertex->x = at.x;
      vertex->y = at.y;
      vertex->z = offset.z;
      vertex->diffuse = colour.argb;
      // Written every time: another system's frames may have used the
      // shared vertices last.
      vertex->u = u[corner.u != 0];
      vertex->v = v[corner.v != 0];
    }
    ++quads;
  }
  DrawBatches(gBuffers.vertices.get(), quads, indexed);
  renderer->SetBlendMode(0);
}
