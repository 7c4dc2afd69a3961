/*
 * Reports the picture and ink data ids held by an object and its nested members, alone or paired
 * with a copy, and sets such an id on its owner.
 */
#include "pageobjects/named_resources.h"

#include "pageobjects/pw_inktool_object.h"
#include "pageobjects/pw_object.h"

namespace {

// The object's own resources, not its members'.
template <typename Visit>
void ownResources(const CPWObject& o, Visit&& visit) {
  // Ids of 0 or below count as no resource; an object with both kinds reports its picture first.
  if (o.HasImage() && o.GetImageId() > 0) visit(PWNamedResource::kPicture, o.GetImageId());
  if (o.HasInkToolData())
    if (const auto* ink = dynamic_cast<const CPWInkToolObject*>(&o); ink && ink->GetInkToolDataId() > 0)
      visit(PWNamedResource::kInkData, ink->GetInkToolDataId());
}

}  // namespace

void ForEachNamedResource(CPWObject& object, const PWNamedResourceVisit& visit) {
  ownResources(object, [&](PWNamedResource kind, int32_t id) { visit(object, kind, id); });
  if (const std::vector<CPWObject*>* members = object.GetMemberObjects())
    for (CPWObject* m : *members)
      if (m) ForEachNamedResource(*m, visit);
}

void ForEachNamedResourcePair(const CPWObject& source, CPWObject& copy, const PWNamedResourcePairVisit& visit) {
  // Ids are read from the source alone, so the visitor may already change those of the copy.
  ownResources(source, [&](PWNamedResource kind, int32_t id) { visit(source, copy, kind, id); });
  const std::vector<CPWObject*>* from = source.GetMemberObjects();
  const std::vector<CPWObject*>* to = copy.GetMemberObjects();
  // Members pair by position, so with 3 against 2 none is visited, though the two owners already
  // were.
  if (!from || !to || from->size() != to->size()) return;
  for (size_t i = 0; i < from->size(); ++i)
    if ((*from)[i] && (*to)[i]) ForEachNamedResourcePair(*(*from)[i], *(*to)[i], visit);
}

void SetNamedResourceId(CPWObject& owner, PWNamedResource kind, int32_t id) {
  // Other kinds count as ink data, and an owner of another class stays unchanged.
  if (kind == PWNamedResource::kPicture) owner.SetImageId(id);
  else if (auto* ink = dynamic_cast<CPWInkToolObject*>(&owner)) ink->SetInkToolDataId(id);
}
