// SPDX-License-Identifier: GPL-3.0-or-later
// The sidecar room: both versions read, what each refuses, the text written reads back the same,
// the numbered names of a folder, and the listing of a folder's pictures in number order with
// added pictures, gaps and missing ones.
#include "toolkit/sidecar.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace toolkit_test {
namespace {

using toolkit::Sidecar;
using toolkit::SidecarPicture;
using toolkit::SidecarProblem;

// Sixty-four lowercase hex digits, the form the parser takes for a SHA-256 field; Refusals shows
// that 63 digits or capitals are turned down.
const std::string kDigest(64, 'c');

// A version 1 text carries no digest at all. Image 1 is the shape of an empty sprite: a null file
// and height 0, yet with a top offset and a TAB offset that have to survive parsing.
std::string V1Pck() {
  return R"({"format": "dosgfx-export", "version": 1, "source": "R.PCK", "kind": "PCK",
    "tile_width": null, "palette": "vga-default", "transparent_index": 255, "tab": "R.TAB",
    "tiles": false, "images": [
      {"index": 0, "file": "R.PCK/000.png", "width": 31, "height": 2, "top_offset": 4,
       "tab_offset": 0, "empty": false},
      {"index": 1, "file": null, "width": 31, "height": 0, "top_offset": 1, "tab_offset": 9,
       "empty": true}]})";
}

TEST(Sidecar, BothVersionsReadAndTheWrittenTextReadsBackTheSame) {
  Sidecar v1;
  std::string reason;
  ASSERT_TRUE(toolkit::ParseSidecar(V1Pck(), &v1, &reason)) << reason;
  EXPECT_EQ(v1.Version, 1u);
  EXPECT_EQ(v1.Source, "R.PCK");
  EXPECT_EQ(v1.SourceSha256, "");
  ASSERT_EQ(v1.Images.size(), 2u);
  EXPECT_EQ(v1.Images[0].TopOffset, 4);
  EXPECT_TRUE(v1.Images[1].Empty);

  // The copy still holds Version 1, yet its text reads back as version 2: SidecarText writes the
  // newer version whatever version the struct was read from.
  Sidecar v2 = v1;
  v2.SourceSha256 = kDigest;
  v2.TabSha256 = std::string(64, 'd');
  v2.Images[0].Sha256 = std::string(64, 'e');
  // An image's index has to equal its place in the list, so this copy of image 0 needs index 2
  // before its text can be parsed.
  v2.Images.push_back(v2.Images[0]);
  v2.Images[2].Index = 2;
  v2.Images[2].File = "R.PCK.d/002.png";
  v2.Images[2].Sha256.clear();  // an added picture has none yet
  Sidecar back;
  ASSERT_TRUE(toolkit::ParseSidecar(toolkit::SidecarText(v2), &back, &reason)) << reason;
  EXPECT_EQ(back.Version, 2u);
  // A field that SidecarText left out would be absent from both texts and go unnoticed here, which
  // is why some fields are also compared one by one below.
  EXPECT_EQ(toolkit::SidecarText(back), toolkit::SidecarText(v2));
  EXPECT_EQ(back.TabSha256, v2.TabSha256);
  EXPECT_EQ(back.Images[0].Sha256, v2.Images[0].Sha256);
  EXPECT_EQ(back.Images[2].Sha256, "");
  EXPECT_TRUE(back.Images[1].HasTabOffset);
  EXPECT_EQ(back.Images[1].TabOffset, 9);

  // A user's entry for a new picture needs no more than its index and file.
  Sidecar user;
  ASSERT_TRUE(toolkit::ParseSidecar(
      R"({"format":"dosgfx-export","version":2,"kind":"PCK","images":[
         {"index":0,"file":"a.png","top_offset":7}]})",
      &user, &reason))
      << reason;
  EXPECT_EQ(user.Images[0].TopOffset, 7);
  EXPECT_FALSE(user.Images[0].Empty);
}

