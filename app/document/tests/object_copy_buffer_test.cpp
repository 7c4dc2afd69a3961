// The object copy buffer: copied pictures and ink data outlive their source
// document and are registered again by each paste, as the paste command does
// it (a picture shared by byte identity, ink data always new).
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "doc_test_util.h"
#include "document/object_copy_buffer.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_inktool_object.h"
#include "pageobjects/pw_seal_object.h"
#include "pageobjects/pw_table_object.h"

namespace object_copy_buffer_test {

using doctest::FakeApp;
using doctest::TempDir;

namespace {

std::string Narrow(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// A file that cannot be opened reads as an empty string and raises no failure here, so a caller
// that needs the file to exist must check that separately.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The whole picture is one flat colour, so `red` alone decides the pixels: two calls with clearly
// different values give files with different bytes. The tests depend on that, because a picture
// already in a document is recognised by its bytes. Drawing needs no document.
void MakePicture(const std::string& path, double red) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 6, 4);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, red, 0.3, 0.7);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
}

// A new object of the target like the buffered one (members with their ids).
CPWObject* Clone(CPenwickDoc& target, const CPWObject& o) { return target.NewPWObject(o, -1); }

// Plays the paste command for each object buffered in `images` and returns the new objects in
// buffer order. They are put on page 1 of the target, so the target must already have a page; the
// returned pointers are only for looking at them.
std::vector<CPWObject*> Paste(const CPWObjectCopyBuffer& images, const CPWObjectCopyBuffer& inks, CPenwickDoc& target) {
  // The paste runs in the active document.
  CPenwickDoc* active = GetAppContext().activeDoc;
  // The previous active document is put back at the end, so a paste leaves the application context
  // as it found it.
  GetAppContext().activeDoc = &target;
  std::vector<CPWObject*> made;
  for (CPWObject* o : images.m_objects) {
    CPWObject* n = Clone(target, *o);
    // The buffered object `o` is the key under which both buffers keep its files, and `n` receives
    // the ids the target gives them. Until this call the clone still carries ids that mean
    // something only in the source document.
    target.LinkCopiedFiles(images, inks, *o, *n);
    target.GetPage(1).push_back(n);
    made.push_back(n);
  }
  GetAppContext().activeDoc = active;
  return made;
}

// State shared by each test: one buffer for pictures, which also holds the copied objects, and one
// for ink data. Members are destroyed in reverse order, so both buffers go before the temporary
// folder and the application context.
struct Fixture {
  FakeApp app{false};
  TempDir dir;
  CPWObjectCopyBuffer images;
  CPWObjectCopyBuffer inks;
  // The ink buffer refers to objects that belong to `images`, or to the test's own stack, so it
  // must not delete them; otherwise the same object would be freed twice.
  Fixture() { inks.m_bOwnsObjects = false; }
  std::unique_ptr<CPenwickDoc> NewDoc() {
    auto d = std::make_unique<CPenwickDoc>();
    // Pages are numbered from 1 and a new document gets its first one here, which `Paste` needs
    // for `GetPage(1)`.
    d->AddPage();
    return d;
  }
};

}  // namespace

