// The default object of each object type and of the three marking modes:
// new objects take their attributes from them.
#pragma once
#include <cstdint>
#include <vector>

#include "document/print_settings.h"

class CPWObject;

class CPWDefaultObjects : public CPWDefaultSettings {
public:
  // Entries 1..16 made by the object factory, each given InitDefaultStyle.
  CPWDefaultObjects();
  CPWDefaultObjects(const CPWDefaultObjects&) = delete;
  ~CPWDefaultObjects() override;
  // Copies the attributes entry by entry; the objects stay in place.
  CPWDefaultObjects& operator=(const CPWDefaultObjects& other);

  // Entry t (1..16); null otherwise.
  CPWObject* Get(int32_t type) const;
  void SaveToXml(QXCommonNS::QXXmlSerializer* serializer) const;
  void LoadFromXml(QXCommonNS::QXElement* element, int32_t version);
  virtual void Serialize(CUXArchive& ar);

  std::vector<CPWObject*> m_objects;  // 17 entries, entry 0 null
};

class CPWDefaultSpcObjects {
public:
  CPWDefaultSpcObjects() { Reset(); }
  CPWDefaultSpcObjects(const CPWDefaultSpcObjects&) = delete;
  CPWDefaultSpcObjects& operator=(const CPWDefaultSpcObjects&) = delete;
  virtual ~CPWDefaultSpcObjects() { RemoveAll(); }

  void Reset();
  void RemoveAll();
  // Entry 1 highlight, 2 underline, 3 strike-out; null otherwise.
  CPWObject* Get(int32_t kind) const;
  void SaveToXml(QXCommonNS::QXXmlSerializer* serializer) const;
  void LoadFromXml(QXCommonNS::QXElement* element, int32_t version);

  std::vector<CPWObject*> m_objects;  // 4 entries, entry 0 null
};
