/*
 * Tests the asset map and weak cache against a temporary folder. SetUp builds a platform whose
 * asset manager is the fixture's cache. It registers one test loader for "ogg", keyed by
 * MakeAssetKey, and for "png" and "xml", keyed by map name; the loader records each file name it
 * is given and fails for names containing "broken". The tests cover sharing through the cache and
 * its expiry, extension probing, kind checks, auto-loading of textures, release and restore order,
 * and lookups that enter absent names.
 */
#include "engine/platform/assetmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/assetmanager.h"
#include "engine/platform/files/filemap.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/testfolder_testutil.h"

namespace {

// A stand-in asset kind with a live count and the calls it received.
class TTestAsset : public TAsset {
  QX_CLASS(TTestAsset, TAsset)

 public:
  // live rises with each construction and falls with each destruction, so a test sees when the
  // last shared pointer lets go.
  explicit TTestAsset(std::string file) : file(std::move(file)) { ++live; }
  ~TTestAsset() override { --live; }
  // Release and Restore append to one static log, so the order across assets can be compared.
  void Release() override { calls.push_back("release " + file); }
  void Restore() override { calls.push_back("restore " + file); }

  std::string file;
  static int live;
  static std::vector<std::string> calls;
};
int TTestAsset::live = 0;
std::vector<std::string> TTestAsset::calls;

// A kind with no loader, used to show that an asset of another kind is refused by the cache and by
// casts.
class TOtherAsset : public TAsset {
  QX_CLASS(TOtherAsset, TAsset)
};

class AssetMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mRecord = new TPlatformRecord;
    // The platform takes its asset manager from the record, so GetAssetManager returns &mCache
    // during each test.
    mRecord->assetManager = &mCache;
    mPlatform = new TPlatform(mRecord);
    TTestAsset::calls.clear();
    mLoads.clear();
    TAssetLoader loader;
    loader.kind = TTestAsset::ClassId();
    loader.load = [this](TStr file) {
      mLoads.push_back(file.CStr());
      return file.Find("broken") >= 0 ? TAssetPtr() : TAssetPtr(new TTestAsset(file.CStr()));
    };
    loader.makeKey = [](TStr mapName, TStr parameters) { return MakeAssetKey(mapName, parameters); };
    RegisterAssetLoader("ogg", loader);
    // The same loader object is reused: kind and load carry over, and only the key rule differs
    // for png and xml.
    loader.makeKey = [](TStr mapName, TStr) { return mapName; };
    RegisterAssetLoader("png", loader);
    RegisterAssetLoader("xml", loader);
  }
  void TearDown() override {
    for (const char* extension : {"ogg", "png", "xml"}) UnregisterAssetLoader(extension);
    delete mPlatform;  // deletes the record; the cache is ours
  }
  TTestFolder mFolder;
  TAssetManager mCache;
  TPlatformRecord* mRecord = nullptr;
  TPlatform* mPlatform = nullptr;
  std::vector<std::string> mLoads;
};

TEST_F(AssetMapTest, WeakCacheExpiresWhenTheLastHolderLetsGo) {
  mFolder.Write("assets/sounds/ding.ogg", "ogg");
  BuildFileMap();
  const TStr key = MakeAssetKey("sounds/ding.ogg?group=2", "?group=2");
  // The name passed in already holds the parameters, so "?group=2" appears in the key's name part,
  // followed by ";0;" and the group 2.
  EXPECT_EQ(std::string(key.CStr()), "sounds/ding.ogg?group=2;0;2");
  EXPECT_EQ(std::string(MakeAssetKey("sounds/ding.ogg", "").CStr()), "sounds/ding.ogg;0;0");
  {
    TAssetMap map;
    // The backslash is turned into a slash before the name is stored, and the loader receives the
    // file plus its parameters.
    map.AddAsset("sounds\\ding.ogg?group=2");
    ASSERT_TRUE(map.HasAsset("sounds/ding.ogg?group=2"));
    EXPECT_EQ(mLoads, std::vector<std::string>{"sounds/ding.ogg?group=2"});
    EXPECT_TRUE(mCache.Find(key));
    TAssetMap second;
    // The second map finds the live asset under the same key in the cache, so there is no second
    // load.
    second.AddAsset("sounds/ding.ogg?group=2");  // shared through the cache
    EXPECT_EQ(mLoads.size(), 1u);
    EXPECT_EQ(second.GetAsset("sounds/ding.ogg?group=2"), map.GetAsset("sounds/ding.ogg?group=2"));
    EXPECT_EQ(TTestAsset::live, 1);
  }
  // Both maps held the only strong references; once they are gone the cache's weak entry is dead,
  // and the next AddAsset loads again.
  EXPECT_EQ(TTestAsset::live, 0);
  EXPECT_FALSE(mCache.Find(key));
  TAssetMap again;
  again.AddAsset("sounds/ding.ogg?group=2");
  EXPECT_EQ(mLoads.size(), 2u);
}

TEST_F(AssetMapTest, ProbesStandardExtensionsInOrder) {
  mFolder.Write("assets/images/a.png", "png");
  mFolder.Write("assets/images/a.xml", "xml");
  mFolder.Write("assets/images/b.png", "png");
  mFolder.Write("assets/images/UPPER.PNG", "png");
  BuildFileMap();
  TAssetMap map;
  map.AddAsset("images/a");
  map.AddAsset("images/b");
  // a.xml wins over a.png because ".xml" is probed first, while b exists only as png.
  EXPECT_EQ(mLoads, (std::vector<std::string>{"images/a.xml", "images/b.png"}));
  EXPECT_TRUE(map.HasAsset("images/a"));

  TLogCapture log;
  // The file is found, but "PNG" has no registered loader, so nothing is loaded and "Error
  // loading" is logged.
  map.AddAsset("images/upper.PNG");  // found, but "PNG" is no kind's extension
  EXPECT_TRUE(log.Contains("TAssetMap::AddAsset: Error loading images/upper.PNG"));
  map.AddAsset("images/none");
  EXPECT_TRUE(log.Contains("TAssetMap::AddAsset: Failed to find asset images/none with any standard extension"));
  size_t lines = log.Lines().size();
  // quiet silences both the not-found line and the load-failure line, so the log does not grow.
  map.AddAsset("images/none", TAssetPtr(), true);
  map.AddAsset("images/broken.png", TAssetPtr(), true);
  EXPECT_EQ(log.Lines().size(), lines);
  EXPECT_FALSE(map.HasAsset("images/none"));
}