TEST(ObjectCopyBuffer, CopiesOutliveTheSourceDocument) {
  Fixture f;
  MakePicture(f.dir.file("a.png"), 1.0);
  MakePicture(f.dir.file("other.png"), 0.0);
  std::filesystem::path heldFile;
  SIZE sourceSize{};
  {
    auto source = f.NewDoc();
    f.app.context.activeDoc = source.get();
    int32_t a = source->m_imageList.AddImage(source.get(), icu::UnicodeString::fromUTF8(f.dir.file("a.png")));
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the next line registers the file.
    std::ofstream(f.dir.file("ink.bin")) << "strokes";
    int32_t ink = source->m_inkDataList.AddInkData(source.get(), icu::UnicodeString::fromUTF8(f.dir.file("ink.bin")));
    CPWInkToolObject original(1, RECT{0, 0, 300, 200});
    original.SetImageId(a);
    original.SetInkToolDataId(ink);
    // The copy command.
    CPWObject* copy = Clone(*source, original);
    f.images.m_objects.push_back(copy);
    // The files must be taken over while the source is alive, since its lists are what turn the
    // object's ids into files.
    ASSERT_TRUE(f.images.AddNamedFiles(copy, *source, f.inks));
    EXPECT_TRUE(f.inks.GetCopiedFile(copy));
    // Path and size are noted as values because the holder dies with the source at the end of this
    // block. The path is used afterwards to show that the source's file is really gone, so the
    // pastes can only draw on the buffer's copy.
    heldFile = Narrow(source->m_imageList.GetImageHolder(a)->GetFileName());
    sourceSize = source->m_imageList.GetImageHolder(a)->GetImageSize();
    // Cleared before `source` is destroyed, so that the context never points at a dead document.
    f.app.context.activeDoc = nullptr;
  }
  EXPECT_FALSE(std::filesystem::exists(heldFile));

  auto target = f.NewDoc();
  // The target gets a picture of its own first, which makes an id carried over unchanged from the
  // source liable to name the wrong picture.
  const int32_t first = target->m_imageList.AddImage(target.get(), icu::UnicodeString::fromUTF8(f.dir.file("other.png")));
  std::vector<CPWObject*> pasted;
  for (int i = 0; i < 3; ++i) {
    auto made = Paste(f.images, f.inks, *target);
    pasted.insert(pasted.end(), made.begin(), made.end());
  }
  ASSERT_EQ(pasted.size(), 3u);
  const int32_t id = pasted[0]->GetImageId();
  EXPECT_NE(id, first);
  // Three pastes add one picture between them: `other.png` plus the shared `a.png` makes 2, where
  // a fresh copy for each paste would make 4.
  EXPECT_EQ(target->m_imageList.GetCount(), 2u);
  CPWImageHolder* holder = target->m_imageList.GetImageHolder(id);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->IsSameFile(icu::UnicodeString::fromUTF8(f.dir.file("a.png"))), 1);
  // The copied size comes along as the explicit size.
  EXPECT_GT(sourceSize.cx, 0);
  EXPECT_EQ(holder->m_cx, sourceSize.cx);
  EXPECT_EQ(holder->m_cy, sourceSize.cy);
  std::vector<int32_t> inkIds;
  for (CPWObject* o : pasted) {
    EXPECT_EQ(o->GetImageId(), id);
    inkIds.push_back(static_cast<CPWInkToolObject*>(o)->GetInkToolDataId());
  }
  // Ink data is not shared, so each paste registers its own and the ids count up from 1 in the
  // empty list.
  EXPECT_EQ(inkIds, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(ReadAll(Narrow(target->m_inkDataList.GetInkToolDataHolder(3)->GetFileName())), "strokes");
}

TEST(ObjectCopyBuffer, NestedGroupPicturesStayLinked) {
  Fixture f;
  MakePicture(f.dir.file("a.png"), 1.0);
  MakePicture(f.dir.file("b.png"), 0.2);
  auto source = f.NewDoc();
  f.app.context.activeDoc = source.get();
  int32_t a = source->m_imageList.AddImage(source.get(), icu::UnicodeString::fromUTF8(f.dir.file("a.png")));
  int32_t b = source->m_imageList.AddImage(source.get(), icu::UnicodeString::fromUTF8(f.dir.file("b.png")));
  auto picture = [&](int32_t id) {
    auto* o = new CPWImageObject(0, RECT{0, 0, 100, 100});
    o->SetImageId(id);
    return o;
  };
  // The id 999 belongs to no picture in the source. It stands for an object whose reference is
  // already dangling when it is copied.
  std::unique_ptr<CPWObject> pa(picture(a)), pb(picture(b)), missing(picture(999));
  CPWGroupObject inner(12);
  inner.SetMembers({pb.get(), missing.get()});
  CPWGroupObject group(10);
  group.SetMembers({pa.get(), &inner});
  CPWObject* copy = Clone(*source, group);
  f.images.m_objects.push_back(copy);
  // The dangling reference does not make the copy fail; it just adds no file, which leaves two
  // files for three picture objects.
  EXPECT_TRUE(f.images.AddNamedFiles(copy, *source, f.inks));
  EXPECT_EQ(f.images.m_files.size(), 2u);
  f.app.context.activeDoc = nullptr;
  source.reset();

  auto target = f.NewDoc();
  MakePicture(f.dir.file("c.png"), 0.6);
  target->m_imageList.AddImage(target.get(), icu::UnicodeString::fromUTF8(f.dir.file("c.png")));
  CPWObject* made = Paste(f.images, f.inks, *target)[0];
  const auto& outer = *made->GetMemberObjects();
  // Cloning keeps the member order, so `outer` is the picture `a` and the inner group, and
  // `nested` is the picture `b` and the dangling one.
  const auto& nested = *outer[1]->GetMemberObjects();
  CPWImageHolder* first = target->m_imageList.GetImageHolder(outer[0]->GetImageId());
  CPWImageHolder* second = target->m_imageList.GetImageHolder(nested[0]->GetImageId());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->IsSameFile(icu::UnicodeString::fromUTF8(f.dir.file("a.png"))), 1);
  EXPECT_EQ(second->IsSameFile(icu::UnicodeString::fromUTF8(f.dir.file("b.png"))), 1);
  // Named nothing in the source, so it names nothing here either.
  EXPECT_EQ(nested[1]->GetImageId(), 0);
}

