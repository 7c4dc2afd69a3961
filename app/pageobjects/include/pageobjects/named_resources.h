// The package resources a page object names by id (its picture, its ink
// data), its members' included: the members of groups, nested, and the cells
// of tables. The roads that carry objects to another document walk them here,
// so that no kind of object is left with an id that names another document's
// file.
#pragma once
#include <cstdint>
#include <functional>

class CPWObject;

enum class PWNamedResource { kPicture, kInkData };

// Each resource named, with the object (the given one or a member) that names
// it. Ids of 0 and below name nothing and are passed over.
using PWNamedResourceVisit = std::function<void(CPWObject& owner, PWNamedResource kind, int32_t id)>;
void ForEachNamedResource(CPWObject& object, const PWNamedResourceVisit& visit);

// The same walk over an object and a copy of it side by side: each resource
// the source names, with the source's owner and the copy's in the same place.
// A member list the copy does not hold in the same shape is passed over.
using PWNamedResourcePairVisit =
    std::function<void(const CPWObject& source, CPWObject& copy, PWNamedResource kind, int32_t id)>;
void ForEachNamedResourcePair(const CPWObject& source, CPWObject& copy, const PWNamedResourcePairVisit& visit);

// Sets the id the object itself (not its members) names for that kind.
void SetNamedResourceId(CPWObject& owner, PWNamedResource kind, int32_t id);