TEST_F(AssetMapTest, CachedAssetOfAnotherKindIsReplaced) {
  mFolder.Write("assets/x.png", "png");
  BuildFileMap();
  TAssetPtr other(new TOtherAsset);
  // The other kind sits under "x.png", the key the png loader makes, so AddAsset must load a fresh
  // test asset and overwrite the entry.
  mCache.Add("x.png", other);
  TAssetMap map;
  map.AddAsset("x.png");
  EXPECT_EQ(mLoads.size(), 1u);
  EXPECT_TRUE(AssetCast<TTestAsset>(mCache.Find("x.png").get()));
  // AssetCast checks the kind before sharing ownership: a TOtherAsset fails as TTestAsset but
  // passes as TAsset.
  EXPECT_FALSE(AssetCast<TTestAsset>(other.get()));
  EXPECT_TRUE(AssetCast<TAsset>(other.get()));
  TAssetMap given;
  // A given asset is stored as it is, with no file probe, loader or cache involved.
  given.AddAsset("given\\name", other);
  EXPECT_EQ(given.GetAsset("given/name"), other);
}

TEST_F(AssetMapTest, GetTextureLoadsOnlyWithAutoLoad) {
  mFolder.Write("assets/t.png", "png");
  BuildFileMap();
  TAssetMap map;
  {
    TLogCapture log;
    EXPECT_FALSE(map.GetTexture<TTestAsset>("t.png"));
    EXPECT_TRUE(log.Contains("Texture asset not found: t.png (auto load set to false)"));
  }
  map.autoLoad = true;
  boost::shared_ptr<TTestAsset> texture = map.GetTexture<TTestAsset>("t.png");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->file, "t.png");
  map.AddAsset("other", TAssetPtr(new TOtherAsset));
  // The name is held, so no log line is written; the cast to TTestAsset gives empty.
  EXPECT_FALSE(map.GetTexture<TTestAsset>("other"));  // held, but not of that kind
}

TEST_F(AssetMapTest, ReleaseAndRestoreVisitLiveAssetsInKeyOrder) {
  // b is added before a to show that the map's key order, not the order of adding, decides the
  // order of calls.
  TAssetPtr b(new TTestAsset("b")), a(new TTestAsset("a"));
  mCache.Add("b", b);
  mCache.Add("a", a);
  {
    // The only strong pointer leaves scope here, so ReleaseAll finds the entry dead, erases it and
    // calls no one for it.
    TAssetPtr dead(new TTestAsset("dead"));
    mCache.Add("c", dead);
  }
  EXPECT_EQ(mCache.Count(), 3);
  mCache.ReleaseAll();
  EXPECT_EQ(mCache.Count(), 2);  // the dead entry is gone
  mCache.RestoreAll();
  EXPECT_EQ(TTestAsset::calls, (std::vector<std::string>{"release a", "release b", "restore a", "restore b"}));
  mCache.Remove("a");
  EXPECT_FALSE(mCache.Find("a"));
  EXPECT_EQ(GetAssetManager(), &mCache);
}

TEST_F(AssetMapTest, AnAssetUnderSeveralKeysIsReleasedAndRestoredOnce) {
  TAssetPtr a(new TTestAsset("a"));
  // One object under two keys is released and restored only once, because it is added to the live
  // list just once.
  mCache.Add("images/a:tex", a);
  mCache.Add("images/a.png:tex", a);
  mCache.ReleaseAll();
  mCache.RestoreAll();
  EXPECT_EQ(TTestAsset::calls, (std::vector<std::string>{"release a", "restore a"}));
}

TEST_F(AssetMapTest, LookingUpAbsentNamesEntersThem) {
  EXPECT_FALSE(mCache.Find("nobody"));
  // Find's miss entered the key with an empty reference.
  EXPECT_EQ(mCache.Count(), 1);
  mCache.ReleaseAll();  // an empty entry is a dead one
  EXPECT_EQ(mCache.Count(), 0);
  TAssetMap map;
  EXPECT_FALSE(map.HasAsset("images\\none"));
  EXPECT_EQ(map.Count(), 1);
  EXPECT_FALSE(map.GetAsset("images/none"));
  map.autoLoad = true;
  mFolder.Write("assets/images/none.png", "png");
  BuildFileMap();
  EXPECT_TRUE(map.GetTexture<TTestAsset>("images/none"));  // an entered name loads like an absent one
}

TEST(AssetManagerTest, WithoutAPlatformThereIsNoManagerAndUnheldAssetsDoNotCast) {
  EXPECT_EQ(GetAssetManager(), nullptr);
  // The asset lives on the stack with no shared pointer, so weak_from_this is empty and the cast
  // fails even though the kind matches. This test has no fixture, so no platform exists.
  TTestAsset unheld("loose");
  EXPECT_FALSE(AssetCast<TTestAsset>(&unheld));  // no shared pointer holds it
  EXPECT_FALSE(AssetCast<TTestAsset>(nullptr));
}

}  // namespace