// Every kind that names a picture or ink data, alone and in groups (nested),
// pasted into a document whose own picture has
// the id the source's first picture had: each copy names the bytes its
// original named, by the target's ids, and none names the target's own.
TEST(ObjectCopyBuffer, EveryKindThatNamesAFileCarriesItToAnotherDocument) {
  using Path = std::vector<size_t>;  // member indexes from the pasted object to the owner
  // `make` takes the registering functions instead of ids because each case runs against its own
  // source document. In the path lists `{{}}` is one empty path, meaning the object itself, while
  // `{}` means that no file of that kind is named.
  struct Case {
    const char* kind;
    std::function<CPWObject*(const std::function<int32_t()>& picture, const std::function<int32_t()>& ink)> make;
    std::vector<Path> pictures, inks;
  };
  auto inkObject = [](int32_t picture, int32_t ink) {
    auto* o = new CPWInkToolObject(0, RECT{0, 0, 300, 200});
    o->SetImageId(picture);
    o->SetInkToolDataId(ink);
    return o;
  };
  auto imageObject = [](int32_t picture) {
    auto* o = new CPWImageObject(0, RECT{0, 0, 100, 100});
    o->SetImageId(picture);
    return o;
  };
  auto tableObject = [](int32_t picture) {
    auto* t = new CPWTableObject(0, RECT{0, 0, 400, 400}, 0, 2, 2);
    (*t->GetMemberObjects())[3]->SetImageId(picture);
    return t;
  };
  const Case cases[] = {
      {"image", [&](auto& picture, auto&) { return imageObject(picture()); }, {{}}, {}},
      {"seal",
       [](auto& picture, auto&) {
         auto* o = new CPWSealObject(0, RECT{0, 0, 100, 100});
         o->SetImageId(picture());
         return o;
       },
       {{}}, {}},
      {"ink", [&](auto& picture, auto& ink) { return inkObject(picture(), ink()); }, {{}}, {{}}},
      {"field box",
       [](auto& picture, auto&) {
         auto* o = new CPWFieldBoxObject(0, RECT{0, 0, 100, 100}, false, 0);
         o->SetImageId(picture());
         return o;
       },
       {{}}, {}},
      {"table cell", [&](auto& picture, auto&) { return tableObject(picture()); }, {{3}}, {}},
      {"group",
       [&](auto& picture, auto& ink) {
         // The two arguments of `inkObject` may be evaluated in either order, so which file number
         // each gets is not fixed. These objects and `inner` end with this function while `outer`
         // lives on, so the case relies on `SetMembers` making its own copies.
         std::unique_ptr<CPWObject> a(inkObject(picture(), ink())), b(imageObject(picture()));
         CPWGroupObject inner(0);
         inner.SetMembers({b.get()});
         auto* outer = new CPWGroupObject(0);
         outer->SetMembers({a.get(), &inner});
         return outer;
       },
       {{0}, {1, 0}}, {{0}}},
  };
  // Walks down one member index at a time. For the group case `{1, 0}` goes to the inner group and
  // then to its picture; an empty path returns the object it was given.
  auto at = [](CPWObject* o, const Path& path) {
    for (size_t i : path) o = (*o->GetMemberObjects())[i];
    return o;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Fixture f;
    auto source = f.NewDoc();
    f.app.context.activeDoc = source.get();
    // One counter serves pictures and ink, so every file of a case gets its own name and its own
    // content.
    int made = 0;
    auto picture = [&] {
      const std::string name = f.dir.file("p" + std::to_string(made) + ".png");
      MakePicture(name, 0.1 * ++made);
      return source->m_imageList.AddImage(source.get(), icu::UnicodeString::fromUTF8(name));
    };
    auto ink = [&] {
      const std::string name = f.dir.file("ink" + std::to_string(++made) + ".bin");
      std::ofstream(name) << "strokes " << made;
      return source->m_inkDataList.AddInkData(source.get(), icu::UnicodeString::fromUTF8(name));
    };
    std::unique_ptr<CPWObject> original(c.make(picture, ink));
    std::vector<std::string> pictureBytes, inkBytes;
    // The expected bytes are read through the source's holders now, since those files do not
    // outlast the source.
    for (const Path& p : c.pictures)
      pictureBytes.push_back(ReadAll(Narrow(source->m_imageList.GetImageHolder(at(original.get(), p)->GetImageId())->GetFileName())));
    for (const Path& p : c.inks) {
      const int32_t id = static_cast<CPWInkToolObject*>(at(original.get(), p))->GetInkToolDataId();
      inkBytes.push_back(ReadAll(Narrow(source->m_inkDataList.GetInkToolDataHolder(id)->GetFileName())));
    }
    CPWObject* copy = Clone(*source, *original);
    f.images.m_objects.push_back(copy);
    EXPECT_TRUE(f.images.AddNamedFiles(copy, *source, f.inks));
    f.app.context.activeDoc = nullptr;
    original.reset();
    source.reset();

    auto target = f.NewDoc();
    MakePicture(f.dir.file("own.png"), 0.95);
    const int32_t own = target->m_imageList.AddImage(target.get(), icu::UnicodeString::fromUTF8(f.dir.file("own.png")));
    // A fresh document numbers its pictures from 1, so this id collides with the source's first
    // picture. The comparisons below depend on that collision to expose an id that was not
    // translated.
    ASSERT_EQ(own, 1);
    CPWObject* pasted = Paste(f.images, f.inks, *target)[0];
    for (size_t i = 0; i < c.pictures.size(); ++i) {
      const int32_t id = at(pasted, c.pictures[i])->GetImageId();
      EXPECT_NE(id, own) << i;
      CPWImageHolder* holder = target->m_imageList.GetImageHolder(id);
      ASSERT_TRUE(holder) << i;
      EXPECT_EQ(ReadAll(Narrow(holder->GetFileName())), pictureBytes[i]) << i;
    }
    for (size_t i = 0; i < c.inks.size(); ++i) {
      const int32_t id = static_cast<CPWInkToolObject*>(at(pasted, c.inks[i]))->GetInkToolDataId();
      CPWInkToolDataHolder* holder = target->m_inkDataList.GetInkToolDataHolder(id);
      ASSERT_TRUE(holder) << i;
      EXPECT_EQ(ReadAll(Narrow(holder->GetFileName())), inkBytes[i]) << i;
    }
    // The target's own picture plus one for each path: 3 for the group, whose two pictures differ,
    // and 2 for the other kinds.
    EXPECT_EQ(target->m_imageList.GetCount(), c.pictures.size() + 1);
  }
}

