// The classes the object factory makes, by type id. Each class joins it
// with its creator; the rectangle family is there from the start.
#pragma once
#include <cstdint>
#include <vector>

#include "gdi/gdi_types.h"

class CPWObject;

// type is the id asked for (for the check mark also 22..27, its mark kinds).
using PWObjectCreator = CPWObject* (*)(bool select, const RECT& frame, int32_t type, int32_t id, int32_t seqNo,
                                       const std::vector<POINT>& points, int32_t rotation);

void RegisterPWObjectClass(int32_t type, PWObjectCreator creator);
PWObjectCreator FindPWObjectClass(int32_t type);
// A new object of the class of the type id: the class that joined, else a frame object
// keeping the type id; text and field boxes carry the rotation from the start.
CPWObject* NewPWObjectOfType(bool select, const RECT& frame, int32_t type, int32_t id, int32_t seqNo,
                             const std::vector<POINT>& points, int32_t rotation);

// Registers every class of the page object library that has joined (once at start).
void RegisterShapeClasses();
