// The picture store's part of the project package: an "image" element per picture in use
// and its file as the entry Files/image_N.
#pragma once
#include <cstdint>
#include <map>

class CPWImageHolder;
class CPWImageList;
class CPWPackageReader;
class CPWPackageWriter;
namespace QXCommonNS {
class QXXmlSerializer;
class QXElement;
}  // namespace QXCommonNS

// One picture: "id", "image-cx", "image-cy" and "path" of an open "image" element, and the
// file added as the entry of that path (false when it could not be added). The reader returns
// the id, or -1 for an element without id or entry, or whose entry cannot be extracted; a
// picture that does not open stays registered. A deflated entry is checked and left in the
// package until its file is asked for.
bool SaveImageHolder(CPWImageHolder& holder, QXCommonNS::QXXmlSerializer* s, CPWPackageWriter& package, int32_t id);
int32_t LoadImageHolder(CPWImageHolder& holder, CPWPackageReader& package, QXCommonNS::QXElement* element);

// One "image" element and package entry for each picture whose id is in used (each picture
// when used is null; nothing for an empty set); false at the first entry that could not be
// added.
bool SaveImageList(CPWImageList& list, QXCommonNS::QXXmlSerializer* s, CPWPackageWriter& package,
                   const std::map<int32_t, int32_t>* used = nullptr);
// Reads the "image" children of the container; a repeated id replaces the earlier picture.
void LoadImageList(CPWImageList& list, QXCommonNS::QXElement* container, CPWPackageReader& package);