TEST(Sidecar, Refusals) {
  // The head ends in a comma and the image part closes the object, so a case can put one field
  // between them and be refused for that field.
  const std::string head = R"({"format":"dosgfx-export","version":2,"kind":"SCR",)";
  const std::string image = R"("images":[{"index":0,"file":"S.png"}]})";
  struct Case {
    std::string Text;
    const char* Reason;
  };
  // In a raw string the two backslashes reach the parser as they stand, a JSON escape for one, so
  // the source tried there is d\S.SCR.
  const Case cases[] = {
      {"[]", "not a JSON object"},
      {R"({"format":"other","version":2,"kind":"SCR","images":[]})", "\"format\" is not"},
      {R"({"format":"dosgfx-export","version":3,"kind":"SCR","images":[]})", "other than 1 or 2"},
      {head + R"("source":"../S.SCR",)" + image, "\"source\" is not a file name"},
      {head + R"("source":"d\\S.SCR",)" + image, "\"source\" is not a file name"},
      {head + R"("source_sha256":"ABC",)" + image, "\"source_sha256\" is not 64"},
      {head + R"("tab_sha256":")" + std::string(64, 'A') + R"(",)" + image, "\"tab_sha256\""},
      {head + R"("images":[{"index":0,"file":"S.png","sha256":")" + std::string(63, 'a') +
           R"("}]})",
       "image 0: \"sha256\""},
      {head + R"("images":[{"index":1,"file":"S.png"}]})", "\"index\" is not 0"},
      {head + R"("images":[{"index":0,"file":"../S.png"}]})", "inside the sidecar's directory"},
      {head + R"("images":[{"index":0,"file":null}]})", "has no \"file\" and no \"error\""},
      {head + R"("images":[{"index":0,"file":"S.png","empty":true}]})", "bad \"file\""},
      {head + R"("transparent_index":3,)" + image, "\"transparent_index\" is not 255"},
  };
  for (const Case& c : cases) {
    Sidecar s;
    std::string reason;
    EXPECT_FALSE(toolkit::ParseSidecar(c.Text, &s, &reason)) << c.Text;
    EXPECT_NE(reason.find(c.Reason), std::string::npos) << c.Text << "\n" << reason;
  }
}

// The width comes from the largest number, Count - 1, and is at least three digits. Count 1000
// ends at 999, so three digits do; Count 1001 ends at 1000, so 7 becomes 0007. Count 0 has no
// largest number and still gives 000.png, where an unsigned Count - 1 would wrap around.
TEST(Sidecar, NumberedNamesHaveTheDigitsOfTheLargestNumber) {
  struct Case {
    size_t Number, Count;
    const char* Name;
  };
  for (const Case& c : {Case{0, 1, "000.png"}, Case{7, 64, "007.png"}, Case{999, 1000, "999.png"},
                        Case{7, 1001, "0007.png"}, Case{1000, 1001, "1000.png"},
                        Case{12, 10001, "00012.png"}, Case{0, 0, "000.png"}}) {
    EXPECT_EQ(toolkit::NumberedPictureName(c.Number, c.Count), c.Name)
        << c.Number << " " << c.Count;
  }
}

TEST(Sidecar, TheSidecarOfAFolderOfEitherVersion) {
  test_support::TempDir dir;
  dir.MakeDir("A.PCK.d");
  dir.MakeDir("B.PCK");
  dir.Write("A.PCK.json", "{}");
  // The trailing slash must not change the answer. B.PCK.json is not written here, so the function
  // gives a name without requiring the file to exist.
  EXPECT_EQ(toolkit::SidecarOfFolder(dir.File("A.PCK.d/")), dir.File("A.PCK.json"));
  EXPECT_EQ(toolkit::SidecarOfFolder(dir.File("B.PCK")), dir.File("B.PCK.json"));
  // A ".d" folder without a sidecar beside its stem: its own name + ".json", as version 1 named it.
  dir.MakeDir("C.d");
  EXPECT_EQ(toolkit::SidecarOfFolder(dir.File("C.d")), dir.File("C.d.json"));
}

