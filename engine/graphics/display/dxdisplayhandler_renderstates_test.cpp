/*
 * Checks the display handler's render-state work against the device that the RendererTest fixture
 * builds. It covers the states left after set-up, and the blend factors and texture-stage-0 set-up
 * that SetBlendMode picks from the blend kind, the pass and two hints. It also covers hint
 * answers, the pixel offset, clipping, draw failures and pixel-offset calibration. Each test
 * drives the handler through its calls, then reads states back from the device or pixels back from
 * the render target. The exhaustive test matches every combination of kind, pass, hints and
 * texture against two tables, and each table must yield exactly one row per combination.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/graphics/renderertest_testutil.h"
#include "engine/platform/settings.h"

using namespace dx;
using displaytest::RendererTest;

namespace {

// The blend kinds.
constexpr int kNormal = TDxDisplayHandler::kBlendNormal;
constexpr int kOpaque = TDxDisplayHandler::kBlendOpaque;
constexpr int kAdditive = TDxDisplayHandler::kBlendAdditive;
constexpr int kSubtractive = TDxDisplayHandler::kBlendSubtractive;
constexpr int kMultiply = TDxDisplayHandler::kBlendMultiply;

// Fixture that keeps the device pointer and adds helpers: setting both blend hints, posing as an
// open render-target block, priming device states, drawing one quad, and reading pixels and states
// back.
class RenderStatesTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    // Read only after the base SetUp has run, so the pointer is the device that set-up made; the
    // fixture does not own it.
    device = data()->device.mDevice;
  }
  // An 8x8 texture surface (the caller releases it), or null.
  IDirectDrawSurface7* MakeTexture() {
    // Zero-initialised so every field not named here is zero; dwSize must hold the struct size for
    // DirectDraw to accept it.
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = d.dwHeight = 8;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    IDirectDrawSurface7* texture = nullptr;
    // EXPECT rather than ASSERT because gtest's fatal assertions need a void function; on failure
    // the returned pointer is null, and callers check it with ASSERT_NE.
    EXPECT_EQ(data()->device.mDirectDraw->CreateSurface(&d, &texture, nullptr), DD_OK);
    return texture;
  }
  void SetHints(bool newSubtractive, bool newRenderBlend) {
    // Both hints are always written, so one call fully decides the pair whatever earlier tests
    // left.
    handler->SetHint("new_subtractive", newSubtractive ? "1" : "0");
    handler->SetHint("new_render_blend", newRenderBlend ? "1" : "0");
  }
  // As if a render-target block on `target` were open in the alpha-pass
  // mode, or none at all.
  void SelectPass(bool alphaPass, IDirectDrawSurface7* target) {
    // Writes the block fields directly instead of opening a real block, so no viewport is pushed
    // and no back-buffer copy runs; the exhaustive test checks that IsAlphaPass follows these
    // fields.
    data()->block.mTargetMode = alphaPass ? TDxDisplayHandler::kTargetAlphaPass : 0;
    data()->block.mTargetSurface = alphaPass ? target : nullptr;
  }
  // Blend and stage-0 states set to values no blend kind writes, and the
  // blending switch to `blendEnable`.
  void PrimeStates(bool blendEnable);
  // A null rectangle fills the whole render target with the 0xRRGGBB colour.
  void Background(uint32_t rgb) { displaytest::FillSurface(data()->device.mRenderTarget, nullptr, rgb); }
  void Quad(float l, float t, float r, float b, DWORD argb) {
    // Four screen-space corners at z 1, drawn as a two-triangle fan, with texture coordinates 0..1
    // and one shared colour.
    D3DLVERTEX v[4] = {{l, t, 1, 0, argb, 0, 0, 0},
                       {r, t, 1, 0, argb, 0, 1, 0},
                       {r, b, 1, 0, argb, 0, 1, 1},
                       {l, b, 1, 0, argb, 0, 0, 1}};
    // A failed ASSERT in this void helper returns only from the helper, so the calling test goes
    // on to its own checks.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    handler->DrawVertices(D3DPT_TRIANGLEFAN, 2, v, 4);
    ASSERT_EQ(device->EndScene(), D3D_OK);
  }
  // The alpha byte is masked off so tests compare plain 0xRRGGBB values.
  uint32_t Pixel(int x, int y) { return displaytest::SurfacePixel(data()->device.mRenderTarget, x, y) & 0xFFFFFF; }
  // Reads stage 0; the result stays 0 if the device call fails.
  DWORD StageState(D3DTEXTURESTAGESTATETYPE s) {
    DWORD v = 0;
    device->GetTextureStageState(0, s, &v);
    return v;
  }
  DWORD RenderState(D3DRENDERSTATETYPE s) {
    DWORD v = 0;
    device->GetRenderState(s, &v);
    return v;
  }

  IDirect3DDevice7* device = nullptr;
};

// Set-up leaves alpha testing on with reference 1 and GREATEREQUAL, so only pixels with alpha of
// at least 1 pass; normal blend factors, z on, and the handler's own records agree.
TEST_F(RenderStatesTest, DefaultStateAfterSetUp) {
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHATESTENABLE), 1u);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHAREF), 1u);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATEREQUAL));
  EXPECT_EQ(RenderState(D3DRENDERSTATE_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
  EXPECT_EQ(RenderState(D3DRENDERSTATE_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ZENABLE), 1u);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_SHADEMODE), static_cast<DWORD>(D3DSHADE_GOURAUD));
  EXPECT_EQ(StageState(D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
  EXPECT_TRUE(data()->render.mZEnable);
  EXPECT_TRUE(data()->render.mZWrite);
}

TEST_F(RenderStatesTest, BlendKindsGiveTheirPixels) {
  // Background (100,50,200); a red quad of alpha 51 (0.2). Products chosen so
  // that every a*b/255 is exact.
  struct Row {
    int kind;
    int r, g, b;
  } rows[] = {
      {kNormal, 51 + 80, 40, 160},     // SRCALPHA / INVSRCALPHA
      {kOpaque, 255, 0, 0},            // no blending
      {kAdditive, 51 + 100, 50, 200},  // SRCALPHA / ONE
      {kSubtractive, 0, 50, 200},      // ZERO / INVSRCCOLOR
      {kMultiply, 100, 0, 0},          // ZERO / SRCCOLOR
  };
  // The handler enters 2D, and the test renderer is marked as in 2D to match.
  handler->Begin2d();
  renderer.in2d = true;
  for (const Row& row : rows) {
    // Refilled for every row, since each quad overwrites the pixel the previous row checked.
    Background(0x6432C8);
    handler->SetBlendMode(row.kind);
    Quad(10, 10, 14, 14, 0x33FF0000);
    // Packs the row into 0xRRGGBB; for kNormal, red is 255*51/255 = 51 plus 100*204/255 = 80,
    // giving 131, green 50*204/255 = 40 and blue 200*204/255 = 160.
    uint32_t want = static_cast<uint32_t>(row.r << 16 | row.g << 8 | row.b);
    EXPECT_EQ(Pixel(12, 12), want) << "kind " << row.kind;
    // Column 14 is just past the quad's covered columns, so it must keep the background; a quad
    // drawn one pixel too wide would fail here.
    EXPECT_EQ(Pixel(14, 12), 0x6432C8u) << "kind " << row.kind;
    EXPECT_EQ(data()->render.mBlendKind, row.kind);
  }
}

// The opaque kind turns blending off and takes alpha from the texture factor, set to 0xFFFFFFFF,
// so every pixel's alpha is 255; going back to kNormal restores texture alpha modulated.
TEST_F(RenderStatesTest, OpaqueKindTurnsBlendingOffAndAlphaToTheFactor) {
  handler->SetBlendMode(kOpaque);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(StageState(D3DTSS_ALPHAARG1), D3DTA_TFACTOR);
  EXPECT_EQ(StageState(D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
  EXPECT_EQ(RenderState(D3DRENDERSTATE_TEXTUREFACTOR), 0xFFFFFFFFu);
  handler->SetBlendMode(kNormal);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(StageState(D3DTSS_ALPHAARG1), D3DTA_TEXTURE);
  EXPECT_EQ(StageState(D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_MODULATE));
  // Other kinds leave the blend state alone.
  constexpr int kUnknownKind = 9;
  handler->SetBlendMode(kAdditive);
  // Kind 9 matches no case, so the DESTBLEND of ONE left by kAdditive survives, yet the handler
  // still records 9 as the current kind.
  handler->SetBlendMode(kUnknownKind);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
  EXPECT_EQ(data()->render.mBlendKind, kUnknownKind);
}

// Binding a texture reruns the current kind's stage set-up, so a stage state changed directly on
// the device is put back to what the kind wants.
TEST_F(RenderStatesTest, BindingATextureRederivesTheStagesOfTheKind) {
  handler->SetHint("new_subtractive", "1");
  handler->SetBlendMode(kSubtractive);
  EXPECT_EQ(StageState(D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
  // Changes ALPHAOP directly on the device, bypassing the handler, so the rebind below has
  // something to overwrite.
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  IDirectDrawSurface7* texture = MakeTexture();
  ASSERT_NE(texture, nullptr);
  handler->SetTextureSurface(texture);
  EXPECT_EQ(StageState(D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
  EXPECT_TRUE(data()->render.mTextureBound);
  IDirectDrawSurface7* bound = nullptr;
  device->GetTexture(0, &bound);
  EXPECT_EQ(bound, texture);
  // GetTexture adds a COM reference, released here so the texture's count stays balanced.
  if (bound) bound->Release();
  handler->SetTextureSurface(nullptr);
  EXPECT_FALSE(data()->render.mTextureBound);
  texture->Release();
}

// What SetBlendMode leaves on the device, for every kind in both passes,
// with and without the two blend hints and a bound texture. The tables
// below are the expected states; a column of kAny holds for each of its
// values. Device states are primed with values no kind sets, so "unchanged"
// shows as the primed value.
constexpr int kOff = 0, kOn = 1, kAny = -1;
// Primed values that no kind writes; a table cell holding one of these means the kind leaves that
// state as it was.
constexpr DWORD kUnchangedSrc = D3DBLEND_DESTCOLOR, kUnchangedDest = D3DBLEND_INVDESTCOLOR;
constexpr DWORD kUnchangedArg = D3DTA_SPECULAR, kUnchangedOp = D3DTOP_ADD;
// ALPHAREPLICATE copies the argument's alpha into its colour channels, so these select texture or
// vertex alpha as a colour.
constexpr DWORD kTextureAlpha = D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE;
constexpr DWORD kDiffuseAlpha = D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE;

// One set-up a kind is selected in.
struct Situation {
  int kind;
  bool alphaPass, newSubtractive, newRenderBlend, textured;
  // Label for failure messages, naming the kind number, the pass, any hint that is on, and the
  // texture.
  std::string Describe() const {
    return "kind " + std::to_string(kind) + (alphaPass ? " alpha pass" : " normal") +
           (newSubtractive ? " new_subtractive" : "") + (newRenderBlend ? " new_render_blend" : "") +
           (textured ? " textured" : "");
  }
};

// kAny accepts both values; otherwise the column's 0 or 1 must equal the bool, so kOn against
// false gives 1 == 0 and fails.
bool ColumnHolds(int column, bool value) { return column == kAny || column == static_cast<int>(value); }

// Blend factors and switch; they depend only on the kind, the pass and
// "new_subtractive".
struct FactorRow {
  int kind;
  int alphaPass, newSubtractive;
  DWORD src, dest;
  bool blending;
  bool Matches(const Situation& s) const {
    return kind == s.kind && ColumnHolds(alphaPass, s.alphaPass) && ColumnHolds(newSubtractive, s.newSubtractive);
  }
};
// kind, alpha pass, "new_subtractive" -> source and destination factor, blending
const FactorRow kFactorRows[] = {
    {kNormal, kOff, kAny, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
    {kNormal, kOn, kAny, D3DBLEND_SRCALPHA, D3DBLEND_ONE, true},
    {kOpaque, kAny, kAny, kUnchangedSrc, kUnchangedDest, false},
    {kAdditive, kAny, kAny, D3DBLEND_SRCALPHA, D3DBLEND_ONE, true},
    {kSubtractive, kOff, kAny, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, true},
    {kSubtractive, kOn, kOff, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
    {kSubtractive, kOn, kOn, D3DBLEND_ONE, D3DBLEND_ONE, true},
    {kMultiply, kAny, kAny, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, true},
};

// Stage 0's colour and alpha set-up.
struct StageRow {
  std::vector<int> kinds;
  int alphaPass, newSubtractive, newRenderBlend, textured;
  DWORD colorArg1, colorArg2, colorOp, alphaArg1, alphaOp;
  bool Matches(const Situation& s) const {
    return std::find(kinds.begin(), kinds.end(), s.kind) != kinds.end() && ColumnHolds(alphaPass, s.alphaPass) &&
           ColumnHolds(newSubtractive, s.newSubtractive) && ColumnHolds(newRenderBlend, s.newRenderBlend) &&
           ColumnHolds(textured, s.textured);
  }
};
// kinds, alpha pass, "new_subtractive", "new_render_blend", texture bound ->
// COLORARG1, COLORARG2, COLOROP, ALPHAARG1, ALPHAOP
// clang-format off
const StageRow kStageRows[] = {
    // Normal target: the texture's colour times the current one; the alpha
    // is the texture's, or opaque for the opaque kind and the new subtractive.
    {{kNormal, kAdditive, kMultiply}, kOff, kAny, kOff, kAny,
     D3DTA_TEXTURE, kUnchangedArg, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_MODULATE},
    {{kNormal, kAdditive, kMultiply}, kOff, kAny, kOn, kAny,
     D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_MODULATE},
    {{kSubtractive}, kOff, kOff, kOff, kAny,
     D3DTA_TEXTURE, kUnchangedArg, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_MODULATE},
    {{kSubtractive}, kOff, kOff, kOn, kAny,
     D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_MODULATE},
    {{kOpaque}, kOff, kAny, kOff, kAny,
     D3DTA_TEXTURE, kUnchangedArg, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTOP_SELECTARG1},
    {{kOpaque}, kOff, kAny, kOn, kAny,
     D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTOP_SELECTARG1},
    {{kSubtractive}, kOff, kOn, kOff, kAny,
     D3DTA_TEXTURE, kUnchangedArg, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTOP_SELECTARG1},
    {{kSubtractive}, kOff, kOn, kOn, kAny,
     D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTOP_SELECTARG1},
    // Alpha pass: the new subtractive writes the opaque factor...
    {{kSubtractive}, kOn, kOn, kOff, kAny,
     D3DTA_TFACTOR, kUnchangedArg, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTOP_SELECTARG1},
    {{kSubtractive}, kOn, kOn, kOn, kAny,
     D3DTA_TFACTOR, kUnchangedArg, kUnchangedOp, D3DTA_TFACTOR, D3DTOP_SELECTARG1},
    // ...every other kind the texture's alpha (times the vertex alpha with
    // "new_render_blend"), or without a texture the vertex alpha.
    {{kNormal, kOpaque, kAdditive, kMultiply}, kOn, kAny, kOff, kOn,
     kTextureAlpha, kUnchangedArg, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTOP_SELECTARG1},
    {{kSubtractive}, kOn, kOff, kOff, kOn,
     kTextureAlpha, kUnchangedArg, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTOP_SELECTARG1},
    {{kNormal, kOpaque, kAdditive, kMultiply}, kOn, kAny, kOn, kOn,
     kTextureAlpha, kDiffuseAlpha, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTOP_SELECTARG1},
    {{kSubtractive}, kOn, kOff, kOn, kOn,
     kTextureAlpha, kDiffuseAlpha, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTOP_SELECTARG1},
    {{kNormal, kOpaque, kAdditive, kMultiply}, kOn, kAny, kAny, kOff,
     kDiffuseAlpha, kUnchangedArg, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTOP_SELECTARG1},
    {{kSubtractive}, kOn, kOff, kAny, kOff,
     kDiffuseAlpha, kUnchangedArg, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTOP_SELECTARG1},
};
// clang-format on

void RenderStatesTest::PrimeStates(bool blendEnable) {
  // Factors start at DESTCOLOR and INVDESTCOLOR, so a kind that writes no factor shows those in
  // the check.
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, kUnchangedSrc);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, kUnchangedDest);
  // The caller passes the opposite of the expected switch, so a kind that never writes
  // ALPHABLENDENABLE fails the check.
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, blendEnable ? 1 : 0);
  // Texture factor zeroed so the test can see SetBlendMode write 0xFFFFFFFF for every kind.
  device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, kUnchangedArg);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, kUnchangedArg);
  device->SetTextureStageState(0, D3DTSS_COLOROP, kUnchangedOp);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, kUnchangedArg);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, kUnchangedOp);
}

// Exactly one row of the table holds for the situation (null otherwise,
// after reporting the fault in the table).
template <typename Row, size_t N>
const Row* RowFor(const Row (&rows)[N], const Situation& s) {
  const Row* found = nullptr;
  for (const Row& row : rows) {
    if (!row.Matches(s)) continue;
    // The loop keeps going after a match so a second matching row gets reported; with two matches
    // the last one is returned.
    EXPECT_EQ(found, nullptr) << "two rows for " << s.Describe();
    found = &row;
  }
  EXPECT_NE(found, nullptr) << "no row for " << s.Describe();
  return found;
}

TEST_F(RenderStatesTest, BlendFactorsAndStagesForEveryKindAndPass) {
  IDirectDrawSurface7* texture = MakeTexture();
  ASSERT_NE(texture, nullptr);
  // 5 kinds times 2 passes, 2 hint values each and 2 texture states gives 80 situations.
  for (int kind : {kNormal, kOpaque, kAdditive, kSubtractive, kMultiply})
    for (bool alphaPass : {false, true})
      for (bool newSubtractive : {false, true})
        for (bool newRenderBlend : {false, true})
          for (bool textured : {false, true}) {
            const Situation s{kind, alphaPass, newSubtractive, newRenderBlend, textured};
            const FactorRow* factors = RowFor(kFactorRows, s);
            const StageRow* stages = RowFor(kStageRows, s);
            // A table fault has already been reported by RowFor; the situation is skipped rather
            // than reading through null.
            if (!factors || !stages) continue;
            SetHints(newSubtractive, newRenderBlend);
            SelectPass(alphaPass, texture);
            handler->SetTextureSurface(textured ? texture : nullptr);
            // Priming comes after SetTextureSurface because binding a texture rederives the stage
            // states and would overwrite the primed values.
            PrimeStates(!factors->blending);
            handler->SetBlendMode(kind);

            const std::string where = s.Describe();
            EXPECT_EQ(RenderState(D3DRENDERSTATE_SRCBLEND), factors->src) << where;
            EXPECT_EQ(RenderState(D3DRENDERSTATE_DESTBLEND), factors->dest) << where;
            EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHABLENDENABLE), factors->blending ? 1u : 0u) << where;
            EXPECT_EQ(RenderState(D3DRENDERSTATE_TEXTUREFACTOR), 0xFFFFFFFFu) << where;
            EXPECT_EQ(StageState(D3DTSS_COLORARG1), stages->colorArg1) << where;
            EXPECT_EQ(StageState(D3DTSS_COLORARG2), stages->colorArg2) << where;
            EXPECT_EQ(StageState(D3DTSS_COLOROP), stages->colorOp) << where;
            EXPECT_EQ(StageState(D3DTSS_ALPHAARG1), stages->alphaArg1) << where;
            EXPECT_EQ(StageState(D3DTSS_ALPHAOP), stages->alphaOp) << where;
            EXPECT_EQ(handler->IsAlphaPass(), alphaPass) << where;
          }
  // Closes the posed block and unbinds the texture before releasing it, so neither the handler nor
  // the device still points at it.
  SelectPass(false, nullptr);
  handler->SetTextureSurface(nullptr);
  texture->Release();
}

// Antialias hints answer "1" for any positive value and "0" for 0, negatives or non-numbers;
// "new_render_blend" is stored but answers "", as unknown names do.
TEST_F(RenderStatesTest, HintsAreStoredAndAnswered) {
  struct Case {
    const char* name;
    const char* value;
    const char* answer;
  } cases[] = {
      {"antialias", "1", "1"},         {"antialias", "0", "0"},       {"hint_antialias", "2", "1"},
      {"hint_antialias", "-1", "0"},   {"new_subtractive", "1", "1"}, {"new_render_blend", "1", ""},
      {"unknown", "1", ""},            {"antialias", "x", "0"},
  };
  for (const Case& c : cases) {
    handler->SetHint(c.name, c.value);
    EXPECT_EQ(handler->GetHint(c.name), TStr(c.answer)) << c.name << "=" << c.value;
  }
  EXPECT_TRUE(data()->hints.mNewRenderBlend);
  handler->SetHint("antialias", "1");
  // Setting "antialias" to 1 also switches device antialiasing to sort-independent.
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ANTIALIAS), static_cast<DWORD>(D3DANTIALIAS_SORTINDEPENDENT));
}

// The value written is ignored: the answer is "1" for 15- or 16-bit displays or in
// low-video-memory mode, and "0" otherwise.
TEST_F(RenderStatesTest, SixteenBitModeHint) {
  struct Case {
    int depth;
    bool lowMemory;
    const char* answer;
  } cases[] = {{32, false, "0"}, {16, false, "1"}, {15, false, "1"}, {24, false, "0"}, {32, true, "1"}};
  for (const Case& c : cases) {
    data()->device.mDisplayDepth = c.depth;
    data()->state.mLowMemoryVideo = c.lowMemory;
    handler->SetHint("16bitmode", "0");
    EXPECT_EQ(handler->GetHint("16bitmode"), TStr(c.answer)) << c.depth;
  }
}

// Offsets -0.5 and 0 both cover columns 20..23 for a quad from 20 to 24; -1 moves it one column
// left, and 0.5 one column right.
TEST_F(RenderStatesTest, PixelOffsetMovesTheQuad) {
  struct Case {
    float offset;
    int first, last;  // covered columns
  } cases[] = {{-0.5f, 20, 23}, {0.0f, 20, 23}, {-1.0f, 19, 22}, {0.5f, 21, 24}};
  handler->Begin2d();
  renderer.in2d = true;
  for (const Case& c : cases) {
    Background(0);
    data()->render.mPixelOffset = c.offset;
    // Dirty so the next draw applies the new offset to the projection.
    data()->render.mProjectionDirty = true;
    Quad(20, 30, 24, 34, 0xFFFFFFFF);
    for (int x = 17; x < 27; ++x)
      EXPECT_EQ(Pixel(x, 31), x >= c.first && x <= c.last ? 0xFFFFFFu : 0u) << c.offset << " x=" << x;
    EXPECT_TRUE(data()->render.mProjectionDirty);  // applying it marks it dirty again
  }
}

// A clip rectangle that misses the viewport leaves nothing to draw into:
// 2D draws then change no pixel, anywhere.
TEST_F(RenderStatesTest, ClipOutsideTheViewportDrawsNothing) {
  struct Case {
    // The clips miss the viewport entirely, have zero width (left equals right), or end on the
    // viewport's top edge and share no area with it.
    TRect viewport, clip;
  } cases[] = {
      {{0, 0, 400, 300}, {500, 400, 600, 500}},
      {{100, 100, 200, 200}, {100, 100, 100, 200}},
      {{100, 100, 200, 200}, {0, 0, 800, 100}},
  };
  handler->Begin2d();
  renderer.in2d = true;
  for (const Case& c : cases) {
    Background(0x102030);
    handler->SetViewport(c.viewport.left, c.viewport.top, c.viewport.right, c.viewport.bottom);
    handler->SetClipRect(c.clip);
    Quad(-1000, -1000, 2000, 2000, 0xFFFFFFFF);
    // Samples every seventh pixel over an 800x600 target; the quad spans far past the screen, so
    // any drawn pixel would show.
    for (int y = 0; y < 600; y += 7)
      for (int x = 0; x < 800; x += 7) ASSERT_EQ(Pixel(x, y), 0x102030u) << c.clip.left << " " << x << "," << y;
  }
  // Restores the full-screen clip so later state is not left clipped away.
  handler->SetClipRect(TRect(0, 0, 800, 600));
}

// A broken display skips the draw before the device sees it; once the flag is cleared, the waiting
// injected failure makes the draw log an error and mark the display broken again.
TEST_F(RenderStatesTest, BrokenDisplayDrawsNothing) {
  handler->Begin2d();
  renderer.in2d = true;
  Background(0);
  Fail(Call::kDrawPrimitive, D3DERR_INVALIDVERTEXTYPE);
  handler->MarkBroken();
  Quad(0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(2, 2), 0u);
  EXPECT_FALSE(scenario().LogContains("DX Error"));
  // The injected failure is still waiting: the broken draw never reached the device.
  data()->state.mBroken = false;
  Quad(0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_TRUE(scenario().LogContains("DX Error:  (0x887602e1), File dxdisplayhandler, Line 593"));
  EXPECT_TRUE(data()->state.mBroken);
}

// An out-of-video-memory draw logs, switches to low-video-memory mode and asks for a reconfigure.
TEST_F(RenderStatesTest, DrawOutOfVideoMemoryEntersLowMemoryMode) {
  Fail(Call::kDrawPrimitive, DDERR_OUTOFVIDEOMEMORY);
  Quad(0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_TRUE(scenario().LogContains("DrawVertices out of video memory"));
  EXPECT_TRUE(data()->state.mLowMemoryVideo);
  EXPECT_TRUE(data()->state.mReconfigure);
}

// Begin3d sets culling, wrapping, z and specular; Begin2d turns culling, z, clipping and z writes
// off and clamps addressing; End2d is expected to leave the test renderer's cleared count at 1.
TEST_F(RenderStatesTest, ModesSetTheirStates) {
  handler->Begin3d();
  EXPECT_EQ(RenderState(D3DRENDERSTATE_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
  EXPECT_EQ(StageState(D3DTSS_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ZENABLE), 1u);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_SPECULARENABLE), 1u);
  handler->Begin2d();
  EXPECT_EQ(RenderState(D3DRENDERSTATE_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
  EXPECT_EQ(StageState(D3DTSS_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_CLAMP));
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ZENABLE), 0u);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_CLIPPING), 0u);
  EXPECT_FALSE(data()->render.mZWrite);
  handler->End2d();
  EXPECT_EQ(renderer.cleared, 1);
  // Values no mode names: no culling, clamping, and no filter change.
  constexpr int kUnnamedMode = 7;
  struct Case {
    int mode;
    DWORD cull;
  } culls[] = {{TDxDisplayHandler::kCullClockwise, D3DCULL_CW},
               {TDxDisplayHandler::kCullCounterClockwise, D3DCULL_CCW},
               {TDxDisplayHandler::kCullNone, D3DCULL_NONE},
               {kUnnamedMode, D3DCULL_NONE}};
  for (const auto& c : culls) {
    handler->SetCullMode(c.mode);
    EXPECT_EQ(RenderState(D3DRENDERSTATE_CULLMODE), c.cull);
  }
  handler->SetShadeMode(TDxDisplayHandler::kShadeFlat);
  EXPECT_EQ(RenderState(D3DRENDERSTATE_SHADEMODE), static_cast<DWORD>(D3DSHADE_FLAT));
  // U takes the named mirror mode; the unnamed V value falls back to clamp.
  handler->SetTextureAddressing(TDxDisplayHandler::kAddressMirror, kUnnamedMode);
  EXPECT_EQ(StageState(D3DTSS_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_MIRROR));
  EXPECT_EQ(StageState(D3DTSS_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_CLAMP));
  handler->SetTextureFilter(TDxDisplayHandler::kFilterPoint);
  EXPECT_EQ(StageState(D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTFG_POINT));
  // An unnamed filter leaves the point filter from the previous call in place.
  handler->SetTextureFilter(kUnnamedMode);
  EXPECT_EQ(StageState(D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTFG_POINT));
}

// The render target is filled white first so the clear to black that calibration does is visible;
// the test device draws exactly, so the offset ends at -0.5 whatever it was before.
TEST_F(RenderStatesTest, CalibrationKeepsMinusHalfOnAnExactDeviceAndClearsTheScreen) {
  displaytest::FillSurface(data()->device.mRenderTarget, nullptr, 0x00FFFFFF);
  data()->render.mPixelOffset = 0.3f;
  handler->SetViewport(0, 0, 800, 600);
  handler->CalibratePixelOffset();
  EXPECT_TRUE(data()->render.mCalibrated);
  EXPECT_EQ(data()->render.mPixelOffset, -0.5f);
  EXPECT_TRUE(data()->rects.mViewportStack.empty());
  EXPECT_FALSE(data()->state.mInScene);
  EXPECT_TRUE(data()->rects.mClipRect == TRect(0, 0, 800, 600));
  EXPECT_EQ(StageState(D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTFG_LINEAR));
  EXPECT_FALSE(data()->render.mTextureBound);
  // Samples the diagonal from (0,0) to (799,599); for example p = 400 gives y = 239600/799 = 299.
  for (int p : {0, 17, 400, 799}) EXPECT_EQ(Pixel(p, p * 599 / 799), 0u) << p;
  // It runs once per program.
  data()->render.mPixelOffset = 0.2f;
  handler->CalibratePixelOffset();
  // The second call returns at once, leaving the 0.2 written by the test.
  EXPECT_EQ(data()->render.mPixelOffset, 0.2f);
}

TEST_F(RenderStatesTest, CalibrationRefusedByTheDeviceRunsAgainLater) {
  Fail(Call::kBeginScene, D3DERR_SCENE_BEGIN_FAILED);
  handler->CalibratePixelOffset();
  EXPECT_FALSE(data()->render.mCalibrated);
  EXPECT_EQ(data()->render.mPixelOffset, -0.5f);
  EXPECT_TRUE(data()->rects.mViewportStack.empty());
}

}  // namespace