TEST(ObjectCopyBuffer, ClearingDeletesFilesAndOnlyOwnedObjects) {
  Fixture f;
  // Lives on the stack, so a buffer that tried to delete it would corrupt memory.
  CPWImageObject kept(1, RECT{0, 0, 10, 10});
  SIZE size{30, 20};
  EXPECT_EQ(f.inks.AddEmptyInkToolData(&kept), 0);
  EXPECT_EQ(f.inks.AddEmptyImage(&kept, &size), 1);
  const CPWCopiedFile* entry = f.inks.GetCopiedFile(&kept);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->width, 30);
  // The name is copied out because `Clear` discards the entry that `entry` points to.
  std::string name = Narrow(entry->file->getFileName());
  EXPECT_TRUE(std::filesystem::exists(name));
  f.inks.Clear();
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_TRUE(f.inks.m_objects.empty());
  EXPECT_EQ(kept.GetId(), 1);  // still alive: the buffer did not own it

  // A holder whose file is gone leaves no entry; without a holder nothing is copied.
  auto doc = f.NewDoc();
  MakePicture(f.dir.file("a.png"), 1.0);
  int32_t a = doc->m_imageList.AddImage(doc.get(), icu::UnicodeString::fromUTF8(f.dir.file("a.png")));
  CPWImageHolder* holder = doc->m_imageList.GetImageHolder(a);
  // Removes the file behind the holder's back: the list still knows the picture, but there is
  // nothing left to copy.
  std::filesystem::remove(Narrow(holder->GetFileName()));
  auto* owned = new CPWImageObject(2, RECT{0, 0, 10, 10});
  owned->SetImageId(a);
  // From here the picture buffer owns this object and frees it with the fixture.
  f.images.m_objects.push_back(owned);
  // The result tells a failed copy from having nothing to copy: a missing file gives false, a null
  // holder gives true, and neither leaves an entry for the object.
  EXPECT_FALSE(f.images.AddImage(owned, holder));
  EXPECT_TRUE(f.images.AddImage(owned, nullptr));
  EXPECT_EQ(f.images.GetCopiedFile(owned), nullptr);
}

}  // namespace object_copy_buffer_test