// A PCK sidecar of `listed` images (image 2 empty) with PNGs for the non-empty ones, plus the
// extra folder names given.
struct Listing {
  bool Ok = false;
  std::vector<SidecarPicture> Pictures;
  std::vector<SidecarProblem> Problems;
};
Listing ListWith(const test_support::TempDir& dir, size_t listed,
                 const std::vector<std::string>& extra, const std::vector<std::string>& removed) {
  // Tests call this repeatedly with one TempDir; pictures left from an earlier call would show up
  // as added ones or duplicates.
  std::filesystem::remove_all(dir.File("R.PCK.d"));
  Sidecar s;
  s.Source = "R.PCK";
  s.Kind = "PCK";
  for (size_t i = 0; i < listed; ++i) {
    toolkit::SidecarImage image;
    image.Index = static_cast<uint32_t>(i);
    image.HasTopOffset = true;
    // Non-zero for small listings, so a value from the sidecar can be told from the 0 of an added
    // picture. The cast wraps (i = 255 gives 0), which does no harm to the 999-image listing, as
    // only its count and paths are checked.
    image.TopOffset = static_cast<uint8_t>(i + 1);
    if (i == 2) {
      image.Empty = true;
    } else {
      image.File = "R.PCK.d/" + toolkit::NumberedPictureName(i, listed);
      image.Sha256 = kDigest;
      dir.Write(image.File, "png");
    }
    s.Images.push_back(image);
  }
  for (const std::string& name : extra) dir.Write("R.PCK.d/" + name, "png");
  for (const std::string& name : removed) std::filesystem::remove(dir.File("R.PCK.d/" + name));
  dir.Write("R.PCK.json", toolkit::SidecarText(s));
  Listing l;
  l.Ok = toolkit::ListSidecarPictures(dir.File("R.PCK.json"), s, &l.Pictures, &l.Problems);
  return l;
}

TEST(Sidecar, AFoldersPicturesInNumberOrder) {
  test_support::TempDir dir;
  // Two added after the last (in number order, whatever the names' order), one filling the empty
  // sprite, and files that are not numbered pictures left alone.
  Listing l = ListWith(dir, 4, {"5.png", "004.PNG", "002.png", "notes.txt", "04a.png"}, {});
  ASSERT_TRUE(l.Ok) << l.Problems[0].Name << ": " << l.Problems[0].Reason;
  ASSERT_EQ(l.Pictures.size(), 6u);
  const char* const names[] = {"000.png", "001.png", "002.png", "003.png", "004.PNG", "5.png"};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(l.Pictures[i].Index, i);
    EXPECT_EQ(l.Pictures[i].Path, dir.File(std::string("R.PCK.d/") + names[i]));
    // True for 2, 4 and 5: a file put in for an empty sprite counts as added although the sidecar
    // lists its index.
    EXPECT_EQ(l.Pictures[i].Added, i >= 2 && i != 3);
    // Picture 2 keeps the offset of its listed entry, 2 + 1 = 3; only 4 and 5, which have no
    // entry, get 0.
    EXPECT_EQ(l.Pictures[i].TopOffset, i < 4 ? i + 1 : 0);  // an added one: 0
    EXPECT_FALSE(l.Pictures[i].Empty);
  }

  // Past a thousand pictures, 1000.png comes after 999.png, not after 100.png.
  l = ListWith(dir, 999, {"999.png", "1000.png"}, {});
  ASSERT_TRUE(l.Ok);
  ASSERT_EQ(l.Pictures.size(), 1001u);
  EXPECT_EQ(l.Pictures[100].Path, dir.File("R.PCK.d/100.png"));
  EXPECT_EQ(l.Pictures[1000].Path, dir.File("R.PCK.d/1000.png"));

  struct Case {
    std::vector<std::string> Extra, Removed;
    std::string Name;    // the file the problem names
    std::string Reason;  // a part of the reason
  };
  // A gap is blamed on the first absent number: with 004 and 006 it is 005, with 005 alone it is
  // 004. A short name is accepted by itself, as 5.png was above; it is a problem when another file
  // has the same number, and then the short one is named.
  const Case cases[] = {
      {{"004.png", "006.png"}, {}, "R.PCK.d/005.png", "is missing, yet 006.png follows"},
      {{"005.png"}, {}, "R.PCK.d/004.png", "its last picture 003.png"},
      {{}, {"001.png"}, "R.PCK.d/001.png", "picture 1 is missing"},
      {{"004.png", "04.png"}, {}, "R.PCK.d/04.png", "number 4 is also 004.png"},
      {{"4.png", "004.png"}, {}, "R.PCK.d/4.png", "number 4 is also 004.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    l = ListWith(dir, 4, c.Extra, c.Removed);
    EXPECT_FALSE(l.Ok);
    // Image 2 has no picture in these folders either, but its entry is marked empty, so it adds no
    // second problem.
    ASSERT_EQ(l.Problems.size(), 1u);
    EXPECT_EQ(l.Problems[0].Name, dir.File(c.Name));
    EXPECT_NE(l.Problems[0].Reason.find(c.Reason), std::string::npos) << l.Problems[0].Reason;
  }
}

}  // namespace
}  // namespace toolkit_test
